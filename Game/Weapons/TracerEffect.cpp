#include "Game/Weapons/TracerEffect.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/SaveRecords.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/ModelTypes.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    int numPolygons = 50;
    float length = 75.0f;
    float criticalDistance = 0.00045f;
    float lifeTime = 1.0f;
    int axis = 2;
    int colour = 0xFFFFFF;
    int nullLodDistance = 15;
    float fadeOutTime = 0.2f;
} kDefault;

constexpr float kLevelUnit2 = 4194304.0f;  // 2048 squared
constexpr float kReanchor2 = 4194304.0f;

// A record's array count: at most the pairs the mesh holds and the bytes left.
bool CountFits(DataResource* r, int count, int most, unsigned int entryBytes) {
    return count >= 0 && count <= most &&
           static_cast<unsigned int>(count) <= r->BytesRemaining() / entryBytes;
}

}  // namespace

TracerEffect* TracerEffect::Get(Object* object) {
    return object ? dynamic_cast<TracerEffect*>(object->GetQFLObject()) : nullptr;
}

TracerEffect::~TracerEffect() {
    m_olWeapon.ReleaseObject();
    if (m_pEngineObject) {
        m_pEngineObject->ResetModelLighting();
        m_pEngineObject->SetLightingMode(m_dwLighting);
    }
    if (m_pUniqueModel) m_pUniqueModel->Release();
    m_pUniqueModel = nullptr;
}

void TracerEffect::GetCurrentPosition(Object* weapon) {
    const int a = ParamInt(Def::Axis, kDefault.axis);
    if (!weapon || a < 0 || a >= 3) return;
    const BoundingBox& box = weapon->GetBoundingBox();
    const Frame& frame = weapon->GetFrame();
    const float inv = frame.invLength[a];
    // A frame with a zero axis gives a trail of no length rather than a division by zero.
    const float scale = inv != 0.0f ? 1.0f / inv : 0.0f;
    m_fWeaponLength = box.edge[a][a] * scale;
    m_fWeaponStart = box.corner[a] * scale;
    m_vAxis = frame.GetAxis(a) * inv;
    m_fTrailWidth = ParamFloat(Def::Length, kDefault.length) * m_fWeaponLength * 0.01f;
}

VECTOR3D TracerEffect::Tip(Object* weapon) const {
    return weapon->GetPosition() + m_vAxis * (m_fWeaponStart + m_fWeaponLength);
}

int TracerEffect::Initialize(const ObjInitParams* params) {
    if (!params) return -2;
    Object* weapon = const_cast<ObjectLink&>(params->parent).GetObject();
    if (!weapon || m_pEngineObject->GetModelID() == 0) return -9;
    m_pUniqueModel = nullptr;
    m_pEngineObject->SetNeverCollideable(true);
    m_daTimes.Clear();
    m_daTips.Clear();
    m_daBases.Clear();
    m_fRemainingActiveTime = 0.0f;
    m_fCriticalDistance = ParamFloat(Def::CriticalFragmDist, kDefault.criticalDistance) * kLevelUnit2;
    m_olWeapon.SetObject(weapon);
    GetCurrentPosition(weapon);
    m_pEngineObject->Show(false);
    m_dwFlags = 0;
    m_fFadeTime = ParamFloat(Def::LifeTime, kDefault.lifeTime);
    // A fade time of 0 or less would put NaN into the colours and the mesh: one frame instead.
    if (!(m_fFadeTime > 0.0f)) m_fFadeTime = std::max(g_GameState.GetTimeStep(), 1.0f / 60.0f);
    m_fInvFadeTime = 1.0f / m_fFadeTime;
    AddObjectToWorld(params);
    return 0;
}

