#include "Game/Weapons/MeleeWeapon.h"
#include "Game/Weapons/TracerEffect.h"

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Character/NpcShared.h"
#include "Game/Core/MaterialTemplates.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Nav/LineOfSight.h"
#include "Game/Items/Follower.h"
#include "Game/Items/ItemPicker.h"

namespace {

constexpr unsigned int kInvisibleStaticObjectClass = InvisibleStaticObjectDef::kClassId;
constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr int kKeptHits = 12;
constexpr int kKeptScratch = 24;

// Shared by every weapon, valid only inside one weapon's pass.
DynamicArray<int16_t, 4> s_daStack;
DynamicArray<MeleeWeapon::LeafSphere, 4> s_daLeaves;
// Visited marks of the sphere walk: a damaged hierarchy must not loop.
DynamicArray<uint8_t, 4> s_daVisited;

PackedColor Colour(unsigned int r, unsigned int g, unsigned int b) {
    PackedColor c;
    c.Set(r, g, b, 255);
    return c;
}

bool Toggled(int id) { return id >= 0 && g_pDebug->GetDynamicCheatCode(id); }

}  // namespace

int MeleeWeapon::s_idShowArmingCheat = -1;
int MeleeWeapon::s_idShowDetectingCheat = -1;

bool MeleeWeapon::Is(const Object* object) {
    const ObjectTemplate* row = object ? g_Templatedb(object->GetTemplateIndex()) : nullptr;
    return row && row->GetClassId() == Def::kClassId;
}

MeleeWeapon* MeleeWeapon::Get(const Object* object) {
    return Is(object) ? dynamic_cast<MeleeWeapon*>(object->GetQFLObject()) : nullptr;
}

MeleeWeapon::~MeleeWeapon() { m_olTracer.ReleaseObject(); }

float MeleeWeapon::GetDamage() const { return ParamFloat(Def::MeleeDamage, 0.0f); }
int MeleeWeapon::GetSecondWeaponTemplate() const { return ParamInt(Def::SecondWeapon, -1); }

int MeleeWeapon::ProcessEquipped(Object* wielder) {
    m_pEngineObject->SetNeverCollideable(true);
    return BindToHolder(wielder);
}

int MeleeWeapon::ProcessStowed(Object*) { return LeaveWorld(); }

int MeleeWeapon::ProcessDropped() {
    Disarm();
    return 0;
}

int MeleeWeapon::Load(DataResource* resource) {
    m_pAttack = nullptr;
    return Item::Load(resource);
}

int MeleeWeapon::Detect() {
    MeleeWeaponDetect();
    return 0;
}

void MeleeWeapon::Arm() {
    if (m_daHitList.Count() > kKeptHits) {
        m_daHitList.Clear();
    } else {
        while (m_daHitList.Count() > 0) m_daHitList.RemoveLast();
    }
    m_daPrevSpheres.Clear();
    m_bArmed = 1;
    int count = 0;
    int* swoosh = ParamList(Def::SwooshSound, &count);
    const DataUnitID sound =
        swoosh && count > 0 && g_pSounddb
            ? g_pSounddb->ChooseDataUnit(reinterpret_cast<DataUnitID*>(swoosh), count, -1, -1)
            : DataUnitID(0);
    if (sound != 0) {
        g_pSounddb->Play(sound, m_pEngineObject->GetPosition(), 0, 0.0f);
        NpcShared::AddSound(m_pEngineObject->GetPosition(), -1, ParamInt(Def::SwooshSoundInformation, -1));
    }
    const int tracer = ParamInt(Def::TracerEffect, -1);
    if (tracer == -1) return;
    if (Object* old = m_olTracer.GetObject()) old->Destroy();
    m_olTracer.ReleaseObject();
    ObjInitParams params;
    params.SetParent(m_pEngineObject);
    params.SetSpawner(m_pEngineObject);
    if (Object* t =
            g_pObjectManager->SpawnObject(m_pEngineObject, &m_pEngineObject->GetFrame(), &params, tracer)) {
        m_olTracer.SetObject(t);
        if (TracerEffect* trail = TracerEffect::Get(t)) trail->ActivateEffect();
    }
    params.ReleaseParent();
    params.ReleaseSpawner();
}

