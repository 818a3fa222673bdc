// GroundConstraintManager: keeps a walking object (a non-player character, a pushable block) on
// the ground, or on the ceiling, after its move of the frame was resolved against collisions. It
// walks on other objects' models through a ModelWalking walker and is carried by them, snaps the
// object to the ground within its snap distance, and reports the ground normal.
#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"

class DataResource;
class ModelWalking;
class Object;
struct ModelWalkingArgs;

class GroundConstraintManager {
public:
    enum : uint32_t {
        kConstrain = 0x1,
        kBeyondSnapDistance = 0x2,
        kCeilingWalking = 0x4,
        kCarriedByModel = 0x8,
        kDontLift = 0x10,
    };
    // Layer masks of the ground search.
    static constexpr unsigned int kFloorMask = 21;
    static constexpr unsigned int kCeilingMask = 27;

    GroundConstraintManager(Object* owner, float walkableSlope, float slideSlope, float snapDistance);
    ~GroundConstraintManager();
    GroundConstraintManager(const GroundConstraintManager&) = delete;
    GroundConstraintManager& operator=(const GroundConstraintManager&) = delete;

    void GroundConstraint(const ModelWalkingArgs& args);
    void MoveWithModelWalkingObject();
    bool IsNearGround();
    void SetCeilingWalking(bool on);
    void SetHostObject(Object* host);
    VECTOR3D GetFloorNorm() const;
    void Save(DataResource* r);
    void Load(DataResource* r, Object* owner);

    uint32_t GetFlags() const { return m_dwFlags; }
    void SetFlags(uint32_t flags) { m_dwFlags = flags; }
    void SetFlag(uint32_t bit, bool on) { m_dwFlags = on ? (m_dwFlags | bit) : (m_dwFlags & ~bit); }
    float GetSnapDistance() const { return m_fSnapDistance; }
    float GetGroundHeight() const { return m_fGroundHeight; }
    ModelWalking* GetWalker() const { return m_pWalker; }

private:
    void Build(Object* owner, float walkableSlope, float slideSlope, float snapDistance);
    // The ground under the owner's bounding-sphere centre; writes the floor normal when asked.
    float ProbeLand(Object* owner, VECTOR3D* normal) const;

    uint32_t m_dwFlags = kConstrain;
    float m_fSnapDistance = 0.0f;
    VECTOR3D m_vFloorNormal = VECTOR3D::vUnitAxisY;
    ObjectLink m_Owner;
    ModelWalking* m_pWalker = nullptr;
    float m_fGroundHeight = 0.0f;
};