bool TracerEffect::InitializeModel() {
    if (m_pUniqueModel) return true;
    Model* source = m_pEngineObject->GetModel(eIsAsync);
    if (!source || !source->IsValid()) {
        if (source) source->Release(0);
        return false;
    }
    StaticModel* model = g_Modeldb.CreateUniqueStaticModel(source);
    if (!model) {
        source->Release(0);
        return false;
    }
    // Fewer than one quad leaves no room for the two pairs a swing starts with.
    const int n = std::max(ParamInt(Def::NumPolygons, kDefault.numPolygons), 1);
    m_iMaxPolygons = n;
    model->AllocateVertices(2 * n + 2);
    model->SetNumVertices(2 * n + 2);
    model->AllocatePolygons(2 * n, true);
    model->SetNumPolygons(2 * n);
    m_daTimes.ReserveFor(n / 2 + 1);
    m_daTips.ReserveFor(n / 2 + 1);
    m_daBases.ReserveFor(n / 2 + 1);
    m_dwLighting = (m_pEngineObject->GetLightingMode() & 0x230u) | 0x2u;
    m_pEngineObject->ChangeModel(model, true);
    m_pUniqueModel = model;  // the creation's reference is the effect's own
    m_pEngineObject->SetLightingMode(m_dwLighting);
    m_pEngineObject->RecalculateLighting();
    m_pEngineObject->AllocateLighting(-1);
    m_pEngineObject->LockLighting(true);
    BuildInitialMesh();
    source->Release(0);
    return true;
}

void TracerEffect::BuildInitialMesh() {
    PackedColor* colours = m_pEngineObject->GetUniqueLighting();
    if (!colours || !m_pUniqueModel) return;
    const int n = m_iMaxPolygons;
    const PackedColor colour(static_cast<unsigned int>(ParamInt(Def::Color, kDefault.colour)));
    VECTOR3D* vertices = m_pUniqueModel->GetVertices();
    for (int i = 0; i < 2 * n + 2; ++i) {
        vertices[i] = VECTOR3D();
        colours[i] = colour;
    }
    POLYGON* polygons = m_pUniqueModel->GetPolygons();
    POLYGONUV* uvs = m_pUniqueModel->GetPolygonUVs();
    for (int k = 0; k < n; ++k) {
        const auto v = [k](int d) { return static_cast<uint16_t>(2 * k + d); };
        polygons[2 * k] = {{v(2), v(3), v(1), 0}, 0, 2};
        polygons[2 * k + 1] = {{v(2), v(0), v(1), 0}, 0, 2};
        const float v0 = static_cast<float>(k) / static_cast<float>(n);
        const float v1 = static_cast<float>(k + 1) / static_cast<float>(n);
        if (uvs) {
            uvs[2 * k] = {{0.0f, 1.0f, 1.0f, 0.0f}, {v1, v1, v0, 0.0f}};
            uvs[2 * k + 1] = {{0.0f, 0.0f, 1.0f, 0.0f}, {v1, v0, v0, 0.0f}};
        }
    }
}

void TracerEffect::ResetBoundingBox() {
    if (!m_pUniqueModel) return;
    m_pUniqueModel->SetBoundingBox(
        BoundingBox(VECTOR3D(), VECTOR3D(1, 0, 0), VECTOR3D(0, 1, 0), VECTOR3D(0, 0, 1)));
}

void TracerEffect::MoveToWeapon(Object* weapon, bool wholeFrame) {
    g_pObjectManager->RemoveObjectFromWorld(m_pEngineObject);
    if (wholeFrame)
        m_pEngineObject->GetFrameDirty() = weapon->GetFrame();
    else
        m_pEngineObject->GetFrameDirty().SetPosition(weapon->GetPosition());
    g_pObjectManager->AddObjectToWorld(m_pEngineObject, weapon->GetLayerIndex(), weapon->GetParentNode());
    if (m_pEngineObject->GetLayerIndex() == -1) g_pObjectManager->AddObjectToWorld(m_pEngineObject, -1, 0);
}

int TracerEffect::ActivateEffect() {
    if (!InitializeModel()) return 0;
    m_pEngineObject->SetRunState(0);
    m_pEngineObject->SetDetectState(32);
    Object* weapon = GetWeapon();
    if (!weapon) {
        m_pEngineObject->Destroy();
        return 0;
    }
    GetCurrentPosition(weapon);
    const VECTOR3D T = Tip(weapon);
    m_pEngineObject->Show(true);
    m_dwFlags |= kActive;
    MoveToWeapon(weapon, false);
    const Frame& own = m_pEngineObject->GetFrame();
    const VECTOR3D tip = own.TransformVectorToFrame(T - weapon->GetPosition());
    const VECTOR3D base = own.TransformVectorToFrame(m_vAxis * m_fWeaponStart);
    m_daTimes.Clear();
    m_daTips.Clear();
    m_daBases.Clear();
    AppendControlPoint(&tip, &base, false, m_fFadeTime);
    AppendControlPoint(&tip, &tip, false, m_fFadeTime);
    ResetBoundingBox();
    m_pUniqueModel->SetNumPolygons(0);
    ColourPair(0);
    m_pEngineObject->Moved();
    return 0;
}

