#include "Engine/Render/HeldAlpha.h"

#include "Engine/World/ParticleSystemInterface.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Debug/Output.h"
#include "Engine/Render/GSHandlerZBuffer.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Include/ThreadSafe.h"

DataUnitID duScreenWarpTexture = 0;
AlphaPolyRecord* AlphaPolygonDepthSort_Polys = nullptr;

namespace {

constexpr int kDebugEnableScreenWarp = 49;

// A growable array of plain records that keeps its block when emptied; it grows by Step.
template <class T, int Step>
class HeldArray {
public:
    HeldArray() = default;
    HeldArray(const HeldArray&) = delete;
    HeldArray& operator=(const HeldArray&) = delete;
    ~HeldArray() { Free(); }

    int Count() const { return m_iCount; }
    T& operator[](int i) { return m_pData[i]; }
    T* Data() { return m_pData; }
    T& Append() {
        if (m_iCount == m_iCapacity) {
            const int capacity = m_iCapacity + Step;
            T* grown = static_cast<T*>(ThreadSafeMalloc(sizeof(T) * static_cast<size_t>(capacity)));
            if (m_pData)
                std::memcpy(static_cast<void*>(grown), m_pData, sizeof(T) * static_cast<size_t>(m_iCount));
            ThreadSafeFree(m_pData);
            m_pData = grown;
            m_iCapacity = capacity;
        }
        return m_pData[m_iCount++];
    }
    void Reset() { m_iCount = 0; }
    T PopLast() { return m_pData[--m_iCount]; }
    void Free() {
        ThreadSafeFree(m_pData);
        m_pData = nullptr;
        m_iCapacity = m_iCount = 0;
    }

private:
    T* m_pData = nullptr;
    int m_iCapacity = 0;
    int m_iCount = 0;
};

struct AlphaObjectRecord {
    Object* object;
    AlignedBoundingBox box;  // view space; min.z the near distance, max.z the far one
    AlphaObjectRecord* next;
    AlphaObjectRecord* previous;
};

// Records come from chunks of 32 and go back to the free list after drawing.
class AlphaRecordPool {
public:
    AlphaObjectRecord* Take() {
        if (m_Free.Count() == 0) {
            auto* chunk = static_cast<AlphaObjectRecord*>(ThreadSafeMalloc(sizeof(AlphaObjectRecord) * 32));
            m_Chunks.Append() = chunk;
            for (int i = 31; i >= 0; --i) m_Free.Append() = chunk + i;
        }
        return m_Free.PopLast();
    }
    void Give(AlphaObjectRecord* r) { m_Free.Append() = r; }
    void Free() {
        for (int i = 0; i < m_Chunks.Count(); ++i) ThreadSafeFree(m_Chunks[i]);
        m_Chunks.Free();
        m_Free.Free();
    }
    int Chunks() { return m_Chunks.Count(); }

private:
    HeldArray<AlphaObjectRecord*, 16> m_Chunks;
    HeldArray<AlphaObjectRecord*, 32> m_Free;
};

// A list kept in far-distance order, farthest first.
struct AlphaObjectList {
    AlphaObjectRecord* first = nullptr;
    AlphaObjectRecord* last = nullptr;
    int count = 0;

