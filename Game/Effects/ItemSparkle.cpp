#include "Game/Effects/ItemSparkle.h"

#include <algorithm>
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Model/Model.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/RandomDraw.h"

namespace {

// What the sparkle does where its template lacks a parameter.
constexpr struct {
    unsigned int colour = 0x80007F7Fu;  // yellow, as the template database stores it
    int maxParticles = 4;
    float minScale = 1.0f;
    float maxScale = 70.0f;
    float lifeTime = 1.0f;
    float fadeTime = 1.0f;
} kDefault;

// The system neither moves nor ages the glints: the callback does both.
constexpr unsigned int kGlintFlags = kParticleStill;

// The glints draw from the presentation stream, not the C library's: whether an item is in view
// must not change the draws of the game's rules (an NPC's next move), nor a replay with them.
int RandomChoice(int n) { return PresentationRand() % n; }

VECTOR3D CameraPosition(const VECTOR3D& otherwise) {
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    return camera ? camera->GetPosition() : otherwise;
}

}  // namespace

VECTOR3D SparkleFront(const VECTOR3D& centre, float radius, const VECTOR3D& camera, VECTOR3D* towards) {
    const VECTOR3D to = camera - centre;
    const float d = to.Mag();
    if (d <= 0.0f) {
        *towards = VECTOR3D();
        return centre;
    }
    *towards = to / d;
    return centre + *towards * std::min(radius, d * 0.5f);
}

ItemSparkle::ItemSparkle(Object* object) : QFLObject(object) {}

ItemSparkle::~ItemSparkle() { m_olOwner.ReleaseObject(); }

int ItemSparkle::Initialize(const ObjInitParams* params) {
    Object* item = params ? params->spawner.GetObjectConst() : nullptr;
    if (!item) return -18;
    m_olOwner.SetObject(item);
    ParticleSystemInterface* made = item->CreateParticleSystem();
    ParticleSystem* system = made ? made->GetSystem() : nullptr;
    if (!system) return -18;
    int textures = 0;
    const int* list = ParamList(Def::Texture, &textures);
    if (!list || textures <= 0) return -18;
    system->SetTexture(static_cast<DataUnitID>(list[0]));
    system->SetFlags(kGlintFlags);
    system->SetCallbacks(static_cast<int>(sizeof(SparkleParticle)),
                         static_cast<ParticleCallback>(&SparkleParticle::Update), nullptr);
    const float fade = ParamFloat(Def::FadeTime, kDefault.fadeTime);
    const float life = ParamFloat(Def::LifeTime, kDefault.lifeTime) + 2.0f * fade;
    m_fRate =
        life > 0.0f ? static_cast<float>(ParamInt(Def::MaxParticles, kDefault.maxParticles)) / life : 0.0f;
    m_fDebt = 0.0f;
    m_fPopIn = fade;
    AddObjectToWorld(params);
    return 0;
}

