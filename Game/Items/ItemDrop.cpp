// How an item moves by itself: the drop under gravity with a collider sweeping it through the
// objects around, landing on the landscape or on another object's model and riding it, the flight
// to the hero before a pick-up, and the throw of an item out of a dying character.
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Damage/ColliderObject.h"
#include "Game/Items/Item.h"
#include "Game/Items/ItemPicker.h"
#include "Game/Nav/LineOfSight.h"

namespace {

constexpr float kLevelUnit = 2048.0f;
const VECTOR3D kFlightStart(1.0f, 1.0f, 1.0f);
const VECTOR3D kFallBack(0.0f, 1024.0f, 0.0f);

}  // namespace

const unsigned int Item::aiColliderList[kColliderListSize] = {
    StaticObjectDef::kClassId,  InvisibleStaticObjectDef::kClassId,
    MechanismDef::kClassId,     LadderDef::kClassId,
    MorphingModelDef::kClassId, PressurePlateDef::kClassId,
    DetectorDef::kClassId,      BreakableDef::kClassId,
};

int Item::StartDrop() {
    if (m_eState == eItemDropping || (m_dwFlags & kStaysPut)) return 0;
    if (!m_pModelWalk)
        m_pModelWalk = g_pCollide->AllocateModelWalk(m_pEngineObject, s_rWalkableSlope, s_rSlideableSlope);
    const int result = CreateCollider();
    if (result != 0) {
        m_pEngineObject->Error("Couldn't create a collider!\n");
        return result;
    }
    m_vVelocity = VECTOR3D();
    SetState(eItemStartingToDrop);
    g_pObjectManager->AddObjectToWorld(m_pEngineObject, -1, 0);
    return 0;
}

int Item::CreateCollider() {
    if (m_pCollider) return 0;
    m_pCollider = g_pCollide->AllocateCollider();
    if (!m_pCollider) return -1;
    m_pCollider->SetWalkablePolySlope(s_rWalkableSlope);
    m_pCollider->SetSlideablePolySlope(s_rSlideableSlope);
    const int tmpl = g_Templatedb.GetFirstTemplateFromUpdateFunc(ColliderObject::kClassId);
    if (tmpl == -1) return -9;
    const SimpleFrame frame = m_pEngineObject->GetFrame();
    Object* proxy = g_pObjectManager->SpawnObject(m_pEngineObject, &frame, nullptr, tmpl);
    if (!proxy) return 0;
    proxy->ChangeModel(m_pEngineObject->GetModelID());
    m_pCollider->SetColliderObject(proxy, true);
    if (m_pModelWalk) m_pModelWalk->SetHostObject(proxy);
    SetupColliderModel();
    return 0;
}

bool Item::SetupColliderModel() {
    if (m_dwFlags & kColliderModelSet) return true;
    Object* proxy = m_pCollider ? m_pCollider->GetColliderObject() : nullptr;
    if (!proxy) {
        m_pEngineObject->Error("No Collider!");
        return false;
    }
    Model* model = m_pEngineObject->GetModel(eIsAsync);
    if (!model || !model->IsValid()) {
        if (model) model->Release();
        return false;
    }
    m_pCollider->SetFootNode(DetermineLowestSphere(m_pEngineObject, model));
    proxy->Show(false);
    SetFlag(kColliderModelSet, true);
    model->Release();
    return true;
}

int Item::DetermineLowestSphere(Object* object, Model*) const {
    int best = -1;
    float lowest = 0.0f;
    if (Actor* actor = object->GetActor()) {
        const Character* character = actor->GetCharacter(eIsNotAsync);
        const int n = character ? character->GetNumBoundingSpheres() : 0;
        if (n < 2) return 0;
        for (int i = 0; i < n; ++i) {
            const CharacterBoundingSphere& s = character->GetBoundingSphere(i);
            if (s.firstChild != 0) continue;
            const float bottom = s.centre.y - s.radius;
            if (best == -1 || bottom < lowest) {
                best = i;
                lowest = bottom;
            }
        }
        return best;
    }
    Model* model = object->GetModel(eIsNotAsync);
    if (!model) return 0;
    const StaticModel* statics =
        model->Type() == eGeometryStatic ? static_cast<const StaticModel*>(model) : nullptr;
    const int n = statics ? statics->GetNumNodes() : 0;
    const BoundingSphere* spheres = statics ? statics->GetSpheres() : nullptr;
    if (n <= 0 || !spheres) {
        model->Release();
        return 0;
    }
    // With a tree, only its leaves: the collider answers with those.
    const BTreeChildren* children = statics->GetChildren();
    for (int i = 0; i < n; ++i) {
        if (n > 1 && children && children[i].first != 0) continue;
        const float bottom = spheres[i].center.y - spheres[i].radius;
        if (best == -1 || bottom < lowest) {
            best = i;
            lowest = bottom;
        }
    }
    model->Release();
    return best;
}