    void Remove(AlphaObjectRecord* r) {
        (r->previous ? r->previous->next : first) = r->next;
        (r->next ? r->next->previous : last) = r->previous;
        r->next = r->previous = nullptr;
        --count;
    }
    // Before the first record whose far distance is at most the new one's, else at the end.
    void InsertSorted(AlphaObjectRecord* r) {
        AlphaObjectRecord* at = first;
        while (at && at->box.max.z > r->box.max.z) at = at->next;
        r->next = at;
        r->previous = at ? at->previous : last;
        (r->previous ? r->previous->next : first) = r;
        (at ? at->previous : last) = r;
        ++count;
    }
};

struct PolygonSet {
    HeldArray<AlphaPolyRecord, 500> records;
    HeldArray<int, 256> indexes;
    HeldArray<Vertex_DST1, 128> vertices;
};

AlphaRecordPool g_daAlphaObjects[2];
AlphaObjectList linkAlphaObjects[2];
PolygonSet g_PolygonSets[2];
HeldArray<Object*, 4> WarpObjectHoldArray;

// Held objects are drawn by their own render pass.
class ObjectDrawer : public HeldObjectDrawer {
public:
    void Render(Object* object, bool acrossWater, const RenderState& state) override {
        Model* model = object->GetModel(eIsAsync);
        if (!model) return;
        if (!model->IsValid()) {
            model->Release(0);
            return;
        }
        g_RenderedResources.AddResource(model);  // the frame's own reference
        RenderState s = state;
        object->Render(acrossWater, s, nullptr);
        model->Release(0);
    }
    void RenderSpecial(Object* object, const RenderState& state) override {
        RenderState s = state;
        object->RenderSpecial(s);
    }
    bool HasParticleSystem(Object* object) override { return object->GetParticleSystem() != nullptr; }
    bool GetParticleCentreViewZ(Object* object, float* viewZ) override {
        const ParticleSystemInterface* p = object->GetParticleSystem();
        if (!p || !p->m_iHasSortPoint || !g_pRender) return false;
        *viewZ = g_pRender->GetWorldViewSF().TransformPoint(p->m_vSortPoint).z;
        return true;
    }
    void RenderParticles(Object* object) override {
        if (ParticleSystemInterface* p = object->GetParticleSystem()) p->RenderParticles(object->GetFrame());
    }
};

ObjectDrawer g_DefaultDrawer;
HeldObjectDrawer* g_pDrawer = &g_DefaultDrawer;

bool DrawnAsParticleObject(Object* o) { return o->GetForceDontSortAlpha() || o->IsAllAlpha(); }

// NaN keys sort as the farthest, so the comparison stays a strict weak order.
float SortKey(float key) { return std::isnan(key) ? -std::numeric_limits<float>::infinity() : key; }

Output* ErrorChannel() { return g_Debug.GetOutput(); }

}  // namespace

AlignedBoundingBox HeldObjectDrawer::GetBox(Object* object) { return object->GetABB(); }

void SetHeldObjectDrawer(HeldObjectDrawer* drawer) { g_pDrawer = drawer ? drawer : &g_DefaultDrawer; }
HeldObjectDrawer* GetHeldObjectDrawer() { return g_pDrawer; }

int AlphaPolygonDepthSort(const void* a, const void* b) {
    const float ka = SortKey(AlphaPolygonDepthSort_Polys[*static_cast<const int*>(a)].key);
    const float kb = SortKey(AlphaPolygonDepthSort_Polys[*static_cast<const int*>(b)].key);
    if (ka < kb) return -1;
    if (kb < ka) return 1;
    return 0;
}

void HWPolygon_ResetAlphaSort() {
    for (PolygonSet& set : g_PolygonSets) {
        // Polygons not drawn this frame (the across-water set is never drawn) give their texture
        // references back here, or their textures would never be freed.
        for (int i = 0; i < set.records.Count(); ++i) {
            AlphaPolyRecord& r = set.records[i];
            if (r.count != 0 && r.pointer) static_cast<Texture*>(r.pointer)->Release(0);
        }
        set.records.Reset();
        set.indexes.Reset();
        set.vertices.Reset();
    }
}

int HeldAlphaPolygonCount(int set) { return g_PolygonSets[set & 1].indexes.Count(); }
const AlphaPolyRecord& HeldAlphaPolygon(int set, int index) { return g_PolygonSets[set & 1].records[index]; }
AlphaPolyRecord* HeldAlphaPolygonRecords(int set) { return g_PolygonSets[set & 1].records.Data(); }
int HeldAlphaObjectCount(int set) { return linkAlphaObjects[set & 1].count; }
int HeldWarpObjectCount() { return WarpObjectHoldArray.Count(); }

// ---- held objects -------------------------------------------------------------------------------

void RendererBase::HoldAlphaObject(Object* object) {
    AlphaObjectRecord* r = g_daAlphaObjects[0].Take();
    r->object = object;
    r->next = r->previous = nullptr;
    AlignedBoundingBox box = g_pDrawer->GetBox(object);
    box.Transform(m_WorldViewSF);
    const float nearZ = -box.max.z, farZ = -box.min.z;
    box.min.z = nearZ;
    box.max.z = farZ;
    r->box = box;
    linkAlphaObjects[0].InsertSorted(r);
}

