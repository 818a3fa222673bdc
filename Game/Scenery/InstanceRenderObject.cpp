#include "Game/Scenery/InstanceRenderObject.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Engine/Land/Landscape.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Frame.h"
#include "Engine/Model/Model.h"
#include "Engine/Render/InstanceRenderer.h"
#include "Engine/World/Object.h"

DynamicArray<ObjectLink, 4> g_lmActiveInstance;
int g_iTotalInstanceMemoryUsage = 0;

namespace {

// What the object does where its template lacks a parameter.
constexpr struct {
    int randomSeed = 123456;
    int number = 1;
    int density = InstanceRenderObject::kPerObject;
    int type = InstanceRenderObject::kRectangle;
    float scaleMin = 1.0f;
    float scaleMax = 1.0f;
    float rotationMin = 0.0f;
    float rotationMax = 360.0f;
    float angleStart = 0.0f;
    float angleEnd = 360.0f;
} kDefault;

constexpr float kRadiansPerDegree = 0.017453294f;
constexpr float kSquareLevelUnitsPerSquareWorldUnit = 1.0f / 4194304.0f;  // 1 / 2048^2
constexpr float kUniformScale = 1.0f / 2147483648.0f;

unsigned int BitsOf(float f) {
    unsigned int bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

}  // namespace

InstanceScatterRandom::InstanceScatterRandom(unsigned int seed) {
    int32_t word = static_cast<int32_t>(seed == 0 ? 1u : seed);
    m_r[0] = static_cast<uint32_t>(word);
    for (int i = 1; i < 31; ++i) {
        const int32_t hi = word / 127773, lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        m_r[i] = static_cast<uint32_t>(word);
    }
    m_front = 3;
    m_rear = 0;
    for (int i = 0; i < 310; ++i) Next();
}

int InstanceScatterRandom::Next() {
    m_r[m_front] += m_r[m_rear];
    const int result = static_cast<int>(m_r[m_front] >> 1);
    m_front = (m_front + 1) % 31;
    m_rear = (m_rear + 1) % 31;
    return result;
}

float InstanceScatterRandom::Uniform() { return static_cast<float>(Next()) * kUniformScale; }

InstanceRenderObject::InstanceRenderObject(Object* object) : QFLObject(object) {}

InstanceRenderObject::~InstanceRenderObject() {
    if (m_bCreated) FreeInstances();
    if (m_pEngineObject && m_pEngineObject->GetCallBackManager().Get(eCallBackRender) == this)
        m_pEngineObject->GetCallBackManager().AddCallBack(nullptr, eCallBackRender);
}

int InstanceRenderObject::Initialize(const ObjInitParams* params) {
    Object* o = m_pEngineObject;
    m_bCreated = false;
    Model* model = o->HasModel() ? o->GetModel(eIsNotAsync) : nullptr;
    if (!model) {
        o->Error("Instance Render Object must have a model");
        return -9;
    }
    const bool character = o->IsCharacter() || model->Type() == eGeometryCharacter;
    model->Release(0);
    if (character) {
        o->Error("Instance Render Objects cannot be characters");
        return -9;
    }
    // The model's box and the object's world box, taken before the object is instanced (its
    // bounds are then its own, no longer its model's).
    const BoundingBox box = o->GetBoundingBox();
    const BoundingBox world = o->GetWorldSpaceBoundingBox();

    o->GetCallBackManager().AddCallBack(this, eCallBackRender);
    o->CreateInstances();
    o->SetSingleLayerLinksOnly(true);
    o->SetNeverCollideable(true);
    AddObjectToWorld(params);

    const Frame& frame = o->GetFrame();
    m_iCount = ParamInt(Def::Number, kDefault.number);
    if (ParamInt(Def::Density, kDefault.density) == kPerLevelUnit) {
        const float width = box.edge[0].x * frame.GetAxis(0).Mag();
        const float depth = box.edge[2].z * frame.GetAxis(2).Mag();
        m_iCount = static_cast<int>(width * depth * kSquareLevelUnitsPerSquareWorldUnit *
                                    static_cast<float>(ParamInt(Def::Number, kDefault.number)));
    }
    if (m_iCount > kMaxCopies) {
        o->Error("Instance Render Object cannot make more than 340 copies; 340 are made");
        m_iCount = kMaxCopies;
    }
    if (m_iCount < 0) m_iCount = 0;
    m_vFirstEdge = frame.RotateVector(box.edge[0]);
    m_vThirdEdge = frame.RotateVector(box.edge[2]);
    m_fAngleStart = ParamFloat(Def::AngleStart, kDefault.angleStart) * kRadiansPerDegree;
    m_fAngleEnd = ParamFloat(Def::AngleEnd, kDefault.angleEnd) * kRadiansPerDegree;
    m_vOrigin = world.corner;
    return 0;
}

void InstanceRenderObject::DoRenderCallBack() {
    if (!m_bCreated) CreateInstances();
}

void InstanceRenderObject::CreateInstances() {
    Object* o = m_pEngineObject;
    InstanceRenderData* data = o->GetInstances();
    if (!data) return;
    m_bCreated = true;
    InstanceScatterRandom random(static_cast<unsigned int>(ParamInt(Def::RandomSeed, kDefault.randomSeed)) +
                                 BitsOf(o->GetPosition().x));
    const float scaleMin = ParamFloat(Def::ScaleMin, kDefault.scaleMin);
    const float scaleMax = ParamFloat(Def::ScaleMax, kDefault.scaleMax);
    const float turnMin = ParamFloat(Def::RotationMin, kDefault.rotationMin) * kRadiansPerDegree;
    const float turnMax = ParamFloat(Def::RotationMax, kDefault.rotationMax) * kRadiansPerDegree;
    const int type = ParamInt(Def::Type, kDefault.type);

    data->AllocateFrameData(m_iCount, false);

    // Every copy starts from the object's rotation without its scale, at the box's corner.
    const Frame& frame = o->GetFrame();
    SimpleFrame base;
    for (int i = 0; i < 3; ++i) base.SetAxis(i, frame.GetAxis(i) * frame.invLength[i]);
    base.SetPosition(m_vOrigin);
    const VECTOR3D centre = o->GetWorldSpaceBSphere().center;
    const int layer = g_pLand ? g_pLand->LayerBelow(-1, centre.x, centre.y, centre.z, kLayerGround) : -1;
    float radius = 0.0f;
    if (Model* model = o->GetModel(eIsAsync)) {
        if (model->IsValid()) radius = model->GetBoundingSphere().radius;
        model->Release(0);
    }
    BoundingBox bounds;
    bounds.SetToPoint(base.Translation());
    float reach = 0.0f;

    for (int i = 0; i < m_iCount; ++i) {
        VECTOR3D p = m_vOrigin;
        if (type == kRectangle) {
            const float u1 = random.Uniform();
            const float u2 = random.Uniform();
            p = m_vOrigin + m_vFirstEdge * u1 + m_vThirdEdge * u2;
        } else if (type == kCircle) {
            // Within the ellipse inside the box; r is not square-rooted, so copies crowd inward.
            const float r = random.Uniform();
            const float a = random.Uniform() * (m_fAngleEnd - m_fAngleStart) + m_fAngleStart;
            p = m_vOrigin + m_vFirstEdge * ((1.0f + r * std::cos(a)) * 0.5f) +
                m_vThirdEdge * ((1.0f + r * std::sin(a)) * 0.5f);
        }
        if (g_pLand) p.y = g_pLand->ActualHeightAndNormal(layer, p.x, p.y, p.z, nullptr, 0, 0);
        SimpleFrame copy = base;
        copy.SetPosition(p);
        const float s = random.Uniform() * (scaleMax - scaleMin) + scaleMin;
        copy.Scale(s);
        copy.Rotate(random.Uniform() * (turnMax - turnMin) + turnMin, 1);
        const float up = std::fabs(p.y - base.Translation().y) + s * radius;
        if (up > reach) reach = up;
        data->AddFrame(i, copy);
        bounds.ExtendToPoint(p);
    }

    // The object's bounds become the copies' own: their footprint, as high and as deep as the
    // tallest reaches from the base, grown by the model's radius.
    if (g_pLand) g_pLand->PreMove(o);
    bounds.ExtendToPoint(base.Translation() + VECTOR3D(0.0f, reach, 0.0f));
    bounds.ExtendToPoint(base.Translation() - VECTOR3D(0.0f, reach, 0.0f));
    BoundingBox local;
    local.SetInverseTransform(frame, bounds);
    local.Expand(radius);
    const BoundingSphere sphere = local;
    o->SetBoundingBox(&local);
    o->SetBoundingSphere(&sphere);
    o->MarkBoundingAsCached();
    if (g_pLand) g_pLand->PostMove(o);

    data->BuildRenderCache();

    g_lmActiveInstance.Add(ObjectLink(o));
    g_iTotalInstanceMemoryUsage += static_cast<int>(data->GetMemoryUsage());
    if (g_iTotalInstanceMemoryUsage > kMemoryBudget) {
        // The object being drawn was marked drawn before this callback, so it stays.
        for (int i = g_lmActiveInstance.Count() - 1; i >= 0; --i) {
            if (i >= g_lmActiveInstance.Count()) continue;
            Object* other = g_lmActiveInstance[i].GetObject();
            if (!other) {
                g_lmActiveInstance.Remove(i);
                continue;
            }
            if (other->WasRendered()) continue;
            auto* game = dynamic_cast<InstanceRenderObject*>(other->GetQFLObject());
            if (game && game->m_bCreated) game->FreeInstances();
        }
    }
    o->GetCallBackManager().AddCallBack(nullptr, eCallBackRender);
}

void InstanceRenderObject::FreeInstances() {
    Object* o = m_pEngineObject;
    m_bCreated = false;
    if (InstanceRenderData* data = o->GetInstances()) {
        g_iTotalInstanceMemoryUsage -= static_cast<int>(data->GetMemoryUsage());
        data->DeleteFrameData();
    }
    for (int i = 0; i < g_lmActiveInstance.Count(); ++i)
        if (g_lmActiveInstance[i].GetObjectConst() == o) {
            g_lmActiveInstance.Remove(i);
            break;
        }
    o->GetCallBackManager().AddCallBack(this, eCallBackRender);
}
