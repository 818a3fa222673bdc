// Instanced meshes: one VBMesh drawn for many frames inside one mesh packet. Each strip mesh goes
// to vector unit 1 once; the DMA controller then runs through a chain of per-instance packets
// (matrix, and lights when the instances have their own) that each start the instance routine.
//
// InstanceRenderData holds one batch: its frames, optionally a light list per instance, and
// optionally a render cache, the per-instance chain built once and kept.
#pragma once

#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Render/DMAChannel.h"
#include "Engine/Render/RenderState.h"
#include "Engine/Render/VUMeshTypes.h"

class Object;
struct FogParams;
using FogParam = FogParams;
class PackedColor;

class InstanceRenderData final {
public:
    static constexpr unsigned int kFrameBytes = 48;
    static constexpr unsigned int kLightListBytes = 704;
    static constexpr unsigned int kPacketBytes = 16;

    InstanceRenderData() = default;
    InstanceRenderData(int count, bool lights) { AllocateFrameData(count, lights); }
    InstanceRenderData(const InstanceRenderData&) = delete;
    InstanceRenderData& operator=(const InstanceRenderData&) = delete;
    ~InstanceRenderData();

    virtual unsigned int GetMemoryUsage() const;
    virtual void DeleteFrameData();

    void AllocateFrameData(int count, bool lights);
    int GetNumFrames() const { return m_pRenderCache ? m_iCachedInstances : m_iFrameCount; }
    bool HasLightInfo() const { return m_iLightCount > 0; }
    // Adding operations stay within the room made for them: an index outside the frames is
    // refused, and appending beyond the capacity grows the array.
    bool AddFrame(int i, const SimpleFrame& f);
    void AppendFrame(const SimpleFrame& f);
    void AppendLight(const ActiveLightList& l);
    const SimpleFrame* GetFrame(int i) const { return &m_pFrames[i]; }
    const ActiveLightList* GetLight(int i) const { return &m_pLights[i]; }
    DMASourceChainPacket* GetRenderCache() const { return m_pRenderCache; }
    void ShrinkFrameList() {
        m_iFrameCount = 0;
        m_iLightCount = 0;
    }
    void BuildRenderCache();

    int FrameCount() const { return m_iFrameCount; }
    int FrameCapacity() const { return m_iFrameCapacity; }
    int LightCount() const { return m_iLightCount; }
    int LightCapacity() const { return m_iLightCapacity; }

private:
    void FreeRenderCache();
    void FreeLights();
    void FreeFrames();

    DMASourceChainPacket* m_pRenderCache = nullptr;
    int m_iCachedInstances = 0;
    SimpleFrame* m_pFrames = nullptr;
    int m_iFrameCapacity = 0;
    int m_iFrameCount = 0;
    ActiveLightList* m_pLights = nullptr;
    int m_iLightCapacity = 0;
    int m_iLightCount = 0;
};

class InstanceRenderer {
public:
    void RenderInstanceMesh(VBMesh* mesh, InstanceRenderData* data, const SimpleFrame& view,
                            const FogParam* fog, EModelLighting mode, const ActiveLightList& lights,
                            const VECTOR3D* positions, const PackedColor* colours, const Normal* normals,
                            float fadeDistance, bool translucent, float alpha,
                            const MaterialLookup* materials, const BoundingBox& box, bool cull,
                            Object* object, RenderState& state);
};

extern InstanceRenderer g_InstanceRenderer;

// Render caches handed back while a frame may still be reading them; freed two sweeps of the
// rendered resources later.
int NumPendingRenderCaches();
