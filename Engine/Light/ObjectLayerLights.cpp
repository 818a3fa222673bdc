// The object's lighting: the lights it is drawn with, the dimming of moving objects in baked
// shade, and the colours computed on the main processor into its own lighting unit.
#include <cmath>

#include "Engine/Debug/DebugFlags.h"
#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Data/LightingCache.h"
#include "Engine/Light/ObjectLighting.h"
#include "Engine/Light/TransformedLight.h"
#include "Engine/Math/Camera.h"
#include "Engine/Model/Model.h"
#include "Engine/World/CallBack.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/World/Object.h"

namespace {

// The object's model with a reference for the caller, taken without waiting; null without one.
Model* ModelOf(const Object* o) {
    return o->GetModelID() && g_pModeldb ? g_pModeldb->GetModelFromId(o->GetModelID()) : nullptr;
}

// Lighting mode bits.
constexpr unsigned int kLitMask = 0x3;
constexpr unsigned int kSpecular = 0x8;
constexpr unsigned int kSingleColour = 0x100;

// One colour per vis-graph zone for the zone-colouring switch; index 0 is for objects in no zone.
constexpr unsigned char kZoneColours[32][3] = {
    {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {255, 255, 0},   {255, 0, 255},   {0, 255, 255},
    {128, 0, 0},     {0, 128, 0},     {0, 0, 128},     {128, 128, 0},   {128, 0, 128},   {0, 128, 128},
    {128, 128, 128}, {192, 192, 192}, {0, 128, 255},   {0, 255, 128},   {64, 64, 64},    {128, 255, 0},
    {255, 128, 0},   {128, 0, 255},   {255, 0, 128},   {128, 128, 255}, {255, 128, 128}, {128, 255, 128},
    {255, 128, 255}, {128, 255, 255}, {255, 255, 128}, {64, 128, 64},   {128, 64, 64},   {64, 64, 128},
    {0, 192, 192},   {192, 192, 0}};

// Lights the object flat in its zone's colour: that colour as ambient and as one directional light.
void ZoneColourLights(ActiveLightList& list, const Object& o, NodeIndex node) {
    const NodeIndex zone = g_pSceneGraph ? g_pSceneGraph->GetParentZoneIndex(node) : NodeIndex{0};
    const int index = zone != 0 ? zone % 31 + 1 : 0;
    // Packed as the lighting file's colours are (halved), so a full channel reads back as 254.
    PackedColor packed;
    packed.Set(kZoneColours[index][0], kZoneColours[index][1], kZoneColours[index][2], 255);
    const float colour[3] = {static_cast<float>(packed.Red()) / 255.0f * 0.5f,
                             static_cast<float>(packed.Green()) / 255.0f * 0.5f,
                             static_cast<float>(packed.Blue()) / 255.0f * 0.5f};
    list.iCount =
        list.iCount + 1 < ActiveLightList::kMaxLights ? list.iCount + 1 : ActiveLightList::kMaxLights;
    ActiveLightEntry& e = list.aLights[list.iCount - 1];
    e = ActiveLightEntry{};
    e.iType = eLightDirectional;
    const float k = 0.57735f;
    const Frame& f = o.GetFrame();
    const VECTOR3D d(k, k, k);
    e.vVector = VECTOR3D(d.Dot(f.GetAxis(0) * f.invLength.x), d.Dot(f.GetAxis(1) * f.invLength.y),
                         d.Dot(f.GetAxis(2) * f.invLength.z));
    for (int c = 0; c < 3; ++c) {
        e.afColor[c] = colour[c];
        list.afAmbient[c] = colour[c];
    }
}

}  // namespace

int Object::GetLayerLights(ActiveLightList& list, bool allLights) {
    if (g_pDebugFlags->GetState(DEBUGFLAG_COLOR_VIS_GRAPH_ZONES)) {
        ZoneColourLights(list, *this, GetNodeIndex());
        return 0;
    }
    GlobalLighting scratch;
    const GlobalLighting* answer = nullptr;
    if (m_CallBacks.IsActive(eCallBackAmbient))
        answer = m_CallBacks.Get(eCallBackAmbient)->DoAmbientCallBack(this, scratch);
    if (m_iLayer == -1 && !answer) return 0;
    const bool instanced = IsInstanceRendered();

    // Bounds of the receiver in the world; an instanced object's own (model-space) sphere.
    AlignedBoundingBox box;
    box = GetWorldSpaceBoundingBox();
    BoundingSphere sphere = GetWorldSpaceBSphere();
    if (instanced) {
        if (Model* m = ModelOf(this)) {
            sphere = m->GetBoundingSphere();
            m->Release(0);
        }
    }
    const bool rechoose = (m_dwFlags2 & kFindClosestLights) != 0;

    if (answer) {
        static const VisibleLights none;
        TransformedLight::BuildActiveLights(list, *answer, none, false, instanced, sphere, box, &m_Frame,
                                            rechoose, m_byClosestLights);
        m_dwFlags2 &= ~kFindClosestLights;
        return 0;
    }

    int index = m_iLayer;
    if (m_iLightLayer != -1) {
        index = m_iLightLayer;
    } else if ((m_dwLightingFlags & 0x6) == 0x6 && g_pLand) {
        const int nearest = g_pLand->NearestLayer(m_iLayer, GetWorldSpaceBSphere().center, 0);
        if (nearest != -1) index = nearest;
    }
    Layer* layer = g_pLand ? g_pLand->GetLayer(index) : nullptr;
    if (!layer) return 0;

    if (m_dwLightingFlags & kSpecular) {
        VECTOR3D centre;
        if (Model* m = ModelOf(this)) {
            centre = m->GetBoundingSphere().center;
            m->Release(0);
        }
        const VECTOR3D eye =
            m_Frame.InverseRotateVector(camera.worldFrame.Translation() - m_Frame.Translation()) - centre;
        list.vEye = eye.Normalized();
        list.iSpecular = 1;
    }
    const bool dynamicOnly = !allLights && g_pDebugFlags->GetState(DEBUGFLAG_HARDWARE_LIGHTING) &&
                             !m_pActor && !IsDynamic() && !instanced && m_LightingID != 0;
    TransformedLight::BuildActiveLights(list, layer->GetGlobalLighting(), layer->GetVisibleLights(),
                                        dynamicOnly, instanced, sphere, box, instanced ? nullptr : &m_Frame,
                                        rechoose, m_byClosestLights);
    m_dwFlags2 &= ~kFindClosestLights;
    ModulateDirectionalLight(list, layer);
    return 0;
}

void Object::ModulateDirectionalLight(ActiveLightList& list, Layer* layer) {
    if (!(m_pActor || IsDynamic() || IsInstanceRendered()) || !layer || layer->GetLightingID() == 0 ||
        list.iCount < 1)
        return;
    VertexLighting* unit = g_Lighting.GetLighting(layer->GetLightingID());
    if (!unit) return;
    if (!unit->IsValid()) {
        unit->Release(0);
        return;
    }
    const PackedColor* colours = unit->GetLightingData(0);
    const int w = layer->Width(), h = layer->Height();
    auto clampTo = [](int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); };
    const int x = clampTo(static_cast<int>(m_Frame.Translation().x / 2048.0f), layer->GetXOrigin(),
                          layer->GetXOrigin() + w - 1);
    const int z = clampTo(static_cast<int>(m_Frame.Translation().z / 2048.0f), layer->GetZOrigin(),
                          layer->GetZOrigin() + h - 1);
    ActiveLightEntry& sun = list.aLights[0];
    // The light's direction back in world axes.
    VECTOR3D dir;
    for (int i = 0; i < 3; ++i) dir += m_Frame.GetAxis(i) * (m_Frame.invLength[i] * sun.vVector[i]);
    VECTOR3D sum;
    const int corners[4][2] = {{x, z}, {x + 1, z}, {x, z + 1}, {x + 1, z + 1}};
    for (const auto& c : corners) {
        const int lx = c[0] - layer->GetXOrigin(), lz = c[1] - layer->GetZOrigin();
        VECTOR3D baked(1.0f, 1.0f, 1.0f);
        const int k = lx + lz * (w + 1);
        if (colours && k < unit->GetNumColors(0)) {
            const PackedColor& p = colours[k];
            baked = VECTOR3D(p.Red() / 255.0f, p.Green() / 255.0f, p.Blue() / 255.0f);
        }
        VECTOR3D residual = baked - VECTOR3D(list.afAmbient[0], list.afAmbient[1], list.afAmbient[2]);
        if (const CompressedNormal* n = layer->GetNormal(lx, lz)) {
            const float d = n->Unpack().Dot(dir);
            if (d > 0.0f) residual -= VECTOR3D(sun.afColor[0], sun.afColor[1], sun.afColor[2]) * d;
        }
        const float dx = c[0] * 2048.0f - m_Frame.Translation().x,
                    dz = c[1] * 2048.0f - m_Frame.Translation().z;
        float weight = 1.0f - (dx * dx + dz * dz) / (2048.0f * 2048.0f);
        weight = weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight);
        sum += residual * weight;
    }
    for (int ch = 0; ch < 3; ++ch) {
        float f = 1.0f + sum[ch];
        f = f < 0.5f ? 0.5f : (f > 1.0f ? 1.0f : f);
        sun.afColor[ch] *= f;
    }
    unit->Release(0);
}