// The flag goes with the collider, so that a later drop sets its new collider up again.
void Item::DestroyCollider() {
    if (m_pCollider) g_pCollide->FreeCollider(m_pCollider);
    m_pCollider = nullptr;
    SetFlag(kColliderModelSet, false);
}

void Item::DestroyModelWalk() {
    if (m_pModelWalk) g_pCollide->FreeModelWalk(m_pModelWalk);
    m_pModelWalk = nullptr;
}

void Item::Launch(const VECTOR3D& velocity) {
    SetFlag(kStaysPut, false);
    DestroyModelWalk();
    if (m_eState == eItemDropping) m_eState = eItemOnGround;
    // Without a collider it still flies, and lands on the landscape.
    if (StartDrop() != 0) SetState(eItemDropping);
    m_vVelocity = velocity;
}

void Item::UpdateStartingToDrop() {
    if (!m_pCollider) CreateCollider();
    if (SetupColliderModel()) SetState(eItemDropping);
}

void Item::UpdateDrop() {
    const float dt = g_GameState.GetTimeStep();
    g_pLand->PreMove(m_pEngineObject);
    m_pEngineObject->GetFrameDirty().position += m_vVelocity * dt;
    g_pLand->PostMove(m_pEngineObject);
    m_vVelocity.y -= g_GameState.GetGravity() * dt;
}

void Item::EndDrop() {
    const int sound = ParamInt(Def::DropSound, 0);
    if (sound != 0) g_pSounddb->Play(static_cast<DataUnitID>(sound), m_pEngineObject, 0, 0.0f);
    SetState(eItemOnGround);
}

float Item::BottomOffset() const {
    const float corner = m_pEngineObject->GetBoundingBox().corner.y;
    return -corner / m_pEngineObject->GetFrame().invLength.y;
}

int Item::DetectLandscapeCollisions() {
    const VECTOR3D at = m_pEngineObject->GetPosition();
    const float h =
        g_pLand->ActualHeightAndNormal(m_pEngineObject->GetLayerIndex(), at.x, at.y, at.z, nullptr, 0, 0);
    const float offset = BottomOffset();
    if (at.y - offset >= h) return 0;
    g_pLand->PreMove(m_pEngineObject);
    m_pEngineObject->GetFrameDirty().position.y = h + offset;
    g_pLand->PostMove(m_pEngineObject);
    EndDrop();
    DestroyCollider();
    DestroyModelWalk();
    return 1;
}

int Item::DetectObjectCollisions() {
    Object* proxy = m_pCollider ? m_pCollider->GetColliderObject() : nullptr;
    if (!proxy) return 0;
    m_pCollider->PreCollisionDetection(m_pEngineObject->GetPosition(), m_pEngineObject->GetLayerIndex(),
                                       m_pModelWalk);
    m_pCollider->SetHorizontalResponse(false);
    CollideFilter& filter = g_pCollide->GetFilter();
    filter.TestAll(false);
    for (unsigned int id : aiColliderList) filter.SetTest(id, true);
    CollideList results;
    g_pCollide->CollideSweep(proxy, results, Collide::kAllLeaves, 6, -1);
    m_pCollider->PostCollisionDetection();
    for (int i = 0; i < results.Count(); ++i) {
        Param_Collide record;
        record.m_pCollideListData = &results[i];
        g_pCollide->SendCollision(&record, m_pEngineObject, results[i].m_pOther);
    }
    if (m_pModelWalk && m_pModelWalk->GetObject()) {
        m_pCollider->SetFloorNorm(m_pModelWalk->GetNormal(), false);
    } else {
        const VECTOR3D at = m_pEngineObject->GetPosition();
        VECTOR3D normal = VECTOR3D::vUnitAxisY;
        g_pLand->ActualHeightAndNormal(m_pEngineObject->GetLayerIndex(), at.x, at.y, at.z, &normal, 2, 0);
        m_pCollider->SetFloorNorm(normal, true);
    }
    VECTOR3D correction;
    m_pCollider->ResolveCollisions(correction, m_pEngineObject);
    if (!m_pCollider->IsOverFloor()) return 0;
    if (m_pModelWalk) m_pModelWalk->StartWalk(m_pCollider->GetModelWalkingArguments());
    EndDrop();
    return 1;
}

