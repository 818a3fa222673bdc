// The plain records of model geometry: polygons, their texture coordinates, packed normals, the
// memory counters of a model, and the continuous-level-of-detail and cloth descriptions the loader
// reads for the animation code.
#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"

// What a model may hold. Positions (in level units, as stored) and texture coordinates beyond these
// limits, or not finite, would overflow the float-to-integer conversions of the clipper and the
// packet writers; the loader refuses them.
constexpr float kMaxModelCoordinate = 1000000.0f;
constexpr float kMaxTextureCoordinate = 65536.0f;

// False for NaN, infinities and values beyond the limit.
inline bool WithinModelLimit(float v, float limit) { return v >= -limit && v <= limit; }

struct POLYGON {
    static constexpr uint16_t kTwoSided = 0x0002;
    static constexpr uint16_t kFourVertex = 0x0004;

    uint16_t m_awVertex[4];  // the fourth only for four-vertex polygons, else 0
    uint16_t m_wMaterial;
    uint16_t m_wFlags;

    bool IsTwoSided() const { return (m_wFlags & kTwoSided) != 0; }
    bool IsFourVertex() const { return (m_wFlags & kFourVertex) != 0; }
    int NumVertices() const { return IsFourVertex() ? 4 : 3; }
};
static_assert(sizeof(POLYGON) == 12, "POLYGON is four indices, a material and flags");

struct POLYGONUV {
    float m_afU[4];
    float m_afV[4];
};
static_assert(sizeof(POLYGONUV) == 32, "POLYGONUV is four u then four v");

// A unit vector times 127 in three signed bytes, and 127; all zero means no normal.
struct Normal {
    int8_t x, y, z, w;

    void Set(const VECTOR3D& unit) {
        x = Component(unit.x);
        y = Component(unit.y);
        z = Component(unit.z);
        w = 127;
    }
    // Truncated toward zero; a component beyond the unit range is held at it, and NaN is 0.
    static int8_t Component(float v) {
        const float scaled = v * 127.0f;
        if (scaled != scaled) return 0;
        if (scaled <= -127.0f) return -127;
        if (scaled >= 127.0f) return 127;
        return static_cast<int8_t>(scaled);
    }
    bool IsZero() const { return x == 0 && y == 0 && z == 0 && w == 0; }
    VECTOR3D Vector() const { return VECTOR3D(x / 127.0f, y / 127.0f, z / 127.0f); }
};
static_assert(sizeof(Normal) == 4, "Normal is four bytes");

struct ModelMemoryUsage {
    uint32_t m_dwBasic = 0;
    uint32_t m_dwVertices = 0;
    uint32_t m_dwPolygons = 0;
    uint32_t m_dwUVCoords = 0;
    uint32_t m_dwVertexBuffers = 0;
    uint32_t m_dwNormals = 0;
    uint32_t m_dwCharacter = 0;
    uint32_t m_dwBounding = 0;
    uint32_t m_dwOther = 0;
    uint32_t m_dwOther2 = 0;

    uint32_t Total() const {
        return m_dwBasic + m_dwVertices + m_dwPolygons + m_dwUVCoords + m_dwVertexBuffers + m_dwNormals +
               m_dwCharacter + m_dwBounding + m_dwOther + m_dwOther2;
    }
    void Add(const ModelMemoryUsage& o) {
        m_dwBasic += o.m_dwBasic;
        m_dwVertices += o.m_dwVertices;
        m_dwPolygons += o.m_dwPolygons;
        m_dwUVCoords += o.m_dwUVCoords;
        m_dwVertexBuffers += o.m_dwVertexBuffers;
        m_dwNormals += o.m_dwNormals;
        m_dwCharacter += o.m_dwCharacter;
        m_dwBounding += o.m_dwBounding;
        m_dwOther += o.m_dwOther;
        m_dwOther2 += o.m_dwOther2;
    }
};

// One record of a continuous-level-of-detail description; its entries lie in the model's shared
// entry block.
struct CLODRecord {
    uint32_t a = 0;
    float d = 0.0f;
    uint32_t b = 0;
    uint32_t c = 0;
    uint32_t* m_pEntries = nullptr;
    int32_t m_iCount1 = 0;
    int32_t m_iCount2 = 0;
};

class CLODModel {
public:
    CLODModel() = default;
    CLODModel(const CLODModel&) = delete;
    CLODModel& operator=(const CLODModel&) = delete;
    ~CLODModel();

    float m_fValue = 0.0f;
    uint32_t* m_pList = nullptr;
    CLODRecord* m_pRecords = nullptr;
    int32_t m_iNumRecords = 0;
    int32_t m_iListCount = 0;  // entries of the list, kept for its bounds
};

struct ClothConstraint {
    // An end is a simulated point (a particle index) when its bit is set, else a mesh vertex.
    static constexpr uint16_t kFirstIsParticle = 0x1;
    static constexpr uint16_t kSecondIsParticle = 0x2;

    uint16_t m_wEndFlags = 0;
    int32_t m_iFirst = 0;
    int32_t m_iSecond = 0;
    float m_fRestLength = 0.0f;
    float m_fMin = 0.0f;
    float m_fMin2 = 0.0f;
    float m_fMax = 0.0f;
    float m_fMax2 = 0.0f;
};

// A simulated point's record: its mesh vertex, then constraint slots in three groups of 5, 4 and
// 5 (-1 empty).
struct ClothParticle {
    static constexpr int kGroupStart[3] = {1, 6, 10};
    static constexpr int kGroupSlots[3] = {5, 4, 5};
    int32_t MeshVertex() const { return m_aiWords[0]; }
    int32_t m_aiWords[15];
};
static_assert(sizeof(ClothParticle) == 60, "a cloth particle is fifteen words");

class ClothModel {
public:
    ClothModel() = default;
    ClothModel(const ClothModel&) = delete;
    ClothModel& operator=(const ClothModel&) = delete;
    ~ClothModel();

    // Fills each constraint's bounds from its rest length and the stretch factor (p7).
    void Initialize();
    float StretchFactor() const { return m_afParams[6]; }
    float Stiffness(int group) const { return m_afParams[group]; }
    float InverseMass() const { return m_afParams[3]; }
    float Damping() const { return m_afParams[4]; }
    float Drag() const { return m_afParams[5]; }
    float StickThreshold() const { return m_afParams[7]; }
    float SlideFactor() const { return m_afParams[8]; }
    int LimitedConstraints() const { return m_aiValues[0]; }
    int NumSpheres() const { return m_iNumIndices; }

    int32_t m_aiValues[3] = {};
    int32_t m_iNumConstraints = 0;
    int32_t m_iNumParticles = 0;
    int32_t m_iNumIndices = 0;
    float m_afParams[9] = {};  // p1 to p9
    int32_t* m_pIndices = nullptr;
    ClothConstraint* m_pConstraints = nullptr;
    ClothParticle* m_pParticles = nullptr;
};