void TracerEffect::DeactivateEffect() {
    m_dwFlags &= ~kActive;
    m_fRemainingActiveTime = ParamFloat(Def::FadeOutTime, kDefault.fadeOutTime);
    if (!m_pUniqueModel) m_pEngineObject->Destroy();
}

int TracerEffect::Detect() {
    Object* weapon = GetWeapon();
    if (!weapon) {
        m_pEngineObject->Destroy();
        return -9;
    }
    const float dt = g_GameState.GetTimeStep();
    GetCurrentPosition(weapon);
    const VECTOR3D T = Tip(weapon);
    const float far = static_cast<float>(ParamInt(Def::NullLODDist, kDefault.nullLodDistance)) * 2048.0f;
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    if (camera && (T - camera->GetPosition()).Mag2() > far * far) {
        MoveToWeapon(weapon, true);
        m_pEngineObject->Show(false);
        if (m_fRemainingActiveTime > 0.0f) {
            m_fRemainingActiveTime -= dt;
            if (m_fRemainingActiveTime <= 0.0f) m_pEngineObject->Destroy();
        }
        return 0;
    }
    m_pEngineObject->Show(true);
    if ((weapon->GetPosition() - m_pEngineObject->GetPosition()).Mag2() > kReanchor2) {
        const VECTOR3D old = m_pEngineObject->GetPosition();
        const SimpleFrame turn = m_pEngineObject->GetFrame();
        MoveToWeapon(weapon, false);
        const Frame& own = m_pEngineObject->GetFrame();
        const VECTOR3D now = own.position;
        for (int i = m_daTips.Count() - 1; i >= 0; --i) {
            m_daTips[i] = own.TransformVectorToFrame(old + turn.RotateVector(m_daTips[i]) - now);
            m_daBases[i] = own.TransformVectorToFrame(old + turn.RotateVector(m_daBases[i]) - now);
        }
    }
    for (int i = m_daTimes.Count() - 2; i >= 0; --i) {
        m_daTimes[i] -= dt;
        if (!(m_daTimes[i] > 0.0f)) RemovePair(i);
    }
    if (IsActive() || m_fRemainingActiveTime > 0.0f) {
        m_fRemainingActiveTime -= dt;
        const VECTOR3D tip = T - m_pEngineObject->GetPosition();
        UpdateControlPoints(tip, tip - m_vAxis * m_fTrailWidth);
        m_pEngineObject->Moved();
    } else {
        m_pEngineObject->Show(false);
        m_pEngineObject->Destroy();
    }
    AlphaVertices();
    return 0;
}

void TracerEffect::RemovePair(int i) {
    m_daTimes.Remove(i);
    m_daTips.Remove(i);
    m_daBases.Remove(i);
}

void TracerEffect::ColourPair(int i) {
    PackedColor* colours = m_pEngineObject->GetUniqueLighting();
    if (!colours || i < 0 || i > m_iMaxPolygons) return;
    const PackedColor colour(static_cast<unsigned int>(ParamInt(Def::Color, kDefault.colour)));
    colours[2 * i] = colour;
    colours[2 * i + 1] = colour;
}

void TracerEffect::DropOldest() {
    RemovePair(0);
    if (PackedColor* colours = m_pEngineObject->GetUniqueLighting())
        std::copy(colours + 2, colours + 2 * m_iMaxPolygons + 2, colours);
}

bool TracerEffect::AppendControlPoint(const VECTOR3D* tip, const VECTOR3D* base, bool, float time) {
    m_daTips.Add(*tip);
    m_daBases.Add(*base);
    m_daTimes.Add(time);
    return true;
}