void RendererBase::RenderHeldAlphaObjects(bool acrossWater) {
    const int set = acrossWater ? 1 : 0;
    AlphaRecordPool& pool = g_daAlphaObjects[set];
    AlphaObjectList& list = linkAlphaObjects[set];
    RenderState state(RS_BLEND | RS_BLENDMODE | RS_ZBIAS);
    state.m_eBlendMode = eBlendAlpha;
    SetRenderState(state);

    while (list.first) {
        AlphaObjectList group;
        AlphaObjectRecord* head = list.first;
        list.Remove(head);
        group.InsertSorted(head);
        AlignedBoundingBox gbox = head->box;
        AlphaObjectRecord* r = list.first;
        while (r && r->box.max.z >= gbox.min.z) {
            const AlignedBoundingBox& b = r->box;
            const bool overlap = b.min.x <= gbox.max.x && b.max.x >= gbox.min.x && b.min.y <= gbox.max.y &&
                                 b.max.y >= gbox.min.y && b.min.z <= gbox.max.z && b.max.z >= gbox.min.z;
            if (!overlap) {
                r = r->next;
                continue;
            }
            gbox.AddPoint(b.min);
            gbox.AddPoint(b.max);
            list.Remove(r);
            group.InsertSorted(r);
            r = list.first;
        }
        EnableAlphaSortInObject(group.count == 1);

        while (AlphaObjectRecord* m = group.first) {
            group.Remove(m);
            Object* obj = m->object;
            const bool particle = DrawnAsParticleObject(obj);
            if (!particle) {
                EnableAlphaHolding(true);
                state.m_dwStates |= RS_ALPHATEST | RS_ALPHABLEND | RS_ZBIAS;
                state.m_uiAlphaRef = 200;
                state.m_eAlphaTest = eAlphaGreater;
                state.m_eDstAlphaTest = eDstAlphaOff;
                SetRenderState(state);
                g_pDrawer->Render(obj, acrossWater, state);
            }
            const float mid = (m->box.min.z + m->box.max.z) * 0.5f;
            if (particle) {
                HoldParticleObject(obj, mid);
            } else if (g_pDrawer->HasParticleSystem(obj)) {
                float viewZ = 0.0f;
                HoldParticleObject(obj, g_pDrawer->GetParticleCentreViewZ(obj, &viewZ) ? -viewZ : mid);
            }
            pool.Give(m);
        }
    }
    list = AlphaObjectList{};
}

void RendererBase::FreeAlphaArrays() {
    ServiceTrace::Record("RendererBase::FreeAlphaArrays");
    for (int set = 0; set < 2; ++set) {
        g_daAlphaObjects[set].Free();
        linkAlphaObjects[set] = AlphaObjectList{};
    }
}

// ---- held polygons ------------------------------------------------------------------------------

void RendererBase::HoldParticleObject(Object* object, float distance) {
    PolygonSet& set = g_PolygonSets[m_bHoldInAcrossWater ? 1 : 0];
    set.indexes.Append() = set.records.Count();
    AlphaPolyRecord& r = set.records.Append();
    r.pointer = object;
    r.count = 0;
    r.firstVertex = 0;
    r.key = 3.0f / distance;
}

bool RendererBase::HoldAlphaPolygon(Vertex_DST2Ex** vertices, int count, Texture* texture) {
    // The key reads three vertices and drawing copies at most kMaxPolygonVertices.
    if (!vertices || count < 3 || count > kMaxPolygonVertices) return false;
    PolygonSet& set = g_PolygonSets[m_bHoldInAcrossWater ? 1 : 0];
    if (set.records.Count() >= kMaxHeldAlphaPolys) return false;
    set.indexes.Append() = set.records.Count();
    AlphaPolyRecord& r = set.records.Append();
    r.pointer = texture;
    r.count = static_cast<uint16_t>(count);
    r.firstVertex = static_cast<uint16_t>(set.vertices.Count());
    if (texture) texture->AddReference();
    for (int i = 0; i < count; ++i) set.vertices.Append() = *vertices[i];
    r.key = vertices[0]->q + vertices[1]->q + vertices[2]->q;
    return true;
}