void MeleeWeapon::Disarm() {
    m_bArmed = 0;
    // The fading trail is left to itself.
    if (TracerEffect* trail = TracerEffect::Get(m_olTracer.GetObject())) trail->DeactivateEffect();
    m_olTracer.ReleaseObject();
    m_olProneVictim.ReleaseObject();
}

void MeleeWeapon::ShowArming(bool armed) {
    if (!Toggled(s_idShowArmingCheat)) return;
    Object* wielder = GetOwner();
    if (!wielder) return;
    const float alpha = armed ? 0.2f : 1.0f;
    if (ItemPicker* p = ItemPicker::Get(wielder)) {
        p->LowerPickerAlpha(alpha);
    } else {
        wielder->SetAlphaModulate(alpha);
    }
}

void MeleeWeapon::MeleeWeaponDetect() {
    if (!m_bArmed) {
        ShowArming(false);
        Item::Detect();
        return;
    }
    if (s_daLeaves.Count() > kKeptScratch) s_daLeaves.Clear();
    if (s_daStack.Count() > kKeptScratch) s_daStack.Clear();
    while (s_daLeaves.Count() > 0) s_daLeaves.RemoveLast();
    if (!CollectLeafSpheres(s_daLeaves)) return;
    if (Toggled(s_idShowDetectingCheat))
        for (const LeafSphere& s : s_daLeaves)
            g_pDebug->AddDebugSphere(s.centre, s.radius, Colour(255, 0, 0));
    if (m_daPrevSpheres.Count() > 0 && m_daPrevSpheres.Count() == s_daLeaves.Count()) Sweep(s_daLeaves);
    m_daPrevSpheres.Clear();
    for (const LeafSphere& s : s_daLeaves) m_daPrevSpheres.Add(s);
    if (s_idShowArmingCheat < 0) s_idShowArmingCheat = g_pDebug->RegisterCheatCode("Show Weapon Arming");
    if (s_idShowDetectingCheat < 0)
        s_idShowDetectingCheat = g_pDebug->RegisterCheatCode("Show Weapon Detecting");
    ShowArming(true);
}

bool MeleeWeapon::CollectLeafSpheres(DynamicArray<LeafSphere, 4>& out) {
    Model* model = m_pEngineObject->GetModel(eIsNotAsync);
    if (!model) return false;
    if (!model->IsValid()) {
        model->Release(0);
        return false;
    }
    Actor* actor = m_pEngineObject->GetActor();
    const Character* character = nullptr;
    const StaticModel* statics = nullptr;
    int count = 0;
    if (actor) {
        if (model->Type() == eGeometryCharacter) {
            character = static_cast<const Character*>(model);
            if (!actor->IsCharacterSetUp()) actor->SetUpForCharacter(static_cast<Character*>(model));
            count = actor->GetNumBoundingSpheres();
            if (count > character->GetNumBoundingSpheres()) count = character->GetNumBoundingSpheres();
        }
    } else if (model->Type() == eGeometryStatic) {
        statics = static_cast<const StaticModel*>(model);
        if (statics->GetNodeType() == eBTreeSpheres && statics->GetSpheres() && statics->GetChildren())
            count = statics->GetNumNodes();
    }
    if (count <= 0) {
        model->Release(0);
        return false;
    }
    // An index outside the spheres, or one seen already, ends that branch.
    auto valid = [count](int v) { return v > 0 && v < count && !s_daVisited[v]; };
    auto firstChild = [&](int n) {
        const int c =
            character ? character->GetBoundingSphere(n).firstChild : statics->GetChildren()[n].first;
        return valid(c) ? c : 0;
    };
    auto nextSibling = [&](int n) {
        const int c =
            character ? character->GetBoundingSphere(n).nextSibling : statics->GetChildren()[n].second;
        return valid(c) ? c : 0;
    };
    const SimpleFrame& frame = m_pEngineObject->GetFrame();
    auto leaf = [&](int n) {
        LeafSphere s;
        if (character) {
            s.centre = frame.TransformPoint(*actor->GetBoundingSpherePos(n));
            s.radius = character->GetBoundingSphere(n).radius;
        } else {
            s.centre = frame.TransformPoint(statics->GetSpheres()[n].center);
            s.radius = statics->GetSpheres()[n].radius;
        }
        out.Add(s);
    };
    s_daVisited.SetSize(count);
    for (int i = 0; i < count; ++i) s_daVisited[i] = 0;
    while (s_daStack.Count() > 0) s_daStack.RemoveLast();
    s_daStack.Add(0);
    s_daVisited[0] = 1;
    while (s_daStack.Count() > 0) {
        int top = s_daStack.Last();
        for (int child = firstChild(top); child != 0; child = firstChild(top)) {
            s_daVisited[child] = 1;
            s_daStack.Add(static_cast<int16_t>(child));
            top = child;
        }
        leaf(top);
        while (s_daStack.Count() > 0 && nextSibling(s_daStack.Last()) == 0) s_daStack.RemoveLast();
        if (s_daStack.Count() == 0) break;
        const int next = nextSibling(s_daStack.Last());
        s_daVisited[next] = 1;
        s_daStack.Last() = static_cast<int16_t>(next);
    }
    model->Release(0);
    return true;
}

