// ClothObject: a mass-spring simulation that moves some vertices of an object's mesh (a cape, a
// banner) each step. The shared description is the model's ClothModel; the cloth object holds
// the simulated points in the object's local space and writes them back into the object's
// vertices at the end of each step. Springs pull, gravity and wind push, length limits keep the
// constraints within their bounds and points slide off the collision spheres of the object and
// of the object it hangs from.
#pragma once

#include <cstdint>

#include "Engine/Math/SimpleFrame.h"
#include "Engine/Math/VECTOR3D.h"

class ClothModel;
class Object;

struct ClothPoint {
    VECTOR3D position;
    VECTOR3D velocity;
};

class ClothObject {
public:
    static constexpr uint16_t kInitialised = 0x1;
    static constexpr uint16_t kResetRequested = 0x2;
    static constexpr uint16_t kLocked = 0x8;
    static constexpr uint16_t kIgnoreTranslation = 0x10;
    // Steps longer than this are simulated as this long.
    static constexpr float kMaxStep = 0.03f;

    ClothObject() = default;
    virtual ~ClothObject();
    ClothObject(const ClothObject&) = delete;
    ClothObject& operator=(const ClothObject&) = delete;

    // Sizes the points and spheres for the model's description (not owned).
    void SetClothModel(ClothModel* model);
    ClothModel* GetClothModel() const { return m_pModel; }

    void Initialize(bool on) { Flag(kInitialised, on); }
    void Reset(bool on) { Flag(kResetRequested, on); }
    void Lock(bool on) { Flag(kLocked, on); }
    void SetIgnoreTranslation(bool on) { Flag(kIgnoreTranslation, on); }
    void SetSelfWind(VECTOR3D direction, float strength);
    void SetClothObjParent(Object* parent);
    Object* GetParent() const { return m_pParent; }

    void AnimateCloth(Object* obj);
    void UpdateToFrame(Object* obj);
    void UpdateParentToFrame(Object* obj);
    void UpdateForLevelEditor(Object* obj);
    void DynamicInverseConstrain(Object* obj, int first, int end);
    void CollideCloth(Object* obj);

    uint16_t GetFlags() const { return m_wFlags; }
    int NumPoints() const { return m_iNumPoints; }
    ClothPoint& GetPoint(int i) { return m_pPoints[i]; }
    int NumSpheres() const { return m_iNumSpheres; }
    const VECTOR3D& GetSpherePosition(int i) const { return m_pSpheres[i]; }

    // The scratch arrays shared by every cloth, freed with the level's data.
    static void CleanupMemoryHeaps();
    // The time step and its inverse of the last step.
    static float GetTimeStep();
    static float GetInvTimeStep();

private:
    struct Wind {
        VECTOR3D direction;
        float strength;
    };
    void Flag(uint16_t bit, bool on) { m_wFlags = on ? (m_wFlags | bit) : (m_wFlags & ~bit); }
    // The object's vertex array for the step: the actor's skin, else the model's vertices.
    static VECTOR3D* Vertices(Object* obj, int* count);
    static VECTOR3D Local(const Object* obj, const VECTOR3D& v);
    // Sphere k of an object: the actor's animated centre and the character's radius, or the
    // object's bounding sphere k.
    static VECTOR3D SphereCentre(Object* obj, int k);
    static float SphereRadius(Object* obj, int k);
    // The parent's cloth description when its model is loaded and has one.
    ClothModel* ParentCloth() const;

    uint16_t m_wFlags = 0;
    Object* m_pParent = nullptr;
    SimpleFrame m_Frame;
    ClothModel* m_pModel = nullptr;
    ClothPoint* m_pPoints = nullptr;
    int m_iNumPoints = 0;
    VECTOR3D* m_pSpheres = nullptr;
    int m_iNumSpheres = 0;
    VECTOR3D* m_pParentSpheres = nullptr;
    int m_iNumParentSpheres = 0;
    Wind* m_pWind = nullptr;
};
