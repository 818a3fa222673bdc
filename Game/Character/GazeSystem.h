// GazeSystem: turns a character's head towards a point, the head of an object it looks at or a
// height on that object's box, through one extra rotation of the neck channel's node, within up,
// down and side limits and at a limited rate. The NPCs' look-at behaviour starts and releases it.
#pragma once

#include "Engine/Math/RotMat.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Shared/Dynarray.h"

class Object;

class GazeSystem {
public:
    static constexpr float kDefaultLimitDegrees = 45.0f;
    static constexpr float kDefaultMaxTurnDegrees = 7.69f;

    // The owner's set-up from its template: channels, limits in degrees, the turn per update.
    void SetUp(Object* owner, int headChannel, int neckChannel, float upDegrees, float downDegrees,
               float sideDegrees, float maxTurnDegrees);
    void ClearNeckMat();
    // One more channel the neck's turn is applied to, after those of the set-up.
    void AddNeckChannel(int channel) { m_daNeckChannels.Add(channel); }
    int NumNeckChannels() const { return m_daNeckChannels.Count(); }

    // Starting a gaze: at a point (no target), or at an object with a height percentage on its box
    // for objects that are no characters; the position is taken at once from a target.
    void LookAtPoint(const VECTOR3D& point);
    void LookAtObject(Object* target, float heightPercent);

    void Update();
    void UpdateGazePosition();
    void ReleaseGaze();
    void ForceUpdateInTamble(bool force);

    VECTOR3D GetHeadPosition();
    // The head of any character: the node of its head channel, else its bounding sphere's centre.
    static VECTOR3D HeadPositionOf(Object* object, int headChannel);

    bool IsActive() const { return m_fActive != 0; }
    bool IsInRange() const { return m_fInRange != 0; }
    bool IsSuspended() const { return m_fSuspended != 0; }
    const VECTOR3D& GetGazePosition() const { return m_vGazePosition; }
    const RotMat& GetNeckMat() const { return m_NeckMat; }
    // The direction the head looks in, in the owner's axes.
    VECTOR3D GetLookDirection() const;

private:
    void TurnNeck(int channel);

    ObjectLink m_olOwner;
    ObjectLink m_olTarget;
    VECTOR3D m_vGazePosition;
    int m_fActive = 0;
    int m_fInRange = 0;
    int m_fSuspended = 0;
    DynamicArray<int, 20> m_daNeckChannels;
    int m_iHeadChannel = -1;
    float m_rHeightPercent = 50.0f;
    float m_rUpLimit = 0.0f, m_rDownLimit = 0.0f, m_rSideLimit = 0.0f;
    float m_rYaw = 0.0f, m_rPitch = 0.0f;
    float m_rMaxYawTurn = kDefaultMaxTurnDegrees, m_rMaxPitchTurn = kDefaultMaxTurnDegrees;
    RotMat m_NeckMat;
    RotMat m_SecondMat;
};