void TracerEffect::UpdateControlPoints(const VECTOR3D& tipOffset, const VECTOR3D& baseOffset) {
    if (!m_pEngineObject->GetUniqueLighting() || !m_pUniqueModel) return;
    const Frame& own = m_pEngineObject->GetFrame();
    const VECTOR3D tip = own.TransformVectorToFrame(tipOffset);
    const VECTOR3D base = own.TransformVectorToFrame(baseOffset);
    const int n = m_daTimes.Count();
    if (n <= 1) return;
    m_daTips[n - 1] = tip;
    m_daBases[n - 1] = base;
    if (m_fCriticalDistance < (tip - m_daTips[n - 2]).Mag2() ||
        m_fCriticalDistance < (base - m_daBases[n - 2]).Mag2()) {
        if (n == m_iMaxPolygons + 1) DropOldest();
        AppendControlPoint(&tip, &base, false, m_fFadeTime);
        m_pUniqueModel->SetNumPolygons(2 * (m_daTimes.Count() - 1));
        ColourPair(m_daTimes.Count() - 1);
        InterpControlPoints();
    }
    BuildModel();
}

void TracerEffect::InterpControlPoints() {
    if (!m_pEngineObject->GetUniqueLighting() || !m_pUniqueModel) return;
    const int c = m_daTimes.Count();
    if (c - 1 < 4) return;
    const VECTOR3D dA = m_daTips[c - 4] - m_daTips[c - 3];
    const VECTOR3D dB = m_daBases[c - 4] - m_daBases[c - 3];
    const float longest = std::max(dA.Mag2(), dB.Mag2());
    if (!(4.0f * m_fCriticalDistance < longest)) return;
    struct Pair {
        VECTOR3D tip, base;
        float time;
    };
    const Pair saved[3] = {{m_daTips[c - 3], m_daBases[c - 3], m_daTimes[c - 3]},
                           {m_daTips[c - 2], m_daBases[c - 2], m_daTimes[c - 2]},
                           {m_daTips[c - 1], m_daBases[c - 1], m_daTimes[c - 1]}};
    for (int i = 0; i < 3; ++i) RemovePair(m_daTimes.Count() - 1);
    const VECTOR3D P0t = m_daTips[c - 5], P1t = m_daTips[c - 4];
    const VECTOR3D P0b = m_daBases[c - 5], P1b = m_daBases[c - 4];
    const float h = std::sqrt(m_fCriticalDistance / longest);
    const int count = static_cast<int>(1.0f / h);
    auto append = [this](const VECTOR3D& tip, const VECTOR3D& base, float time) {
        if (m_daTimes.Count() == m_iMaxPolygons + 1) DropOldest();
        AppendControlPoint(&tip, &base, false, time);
        ColourPair(m_daTimes.Count() - 1);
    };
    for (int k = 1; k <= count; ++k) {
        const float s = static_cast<float>(k) * h;
        const float s2 = s * s, s3 = s2 * s;
        const float w0 = -0.5f * s3 + s2 - 0.5f * s;
        const float w1 = 1.5f * s3 - 2.5f * s2 + 1.0f;
        const float w2 = -1.5f * s3 + 2.0f * s2 + 0.5f * s;
        const float w3 = 0.5f * s3 - 0.5f * s2;
        const VECTOR3D tip = P0t * w0 + P1t * w1 + saved[0].tip * w2 + saved[1].tip * w3;
        const VECTOR3D base = P0b * w0 + P1b * w1 + saved[0].base * w2 + saved[1].base * w3;
        append(tip, base, saved[0].time + (saved[1].time - saved[0].time) * s);
    }
    append(saved[1].tip, saved[1].base, saved[1].time);
    append(saved[2].tip, saved[2].base, saved[2].time);
    m_pUniqueModel->SetNumPolygons(2 * (m_daTimes.Count() - 1));
}

void TracerEffect::BuildModel() {
    if (!m_pUniqueModel) return;
    VECTOR3D* vertices = m_pUniqueModel->GetVertices();
    const int pairs = m_daTimes.Count();
    for (int i = pairs - 1; i >= 0; --i) {
        vertices[2 * i] = m_daTips[i];
        if (i < pairs - 2) {
            const float width = 0.2f + 0.8f * m_daTimes[i] * m_fInvFadeTime;
            vertices[2 * i + 1] = m_daTips[i] + (m_daBases[i] - m_daTips[i]) * width;
        } else {
            vertices[2 * i + 1] = m_daBases[i];
        }
    }
    g_Land.PreMove(m_pEngineObject);
    m_pUniqueModel->ComputeBoundingBox();
    m_pUniqueModel->ComputeBoundingSphere();
    g_Land.PostMove(m_pEngineObject);
}

