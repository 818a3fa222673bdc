// MovementSystem: a non-player character's locomotion. Behaviours queue weighted accelerations
// during the character's run step; GenerateMovement turns their sum into a velocity and a
// displacement under acceleration, speed and turn limits (gravity while falling) and picks the
// movement state; ApplyMovement moves and turns the body; after the collision step FinishedFrame
// measures how far it really went. It also remembers the movement-graph edge the character is on.
#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Shared/Dynarray.h"

class DataResource;
class Object;

enum EMovementState : int32_t {
    eMS_Stopped = 0,
    eMS_Walking = 1,
    eMS_Running = 2,
    eMS_TurningLeft = 3,
    eMS_TurningRight = 4,
};

// Which axis of the owner the character moves along (objects face their -z axis).
enum EMovementDirection : int32_t {
    eMD_NegativeZ = 0,
    eMD_PositiveZ = 1,
    eMD_NegativeX = 2,
    eMD_PositiveX = 3,
};

class MovementSystem {
public:
    MovementSystem() = default;
    MovementSystem(const MovementSystem&) = delete;
    MovementSystem& operator=(const MovementSystem&) = delete;

    void Initialize(Object* owner, float maxAcceleration, float gravity, float minSpeed, float maxFallSpeed,
                    float maxTurnAcceleration, float maxTurnSpeed, float speedScale);
    void Reinitialize();

    void AddNewAcceleration(const VECTOR3D& acceleration, float weight);
    VECTOR3D SumAccelerations() const;
    VECTOR3D UpdateVelocity();
    VECTOR3D GenerateMovement();
    void ApplyMovement(const VECTOR3D& displacement);
    void Teleport(const VECTOR3D& position);
    void Stop();

    VECTOR3D GetMovementAxisVector();
    void SetMovementAxis(EMovementDirection direction);
    float GetTurnAngle(const VECTOR3D& direction);
    float ClampTurnAngle(float angle);
    VECTOR3D GetVelocityChangeForLimitedRotation(const VECTOR3D& v, float desired, float allowed);
    void ApplyFaceDirectionRotation();
    void InstantFaceDesiredFacingDirection();
    VECTOR3D& RealizeCustomOrientation();
    EMovementState CalculateMovementState();
    float GetLastFrameSpeed() const;
    void FinishedFrame();
    void SetFalling(bool on) { m_bFalling = on; }
    void SetCeilingWalking(bool on) { m_bCeilingWalking = on; }
    bool InitCurrentEdge();
    void UpdateCurrentEdge();
    static const char* GetMovementStateString(int state);

    void Save(DataResource* r);
    void Load(DataResource* r, Object* owner);

