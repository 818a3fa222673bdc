#include "Game/Sky/Sky.h"

#include "Engine/Math/Frame.h"
#include "Engine/Math/SaveRecords.h"
#include "Engine/Model/Model.h"
#include "Engine/Render/VUMeshTypes.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Effects/LensFlare.h"
#include "Game/Items/Attachment.h"
#include "Game/Sky/SkyProps.h"
#include "Shared/DataResource.h"

namespace {

// What the sky does where its template lacks a parameter.
constexpr struct {
    int follow = Sky::kFollowParallax;
    float offset = 1000.0f;
    float parallaxDist = 105.0f;
    int activated = 1;
    int skyType = Sky::kAlways;
    int elevation = 0;
    int direction = 0;
} kDefault;

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kWorldUnitsPerLevelUnit = 2048.0f;

// A flare object of another class is linked and destroyed with the sky but never moved by it.
LensFlare* FlareOf(Object* flare) { return LensFlare::Get(flare); }

}  // namespace

const MessageMap Sky::s_msgmap[] = {
    MessageMap::Parameter(Def::OnMsg, &Sky::MsgOn),
    MessageMap::Parameter(Def::OffMsg, &Sky::MsgOff),
    MessageMap::End(),
};

Sky::Sky(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

Sky::~Sky() {
    if (m_pEngineObject) g_SkyProps.DeleteSky(m_pEngineObject);
    m_olFlare.ReleaseObject();
    if (m_pSkyTexture) m_pSkyTexture->Release(3);
    m_pSkyTexture = nullptr;
}

Sky* Sky::Of(Object* object) {
    return object ? dynamic_cast<Sky*>(object->GetQFLObjectUnchecked()) : nullptr;
}

int Sky::Initialize(const ObjInitParams*) {
    m_Flags = 0;
    m_pSkyTexture = nullptr;
    if (!m_pEngineObject->HasModel()) return -9;
    if (ParamInt(Def::Activated, kDefault.activated)) {
        SetupLensFlare();
        m_Flags |= kFlareSetUp;
    }
    m_vStart = m_pEngineObject->GetPosition();
    if (IsProcedural()) {
        SetRender(true);
        g_SkyProps.InsertSky(m_pEngineObject, 0);
    } else {
        g_SkyProps.AddSky(m_pEngineObject);
        SetRender(true);
    }
    g_pObjectManager->RemoveObjectFromWorld(m_pEngineObject);
    return 0;
}

int Sky::InitializeModel() {
    if (m_Flags & kModelReady) return 3;
    g_SkyProps.SetRepaint(true);
    Model* model = m_pEngineObject->GetModel(eIsAsync);
    if (!model || !model->IsValid()) {
        if (model) model->Release();
        return 2;
    }
    AllocateLighting();
    if (IsProcedural()) AllocateSkyTexture();
    m_Flags |= kModelReady;
    model->Release();
    return 3;
}

void Sky::AllocateLighting() {
    // A procedural sky is unlit.
    if (IsProcedural()) return;
    Object* o = m_pEngineObject;
    o->SetPosition(m_vStart);
    Model* model = o->GetModel(eIsNotAsync);
    if (o->GetLightingArraySize() > 0) {
        o->SetSingleLayerLinksOnly(true);
        g_pObjectManager->AddObjectToWorld(o, -1, 0);
        if (o->GetLayerIndex() < 0) o->Error("The sky could not associate to a valid layer for lighting");
        o->RecalculateLighting();
    }
    if (o->GetLayerIndex() >= 0) {
        o->SetAlphaModulate(1.0f);
        o->FadeInDone();
        ActiveLightList lights;
        o->GetLayerLights(lights, false);
        o->CalculateLightingIfNeeded(lights);
        g_pObjectManager->RemoveObjectFromWorld(o);
    }
    if (model) model->Release();
}

int Sky::AllocateSkyTexture() {
    m_pSkyTexture = g_Texturedb.CreateUniqueTexture(kTextureSide, kTextureSide, 24, 0, nullptr);
    if (!m_pSkyTexture) return 0;
    if (Model* model = m_pEngineObject->GetModel(eIsNotAsync)) {
        if (model->GetMaterials().Size() < 1) model->AllocateMaterials(1);
        if (model->GetMaterials().Size() >= 1) model->GetMaterials().SetTexture(0, m_pSkyTexture->GetID());
        m_pEngineObject->RecomputeRenderFlags();
        model->Release();
    }
    return 1;
}

void Sky::Update(const VECTOR3D&) {
    if (InitializeModel() == 2) return;
    if (LensFlare* flare = FlareOf(m_olFlare.GetObject())) flare->Update();
    Object* camera = g_pObjectManager->GetCameraObject();
    if (camera) {
        const VECTOR3D c = camera->GetPosition();
        const float offset = ParamFloat(Def::Offset, kDefault.offset);
        switch (ParamInt(Def::Follow, kDefault.follow)) {
            case kFollowCamera:
                m_pEngineObject->SetPosition(VECTOR3D(c.x, c.y + offset, c.z));
                break;
            case kFollowParallax: {
                // A parallax height of 0 or less would divide by it: the sky then follows flat.
                const float range =
                    ParamFloat(Def::ParallaxDist, kDefault.parallaxDist) * kWorldUnitsPerLevelUnit;
                float y = c.y + offset;
                if (range > 0.0f) y -= m_pEngineObject->GetRadius() * (c.y - m_vStart.y) / range;
                m_pEngineObject->SetPosition(VECTOR3D(c.x, y, c.z));
                break;
            }
            default:
                break;
        }
    }
    m_pEngineObject->Moved();
}

void Sky::SetupLensFlare() {
    if (m_olFlare.GetObject()) return;
    const int flareTemplate = ParamInt(Def::LensFlare, -1);
    if (flareTemplate == -1) return;
    m_Flags |= kFlareSetUp;
    WeaponEffectParams params;
    params.SetWeapon(g_pObjectManager->GetCameraObject());
    const SimpleFrame at = m_pEngineObject->GetFrame();
    Object* flare = g_pObjectManager->SpawnObject(m_pEngineObject, &at, &params, flareTemplate);
    if (flare) {
        m_olFlare.SetObject(flare);
        Frame f;
        f.SetIdentityMatrix();
        f.SetRotationAngles(
            0.0f,
            static_cast<float>(ParamInt(Def::LensFlareDirection, kDefault.direction)) * kDegreesToRadians,
            static_cast<float>(ParamInt(Def::LensFlareElevation, kDefault.elevation)) * kDegreesToRadians);
        VECTOR3D offset(f.m[0][0], f.m[1][0], f.m[2][0]);
        offset.Normalize();
        if (LensFlare* sf = FlareOf(flare)) sf->SetOffset(offset * kFlareDistance);
        flare->SetDetectState(Object::kDetectAlways);
    }
    params.ReleaseWeapon();
    params.ReleaseParent();
    params.ReleaseSpawner();
}

void Sky::RemoveLensFlare() {
    Object* flare = m_olFlare.GetObject();
    if (!flare) return;
    m_Flags &= ~kFlareSetUp;
    m_olFlare.ReleaseObject();
    flare->Destroy();
}

void Sky::SetRender(bool on) {
    if (on == ShouldRender()) return;
    if (on) {
        m_Flags |= kOn;
        SetupLensFlare();
    } else {
        m_Flags &= ~kOn;
        RemoveLensFlare();
    }
}

int Sky::MsgOn(Param_Message*) {
    SetupLensFlare();
    return 0;
}

int Sky::MsgOff(Param_Message*) {
    RemoveLensFlare();
    return 0;
}

int Sky::Save(DataResource* r) {
    if (int e = r->Write(static_cast<int>(m_Flags)); e != 0) return e;
    if (int e = saverecord::Write(r, m_vStart); e != 0) return e;
    return m_olFlare.Save(r);
}

int Sky::Load(DataResource* r) {
    if (m_pSkyTexture) m_pSkyTexture->Release(3);
    m_pSkyTexture = nullptr;
    int flags = 0;
    if (r->Read(&flags) != 0 || !saverecord::Read(r, m_vStart)) return -9;
    if (int e = m_olFlare.Load(r); e != 0) return e;
    // The sky stays where it was saved: its next draw sets its model up again (lighting from the
    // start position) and moves it after the camera.
    m_Flags = static_cast<unsigned int>(flags) & ~static_cast<unsigned int>(kModelReady);
    return 0;
}