void RendererBase::RenderHeldAlphaPolygons(bool acrossWater) {
    PolygonSet& set = g_PolygonSets[acrossWater ? 1 : 0];
    if (set.indexes.Count() == 0) return;
    AlphaPolygonDepthSort_Polys = set.records.Data();
    std::qsort(set.indexes.Data(), static_cast<size_t>(set.indexes.Count()), sizeof(int),
               &AlphaPolygonDepthSort);
    EnableAlphaHolding(false);

    for (int i = 0; i < set.indexes.Count(); ++i) {
        AlphaPolyRecord& r = set.records[set.indexes[i]];
        if (r.count != 0) {
            RenderState state(RS_BLEND);
            state.m_dwStates |= RS_BLENDMODE | RS_ZBIAS;
            state.m_dwStates &= ~(RS_ZWRITE | RS_ALPHATEST);
            state.m_eBlendMode = eBlendAlpha;
            SetRenderState(state);
            auto* texture = static_cast<Texture*>(r.pointer);
            const bool bound = SetTexture(texture, 0, false);
            if (texture) texture->Release(0);
            r.pointer = nullptr;  // its reference is given back
            if (bound) RenderPolygonFast(set.vertices.Data() + r.firstVertex, r.count);
        } else {
            auto* obj = static_cast<Object*>(r.pointer);
            if (DrawnAsParticleObject(obj)) g_pDrawer->Render(obj, false, RenderState(RS_BLEND & ~RS_ZWRITE));
            if (g_pDrawer->HasParticleSystem(obj)) g_pDrawer->RenderParticles(obj);
        }
    }
    set.records.Reset();
    set.indexes.Reset();
    set.vertices.Reset();
}

// ---- screen warp --------------------------------------------------------------------------------

void RendererBase::HoldWarpObject(Object* object) { WarpObjectHoldArray.Append() = object; }

void RendererBase::RenderHeldWarpObjects() {
    if (WarpObjectHoldArray.Count() == 0) return;
    auto finish = [] { WarpObjectHoldArray.Reset(); };
    if (g_pDebugFlags->GetState(kDebugEnableScreenWarp) == 0) return finish();

    if (duScreenWarpTexture == 0) {
        Texture* made = g_Texturedb.CreateUniqueTexture(256, 256, 32, 0x400000, nullptr);
        if (made) {
            made->CheckHardwareValid();
            duScreenWarpTexture = made->GetID();
        }
    }
    Texture* t = duScreenWarpTexture ? g_Texturedb.GetTextureFromId(duScreenWarpTexture) : nullptr;
    if (!t || !t->IsValid()) {
        if (t) t->Release(0);
        if (ErrorChannel()) ErrorChannel()->Error("Screenwarp Error");
        return finish();
    }
    t->SetVersionState(1);
    if (!t->HardwareLock(0)) {
        if (ErrorChannel()) ErrorChannel()->Error("Screenwarp Error, could not allocate texture!");
        t->Release(0);
        return finish();
    }
    auto* console = static_cast<RendererPS2*>(this);
    console->InitRenderTarget(t, 0);
    uint64_t tex0, tex1;
    console->GetZBufferHandler().InitSrcTexture(tex0, tex1, eSrcFrameBuffer);
    RenderState copy(RS_BLEND | RS_TEXTURE | RS_TEXTUREFILTER | RS_ALPHATEST);
    copy.m_dwStates &= ~(RS_FOG | RS_ZWRITE | RS_ZCHECK | RS_BLENDMODE);
    copy.m_uiAlphaRef = 0;
    copy.m_eAlphaTest = eAlphaAlways;
    copy.m_eTextureFilter = eFilterNearest;
    SetRenderState(copy);
    console->GetZBufferHandler().CopyBuffers(t);
    console->RestoreFromRenderTarget();
    t->HardwareUnlock(false);
    uint64_t* image = t->GetRegisterTex0();
    *image = (*image & ~(3ull << 35)) | (1ull << 35);  // decal: the copy's colour unmodulated

    RenderState warp(RS_NOBLEND & ~RS_FOG);
    for (int i = 0; i < WarpObjectHoldArray.Count(); ++i)
        g_pDrawer->RenderSpecial(WarpObjectHoldArray[i], warp);
    t->Release(0);
    finish();
}
