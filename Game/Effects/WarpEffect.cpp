#include "Game/Effects/WarpEffect.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Shared/DataResource.h"

namespace {

// What the effect does where its template lacks a parameter.
constexpr struct {
    int type = WarpEffect::kWarpFramebuffer;
    float lifeTime = 10.0f;
    float initScale = 1.0f;
    int faceCamera = WarpEffect::kFaceNone;
    int initialState = 1;
    float effectSpeed = 1.0f;
    float warpMagnitude = 0.1f;
} kDefault;

constexpr int kOutlineVertices = 4;
constexpr int kOutlinePolygons = 4;

int Wrap(int i) { return ((i % WarpEffect::kFieldSize) + WarpEffect::kFieldSize) % WarpEffect::kFieldSize; }

}  // namespace

ChunkIDmanager<VECTOR2D, WarpEffect::kFieldSize> WarpEffect::g_WarpBumpMapManager;

const MessageMap WarpEffect::s_msgmap[] = {
    MessageMap::Parameter(Def::EnableMessage, &WarpEffect::EnableMessage),
    MessageMap::Parameter(Def::DisableMessage, &WarpEffect::DisableMessage),
    MessageMap::End(),
};

WarpEffect::WarpEffect(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

WarpEffect::~WarpEffect() {
    if (m_dwFlags & kInitialised) g_WarpBumpMapManager.Release(HeatTexture());
    m_pField = nullptr;
    if (m_pEngineObject && m_pEngineObject->GetCallBackManager().Get(eCallBackUV) == this)
        m_pEngineObject->GetCallBackManager().AddCallBack(nullptr, eCallBackUV);
    m_olWatched.ReleaseObject();
}

DataUnitID WarpEffect::HeatTexture() const { return static_cast<DataUnitID>(ParamInt(Def::HeatTexture, 0)); }

void WarpEffect::BuildField(const unsigned char* texels, int pitch, VECTOR2D* field) {
    const auto p = [&](int i) {
        return static_cast<float>(texels[(i / kFieldSide) * pitch + i % kFieldSide]) / 255.0f;
    };
    const int lastRow = kFieldSize - kFieldSide;
    for (int i = 0; i < lastRow; ++i) field[i] = VECTOR2D(p(i + 1) - p(i), p(i + kFieldSide) - p(i));
    for (int i = lastRow; i < kFieldSize; ++i) {
        const float next = i + 1 < kFieldSize ? p(i + 1) : p(0);
        field[i] = VECTOR2D(next - p(i), p(i - lastRow) - p(i));
    }
}

VECTOR2D WarpEffect::Sample(const VECTOR2D* field, float c, float r) {
    const int i = static_cast<int>(c), j = static_cast<int>(r);
    const float fx = c - static_cast<float>(i), fy = r - static_cast<float>(j);
    const int below = j == kFieldSide - 1 ? 0 : j + 1;
    // An address at or past the field's end (the box's right edge on the last row) wraps to its
    // start, as the field's own last texel does.
    const VECTOR2D& a = field[Wrap(kFieldSide * j + i)];
    const VECTOR2D& b = field[Wrap(kFieldSide * j + i + 1)];
    const VECTOR2D& cc = field[Wrap(kFieldSide * below + i)];
    const VECTOR2D& d = field[Wrap(kFieldSide * below + i + 1)];
    const float gx = (a.x * (1.0f - fx) + b.x * fx) * (1.0f - fy) + (cc.x * (1.0f - fx) + d.x * fx) * fy;
    const float gy = (a.y * (1.0f - fy) + cc.y * fy) * (1.0f - fx) + (b.y * (1.0f - fy) + d.y * fy) * fx;
    return VECTOR2D(gx, gy);
}

// A model the effect can distort: texture coordinates, the outline's four polygons, and a box that
// is not flat in x or y (its scale would be infinite).
bool WarpEffect::CanWarp(const Model* model) {
    if (!model || !model->IsValid() || !model->HasPolygonUVs() || model->GetNumPolygons() < kOutlinePolygons)
        return false;
    const BoundingBox& box = model->GetBoundingBox();
    return box.edge[0].x != 0.0f && box.edge[1].y != 0.0f;
}

int WarpEffect::Initialize(const ObjInitParams* params) {
    if (params) {
        if (Object* parent = params->parent.GetObjectConst()) {
            m_dwFlags |= kFollowing;
            m_olWatched.SetObject(parent);
        }
    }
    m_rLife = ParamFloat(Def::LifeTime, kDefault.lifeTime);
    if (m_rLife <= 0.0f) m_rLife = FLT_MAX;
    m_rScroll = 0.0f;
    m_pField = nullptr;
    if (ParamInt(Def::InitialState, kDefault.initialState) == 1) {
        m_dwFlags |= kEnabled;
        m_pEngineObject->SetDetectState(Object::kDetectVisible);
    } else {
        m_pEngineObject->SetDetectState(Object::kDetectNever);
    }
    m_pEngineObject->SetNeverCollideable(true);
    AddObjectToWorld(params);
    m_pEngineObject->Show(false);
    return 0;
}

int WarpEffect::PendingInitialize() {
    if (m_dwFlags & kInitialised) return 3;
    const DataUnitID id = HeatTexture();
    int heat = eDataUnitInvalid;
    if (IsUniqueDataUnitID(id)) {
        // A heat map made at run time is not fetched: it is there or not.
        if (Texture* t = g_Texturedb.GetTextureFromId(id)) {
            heat = t->GetState();
            t->Release(0);
        }
    } else {
        heat = g_Texturedb.Prefetch(id, 0, ePrefetchLeave, true);
    }
    const int own = m_pEngineObject->Prefetch(0);
    const int state = std::min(heat, own);
    if (state != eDataUnitValid) return state;
    Model* model = m_pEngineObject->GetModel();
    if (!CanWarp(model)) {
        m_pEngineObject->Error("WarpEffect model not marked 'CAN BE UNIQUE'");
        if (model) model->Release(0);
        return 1;
    }
    m_dwFlags |= kInitialised;
    const int type = ParamInt(Def::Type, kDefault.type);
    if (type == kWarpTexture) {
        if (StaticModel* unique = g_Modeldb.CreateUniqueStaticModel(model)) {
            const int n = model->GetNumPolygons();
            unique->AllocatePolygons(n, true);
            if (unique->GetPolygons() && unique->GetPolygonUVs()) {
                std::memcpy(static_cast<void*>(unique->GetPolygons()), model->GetPolygons(),
                            sizeof(POLYGON) * static_cast<size_t>(n));
                std::memcpy(static_cast<void*>(unique->GetPolygonUVs()), model->GetPolygonUVs(),
                            sizeof(POLYGONUV) * static_cast<size_t>(n));
            }
            m_pEngineObject->ChangeModel(unique->GetID());
            unique->Release(0);
        }
    }
    m_pEngineObject->GetFrameDirty().Scale(ParamFloat(Def::InitScale, kDefault.initScale));
    m_pEngineObject->DontSaveUniqueModel(true);
    if (type == kWarpFramebuffer) {
        m_pEngineObject->SetFogFlag(true);
        m_pEngineObject->SetFrameBufferWarp(true);
        m_pEngineObject->GetCallBackManager().AddCallBack(this, eCallBackUV);
    }
    m_pEngineObject->Show(true);
    const int result = FillWarpField();
    model->Release(0);
    return result;
}

int WarpEffect::FillWarpField() {
    const DataUnitID id = HeatTexture();
    if (auto* entry = g_WarpBumpMapManager.Find(id)) {
        ++entry->references;
        m_pField = entry->data;
        return 3;
    }
    Texture* t = g_Texturedb.GetTextureFromId(id);
    if (!t || !t->IsValid() || t->BitsPerPixel() != 8 || t->Width() != kFieldSide ||
        t->Height() != kFieldSide) {
        m_pEngineObject->Error(
            "Heat texture for WarpEffect invalid/pending, must be 64x64, 8 bit, marked unique/dont convert!");
        m_pEngineObject->Destroy();
        m_dwFlags &= ~kInitialised;
        if (t) t->Release(0);
        return 1;
    }
    auto* entry = g_WarpBumpMapManager.Add(id);
    m_pField = entry ? entry->data : nullptr;
    unsigned char* texels = nullptr;
    if (m_pField && t->SoftwareLock(&texels, 0) && texels) {
        BuildField(texels, t->Pitch() > 0 ? t->Pitch() : kFieldSide, m_pField);
        t->SoftwareUnlock();
    }
    // A picture warp that follows nothing is drawn through its callback alone.
    if (!(m_dwFlags & kFollowing) && ParamInt(Def::Type, kDefault.type) == kWarpFramebuffer)
        m_pEngineObject->SetDetectState(Object::kDetectNever);
    t->Release(0);
    return 3;
}

int WarpEffect::Detect() {
    if (!(m_dwFlags & kEnabled)) return 0;
    PendingInitialize();
    if (m_pEngineObject->IsDestroyed()) return 0;
    if (m_dwFlags & kFollowing) {
        m_rLife -= g_GameState.GetTimeStep();
        Object* watched = m_olWatched.GetObject();
        if (!watched || m_rLife < 0.0f) {
            m_pEngineObject->Destroy();
            return 0;
        }
        if (g_pLand) g_pLand->PreMove(m_pEngineObject);
        m_pEngineObject->GetFrameDirty().SetPosition(watched->GetPosition());
        if (g_pLand) g_pLand->PostMove(m_pEngineObject);
    }
    if (ParamInt(Def::Type, kDefault.type) == kWarpTexture && (m_dwFlags & kInitialised)) DoUVCallBack();
    return 0;
}

void WarpEffect::DoUVCallBack() {
    Model* model = m_pEngineObject->GetModel();
    if (!model || !model->IsValid() || !m_pField) {
        if (model) model->Release(0);
        return;
    }
    const int facing = ParamInt(Def::FaceCamera, kDefault.faceCamera);
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    if (facing != kFaceNone && camera) {
        if (g_pLand) g_pLand->PreMove(m_pEngineObject);
        Frame& frame = m_pEngineObject->GetFrameDirty();
        if (facing == kFaceCamera) {
            frame.FacePosition(camera->GetPosition(), 2, 1, false, false, true);
        } else {
            const VECTOR3D own = m_pEngineObject->GetPosition(), eye = camera->GetPosition();
            frame.FaceDirection(VECTOR3D(eye.x - own.x, 0.0f, eye.z - own.z), false, 2, 1, false, false,
                                true);
        }
        if (g_pLand) g_pLand->PostMove(m_pEngineObject);
    }
    // The picture of a paused game is drawn again and again: its haze stands still.
    if (!g_GameState.IsGamePaused())
        m_rScroll +=
            g_GameState.GetTimeStep() * ParamFloat(Def::EffectSpeed, kDefault.effectSpeed) * kFieldSide;
    if (m_rScroll >= kFieldSide) m_rScroll = 0.0f;

    const int n = model->GetNumPolygons();
    POLYGON* polygons = model->GetPolygons();
    POLYGONUV* uvs = model->GetPolygonUVs();
    if (!CanWarp(model) || !polygons || !uvs) {
        model->Release(0);
        return;
    }
    float minU = FLT_MAX, minV = FLT_MAX, maxU = FLT_MIN, maxV = FLT_MIN;
    for (int p = 0; p < kOutlinePolygons; ++p)
        for (int k = 0; k < 3; ++k) {
            if (polygons[p].m_awVertex[k] >= kOutlineVertices) continue;
            minU = std::min(minU, uvs[p].m_afU[k]);
            maxU = std::max(maxU, uvs[p].m_afU[k]);
            minV = std::min(minV, uvs[p].m_afV[k]);
            maxV = std::max(maxV, uvs[p].m_afV[k]);
        }
    const float du = maxU - minU, dv = maxV - minV;

    if (ParamInt(Def::Type, kDefault.type) == kWarpTexture) {
        Model* source = g_Modeldb.GetModelFromId(model->GetSourceModelID());
        if (source) {
            if (source->IsValid() && source->GetPolygonUVs())
                std::memcpy(static_cast<void*>(uvs), source->GetPolygonUVs(),
                            sizeof(POLYGONUV) * static_cast<size_t>(std::min(n, source->GetNumPolygons())));
            source->Release(0);
        }
    }

    const BoundingBox& box = model->GetBoundingBox();
    const float x0 = box.corner.x, y0 = box.corner.y;
    const float sx = kFieldSide / box.edge[0].x, sy = kFieldSide / box.edge[1].y;
    const float m = ParamFloat(Def::WarpMagnitude, kDefault.warpMagnitude);
    const VECTOR3D* vertices = model->GetVertices();
    const int nv = model->GetNumVertices();
    for (int p = 0; p < n && vertices; ++p)
        for (int k = 0; k < 3; ++k) {
            const int v = polygons[p].m_awVertex[k];
            if (v < kOutlineVertices || v >= nv) continue;
            const float c = (vertices[v].x - x0) * sx;
            float r = (vertices[v].y - y0) * sy - m_rScroll;
            if (r < 0.0f) r += kFieldSide;
            if (r >= kFieldSide) r -= kFieldSide;
            const VECTOR2D g = Sample(m_pField, c, r);
            uvs[p].m_afU[k] += g.x * m * du;
            uvs[p].m_afV[k] += g.y * m * dv;
        }
    model->Release(0);
}

int WarpEffect::EnableMessage(Param_Message*) {
    m_dwFlags |= kEnabled;
    if (m_dwFlags & kInitialised)
        m_pEngineObject->Show(true);
    else
        m_pEngineObject->SetDetectState(Object::kDetectVisible);
    return 0;
}

int WarpEffect::DisableMessage(Param_Message*) {
    m_dwFlags &= ~kEnabled;
    m_pEngineObject->Show(false);
    return 0;
}

int WarpEffect::Save(DataResource* r) {
    m_olWatched.Save(r);
    r->Write(m_rLife);
    r->Write(m_dwFlags);
    return 0;
}

int WarpEffect::Load(DataResource* r) {
    // A set-up effect gives its field back: the next Detect takes a new reference.
    if (m_dwFlags & kInitialised) g_WarpBumpMapManager.Release(HeatTexture());
    m_pField = nullptr;
    m_olWatched.Load(r);
    r->Read(&m_rLife);
    r->Read(&m_dwFlags);
    if (m_olWatched.GetObject())
        m_dwFlags |= kFollowing;
    else
        m_dwFlags &= ~kFollowing;
    m_rScroll = 0.0f;
    m_pEngineObject->Show(false);
    m_dwFlags &= ~kInitialised;
    return 0;
}

int WarpEffect::RestoreMethod() const {
    return m_olWatched.GetObjectConst() ? kRestoreFull : kRestoreAsLevel;
}
