// The damage a character remembers, the blast that hurts everything around it and the breakables
// it smashes: windows and limits of the tracker, the blast's fall-off and whom it spares, and a
// breakable's hits, generators, messages and record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "Game/Damage/LevelObjectTestSupport.h"
#include "Engine/World/ObjInitParams.h"
#include "Game/Damage/Breakable.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Damage/DamageTracker.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Damage/RadiusDamage.h"
#include "support/SaveRoundTrip.h"

namespace leveltest {
namespace {
namespace damageobjectstest_cpp {

using gametest::F;
using testsupport::SavedField;

constexpr unsigned int kNpcClass = 0x10027;  // type 7, Ground Enemy
constexpr unsigned int kGeneratorClass = 0x10006;

// A damageable object that keeps the records it was handed.
class Victim : public DamageableQFLObject {
public:
    explicit Victim(Object* o) : DamageableQFLObject(o) {}
    float ProcessDamage(DamageInfo& info) override {
        hits.push_back(info);
        return DamageableQFLObject::ProcessDamage(info);
    }
    std::vector<DamageInfo> hits;
};

class DamageObjectsTest : public LevelObjectTest {
protected:
    void Hit(DamageTracker& t, Object* attacker, float damage, EDamageSource source = eDamageProjectile) {
        DamageInfo info;
        info.m_Attacker.SetObject(attacker);
        info.m_fDamage = damage;
        info.m_eSource = source;
        DamageMsg m(info);
        t.AppendDamage(&m);
    }
};

// ---- Damage tracker ----

TEST_F(DamageObjectsTest, AVolleyInOneFrameCountsOnceAndHidesNoEarlierHit) {
    DamageTracker t;
    Object* a = Listen()->GetEngineObject();
    Hit(t, a, 5.0f);
    Advance(1000);
    Hit(t, a, 5.0f);
    Hit(t, a, 5.0f);  // the same game time
    EXPECT_EQ(t.GetNumberOfAttacks(60.0f, false, 0.0f, eDamageUnspecified, nullptr), 2);
    EXPECT_FLOAT_EQ(t.GetTotalDamageDone(60.0f), 15.0f);
}

TEST_F(DamageObjectsTest, AttacksCountByWindowDamageSourceAndAttacker) {
    DamageTracker t;
    Object* a = Listen()->GetEngineObject();
    Object* b = Listen()->GetEngineObject();
    Hit(t, a, 10.0f);  // t = 0
    Advance(1000);
    Hit(t, b, 2.0f);  // t = 1
    Advance(1000);
    Hit(t, a, 10.0f, eDamageMelee);  // t = 2
    Advance(1000);
    Hit(t, b, 10.0f);  // t = 3, the newest
    struct Case {
        float window;
        bool same;
        float minDamage;
        EDamageSource source;
        int count;
        Object* reported;
    };
    const Case cases[] = {
        {60.0f, false, 0.0f, eDamageUnspecified, 4, nullptr},
        {60.0f, true, 0.0f, eDamageUnspecified, 2, b},  // the newest attacker's hits only
        {60.0f, true, 5.0f, eDamageUnspecified, 1, b},
        {60.0f, false, 5.0f, eDamageProjectile, 2, nullptr},
        {60.0f, true, 0.0f, eDamageMelee, 1, a},
        {1.5f, false, 0.0f, eDamageUnspecified, 2, nullptr},  // t >= 1.5
        {0.0f, false, 0.0f, eDamageUnspecified, 1, nullptr},
        {60.0f, false, 50.0f, eDamageUnspecified, 0, nullptr},
    };
    for (const Case& c : cases) {
        ObjectLink who(Listen()->GetEngineObject());
        EXPECT_EQ(t.GetNumberOfAttacks(c.window, c.same, c.minDamage, c.source, &who), c.count)
            << c.window << " " << c.same << " " << c.minDamage << " " << c.source;
        EXPECT_EQ(who.GetObject(), c.reported) << c.window << " " << c.same;
    }
    EXPECT_FLOAT_EQ(t.GetDamageDoneByAttacker(60.0f, a), 20.0f);
    EXPECT_FLOAT_EQ(t.GetDamageDoneByAttacker(1.5f, a), 10.0f);
    EXPECT_FLOAT_EQ(t.GetDamageDoneByAttacker(60.0f, nullptr), 0.0f);
    EXPECT_FLOAT_EQ(t.GetTotalDamageDone(1.5f), 20.0f);
    EXPECT_EQ(t.GetLastAttacker(), b);
}

TEST_F(DamageObjectsTest, RecordsLastThirtySecondsAndGoOnlyWhenAHitComes) {
    DamageTracker t;
    EXPECT_EQ(t.GetLastAttacker(), nullptr) << "empty";
    Object* a = Listen()->GetEngineObject();
    Hit(t, a, 1.0f);
    Advance(29990);  // the millisecond clock makes 30.000 s a hair more
    Hit(t, nullptr, 1.0f);
    EXPECT_EQ(t.NumRecords(), 2) << "30 seconds old survives";
    EXPECT_EQ(t.GetLastAttacker(), nullptr) << "the newest hit had no attacker";
    Advance(31000);
    EXPECT_EQ(t.NumRecords(), 2) << "nothing goes without a new hit";
    EXPECT_FLOAT_EQ(t.GetTotalDamageDone(10.0f), 0.0f) << "outside the window";
    Hit(t, a, 3.0f);
    EXPECT_EQ(t.NumRecords(), 1);
    EXPECT_EQ(t.GetLastAttacker(), a);
    Advance(100000);
    EXPECT_EQ(t.GetLastAttacker(), a) << "however old";
}

// ---- Radius damage ----

class RadiusDamageTest : public DamageObjectsTest {
protected:
    void SetUp() override {
        DamageObjectsTest::SetUp();
        npcRow = Row(kNpcClass, {F(100.0f), F(100.0f)});
        blastRow = Row(RadiusDamage::Def::kClassId);
    }
    Victim* Npc(const VECTOR3D& at) { return Put<Victim>(npcRow, at, nullptr, 200.0f); }
    // A blast at `at` whose record names the parent and spawner; returns Initialize's result.
    int Blast(const VECTOR3D& at, Object* parent, Object* spawner, bool withRecord = true) {
        NextFrame();  // a blast of an earlier frame leaves the sweep cache behind
        RadiusDamage* r = Put<RadiusDamage>(blastRow, at, nullptr, 10.0f);
        blast = r->GetEngineObject();
        ObjInitParams params;
        params.SetParent(parent);
        params.SetSpawner(spawner);
        return r->Initialize(withRecord ? &params : nullptr);
    }
    int npcRow = -1, blastRow = -1;
    Object* blast = nullptr;
    const VECTOR3D centre{16384.0f, 0.0f, 16384.0f};
};

TEST_F(RadiusDamageTest, TheCentreTakesTheFullBlastFromTheParentAndTheEdgeNone) {
    SetParam(blastRow, RadiusDamage::Def::DamageRadius, F(2.0f));  // 4096 world units
    SetParam(blastRow, RadiusDamage::Def::SpecialHitReactionTemplate, 7);
    Object* shooter = Listen()->GetEngineObject();
    Victim* atCentre = Npc(centre);
    Victim* half = Npc(centre + VECTOR3D(2048.0f, 0.0f, 0.0f));
    Victim* atEdge = Npc(centre + VECTOR3D(0.0f, 0.0f, 4096.0f));
    Victim* beyond = Npc(centre + VECTOR3D(-4500.0f, 0.0f, 0.0f));
    ASSERT_EQ(Blast(centre, shooter, nullptr), 0);
    ASSERT_EQ(atCentre->hits.size(), 1u);
    const DamageInfo& h = atCentre->hits[0];
    EXPECT_FLOAT_EQ(h.m_fDamage, 20.0f);
    EXPECT_FLOAT_EQ(h.m_fHitReactStrength, 5.0f);
    EXPECT_EQ(const_cast<DamageInfo&>(h).GetAttacker(), shooter);
    EXPECT_EQ(const_cast<DamageInfo&>(h).GetDamager(), blast);
    EXPECT_EQ(h.m_eSource, eDamageExplosive);
    EXPECT_EQ(h.m_iHitSphere, -1);
    EXPECT_EQ(h.m_iSpecialHitReact, 7);
    EXPECT_EQ(h.m_vImpactDir, VECTOR3D::vZero);
    ASSERT_EQ(half->hits.size(), 1u);
    EXPECT_FLOAT_EQ(half->hits[0].m_fDamage, 12.5f);
    EXPECT_FLOAT_EQ(half->hits[0].m_fHitReactStrength, 3.0f);
    EXPECT_TRUE(atEdge->hits.empty()) << "at the radius: outside";
    EXPECT_TRUE(beyond->hits.empty());
    EXPECT_FLOAT_EQ(half->GetHealth(), 87.5f);
    EXPECT_TRUE(blast->IsDestroyed());
}

TEST_F(RadiusDamageTest, TheOwnerIsSparedOnlyWhenAskedAndIsItsOwnAttacker) {
    SetParam(blastRow, RadiusDamage::Def::DamageRadius, F(1.0f));
    for (int owner : {0, 1}) {
        SetParam(blastRow, RadiusDamage::Def::DamageOwner, owner);
        Victim* shooter = Npc(centre);
        Victim* other = Npc(centre + VECTOR3D(100.0f, 0.0f, 0.0f));
        ASSERT_EQ(Blast(centre, shooter->GetEngineObject(), nullptr), 0);
        EXPECT_EQ(shooter->hits.size(), static_cast<size_t>(owner)) << owner;
        if (owner) {
            EXPECT_EQ(shooter->hits[0].GetAttacker(), shooter->GetEngineObject());
        }
        EXPECT_EQ(other->hits.size(), 1u);
        g_Land.DisassociateObjectFromLayers(shooter->GetEngineObject());
        g_Land.DisassociateObjectFromLayers(other->GetEngineObject());
        if (::testing::Test::HasFailure()) return;
    }
}

TEST_F(RadiusDamageTest, AttackerFallsBackToTheSpawnerThenNone) {
    Object* spawner = Listen()->GetEngineObject();
    Victim* v = Npc(centre);
    ASSERT_EQ(Blast(centre, nullptr, spawner), 0);
    ASSERT_EQ(Blast(centre, nullptr, nullptr), 0);
    ASSERT_EQ(v->hits.size(), 2u);
    EXPECT_EQ(v->hits[0].GetAttacker(), spawner);
    EXPECT_EQ(v->hits[1].GetAttacker(), nullptr);
}

TEST_F(RadiusDamageTest, NoSizeNoNegativeDamageAndNoRecord) {
    SetParam(blastRow, RadiusDamage::Def::DamageRadius, F(0.0f));
    Victim* atCentre = Npc(centre);
    Victim* near = Npc(centre + VECTOR3D(10.0f, 0.0f, 0.0f));
    ASSERT_EQ(Blast(centre, nullptr, nullptr), 0);
    ASSERT_EQ(atCentre->hits.size(), 1u) << "a blast of no size hits its centre in full";
    EXPECT_FLOAT_EQ(atCentre->hits[0].m_fDamage, 20.0f);
    EXPECT_TRUE(near->hits.empty());

    SetParam(blastRow, RadiusDamage::Def::DamageRadius, F(1.0f));
    SetParam(blastRow, RadiusDamage::Def::MinDamage, F(-40.0f));
    Victim* far = Npc(centre + VECTOR3D(1800.0f, 0.0f, 0.0f));
    ASSERT_EQ(Blast(centre, nullptr, nullptr), 0);
    ASSERT_EQ(far->hits.size(), 1u);
    EXPECT_EQ(far->hits[0].m_fDamage, 0.0f) << "a negative share heals nobody";
    EXPECT_FLOAT_EQ(far->GetHealth(), 100.0f);

    EXPECT_EQ(Blast(centre, nullptr, nullptr, false), -2);
    EXPECT_TRUE(blast->IsDestroyed());
}

TEST_F(RadiusDamageTest, EachDamagedObjectGetsAnEffectAtTheCentre) {
    const int effectRow = Row(0x10106);  // any class without behaviour
    SetParam(blastRow, RadiusDamage::Def::DamageEffect, effectRow);
    SetParam(blastRow, RadiusDamage::Def::DamageRadius, F(1.0f));
    Npc(centre + VECTOR3D(500.0f, 0.0f, 0.0f));
    Npc(centre + VECTOR3D(0.0f, 0.0f, -700.0f));
    Npc(centre + VECTOR3D(0.0f, 0.0f, 5000.0f));  // out of reach
    ASSERT_EQ(Blast(centre, nullptr, nullptr), 0);
    const std::vector<Object*> effects = MadeFrom(effectRow);
    ASSERT_EQ(effects.size(), 2u);
    for (Object* e : effects) EXPECT_EQ(e->GetPosition(), centre);
}

TEST_F(RadiusDamageTest, FiveHundredObjectsAreEachHitOnceByTheirDistance) {
    SetParam(blastRow, RadiusDamage::Def::DamageRadius, F(4.0f));
    std::srand(60);
    std::vector<Victim*> all;
    for (int i = 0; i < 500; ++i) {
        const float x = static_cast<float>(std::rand() % 20000) - 10000.0f;
        const float z = static_cast<float>(std::rand() % 20000) - 10000.0f;
        all.push_back(Npc(centre + VECTOR3D(x, 0.0f, z)));
    }
    ASSERT_EQ(Blast(centre, nullptr, nullptr), 0);
    int hit = 0;
    for (Victim* v : all) {
        const float d = (v->GetEngineObject()->GetPosition() - centre).Mag();
        if (d >= 8192.0f) {
            EXPECT_TRUE(v->hits.empty()) << d;
            continue;
        }
        ++hit;
        ASSERT_EQ(v->hits.size(), 1u) << d;
        EXPECT_NEAR(v->hits[0].m_fDamage, 5.0f + 15.0f * (1.0f - d / 8192.0f), 1e-3f);
    }
    EXPECT_GT(hit, 100);
}

// ---- Breakable ----

class BreakableTest : public DamageObjectsTest {
protected:
    void SetUp() override {
        DamageObjectsTest::SetUp();
        debrisRow = Row(kGeneratorClass);
        lootRow = Row(kGeneratorClass);
        gametest::IdleGeneratorRow(debrisRow);
        gametest::IdleGeneratorRow(lootRow);
        crateRow = Row(Breakable::Def::kClassId, {F(30.0f), F(30.0f)});
        SetParam(crateRow, Breakable::Def::DestructionGen, debrisRow);
        SetParam(crateRow, Breakable::Def::ItemGen, lootRow);
        SetParam(crateRow, Breakable::Def::MsgDamageRecieved, 40);
        SetParam(crateRow, Breakable::Def::MsgDestroyed, 41);
        SetParam(crateRow, Breakable::Def::MsgDestroy, 42);
    }
    Breakable* Crate(const VECTOR3D& at = VECTOR3D(8192.0f, 0.0f, 8192.0f)) {
        Breakable* b = Put<Breakable>(crateRow, at);
        listener = Listen();
        Link(b, listener);
        EXPECT_EQ(b->Initialize(nullptr), 0);
        return b;
    }
    float Hit(Breakable* b, float damage, const VECTOR3D& direction = VECTOR3D::vZero, Object* by = nullptr) {
        DamageInfo info;
        info.m_fDamage = damage;
        info.m_vImpactDir = direction;
        info.m_Attacker.SetObject(by);
        return b->ProcessDamage(info);
    }
    std::vector<unsigned int> Numbers() const {
        std::vector<unsigned int> out;
        for (const Heard& h : listener->heard)
            if (h.number != DamageableQFLObject::kMsgHealthChanged) out.push_back(h.number);
        return out;
    }
    int debrisRow = -1, lootRow = -1, crateRow = -1;
    Listener* listener = nullptr;
};

TEST_F(BreakableTest, HitsTellTheLinksAndTheLastOneBreaksItOnce) {
    Breakable* b = Crate();
    EXPECT_EQ(Hit(b, 10.0f), 0.0f);
    EXPECT_EQ(Numbers(), (std::vector<unsigned int>{40}));
    EXPECT_FALSE(b->GetEngineObject()->IsDestroyed());
    EXPECT_TRUE(MadeFrom(debrisRow).empty());
    EXPECT_EQ(Hit(b, 25.0f), 0.0f) << "nothing shows even for the killing blow";
    EXPECT_EQ(Numbers(), (std::vector<unsigned int>{40, 40, 41}));
    EXPECT_TRUE(b->GetEngineObject()->IsDestroyed());
    EXPECT_EQ(MadeFrom(debrisRow).size(), 1u);
    EXPECT_EQ(MadeFrom(lootRow).size(), 1u);
    EXPECT_EQ(Hit(b, 25.0f), 0.0f);
    EXPECT_EQ(Numbers().size(), 3u) << "a broken crate takes no more hits";
    EXPECT_EQ(MadeFrom(debrisRow).size(), 1u);
}

TEST_F(BreakableTest, TheDebrisLooksAlongTheBlowWhenAsked) {
    SetParam(crateRow, Breakable::Def::AlignToDestroyer, 1);
    struct Case {
        VECTOR3D direction;
        VECTOR3D third;
    };
    const Case cases[] = {
        {VECTOR3D(300.0f, 0.0f, 0.0f), VECTOR3D(-1.0f, 0.0f, 0.0f)},  // a missile flying along +x
        {VECTOR3D(0.0f, -50.0f, 0.0f), VECTOR3D(0.0f, 1.0f, 0.0f)},   // straight down
        {VECTOR3D(0.0f, 0.0f, 0.0f), VECTOR3D(0.0f, 0.0f, 1.0f)},     // no direction: the crate's own
    };
    for (const Case& c : cases) {
        Breakable* b = Crate();
        const std::vector<Object*> before = MadeFrom(debrisRow);
        Hit(b, 100.0f, c.direction);
        std::vector<Object*> debris = MadeFrom(debrisRow);
        ASSERT_EQ(debris.size(), before.size() + 1);
        for (Object* o : before) debris.erase(std::find(debris.begin(), debris.end(), o));
        const Frame& f = debris[0]->GetFrame();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(f.GetAxis(2)[k], c.third[k], 1e-5f) << c.direction.x << "," << c.direction.y;
            for (int a = 0; a < 3; ++a) EXPECT_TRUE(std::isfinite(f.GetAxis(a)[k]));
        }
        EXPECT_NEAR(f.GetAxis(0).Mag(), 1.0f, 1e-5f);
        EXPECT_NEAR(f.GetAxis(1).Mag(), 1.0f, 1e-5f);
        EXPECT_NEAR(f.GetAxis(0).Dot(f.GetAxis(2)), 0.0f, 1e-5f);
    }
}

TEST_F(BreakableTest, MessagesDestroyQuietlyOrBlowUp) {
    Breakable* quiet = Crate();
    GameMessage destroy(42, nullptr);
    g_pMessage->Message(nullptr, quiet->GetEngineObject(), &destroy, sizeof destroy, 1);
    EXPECT_EQ(Numbers(), (std::vector<unsigned int>{41}));
    EXPECT_TRUE(quiet->GetEngineObject()->IsDestroyed());
    EXPECT_TRUE(MadeFrom(debrisRow).empty());
    EXPECT_TRUE(MadeFrom(lootRow).empty());

    SetParam(crateRow, Breakable::Def::Invulnerable, 1);
    Breakable* loud = Crate();
    loud->SetInvulnerable(true);
    Hit(loud, 100.0f);
    EXPECT_FLOAT_EQ(loud->GetHealth(), 1.0f) << "invulnerable";
    EXPECT_EQ(Numbers(), (std::vector<unsigned int>{40}));
    GameMessage blowUp(11, nullptr);  // the registry's default
    g_pMessage->Message(nullptr, loud->GetEngineObject(), &blowUp, sizeof blowUp, 1);
    EXPECT_TRUE(loud->GetEngineObject()->IsDestroyed());
    EXPECT_EQ(MadeFrom(debrisRow).size(), 1u);
    EXPECT_EQ(MadeFrom(lootRow).size(), 1u);
}

TEST_F(BreakableTest, DetectsOnlyWithAGeneratorAndSavesItsHealth) {
    EXPECT_EQ(Crate()->GetEngineObject()->DetectState(), Object::kDetectVisible);
    SetParam(crateRow, Breakable::Def::DestructionGen, -1);
    SetParam(crateRow, Breakable::Def::ItemGen, -1);
    Breakable* plain = Crate();
    EXPECT_EQ(plain->GetEngineObject()->DetectState(), Object::kDetectNever);
    EXPECT_EQ(Hit(plain, 100.0f), 0.0f);
    EXPECT_TRUE(plain->GetEngineObject()->IsDestroyed()) << "missing generators break it all the same";

    Breakable* fresh = Put<Breakable>(crateRow, VECTOR3D());
    EXPECT_EQ(fresh->RestoreMethod(), QFLObject::kRestoreAsLevel);
    testsupport::ExpectSaveRoundTrip(*fresh, {
                                                 SavedField::Float("health", 12.0f),
                                                 SavedField::Float("maximum health", 40.0f),
                                                 SavedField::Int("invulnerable", 1),
                                                 SavedField::Int("attackers", 2),
                                                 SavedField::Link("target", listener->GetEngineObject()),
                                             });
    EXPECT_EQ(fresh->RestoreMethod(), QFLObject::kRestoreFull);
}

}  // namespace damageobjectstest_cpp
}  // namespace
}  // namespace leveltest