    // What behaviours set and read.
    const VECTOR3D& GetVelocity() const { return m_vVelocity; }
    void SetVelocity(const VECTOR3D& v) { m_vVelocity = v; }
    const VECTOR3D& GetDesiredFacing() const { return m_vDesiredFacing; }
    void SetDesiredFacing(const VECTOR3D& v) { m_vDesiredFacing = v; }
    const VECTOR3D& GetFacing() const { return m_vFacing; }
    const VECTOR3D& GetStartAxis() const { return m_vStartAxis; }
    const VECTOR3D& GetStartPosition() const { return m_vStartPosition; }
    const VECTOR3D& GetFrameDisplacement() const { return m_vFrameDisplacement; }
    const VECTOR3D& GetAppliedDisplacement() const { return m_vAppliedDisplacement; }
    EMovementDirection GetMovementDirection() const { return m_eDirection; }
    int NumAccelerations() const { return m_daAccelerations.Count(); }
    bool IsFalling() const { return m_bFalling; }
    bool IsCeilingWalking() const { return m_bCeilingWalking; }
    void SetGravityOff(bool on) { m_bGravityOff = on; }
    void SetFlagA(bool on) { m_bFlagA = on; }
    bool GetFlagA() const { return m_bFlagA; }
    void SetFlagB(bool on) { m_bFlagB = on; }
    bool GetFlagB() const { return m_bFlagB; }
    int GetCurrentEdge() const { return m_iCurrentEdge; }
    void SetCurrentEdge(int edge) { m_iCurrentEdge = edge; }
    float GetLastTurnAngle() const { return m_fLastTurnAngle; }
    float GetTurnRate() const { return m_fTurnRate; }
    void SetSpareValue(float v) { m_fSpare = v; }
    float GetSpareValue() const { return m_fSpare; }
    float GetMaxSpeed() const { return m_fMaxSpeed; }
    float GetMaxAcceleration() const { return m_fMaxAcceleration; }
    float GetMaxFallSpeed() const { return m_fMaxFallSpeed; }
    float GetGravity() const { return m_fGravity; }
    void SetGravityFactor(float f) { m_fGravityFactor = f; }
    float GetStopThreshold() const { return m_fStopThreshold; }
    float GetStartThreshold() const { return m_fStartThreshold; }
    void SetSpeedScale(float f) { m_fSpeedScale = f; }
    float GetSpeedScale() const { return m_fSpeedScale; }
    void SetWalkFactor(float f) { m_fWalkFactor = f; }
    void SetRunFactor(float f) { m_fRunFactor = f; }
    float GetWalkFactor() const { return m_fWalkFactor; }
    float GetRunFactor() const { return m_fRunFactor; }
    void SetDesiredSpeed(float s) { m_fDesiredSpeed = s; }
    float GetDesiredSpeed() const { return m_fDesiredSpeed; }
    void SetSlow(float seconds, float factor) {
        m_fSlowTimer = seconds;
        m_fSlowFactor = factor;
    }
    float GetSlowTimer() const { return m_fSlowTimer; }
    float GetSlowFactor() const { return m_fSlowFactor; }
    EMovementState GetMovementState() const { return m_eState; }
    void SetMovementState(EMovementState s) { m_eState = s; }
    void SetEdgeMargin(float m) { m_fEdgeMargin = m; }
    float GetEdgeMargin() const { return m_fEdgeMargin; }

private:
    EMovementState SpeedRule();
    VECTOR3D OwnerForward(Object* owner) const;

    ObjectLink m_Owner;
    DynamicArrayND<VECTOR3D, 0> m_daAccelerations;
    DynamicArrayND<float, 0> m_daWeights;
    VECTOR3D m_vVelocity;
    VECTOR3D m_vDesiredFacing;
    VECTOR3D m_vFacing;
    VECTOR3D m_vStartAxis;
    VECTOR3D m_vStartPosition;
    VECTOR3D m_vFrameDisplacement;
    VECTOR3D m_vAppliedDisplacement;
    EMovementDirection m_eDirection = eMD_NegativeZ;
    bool m_bFlagA = false;
    bool m_bFlagB = false;
    bool m_bFalling = false;
    bool m_bGravityOff = false;
    bool m_bCeilingWalking = false;
    int32_t m_iCurrentEdge = -1;
    float m_fLastTurnAngle = 0.0f;
    float m_fTurnRate = 0.0f;
    float m_fSpare = 0.0f;
    float m_fMaxSpeed = 0.0f;
    float m_fMaxAcceleration = 0.0f;
    float m_fMaxFallSpeed = 0.0f;
    float m_fGravity = 0.0f;
    float m_fGravityFactor = 1.0f;
    float m_fStopThreshold = 0.0f;
    float m_fStartThreshold = 0.0f;
    float m_fMaxTurnSpeed = 0.0f;
    float m_fMaxTurnAcceleration = 0.0f;
    float m_fSpeedScale = 0.0f;
    float m_fWalkFactor = 0.0f;
    float m_fRunFactor = 0.0f;
    float m_fDesiredSpeed = 0.0f;
    float m_fSlowTimer = 0.0f;
    float m_fSlowFactor = 0.0f;
    EMovementState m_eState = eMS_Stopped;
    float m_fEdgeMargin = 0.0f;
};