int ItemSparkle::Run() {
    Object* item = m_olOwner.GetObject();
    if (!item) return 0;
    ParticleSystemInterface* face = item->GetParticleSystem();
    ParticleSystem* system = face ? face->GetSystem() : nullptr;
    if (!system) return -13;
    const float fade = ParamFloat(Def::FadeTime, kDefault.fadeTime);
    if (!face->ShouldCreateParticles() || !item->IsVisible() || !item->IsModelSetUp() ||
        !item->WasRendered()) {
        m_fPopIn = fade;
        return 0;
    }
    Model* model = item->GetModel(eIsAsync);
    if (!model || !model->IsValid()) {
        if (model) model->Release();
        return -13;
    }
    const float step = g_GameState.GetTimeStep();
    m_fDebt += m_fRate * step;
    const int polygons = model->GetNumPolygons();
    Actor* actor = item->GetActor();
    const VECTOR3D* vertices = actor ? actor->GetActorSkin(false) : model->GetVertices();
    const int numVertices = model->GetNumVertices();
    if (polygons > 0 && model->GetPolygons() && vertices) {
        const float life = ParamFloat(Def::LifeTime, kDefault.lifeTime) + 2.0f * fade;
        const PackedColor colour(
            static_cast<unsigned int>(ParamInt(Def::Color, static_cast<int>(kDefault.colour))));
        const float size = ParamFloat(Def::MinScale, kDefault.minScale);
        int textures = 0;
        const int* list = ParamList(Def::Texture, &textures);
        while (m_fDebt > 1.0f) {
            const POLYGON& poly = model->GetPolygons()[RandomChoice(polygons)];
            if (poly.m_awVertex[0] >= numVertices || poly.m_awVertex[1] >= numVertices ||
                poly.m_awVertex[2] >= numVertices)
                break;
            const VECTOR3D& A = vertices[poly.m_awVertex[0]];
            const VECTOR3D& B = vertices[poly.m_awVertex[1]];
            const VECTOR3D& C = vertices[poly.m_awVertex[2]];
            float a = RandomUnit(), b = RandomUnit();
            if (a + b > 1.0f) {
                a = 1.0f - a;
                b = 1.0f - b;
            }
            const VECTOR3D p = A * (1.0f - a - b) + B * a + C * b;
            ParticleCustomData* custom = nullptr;
            if (!system->CreateMinimal(item->GetFrame().TransformPoint(p), VECTOR3D(), colour, size, life,
                                       &custom))
                break;
            if (list && textures >= 2)
                system->SetParticleTexture(system->GetLastParticle(),
                                           static_cast<DataUnitID>(list[RandomChoice(textures)]));
            if (auto* record = static_cast<SparkleParticle*>(custom)) {
                record->unused = 0;
                record->point = p;
                record->templateIndex = m_pEngineObject->GetTemplateIndex();
                record->popIn = m_fPopIn;
            }
            m_fDebt -= 1.0f;
        }
    }
    if (m_fPopIn > 0.0f) m_fPopIn -= step;
    model->Release();
    return 0;
}

bool SparkleParticle::UpdateParticle(Particle& glint, Object* item, const SparkleParticle& record) {
    ObjectTemplate* row = g_Templatedb(record.templateIndex);
    if (!row || !item) return true;
    using Def = ItemSparkleDef;
    const ParamClass& p = row->GetParams();
    const float minScale = p.Float(Def::MinScale, kDefault.minScale);
    const float maxScale = p.Float(Def::MaxScale, kDefault.maxScale);
    const float L = p.Float(Def::LifeTime, kDefault.lifeTime);
    const float F = p.Float(Def::FadeTime, kDefault.fadeTime);
    const float T = L + 2.0f * F;

    float r = glint.timer;
    if (record.popIn != 0.0f && r > T - record.popIn) r = T - record.popIn;
    float alpha = 1.0f, size = minScale;
    if (r < F) {
        alpha = F > 0.0f ? r / F : 0.0f;
    } else if (r > T - F) {
        alpha = F > 0.0f ? (T - r) / F : 1.0f;
    } else if (L > 0.0f) {
        const float t = (r - F) / L;
        size = minScale + 2.0f * (0.5f - std::fabs(t - 0.5f)) * (maxScale - minScale);
    }
    const unsigned int half = static_cast<unsigned int>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f) >> 1;
    glint.colour.a = static_cast<unsigned char>(half == 127 ? 128 : half);
    glint.size = std::max(size, 0.0f);

    const VECTOR3D centre = item->GetPosition();
    VECTOR3D u;
    const VECTOR3D p0 = SparkleFront(centre, item->GetBoundingSphere().radius, CameraPosition(centre), &u);
    const VECTOR3D q = item->GetFrame().TransformPoint(record.point);
    glint.position = q + u * (u.Dot(p0) - u.Dot(q));

    glint.timer = r - g_GameState.GetTimeStep();
    return glint.timer < 0.0f;
}
