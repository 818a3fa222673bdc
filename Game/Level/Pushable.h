// Pushable: a block the player grips and pushes or pulls along one of its horizontal axes. While
// the player holds it, it follows the player's displacement along the push axis, stays on the
// ground and out of walls through its own collision component, and tells the player when it is
// blocked. A block on a pressure plate keeps colliding so that it sinks with the plate.
#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/QFLObject.h"
#include "Game/Character/CollisionSystem.h"
#include "Game/Character/InterfaceObjects.h"
#include "Game/Nav/GroundConstraintManager.h"
#include "Game/GeneratedFiles/Definitions.h"

class Frame;
class SimpleFrame;

class Pushable : public QFLObject, public PushableBlock {
public:
    using Def = PushableDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    static constexpr int m_iColliderListSize = 9;
    static const unsigned int m_iColliderDetectList[m_iColliderListSize];
    enum MoveAxis { kAxisX = 0, kAxisZ = 1, kAxisBoth = 2 };

    explicit Pushable(Object* object);
    ~Pushable() override;
    int Initialize(const ObjInitParams* params) override;
    int Detect() override;
    int ReceiveCollision(Param_Collide* collision) override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;

    int HandleMessageAttach(Param_Message* message);
    int HandleMessageDetach(Param_Message* message);
    int HandleMessageDisable(Param_Message* message);

    static bool Is(const Object* object);
    bool IsAttached() const override { return m_iAttached == 1; }
    bool IsEnabled() const { return m_bEnabled != 0; }
    float GetActivationDistance() const;
    // 1 (the block's z axis) when the direction lies nearer z than x in the block's frame, else 0.
    int WhichAxisWouldIPush(const VECTOR3D& v) const;
    bool CanIPushFromHere(const SimpleFrame& character, float angleDegrees) const override;
    void WhereShouldIGo(Frame& character, float distance) const override;
    int GetPushAxis() const { return m_iPushAxis; }
    int GetMoveAxis() const { return m_iMoveAxis; }
    CollisionSystem& GetCollisionSystem() { return m_Collision; }
    const VECTOR3D& GetAttachPosition() const { return m_vAttachPosition; }

private:
    void TellPlayerBlocked();
    void SuspendCollision(bool on) { m_Collision.SetFlag(CollisionSystem::kSuspended, on); }

    static const MessageMap s_msgmap[];

    int32_t m_bEnabled = 1;
    CollisionSystem m_Collision;
    GroundConstraintManager m_Ground;
    int32_t m_iMoveAxis = kAxisBoth;
    int32_t m_iPushAxis = 0;
    int32_t m_iAttached = 0;
    VECTOR3D m_vAttachPosition;
    float m_afAttachOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    VECTOR3D m_vLastPosition;
    VECTOR3D m_vPlayerAttachPosition;
};
