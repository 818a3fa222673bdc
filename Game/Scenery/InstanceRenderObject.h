// Instance-rendered object: scatters copies of its static model (grass, stones) over its box,
// standing on the landscape, and has them drawn in one batch. The copies are made the first time
// the object is about to be drawn, and thrown away while it is out of sight once all such objects
// together hold too much; the same seed and place always give the same scatter.
#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/CallBack.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

// The C library's generator as this platform makes it (the additive feedback generator of degree
// 31 behind srand and rand), with a state of its own: a scatter draws the numbers the seeded
// library generator would give, without reseeding the one the rest of the game draws from.
class InstanceScatterRandom {
public:
    explicit InstanceScatterRandom(unsigned int seed);
    int Next();
    // Next() x 2^-31: 0 up to (not reaching) 1.
    float Uniform();

private:
    uint32_t m_r[31];
    int m_front;
    int m_rear;
};

class InstanceRenderObject : public QFLObject, public CallBack {
public:
    using Def = InstanceRenderedObjectDef;
    enum Density { kPerObject = 0, kPerLevelUnit = 1 };
    enum Shape { kRectangle = 0, kCircle = 1 };
    static constexpr int kMaxCopies = 340;
    // The instance data of every object's copies together; above it, copies out of sight go.
    static constexpr int kMemoryBudget = 0x40000;

    explicit InstanceRenderObject(Object* object);
    ~InstanceRenderObject() override;
    int Initialize(const ObjInitParams* params) override;
    // Nothing is saved: the copies are made again from the seed.
    int RestoreMethod() const override { return kRestoreAsLevel; }
    void DoRenderCallBack() override;

    void CreateInstances();
    void FreeInstances();

    bool HasCopies() const { return m_bCreated; }
    int GetCount() const { return m_iCount; }

private:
    bool m_bCreated = false;
    int m_iCount = 0;
    float m_fAngleStart = 0.0f;
    float m_fAngleEnd = 0.0f;
    VECTOR3D m_vFirstEdge;
    VECTOR3D m_vThirdEdge;
    VECTOR3D m_vOrigin;
};

// The objects whose copies exist, oldest first, and the bytes their instance data take.
extern DynamicArray<ObjectLink, 4> g_lmActiveInstance;
extern int g_iTotalInstanceMemoryUsage;
