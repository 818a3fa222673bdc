#include "Game/Character/GazeSystem.h"

#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Math/Frame.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Character/NpcShared.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// A large turn goes a fifth of the way in one update.
constexpr float kTurnShare = 0.2f;

}  // namespace

void GazeSystem::SetUp(Object* owner, int headChannel, int neckChannel, float upDegrees, float downDegrees,
                       float sideDegrees, float maxTurnDegrees) {
    m_olOwner.SetObject(owner);
    m_fSuspended = 0;
    m_iHeadChannel = headChannel;
    m_daNeckChannels.Clear();
    m_daNeckChannels.Add(neckChannel);
    m_rUpLimit = upDegrees * kDegToRad;
    m_rDownLimit = downDegrees * kDegToRad;
    m_rSideLimit = sideDegrees * kDegToRad;
    m_rMaxYawTurn = m_rMaxPitchTurn = maxTurnDegrees;
    ClearNeckMat();
}

void GazeSystem::ClearNeckMat() {
    m_rYaw = m_rPitch = 0.0f;
    m_NeckMat.SetIdentity();
    m_SecondMat.SetIdentity();
}

void GazeSystem::LookAtPoint(const VECTOR3D& point) {
    m_olTarget.ReleaseObject();
    m_vGazePosition = point;
    m_fActive = 1;
    m_fSuspended = 0;
}

void GazeSystem::LookAtObject(Object* target, float heightPercent) {
    m_olTarget.SetObject(target);
    m_rHeightPercent = heightPercent;
    m_fActive = 1;
    m_fSuspended = 0;
    UpdateGazePosition();
}

VECTOR3D GazeSystem::HeadPositionOf(Object* object, int headChannel) {
    if (!object) return VECTOR3D();
    SimpleFrame frame;
    if (const Actor* actor = object->GetActor())
        if (headChannel != -1 && actor->GetWorldFrameFromNode(headChannel, frame)) return frame.position;
    return object->GetWorldSpaceBSphere().center;
}

VECTOR3D GazeSystem::GetHeadPosition() { return HeadPositionOf(m_olOwner.GetObject(), m_iHeadChannel); }

void GazeSystem::UpdateGazePosition() {
    Object* target = m_olTarget.GetObject();
    if (!target) return;
    // A character is looked in the eyes: its own head channel gives the point.
    if (NpcShared::Is(target)) {
        m_vGazePosition = HeadPositionOf(target, target->GetParams().Int(NPCDef::HeadChan, -1));
        return;
    }
    if (g_pObjectManager && target == g_pObjectManager->GetPlayerObject()) {
        m_vGazePosition = HeadPositionOf(target, target->GetParams().Int(PlayerDef::HeadChan, -1));
        return;
    }
    const VECTOR3D centre = target->GetWorldSpaceBSphere().center;
    m_vGazePosition = centre + target->GetWorldSpaceBoundingBox().edge[1] * (m_rHeightPercent * 0.01f - 0.5f);
}

void GazeSystem::Update() {
    if (!m_fActive || m_fSuspended || m_daNeckChannels.Count() == 0) return;
    Object* owner = m_olOwner.GetObject();
    if (!owner || !owner->IsModelCached()) return;
    Actor* actor = owner->GetActor();
    if (!actor || !actor->IsCharacterSetUp()) return;
    UpdateGazePosition();
    // One neck channel a character: the form that shares the turn over several is not used.
    TurnNeck(m_daNeckChannels[0]);
}

VECTOR3D GazeSystem::GetLookDirection() const {
    return VECTOR3D(-m_NeckMat.m[2][0], -m_NeckMat.m[2][1], -m_NeckMat.m[2][2]);
}

void GazeSystem::TurnNeck(int channel) {
    if (channel == -1) return;
    Object* owner = m_olOwner.GetObject();
    Actor* actor = owner->GetActor();
    VECTOR3D d = m_vGazePosition - GetHeadPosition();
    // On the head itself there is no direction: the neck keeps its turn.
    if (d.Mag2() <= 0.0f) return;
    d.Normalize();
    // In the owner's axes; it looks along its negative z axis.
    const Frame& f = owner->GetFrame();
    const float x = f.GetAxis(0).Dot(d) * f.invLength.x;
    float y = f.GetAxis(1).Dot(d) * f.invLength.y;
    float z = f.GetAxis(2).Dot(d) * f.invLength.z;
    if (NodeController* c = actor->CreateOrGetNodeController(channel))
        c->m_pObjectRelativeRotation = &m_NeckMat;
    m_fInRange = 1;
    const float side = -std::cos(m_rSideLimit);
    if (z > side) {
        z = side;
        m_fInRange = 0;
    }
    y = std::fmax(-std::cos(m_rDownLimit), std::fmin(std::cos(m_rUpLimit), y));
    VECTOR3D u(x, y, z);
    if (u.Mag2() <= 0.0f) return;
    u.Normalize();
    const VECTOR3D w = GetLookDirection();
    const float m = m_rMaxYawTurn * kDegToRad;
    const float cosine = u.Dot(w);
    if (cosine < std::cos(m)) {
        VECTOR3D axis = u.Cross(w);
        const float length = axis.Mag();
        float a = -std::atan2(length, cosine) * kTurnShare;
        a = std::fmax(-m, std::fmin(m, a));
        if (length > 0.0f) {
            axis = axis * (1.0f / length);
            u = w;
            u.Rotate(a, axis);
        }
    }
    Frame facing;
    facing.FaceDirection(u, false, 2, 1, true, false, false);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m_NeckMat.m[i][j] = facing.m[j][i];
}

void GazeSystem::ReleaseGaze() {
    m_fActive = 0;
    m_fSuspended = 1;
    m_olTarget.ReleaseObject();
    Object* owner = m_olOwner.GetObject();
    Actor* actor = owner ? owner->GetActor() : nullptr;
    if (!actor) return;
    for (int i = 0; i < m_daNeckChannels.Count(); ++i) {
        if (m_daNeckChannels[i] == -1) continue;
        if (NodeController* c = actor->GetNodeController(m_daNeckChannels[i])) {
            c->m_pObjectRelativeRotation = nullptr;
            c->m_pJointRelativeRotation = nullptr;
        }
    }
}

void GazeSystem::ForceUpdateInTamble(bool force) {
    Object* owner = m_olOwner.GetObject();
    if (!owner || !owner->IsModelCached()) return;
    Actor* actor = owner->GetActor();
    if (!actor || !actor->IsCharacterSetUp()) return;
    for (int i = 0; i < m_daNeckChannels.Count(); ++i) {
        if (m_daNeckChannels[i] == -1) continue;
        if (NodeController* c = actor->CreateOrGetNodeController(m_daNeckChannels[i])) {
            c->m_dwFlags &= ~NodeController::kAlwaysApplyRotations;
            if (force) c->m_dwFlags |= NodeController::kAlwaysApplyRotations;
        }
    }
}