namespace leveltest {
namespace {
namespace damageobjectstest_cpp {

// ---- The registry's rows of these definitions ----

TEST(DamageDefinitionsTest, RowsCarryTheirNamesAndDefaults) {
    struct Case {
        unsigned int classId;
        int index;
        const char* display;
        unsigned int value;  // integer or float bits
    };
    const Case cases[] = {
        {RadiusDamageDef::kClassId, RadiusDamageDef::MaxDamage, "Max Damage",
         static_cast<unsigned>(F(20.0f))},
        {RadiusDamageDef::kClassId, RadiusDamageDef::MinDamage, "Min Damage", static_cast<unsigned>(F(5.0f))},
        {RadiusDamageDef::kClassId, RadiusDamageDef::MaxHitReactStrength, "Max Hit React Strength",
         static_cast<unsigned>(F(5.0f))},
        {RadiusDamageDef::kClassId, RadiusDamageDef::MinHitReactStrength, "Min Hit React Strength",
         static_cast<unsigned>(F(1.0f))},
        {RadiusDamageDef::kClassId, RadiusDamageDef::SpecialHitReactionTemplate, "Special Hit Reaction Type",
         0},
        {RadiusDamageDef::kClassId, RadiusDamageDef::DamageRadius, "Damage radius (lu)",
         static_cast<unsigned>(F(0.25f))},
        {RadiusDamageDef::kClassId, RadiusDamageDef::DamageOwner, "Damage Owner?", 1},
        {RadiusDamageDef::kClassId, RadiusDamageDef::DamageEffect, "Damage Effect", 0},
        {BreakableDef::kClassId, BreakableDef::NpcAvoid, "Does NPC avoid?", 0},
        {BreakableDef::kClassId, BreakableDef::DestructionGen, "Generator Spawned Upon Destruction", 0},
        {BreakableDef::kClassId, BreakableDef::AlignToDestroyer,
         "Align Destruction Gen By What Destroyed Us?", 0},
        {BreakableDef::kClassId, BreakableDef::ItemGen, "Post-destruction Spawned Items Generator", 0},
        {BreakableDef::kClassId, BreakableDef::MsgDestroy, "Destroy Without Spawning Generator", 0},
        {BreakableDef::kClassId, BreakableDef::MsgDamageRecieved, "Message to Send When Damage Received", 0},
        {BreakableDef::kClassId, BreakableDef::MsgDestroyed, "Message to Send When Destroyed", 0},
    };
    for (const Case& c : cases) {
        const ObjParam* p = GetObjParam(FindObjectDefinition(c.classId), c.index);
        ASSERT_NE(p, nullptr) << c.display;
        EXPECT_STREQ(p->pszDisplayName, c.display);
        EXPECT_EQ(p->uiDefault, c.value) << c.display;
    }
    EXPECT_EQ(
        GetObjParam(FindObjectDefinition(BreakableDef::kClassId), BreakableDef::DestructionGen)->uiExtra,
        0x10006u);
}

}  // namespace damageobjectstest_cpp
}  // namespace
}  // namespace leveltest
