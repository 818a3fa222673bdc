#include "Engine/Data/LightingCache.h"

#include <cstdint>

#include "Engine/Data/RsrcLoader.h"
#include "Include/ThreadSafe.h"
#include "Shared/DataResource.h"
#include "Shared/UnitHeader.h"

DataUnitHeap<VertexLighting, kVertexLightingPerChunk>& g_LightingHeap() {
    static DataUnitHeap<VertexLighting, kVertexLightingPerChunk> heap;
    return heap;
}

detail::VertexLightingPoolToucher::VertexLightingPoolToucher() { g_LightingHeap(); }

LightingCache g_Lighting;
LightingCache* g_pLighting = &g_Lighting;

namespace {

bool Fits(DataResource& r, int count, unsigned int each) {
    return count >= 0 && static_cast<uint64_t>(count) * each <= r.BytesRemaining();
}

PackedColor FromFile(uint32_t argb) {
    PackedColor c;
    c.r = static_cast<unsigned char>(((argb >> 16) & 0xFF) >> 1);
    c.g = static_cast<unsigned char>(((argb >> 8) & 0xFF) >> 1);
    c.b = static_cast<unsigned char>((argb & 0xFF) >> 1);
    const unsigned int a = (argb >> 24) >> 1;
    c.a = static_cast<unsigned char>(a == 127 ? 128 : a);
    return c;
}

}  // namespace

VertexLighting::VertexLighting(DataUnitID id) : DataUnit(id, true) {
    if (!IsUnique()) SetPending(1);
}

VertexLighting::~VertexLighting() { FreeLODs(); }

void VertexLighting::FreeLODs() {
    for (int i = 0; i < m_daLODs.Count(); ++i)
        if (m_daLODs[i].pColors) ThreadSafeFree(m_daLODs[i].pColors);
    m_daLODs.Clear();
}

unsigned int VertexLighting::GetMemoryUsage() const {
    unsigned int bytes = sizeof(VertexLighting);
    for (int i = 0; i < m_daLODs.Count(); ++i)
        bytes += static_cast<unsigned int>(sizeof(VertexLightingLOD)) +
                 4u * static_cast<unsigned int>(m_daLODs[i].iCount);
    return bytes;
}

int VertexLighting::Load() {
    RsrcRequest request;
    request.m_dwResourceType = kResourceType;
    request.SetPriority(RsrcRequest::kUnitPriority);
    request.m_pHandler = static_cast<RsrcHandler>(&VertexLighting::Load_Lighting);
    return prsrcloader ? prsrcloader->LoadResources(this, &request, 1) : -13;
}

bool VertexLighting::Load_Lighting(DataResource& stream) {
    if (!stream.IsValid()) {
        Invalidate();
        return false;
    }
    int r = ReadUnitHeader(stream);
    int n = 0;
    // Every level holds at least its count: a level count the data cannot hold is refused before
    // anything is allocated, and so is a colour count longer than what follows.
    if (r != 0 || stream.Read(&n) != 0 || !Fits(stream, n, 4)) {
        Invalidate();
        return false;
    }
    if (n != 0) {
        FreeLODs();
        m_daLODs.SetSize(n);
        for (int i = 0; i < n; ++i) {
            int c = 0;
            if (stream.Read(&c) != 0 || !Fits(stream, c, 4)) {
                FreeLODs();
                Invalidate();
                return false;
            }
            VertexLightingLOD& lod = m_daLODs[i];
            lod.pColors =
                c ? static_cast<PackedColor*>(ThreadSafeMalloc(sizeof(PackedColor) * static_cast<size_t>(c)))
                  : nullptr;
            lod.iCapacity = lod.iCount = c;
            for (int k = 0; k < c; ++k) {
                unsigned int argb = 0;
                stream.Read(&argb);
                lod.pColors[k] = FromFile(argb);
            }
        }
    }
    ResourceLoadCompleted();
    return true;
}

void VertexLighting::AllocateLighting(int n) {
    const unsigned int before = GetMemoryUsage();
    FreeLODs();
    m_daLODs.SetSize(1);
    VertexLightingLOD& lod = m_daLODs[0];
    const int count = n > 0 ? n : 0;
    lod.pColors =
        count ? static_cast<PackedColor*>(ThreadSafeMalloc(sizeof(PackedColor) * static_cast<size_t>(count)))
              : nullptr;
    lod.iCapacity = lod.iCount = count;
    if (IsValid()) g_Lighting.UpdateEntryMemoryUsage(this, before);
}

PackedColor* VertexLighting::GetLightingData(int lod) const {
    if (lod < 0 || lod >= NumLODs()) return nullptr;
    return m_daLODs[lod].iCount ? m_daLODs[lod].pColors : nullptr;
}

LightingCache::LightingCache() : DataCache(kDefaultMemoryLimit, eDataTypeLighting) {
    RegisterDataUnitClass(eDataTypeLighting,
                          MakeDataUnitClass<VertexLighting, kVertexLightingPerChunk, &g_LightingHeap>());
}

LightingCache::~LightingCache() { FlushAll(true, 0); }

VertexLighting* LightingCache::GetLighting(DataUnitID id) {
    DataUnitRetrievalInfo info{id, eDataTypeLighting, 1, 0};
    return static_cast<VertexLighting*>(GetByID(info));
}

VertexLighting* LightingCache::CreateUniqueLighting(int n) {
    auto* unit = static_cast<VertexLighting*>(CreateUniqueDataUnit(eDataTypeLighting));
    if (!unit) return nullptr;
    unit->AllocateLighting(n);
    unit->Validate();
    return unit;
}