void MeleeWeapon::Sweep(const DynamicArray<LeafSphere, 4>& leaves) {
    CollideFilter& filter = g_pCollide->GetFilter();
    filter.RevertToDefaults();
    filter.SetTestByType(kItemType, false);
    filter.SetTest(kInvisibleStaticObjectClass, false);
    Object* wielder = GetOwner();
    const int layer = m_pEngineObject->GetLayerIndex();
    // Each excluded object's own mark, given back after the query: prone, dead or hidden objects
    // stay out of the world's collisions.
    DynamicArray<uint8_t, 4> marks;
    for (int i = 0; i < leaves.Count(); ++i) {
        const VECTOR3D p = m_daPrevSpheres[i].centre;
        const VECTOR3D c = const_cast<DynamicArray<LeafSphere, 4>&>(leaves)[i].centre;
        const float r = const_cast<DynamicArray<LeafSphere, 4>&>(leaves)[i].radius;
        VECTOR3D d = c - p;
        if (d.Mag2() < kSmallestNormal) d = VECTOR3D::vUnitAxisY;
        d = d + d * (r * 0.5f / d.Mag());
        const VECTOR3D s = p - d * (r * 0.5f / d.Mag());
        if (Toggled(s_idShowDetectingCheat)) {
            DebugPointArray points;
            points.Add(s);
            points.Add(s + d);
            DebugColorArray colours;
            colours.Add(Colour(0, 0, 127));
            colours.Add(Colour(127, 127, 255));
            g_pDebug->AddDebugPolyLine(points, colours, 4.0f);
        }

        // The prone victim is let in unless this swing has struck it already.
        Object* prone = m_olProneVictim.GetObject();
        const bool proneMark = prone && prone->IsNotCollideable();
        if (prone) prone->SetNotCollideable(false);
        const int hits = m_daHitList.Count();
        marks.SetSize(hits + 1);
        if (wielder) {
            marks[hits] = wielder->IsNotCollideable() ? 1 : 0;
            wielder->SetNotCollideable(true);
        }
        for (int h = 0; h < hits; ++h) {
            Object* o = m_daHitList[h].GetObject();
            marks[h] = o && o->IsNotCollideable() ? 1 : 0;
            if (o) o->SetNotCollideable(true);
        }
        Object* hitObject = nullptr;
        VECTOR3D impact;
        LOSListObj list(layer, s, d, hitObject, &impact, nullptr, 0, r);
        for (int h = hits - 1; h >= 0; --h)
            if (Object* o = m_daHitList[h].GetObject()) o->SetNotCollideable(marks[h] != 0);
        if (wielder) wielder->SetNotCollideable(marks[hits] != 0);
        if (prone) prone->SetNotCollideable(proneMark);

        for (int k = list.Count() - 1; k >= 0; --k) {
            const LayerGraph* entry = nullptr;
            if (!list.GetEntry(entry, k) || !entry || entry->m_iKind != LayerGraph::kObject) continue;
            Object* struck = entry->GetObject();
            if (!struck) continue;
            StrikeObject(struck, entry->m_vExit, r, s, d);
        }
    }
}

