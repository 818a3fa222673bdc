// Precomputed vertex lighting: a VertexLighting unit holds ready-made vertex colours, one array per
// level of detail of a static model placed in a level, or one per landscape layer (its grid
// vertices row by row). Loaded from a database's lighting file as resource type 82; the same class
// is also the run-time colour array of an object that lights itself on the main processor (a
// unique unit made in the cache). LightingCache (g_Lighting, g_pLighting) is their data cache.
#pragma once

#include "Engine/Data/DataCache.h"
#include "Engine/Data/DataUnit.h"
#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Math/PackedColor.h"
#include "Shared/Dynarray.h"

class DataResource;

struct VertexLightingLOD {
    PackedColor* pColors;
    int iCapacity;
    int iCount;
};

class VertexLighting : public DataUnit {
public:
    static constexpr unsigned int kResourceType = 82;

    explicit VertexLighting(DataUnitID id);
    ~VertexLighting() override;

    EDataType GetType() const override { return eDataTypeLighting; }
    unsigned int GetMemoryUsage() const override;
    int Load() override;

    // Reads resource 82; 0 when the stream is invalid or its counts do not fit the data (the unit
    // is then invalid), else 1.
    bool Load_Lighting(DataResource& stream);
    // Replaces every level by one of n colours (contents undefined).
    void AllocateLighting(int n);
    int NumLODs() const { return m_daLODs.Count(); }
    int GetNumColors(int lod) const { return lod >= 0 && lod < NumLODs() ? m_daLODs[lod].iCount : 0; }
    PackedColor* GetLightingData(int lod) const;

private:
    void FreeLODs();

    DynamicArrayND<VertexLightingLOD, 0> m_daLODs;
};

constexpr int kVertexLightingPerChunk = 64;
DataUnitHeap<VertexLighting, kVertexLightingPerChunk>& g_LightingHeap();

namespace detail {
// Builds the lighting record pool before the cache, so that the pool outlives it.
struct VertexLightingPoolToucher {
    VertexLightingPoolToucher();
};
}  // namespace detail

class LightingCache : private detail::VertexLightingPoolToucher, public DataCache {
public:
    static constexpr unsigned int kDefaultMemoryLimit = 1048576;
    // The developer menu never sets the limit below this.
    static constexpr unsigned int kMinimumMemoryLimit = 262144;

    LightingCache();
    ~LightingCache() override;

    // Referenced (its load started when missing), or null; the caller releases it.
    virtual VertexLighting* GetLighting(DataUnitID id);
    // A new unique, valid unit of one level of n colours; null when no unit can be made.
    virtual VertexLighting* CreateUniqueLighting(int n);
};

extern LightingCache g_Lighting;
extern LightingCache* g_pLighting;