void Item::RestOnModel() {
    if (IsModelWalking()) {
        const float y = m_pModelWalk->Update() + BottomOffset();
        g_pLand->PreMove(m_pEngineObject);
        m_pEngineObject->GetFrameDirty().position.y = y;
        g_pLand->PostMove(m_pEngineObject);
        SetFlag(kOnModel, true);
    } else if (m_pModelWalk && (m_dwFlags & kOnModel)) {
        SetFlag(kOnModel, false);
        StartDrop();
    }
}

void Item::StartFlying(Object* target) {
    SetFlag(kStaysPut, false);
    if (m_eState == eItemFlying) return;
    SetOwner(target);
    m_vVelocity = kFlightStart;
    SetState(eItemFlying);
    DestroyModelWalk();
}

// The pass test runs along the flight: an item flying straight up to a hero on a ledge is taken
// as it passes him, whatever way its own axes point.
int Item::UpdateFlying() {
    Object* owner = GetOwner();
    if (!owner) {
        m_vVelocity = VECTOR3D();
        EndFlying();
        return StartDrop();
    }
    if (owner == g_pObjectManager->GetPlayerObject()) {
        ItemPicker* player = ItemPicker::Get(owner);
        if (player && player->IsPickerNotDetecting()) return ProcessPickedUp(owner);
    }
    const VECTOR3D target = owner->GetWorldSpaceBSphere().center;
    VECTOR3D dir = target - m_pEngineObject->GetWorldSpaceBSphere().center;
    dir.Normalize();
    float speed = m_vVelocity.Mag();
    speed += speed * kFlightGrowth;
    if (speed > kFlightSpeedLimit) speed = kFlightSpeedLimit;
    m_vVelocity = dir * speed;
    g_pLand->PreMove(m_pEngineObject);
    m_pEngineObject->GetFrameDirty().position += m_vVelocity * g_GameState.GetTimeStep();
    g_pLand->PostMove(m_pEngineObject);
    const VECTOR3D now = m_pEngineObject->GetWorldSpaceBSphere().center;
    if (dir.Dot(target - now) < 0.0f) return ProcessPickedUp(owner);
    if (m_pEngineObject->GetLayerIndex() == -1) {
        m_pEngineObject->SetPosition(target);
        return g_pObjectManager->AddObjectToWorld(m_pEngineObject, -1, 0);
    }
    return -1;
}

void Item::EndFlying() {
    KillSparkle();
    SetState(eItemPickedUp);
}

void Item::SpawnItem(Object* spawner, int tmpl, const VECTOR3D& velocity, const VECTOR3D& position,
                     float referenceHeight, const VECTOR3D& dropSpot) {
    SimpleFrame frame = SimpleFrame::Identity;
    frame.position = position;
    VECTOR3D v = velocity;
    const float gravity = g_GameState.GetGravity();
    const float t =
        gravity != 0.0f ? 2.0f * std::fabs((referenceHeight - (position.y + velocity.y)) / gravity) : 0.0f;
    if (t > 0.0f) {
        const VECTOR3D land(position.x + velocity.x * t, position.y, position.z + velocity.z * t);
        const float drop = position.y - spawner->GetPosition().y + kLevelUnit;
        bool bad = true;
        const int layer = g_pLand->LayerBelow(spawner->GetLayerIndex(), land, 5);
        if (layer != -1) {
            const float h = g_pLand->ActualHeightAndNormal(layer, land, nullptr, 0, 0);
            bad = position.y - h > drop;
        }
        if (bad) {
            const bool wasNot = spawner->IsNotCollideable();
            spawner->SetNotCollideable(true);
            Object* hit = nullptr;
            VECTOR3D impact;
            bad = !LineOfSight::IntersectRayLandscapeObj(spawner->GetLayerIndex(), land,
                                                         VECTOR3D(0.0f, -drop, 0.0f), hit, &impact, nullptr,
                                                         0, nullptr, 0.0f, VECTOR3D::vZero, 0.0f);
            spawner->SetNotCollideable(wasNot);
        }
        if (bad) {
            frame.position = dropSpot;
            v = kFallBack;
            spawner->Error("NewPos(%f(%f), %f(%f), %f(%f)) TimeSteps %f no good, defaulting on drop spot\n",
                           static_cast<double>(land.x), static_cast<double>(land.x / kLevelUnit),
                           static_cast<double>(land.y), static_cast<double>(land.y / kLevelUnit),
                           static_cast<double>(land.z), static_cast<double>(land.z / kLevelUnit),
                           static_cast<double>(t));
        }
    }
    Object* spawned = g_pObjectManager->SpawnObject(spawner, &frame, nullptr, tmpl);
    if (!spawned) {
        spawner->Error("Couldn't spawn death item (template id %d)\n", tmpl);
        return;
    }
    if (Item* item = Item::Get(spawned)) item->SetVelocity(v);
}