void MeleeWeapon::StrikeObject(Object* struck, const VECTOR3D& exitPoint, float radius, const VECTOR3D& start,
                               const VECTOR3D& delta) {
    bool effects = true;
    if (DamageableQFLObject* victim = DamageableQFLObject::Get(struck)) {
        DamageInfo hit;
        float result = 0.0f;
        if (const ObjectTemplate* attack = m_pAttack) {
            const ParamClass& a = const_cast<ObjectTemplate*>(attack)->GetParams();
            hit.m_bCanBeBlocked = a.Int(AttackDef::IsBlockable, 1) != 0 ? 1 : 0;
            hit.m_fBlockPushDist = a.Float(AttackDef::BlockReactDistance, 1.0f) * 2048.0f;
            hit.m_fBlockPushTime = a.Float(AttackDef::BlockReactTime, 0.5f);
            hit.m_fDamage = GetDamage() * a.Float(AttackDef::DamageMultiplier, 1.0f);
            hit.m_fStunTime = a.Float(AttackDef::StunTime, 0.0f);
            hit.m_fHitReactStrength =
                ParamFloat(Def::HitReactionStrength, 1.0f) * a.Float(AttackDef::HitReactionMult, 1.0f);
            if (Object* w = GetOwner()) hit.m_Attacker.SetObject(w);
            hit.m_Damager.SetObject(m_pEngineObject);
            hit.m_vHitPoint = exitPoint;
            hit.m_eSource = eDamageMelee;
            hit.m_iSpecialHitReact = a.Int(AttackDef::SpecialHitReactionTemplate, -1);
            result = victim->ProcessDamage(hit);
            GameMessage struckMsg(kMsgMeleeStruck, nullptr);
            g_Message.Message(GetOwner(), struck, &struckMsg, sizeof struckMsg, 7);
        } else {
            hit.m_fDamage = GetDamage();
            result = victim->ProcessDamage(hit);
        }
        effects = result > 0.0f;
    }
    if (effects) SpawnDamageEffects(struck, radius, start, delta);
    m_daHitList.Add(ObjectLink(struck));
}

namespace {

// One sound of the list, played at `at` with its noise for listening characters.
void PlayHitSound(int* list, int count, int information, const VECTOR3D& at) {
    if (!list || count <= 0 || !g_pSounddb) return;
    const DataUnitID sound = g_pSounddb->ChooseDataUnit(reinterpret_cast<DataUnitID*>(list), count, -1, -1);
    if (sound == 0) return;
    NpcShared::AddSound(at, -1, information);
    g_pSounddb->Play(sound, at, 0, 0.0f);
}

Object* SpawnEffect(Object* spawning, const SimpleFrame& frame, Object* parent, Object* spawner, int effect) {
    if (effect == -1 || !g_pObjectManager) return nullptr;
    ObjInitParams params;
    if (parent) params.SetParent(parent);
    params.SetSpawner(spawner);
    SimpleFrame at = frame;
    Object* spawned = g_pObjectManager->SpawnObject(spawning, &at, &params, effect);
    params.ReleaseParent();
    params.ReleaseSpawner();
    return spawned;
}

}  // namespace

int MeleeWeapon::SpawnDamageEffects(Object* struck, float radius, const VECTOR3D& start,
                                    const VECTOR3D& delta) {
    if (struck) SpawnMaterialPropEffect(struck, radius, &start, &delta);
    const VECTOR3D at = m_pEngineObject->GetPosition();
    int count = 0;
    int* sounds = ParamList(Def::MeleeDamageSounds, &count);
    PlayHitSound(sounds, count, ParamInt(Def::SoundInformation, -1), at);
    const int effect = ParamInt(Def::MeleeDamageEffect, -1);
    if (effect == -1) return -9;
    SimpleFrame frame = m_pEngineObject->GetFrame();
    const ObjectTemplate* row = g_Templatedb(effect);
    if (row && row->GetClassId() == ObjectGeneratorDef::kClassId) {
        // A generator emits along its Z axis: the blade's reversed Y, completed to a rotation.
        const VECTOR3D x = frame.GetAxis(0), y = frame.GetAxis(1), z = frame.GetAxis(2);
        frame.SetAxis(1, z);
        frame.SetAxis(2, -y);
        frame.SetAxis(0, x);
    }
    SpawnEffect(m_pEngineObject, frame, GetOwner(), m_pEngineObject, effect);
    return 0;
}