int Object::CalculateLightingIfNeeded(ActiveLightList& list) {
    if ((m_dwLightingFlags & kLitMask) == 0) return 0;
    if (m_dwFlags & kLightingLocked) return 0;
    if (!(m_dwFlags & kRecalcLighting) && m_LightingID != 0) return 0;
    CalculateLighting(list);
    m_dwFlags &= ~kRecalcLighting;
    if (m_CallBacks.IsActive(eCallBackLighting)) m_CallBacks.Get(eCallBackLighting)->DoLightingCallBack();
    return m_LightingID != 0 ? 0 : -5;
}

void Object::CalculateLighting(ActiveLightList& list) {
    Model* model = ModelOf(this);
    if (!model) return;
    if (!model->IsValid()) {
        model->Release(0);
        return;
    }
    // One colour for the single-colour mode, else one per vertex of the model.
    const int n = (m_dwLightingFlags & kSingleColour) ? 1 : model->GetNumVertices();
    if (n == 0 || (m_LightingID == 0 && AllocateLighting(n) != 0)) {
        model->Release(0);
        return;
    }
    PackedColor* colours = GetUniqueLighting();
    VertexLighting* unit = g_Lighting.GetLighting(m_LightingID);
    const int capacity = unit ? unit->GetNumColors(0) : 0;
    if (unit) unit->Release(0);
    if (!colours) {
        model->Release(0);
        return;
    }
    const VECTOR3D* vertices = model->GetVertices();
    const int numVertices = model->GetNumVertices();
    // One colour whenever the mode asks for one (0x100): the array then holds a single entry, so
    // the per-vertex path must not run even without 0x2.
    if (m_dwLightingFlags & kSingleColour) {
        colours[0] =
            ObjectLighting::LightSingleColour(list, model->GetBoundingSphere().center, m_fAlphaModulate);
    } else {
        const Normal* normals = model->GetVertexNormals();
        const int count = numVertices < capacity ? numVertices : capacity;
        for (int i = 0; vertices && normals && i < count; ++i)
            colours[i] = ObjectLighting::LightVertex(list, vertices[i], normals[i], m_fAlphaModulate);
    }
    model->Release(0);
}

int Object::AllocateLighting(int n) {
    FreeLighting();
    if (n < 1 && m_dwLightingFlags != 0) {
        if (Model* m = ModelOf(this)) {
            n = (m_dwLightingFlags & kSingleColour) ? 1 : m->GetNumVertices();
            m->Release(0);
        }
    }
    if (n < 1) return 0;
    VertexLighting* unit = g_Lighting.CreateUniqueLighting(n);
    if (!unit) return -1;
    m_LightingID = unit->GetID();
    return 0;
}

PackedColor* Object::GetUniqueLighting() const {
    if (m_LightingID == 0) return nullptr;
    VertexLighting* unit = g_Lighting.GetLighting(m_LightingID);
    if (!unit) return nullptr;
    PackedColor* c = unit->IsValid() && unit->IsUnique() ? unit->GetLightingData(0) : nullptr;
    unit->Release(0);
    return c;
}

void Object::FreeLighting() {
    if (m_LightingID == 0) return;
    VertexLighting* unit = g_Lighting.GetLighting(m_LightingID);
    if (!unit) return;
    if (unit->IsUnique()) {
        unit->Release(0);  // the object's own reference
        m_LightingID = 0;
    }
    unit->Release(0);
}