void TracerEffect::AlphaVertices() {
    PackedColor* colours = m_pEngineObject->GetUniqueLighting();
    if (!colours) return;
    for (int i = m_daTimes.Count() - 1; i >= 0; --i) {
        if (!(m_daTimes[i] > 0.0f)) {
            RemovePair(i);
            continue;
        }
        const auto alpha = static_cast<unsigned int>(255.0f * (0.1f + 0.9f * m_daTimes[i] * m_fInvFadeTime));
        const unsigned int half = alpha >> 1;
        const auto stored = static_cast<unsigned char>(half == 127 ? 128 : (half & 0xFF));
        colours[2 * i].a = stored;
        colours[2 * i + 1].a = stored;
    }
}

int TracerEffect::Save(DataResource* r) {
    WeaponEffect::Save(r);
    r->Write(m_daTimes.Count());
    for (float t : m_daTimes) r->Write(t);
    r->Write(m_daTips.Count());
    for (const VECTOR3D& v : m_daTips) saverecord::Write(r, v);
    r->Write(m_daBases.Count());
    for (const VECTOR3D& v : m_daBases) saverecord::Write(r, v);
    return 0;
}

int TracerEffect::Load(DataResource* r) {
    WeaponEffect::Load(r);
    Model* model = m_pEngineObject->GetModel(eIsNotAsync);
    const int n = std::max(ParamInt(Def::NumPolygons, kDefault.numPolygons), 1);
    m_iMaxPolygons = n;
    if (model && model->IsValid() && model->IsUnique() && model->Type() == eGeometryStatic) {
        if (m_pUniqueModel != model) {
            if (m_pUniqueModel) m_pUniqueModel->Release();
            m_pUniqueModel = static_cast<StaticModel*>(model);
        } else {
            model->Release(0);
        }
        m_pUniqueModel->AllocateVertices(2 * n + 2);
        m_pUniqueModel->SetNumVertices(2 * n + 2);
        m_pUniqueModel->AllocatePolygons(2 * n, true);
        m_pUniqueModel->SetNumPolygons(2 * n);
        m_dwLighting = (m_pEngineObject->GetLightingMode() & 0x230u) | 0x2u;
        m_pEngineObject->SetLightingMode(m_dwLighting);
        m_pEngineObject->AllocateLighting(-1);
        m_pEngineObject->LockLighting(true);
        BuildInitialMesh();
    } else if (model) {
        model->Release(0);
    }
    // Three counts that differ, or name more pairs than the mesh holds, mark a damaged record:
    // the trail starts empty rather than write past the mesh.
    int counts[3] = {0, 0, 0};
    DynamicArray<float, 8> times;
    DynamicArray<VECTOR3D, 8> tips, bases;
    bool fits = true;
    r->Read(&counts[0]);
    fits = fits && CountFits(r, counts[0], n + 1, 4);
    for (int i = 0; fits && i < counts[0]; ++i) {
        float t = 0.0f;
        r->Read(&t);
        times.Add(t);
    }
    if (fits) r->Read(&counts[1]);
    fits = fits && counts[1] == counts[0] && CountFits(r, counts[1], n + 1, 12);
    for (int i = 0; fits && i < counts[1]; ++i) {
        VECTOR3D v;
        saverecord::Read(r, v);
        tips.Add(v);
    }
    if (fits) r->Read(&counts[2]);
    fits = fits && counts[2] == counts[0] && CountFits(r, counts[2], n + 1, 12);
    for (int i = 0; fits && i < counts[2]; ++i) {
        VECTOR3D v;
        saverecord::Read(r, v);
        bases.Add(v);
    }
    m_daTimes.Clear();
    m_daTips.Clear();
    m_daBases.Clear();
    if (fits) {
        m_daTimes = times;
        m_daTips = tips;
        m_daBases = bases;
    }
    return 0;
}