int MeleeWeapon::SpawnMaterialPropEffect(Object* struck, float radius, const VECTOR3D* start,
                                         const VECTOR3D* delta) {
    if (const DamageableQFLObject* d = DamageableQFLObject::Get(struck))
        if (!d->ShouldSpawnMaterialEffects()) return 0;
    Model* model = struck->GetModel(eIsNotAsync);
    if (!model) return -6;
    if (!model->IsValid() || model->GetMaterials().Size() <= 0) {
        model->Release(0);
        return -6;
    }
    const MaterialTable& materials = model->GetMaterials();
    int m = materials.Size() == 1 ? 0 : -1;
    SimpleFrame frame = m_pEngineObject->GetFrame();
    int sphere = -1, sphereNode = -1;
    Actor* actor = struck->GetActor();
    if (actor && start && delta) {
        VECTOR3D out;
        sphere =
            g_pCollide->DoesObjectBlockLineQFL(struck, *start, *delta, &out, false, radius, nullptr, nullptr);
        const Character* character =
            model->Type() == eGeometryCharacter ? static_cast<const Character*>(model) : nullptr;
        if (sphere >= 0 && character && sphere < character->GetNumBoundingSpheres()) {
            SimpleFrame at;
            if (actor->GetWorldFrameFromBoundingNode(sphere, at)) frame.position = at.position;
            sphereNode = character->GetBoundingSphere(sphere).node;
            const int v = actor->GetFirstVertWeightedToNode(sphereNode, 0.5f);
            POLYGON polygon;
            if (actor->GetFirstPolyContainingVert(v, polygon)) m = polygon.m_wMaterial;
        }
        if (m == -1) m = 0;
    } else if (m == -1) {
        // Several materials on a static object: the polygon the blade struck, along the longest
        // reach from a sphere of the last pass to the weapon.
        const VECTOR3D from = m_pEngineObject->GetPosition();
        VECTOR3D reach;
        float tolerance = 0.0f;
        for (LeafSphere& s : m_daPrevSpheres) {
            const VECTOR3D v = from - s.centre;
            if (v.Mag2() > reach.Mag2()) reach = v;
            if (s.radius > tolerance) tolerance = s.radius;
        }
        SimpleFrame hit;
        const int p =
            LineOfSight::FindLinePolyIntersection(struck, from, reach, hit, tolerance, nullptr, nullptr);
        const POLYGON* polygons = p >= 0 && p < model->GetNumPolygons() ? model->GetPolygons() : nullptr;
        if (p == -1 || !polygons) {
            m = 0;
        } else {
            frame = hit;
            frame.position = struck->GetFrame().TransformPoint(hit.position);
            m = polygons[p].m_wMaterial;
        }
    }
    const DataUnitID texture = m >= 0 && m < materials.Size() ? materials.GetTextureId(m) : DataUnitID(0);
    model->Release(0);
    if (texture == 0) return -6;
    ObjectTemplate* material = GetClassTemplateFromTexture(texture);
    if (!material) return -13;
    ParamClass& p = material->GetParams();
    Object* spawned =
        SpawnEffect(struck, frame, struck, m_pEngineObject, p.Int(MaterialDef::MeleeGenerator, -1));
    // The generator's follower keeps the effect on the struck limb: the sphere's skeleton node.
    if (sphere != -1 && spawned)
        if (Follower* follower = Follower::HeldBy(spawned)) follower->SetAttachNode(sphereNode);
    int count = 0;
    int* sounds = p.List(MaterialDef::WeaponSounds, &count);
    PlayHitSound(sounds, count, p.Int(MaterialDef::WeaponSoundInformation, -1),
                 m_pEngineObject->GetPosition());
    return 0;
}
