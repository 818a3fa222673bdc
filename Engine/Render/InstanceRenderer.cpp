#include "Engine/Render/InstanceRenderer.h"

#include <cstring>

#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Render/VURenderer.h"
#include "Engine/World/Object.h"
#include "Include/ThreadSafe.h"

InstanceRenderer g_InstanceRenderer;

namespace {

int s_iPendingCaches = 0;

// A render cache may still be read by the frame being sent (and, in frame mode, by the one after
// it): it is freed only after two sweeps of the rendered resources.
class RetiredRenderCache : public RenderedResource {
public:
    explicit RetiredRenderCache(DMASourceChainPacket* cache) : m_pCache(cache) {
        IncRefCount();
        IncRefCount();
        ++s_iPendingCaches;
        Delete();
    }
    ~RetiredRenderCache() override {
        delete[] m_pCache;
        --s_iPendingCaches;
    }
    void FreeMemory() override { DecRefCount(); }

private:
    DMASourceChainPacket* m_pCache;
};

template <class T>
T* Allocate(int count) {
    return count > 0 ? static_cast<T*>(ThreadSafeMalloc(sizeof(T) * static_cast<size_t>(count))) : nullptr;
}

}  // namespace

int NumPendingRenderCaches() { return s_iPendingCaches; }

InstanceRenderData::~InstanceRenderData() {
    FreeRenderCache();
    FreeLights();
    FreeFrames();
}

void InstanceRenderData::FreeRenderCache() {
    if (!m_pRenderCache) return;
    const int n = 6 * m_iCachedInstances + 2;
    for (int i = 0; i < n; ++i) m_pRenderCache[i] = DMASourceChainPacket{0, 0};
    new RetiredRenderCache(m_pRenderCache);
    m_pRenderCache = nullptr;
}

void InstanceRenderData::FreeLights() {
    ThreadSafeFree(m_pLights);
    m_pLights = nullptr;
    m_iLightCapacity = m_iLightCount = 0;
}

void InstanceRenderData::FreeFrames() {
    ThreadSafeFree(m_pFrames);
    m_pFrames = nullptr;
    m_iFrameCapacity = m_iFrameCount = 0;
}

unsigned int InstanceRenderData::GetMemoryUsage() const {
    unsigned int bytes = static_cast<unsigned int>(m_iFrameCapacity) * kFrameBytes;
    if (m_pRenderCache) bytes += static_cast<unsigned int>(6 * m_iCachedInstances + 2) * kPacketBytes;
    return bytes + static_cast<unsigned int>(m_iLightCapacity) * kLightListBytes;
}

void InstanceRenderData::DeleteFrameData() {
    FreeFrames();
    FreeLights();
    FreeRenderCache();
}

void InstanceRenderData::AllocateFrameData(int count, bool lights) {
    m_iCachedInstances = count;
    FreeFrames();
    m_pFrames = Allocate<SimpleFrame>(count);
    m_iFrameCapacity = m_iFrameCount = count > 0 ? count : 0;
    if (lights) {
        FreeLights();
        m_pLights = Allocate<ActiveLightList>(count);
        m_iLightCapacity = m_iLightCount = count > 0 ? count : 0;
        // Zeroed, not only emptied: an instance whose list is never set is drawn by its ambient
        // (the renderer sends it), which would otherwise be whatever the heap held there.
        for (int i = 0; i < m_iLightCount; ++i) m_pLights[i] = ActiveLightList{};
    }
}

bool InstanceRenderData::AddFrame(int i, const SimpleFrame& f) {
    if (i < 0 || i >= m_iFrameCapacity) return false;
    m_pFrames[i] = f;
    return true;
}

void InstanceRenderData::AppendFrame(const SimpleFrame& f) {
    if (m_iFrameCount == m_iFrameCapacity) {
        const int capacity = m_iFrameCapacity ? 2 * m_iFrameCapacity : 8;
        m_pFrames = static_cast<SimpleFrame*>(ThreadSafeRealloc(m_pFrames, sizeof(SimpleFrame) * capacity));
        m_iFrameCapacity = capacity;
    }
    m_pFrames[m_iFrameCount++] = f;
}

void InstanceRenderData::AppendLight(const ActiveLightList& l) {
    if (m_iLightCount == m_iLightCapacity) {
        const int capacity = m_iLightCapacity ? 2 * m_iLightCapacity : 8;
        m_pLights =
            static_cast<ActiveLightList*>(ThreadSafeRealloc(m_pLights, sizeof(ActiveLightList) * capacity));
        m_iLightCapacity = capacity;
    }
    std::memcpy(&m_pLights[m_iLightCount++], &l, sizeof l);
}

void InstanceRenderData::BuildRenderCache() {
    if (m_iLightCount != 0) return;
    // Once cached, the frames are gone: a second call has nothing to build from.
    if (m_pRenderCache && m_iFrameCount == 0) return;
    FreeRenderCache();
    const int n = GetNumFrames();
    m_pRenderCache = g_vurVURenderer.BuildFrameChain(this);
    if (m_pRenderCache) {
        m_iCachedInstances = n;
        FreeFrames();
    }
}

void InstanceRenderer::RenderInstanceMesh(VBMesh* mesh, InstanceRenderData* data, const SimpleFrame& view,
                                          const FogParam* fog, EModelLighting mode,
                                          const ActiveLightList& lights, const VECTOR3D* positions,
                                          const PackedColor* colours, const Normal* normals,
                                          float fadeDistance, bool translucent, float alpha,
                                          const MaterialLookup* materials, const BoundingBox& box, bool cull,
                                          Object* object, RenderState& state) {
    VURenderer& vu = g_vurVURenderer;
    vu.InitRenderer(view, object, nullptr, eVURendererInstanced);
    vu.SetMaterials(mesh, materials, translucent, state);
    vu.LockTextures();
    auto* gs = static_cast<RendererPS2*>(g_pRender);
    gs->SetRenderIndex(vu.GetMeshRenderIndex());
    gs->SendPacket(true, true);
    if (cull) vu.DoBBoxCull(box);
    vu.SetFogScreen(fog);
    if (object && object->IsDistanceCullFading())
        vu.DoNULLLodAlpha(fadeDistance, object->GetCachedSphere().center, alpha);
    vu.SetInstanceLighting(mode, colours, &lights, normals, alpha);
    vu.AddRenderFrames(data);
    mesh->BuildStripMeshes(positions, normals);
    vu.UploadStripMeshes(mesh);
    vu.EndCurrentMesh(false);
    vu.RenderMesh();
}
