#include "Game/Scenery/Billboard.h"

#include <algorithm>
#include <cmath>

#include "Engine/Math/SaveRecords.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Shared/DataResource.h"

namespace {

// What the billboard does where its template lacks a parameter.
constexpr struct {
    float minSize = 1.0f;
    float maxSize = 1.0f;
    float minDist = -1.0f;
    float maxDist = -1.0f;
    float dropoffDist = -1.0f;
    float fadeDist = 1.0f;
    float zOffset = 0.0f;
    int additiveAlpha = 0;
    int updateObject = 0;
    int rotateAbout = Billboard::kAllAxes;
} kDefault;

constexpr float kWorldUnitsPerLevelUnit = 2048.0f;
constexpr unsigned int kDrawStill = kParticleStill;
constexpr unsigned int kDrawAdditive = kParticleStill | kParticleAdditive;

VECTOR3D CameraCentre() {
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    return camera ? camera->GetWorldSpaceBSphere().center : VECTOR3D();
}

VECTOR3D Unit(const VECTOR3D& v) {
    const float m = v.Mag();
    return m > 0.0f ? v / m : VECTOR3D();
}

}  // namespace

Billboard::Billboard(Object* object) : QFLObject(object) {}

Billboard::~Billboard() { m_olFollowed.ReleaseObject(); }

int Billboard::Initialize(const ObjInitParams* params) {
    Object* o = m_pEngineObject;
    if (params) {
        m_olFollowed = params->spawner;
        m_Flags |= kFromRecord;
    } else {
        m_Flags |= kWithoutRecord;
    }
    ParticleSystemInterface* made = o->CreateParticleSystem();
    ParticleSystem* system = made ? made->GetSystem() : nullptr;
    if (!system) return -18;
    system->SetTexture(static_cast<DataUnitID>(ParamInt(Def::Texture, 0)));
    system->SetFlags(ParamInt(Def::AdditiveAlpha, kDefault.additiveAlpha) ? kDrawAdditive : kDrawStill);
    system->SetCallbacks(static_cast<int>(sizeof(BillboardParticle)),
                         static_cast<ParticleCallback>(&BillboardParticle::Update), nullptr);
    PackedColor white;
    white.Set(255, 255, 255, 255);
    system->CreateMinimal(o->GetPosition(), VECTOR3D(), white,
                          ParamFloat(Def::MinSize, kDefault.minSize) * kWorldUnitsPerLevelUnit, -1.0f);
    m_vPosition = o->GetWorldSpaceBSphere().center;
    if (ParamInt(Def::UpdateObject, kDefault.updateObject)) o->SetRunState(Object::kRunVisible);
    AddObjectToWorld(params);
    return 0;
}

bool BillboardParticle::UpdateParticle(Particle& particle, Object* object) {
    QFLObject* game = object ? object->GetQFLObjectUnchecked() : nullptr;
    auto* board = dynamic_cast<Billboard*>(game);
    if (!board) return false;
    const float lu = kWorldUnitsPerLevelUnit;
    auto param = [&](int index, float fallback) { return object->GetParams().Float(index, fallback); };
    const VECTOR3D centre = object->GetWorldSpaceBSphere().center;
    const VECTOR3D toCamera = CameraCentre() - centre;
    const float d2 = toCamera.Mag2();
    const float d = std::sqrt(d2);
    const float minDist = param(BillboardDef::MinDist, kDefault.minDist) * lu;
    const float maxDist = param(BillboardDef::MaxDist, kDefault.maxDist) * lu;
    const float min2 = minDist * minDist, max2 = maxDist * maxDist;

    const float drop = param(BillboardDef::DropoffDist, kDefault.dropoffDist) * lu;
    if (drop > 0.0f && d > drop) {
        const float a =
            std::max(0.0f, 1.0f - (d - drop) / (param(BillboardDef::FadeDist, kDefault.fadeDist) * lu));
        const unsigned int half = static_cast<unsigned int>(a * 255.0f) >> 1;
        particle.colour.a = static_cast<unsigned char>(half == 127 ? 128 : half);
    }
    if (d2 > min2) {
        const float minSize = param(BillboardDef::MinSize, kDefault.minSize) * lu;
        const float maxSize = param(BillboardDef::MaxSize, kDefault.maxSize) * lu;
        float s = 0.0f;
        if (max2 - min2 != 0.0f) {
            // A largest distance nearer than the smallest gives a negative share: none.
            const float share = (d2 - min2) / (max2 - min2);
            s = share > 0.0f ? std::sqrt(share) * (maxSize - minSize) : 0.0f;
            if (s < 0.0f) s = 0.0f;
        }
        particle.size = std::clamp(s + minSize, 0.0f, std::max(maxSize, 0.0f));
    }
    const bool follows = object->GetParams().Int(BillboardDef::UpdateObject, kDefault.updateObject) != 0;
    const VECTOR3D anchor = follows ? board->GetAnchor() : centre;
    particle.position = anchor + Unit(toCamera) * (param(BillboardDef::ZOffset, kDefault.zOffset) * lu);
    return false;
}

int Billboard::Run() {
    Object* o = m_pEngineObject;
    PreMove();
    if (Object* followed = m_olFollowed.GetObject()) m_vPosition = followed->GetWorldSpaceBSphere().center;
    const VECTOR3D u = Unit(CameraCentre() - m_vPosition);
    Frame& frame = o->GetFrameDirty();
    // Y-Axis (0) leaves the frame unturned.
    if (ParamInt(Def::RotateAbout, kDefault.rotateAbout) == kAllAxes && u.Mag2() > 0.0f)
        frame.FaceDirection(u, true, 2, 1, true, false, true);
    frame.SetPosition(m_vPosition +
                      u * (ParamFloat(Def::ZOffset, kDefault.zOffset) * kWorldUnitsPerLevelUnit));
    o->Moved();
    PostMove();
    return 0;
}

int Billboard::Save(DataResource* r) {
    if (int e = saverecord::Write(r, m_pEngineObject->GetFrame()); e != 0) return e;
    return saverecord::Write(r, m_vPosition);
}

int Billboard::Load(DataResource* r) {
    g_pObjectManager->RemoveObjectFromWorld(m_pEngineObject);
    Frame frame;
    VECTOR3D position;
    if (!saverecord::Read(r, frame) || !saverecord::Read(r, position)) return -9;
    if (saverecord::Finite(frame)) m_pEngineObject->GetFrameDirty() = frame;
    m_olFollowed.ReleaseObject();
    const int result = Initialize(nullptr);
    // The saved anchor stands: set-up would take the sphere's centre over it.
    m_vPosition = position;
    return result;
}

int Billboard::RestoreMethod() const {
    if (const_cast<ObjectLink&>(m_olFollowed).GetObject()) return kRestoreLeaveOut;
    return m_Flags != 0 ? kRestoreAsLevelMinimal : kRestoreAsLevel;
}
