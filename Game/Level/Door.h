// Door: a swinging door that turns about its up axis with bounces against its open stop, or a
// sliding door that moves up, down, left or right. It opens and closes on messages or by the
// player's distance, locks, plays its sounds and carries its linked objects (its companions).
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

class Door : public QFLObject {
public:
    using Def = DoorDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    enum Direction { kClockwise = 0, kCounterClockwise = 1, kUp = 2, kDown = 3, kLeft = 4, kRight = 5 };

    explicit Door(Object* object);
    ~Door() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;

    int HandleMessageOn(Param_Message* message);
    int HandleMessageOff(Param_Message* message);
    int HandleMessageLock(Param_Message* message);
    int HandleMessageUnlock(Param_Message* message);

    void Open(bool open);
    void RaiseDoor(bool open);
    bool IsSwinging() const;
    bool IsSliding() const { return !IsSwinging(); }
    bool ShouldAutoOpen() const;
    bool IsLocked() const { return m_bLocked != 0; }
    bool IsClosed() const { return m_iCurrentState == 0; }
    void Lock() { m_bLocked = 1; }
    void Unlock() { m_bLocked = 0; }

    int GetBounceCount() const { return m_iBounceCount; }
    int GetSwingSign() const { return m_iSwingSign; }
    int GetDriveDirection() const { return m_iDriveDirection; }
    int GetCurrentState() const { return m_iCurrentState; }
    int GetTargetState() const { return m_iTargetState; }
    int GetLoopHandle() const { return m_iLoopHandle; }
    float GetAngularSpeed() const { return m_fAngularSpeed; }
    float GetSwingAngle() const { return m_fSwingAngle; }
    float GetSlideOffset() const { return m_fSlideOffset; }
    int NumCompanionOffsets() const { return m_daCompanions.Count(); }

    // "+tracedoors" on the command line: a line a door a frame while it runs, its template, place,
    // states, angle and slide.
    static bool s_bTrace;

private:
    void CheckForAutoOpenOrClose();
    void Ask(bool open);
    void UpdateOpenDoor();
    void UpdateRaiseDoor();
    void GetCompanionVectors();
    void UpdateCompanionPositions();
    void PlayItsLockedSound();
    void PlayAtDoor(int index);
    void StartLoop(int index);
    void StopLoop();
    void RestAfterSwing();
    void Trace() const;

    static const MessageMap s_msgmap[];

    int m_bLocked = 0;
    int m_iBounceCount = 0;
    int m_iSwingSign = 0;
    int m_iDriveDirection = 0;
    int m_iCurrentState = 0;
    int m_iTargetState = 0;
    int m_iLoopHandle = 0;
    float m_fAngularSpeed = 0.0f;
    float m_fSwingAngle = 0.0f;
    float m_fSlideOffset = 0.0f;
    float m_fAutoOpenDist2 = 0.0f;
    float m_fAutoCloseDist2 = 0.0f;
    DynamicArray<VECTOR3D, 2> m_daCompanions;
    int m_bFindCompanions = 0;  // loaded in motion: the offsets are taken again
};
