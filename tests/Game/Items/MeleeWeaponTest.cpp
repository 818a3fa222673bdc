// The melee weapon's swing: its leaf spheres swept from pass to pass, each object struck once a
// swing, the attack's multipliers in the hit, scenery and blocked hits kept in the hit list, the
// excluded objects' own marks given back, a damaged sphere tree walked safely, and many swings at
// many targets, in the open and up to a wall.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/Math/Frame.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/Follower.h"
#include "Game/Items/ItemTestSupport.h"
#include "Game/Weapons/MeleeWeapon.h"
#include "Game/Weapons/TracerEffect.h"

namespace itemtest {
namespace {
namespace meleeweapontest_cpp {

using gametest::F;

enum { kSword, kTarget, kAttack, kWall, kWielder, kEffect, kFollower, kTracer };

class MeleeWeaponTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5F, {MeleeWeaponDef::kClassId, StaticObjectDef::kClassId, AttackDef::kClassId,
                          StaticObjectDef::kClassId, StaticObjectDef::kClassId, ObjectGeneratorDef::kClassId,
                          FollowerObjectDef::kClassId, TracerEffectDef::kClassId});
        SetParam(Own(kSword), MeleeWeaponDef::MeleeDamage, F(10.0f));
        SetParam(Own(kSword), MeleeWeaponDef::HitReactionStrength, F(2.0f));
        SetParam(Own(kAttack), AttackDef::DamageMultiplier, F(1.5f));
        SetParam(Own(kAttack), AttackDef::HitReactionMult, F(3.0f));
        SetParam(Own(kAttack), AttackDef::BlockReactDistance, F(0.5f));
        SetParam(Own(kAttack), AttackDef::BlockReactTime, F(0.25f));
        SetParam(Own(kAttack), AttackDef::IsBlockable, 1);
        wielder = Place(nullptr, VECTOR3D(30000, 0, 31000), Own(kWielder), 50.0f);
    }
    // A blade along minus Z: a root and three leaves of radius 40.
    MeleeWeapon* MakeSword(const VECTOR3D& at) {
        if (!blade)
            blade = Tree({{-1, VECTOR3D(0, 0, -300), 350},
                          {0, VECTOR3D(0, 0, -100), 40},
                          {0, VECTOR3D(0, 0, -300), 40},
                          {0, VECTOR3D(0, 0, -500), 40}});
        Object* o = Place(blade, at, Own(kSword), 350.0f);
        items.push_back(std::make_unique<MeleeWeapon>(o));
        auto* w = static_cast<MeleeWeapon*>(items.back().get());
        o->SetQFLObject(w);
        w->ProcessEquipped(wielder);
        return w;
    }
    Target* MakeTarget(const VECTOR3D& at, float half = 100.0f) {
        return ItemFixture::MakeTarget(Own(kTarget), at, half);
    }
    // One detect pass of the sword at `at`.
    void Pass(MeleeWeapon* w, const VECTOR3D& at) {
        NextFrame();
        Move(w->GetEngineObject(), at);
        w->Detect();
    }
    // A swing along X from x0 to x1 in `steps` passes, at height y and depth z of the sword.
    void Swing(MeleeWeapon* w, float x0, float x1, int steps, float z = 30000.0f, float y = 500.0f) {
        w->Arm();
        for (int i = 0; i <= steps; ++i)
            Pass(w, VECTOR3D(x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(steps), y, z));
        w->Disarm();
    }
    Object* wielder = nullptr;
    StaticModel* blade = nullptr;
};

TEST_F(MeleeWeaponTest, ASwingStrikesEachObjectOnceWithTheAttacksMultipliers) {
    MeleeWeapon* w = MakeSword(VECTOR3D(28000, 500, 30000));
    // Every leaf of the blade crosses the target (its box spans z 29400 to 29800 around 29600).
    Target* t = MakeTarget(VECTOR3D(30000, 500, 29700), 200.0f);
    w->SetAttackTemplate(g_Templatedb(Own(kAttack)));
    // One pass only records the spheres.
    w->Arm();
    Pass(w, VECTOR3D(30000, 500, 30000));
    EXPECT_TRUE(t->hits.empty()) << "a swing of one pass";
    w->Disarm();
    t->hits.clear();
    Swing(w, 29000.0f, 31000.0f, 10);
    ASSERT_EQ(t->hits.size(), 1u);
    const DamageInfo& hit = t->hits[0];
    EXPECT_FLOAT_EQ(hit.m_fDamage, 15.0f);
    EXPECT_FLOAT_EQ(hit.m_fHitReactStrength, 6.0f);
    EXPECT_FLOAT_EQ(hit.m_fBlockPushDist, 1024.0f);
    EXPECT_FLOAT_EQ(hit.m_fBlockPushTime, 0.25f);
    EXPECT_EQ(hit.m_bCanBeBlocked, 1);
    EXPECT_EQ(hit.m_eSource, eDamageMelee);
    EXPECT_EQ(const_cast<DamageInfo&>(hit).GetAttacker(), wielder);
    EXPECT_EQ(const_cast<DamageInfo&>(hit).GetDamager(), w->GetEngineObject());
    // Back again in the same swing: nothing more. A new swing strikes again, and without an
    // attack the hit is the plain damage with no attacker.
    w->Arm();
    Pass(w, VECTOR3D(31000, 500, 30000));
    w->SetAttackTemplate(nullptr);
    for (int i = 0; i <= 10; ++i) Pass(w, VECTOR3D(31000.0f - 200.0f * static_cast<float>(i), 500, 30000));
    w->Disarm();
    ASSERT_EQ(t->hits.size(), 2u);
    EXPECT_FLOAT_EQ(t->hits[1].m_fDamage, 10.0f);
    EXPECT_EQ(t->hits[1].GetAttacker(), nullptr);
    EXPECT_EQ(t->hits[1].m_eSource, eDamageUnspecified);
}

TEST_F(MeleeWeaponTest, EachSwingHasATrailOfItsOwnThatFadesAfterIt) {
    StaticModel* strip = Tree({{-1, VECTOR3D(), 10}});
    g_Templatedb(Own(kTracer))->SetModelId(strip->GetID());
    SetParam(Own(kSword), MeleeWeaponDef::TracerEffect, Own(kTracer));
    MeleeWeapon* w = MakeSword(VECTOR3D(28000, 500, 30000));
    w->Arm();
    std::vector<Object*> made = MadeFrom(Own(kTracer));
    ASSERT_EQ(made.size(), 1u);
    TracerEffect* first = TracerEffect::Get(made[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsActive()) << "arming starts the trail";
    EXPECT_EQ(first->GetPairs(), 2);
    w->Disarm();
    EXPECT_FALSE(first->IsActive());
    EXPECT_FLOAT_EQ(first->GetRemainingActiveTime(), 0.2f) << "it grows a little longer, then ends";
    EXPECT_FALSE(made[0]->IsDestroyed());
    w->Arm();
    made = MadeFrom(Own(kTracer));
    EXPECT_EQ(made.size(), 2u) << "the next swing's own trail";
    w->Disarm();
    // The trails' own models copy the strip: they go, and are flushed, while the strip is held.
    for (Object* o : made) {
        g_ObjectManager.RemoveFromDestroyQueue(o);
        g_Land.DisassociateObjectFromLayers(o);
        g_ObjectManager.FreeObject(o);
    }
    g_Modeldb.FlushAll(false, 0);
}

TEST_F(MeleeWeaponTest, ScenerySwordBlockedHitsAndTheWielderStayInTheirPlaces) {
    MeleeWeapon* w = MakeSword(VECTOR3D(28000, 500, 30000));
    Target* blocker = MakeTarget(VECTOR3D(29500, 500, 29700));
    blocker->blocking = true;
    Object* wall = Place(Block(100.0f), VECTOR3D(30500, 500, 29700), Own(kWall), 180.0f);
    // The wielder stands in the blade's way, already out of collisions (lying prone): it is never
    // struck, and keeps its mark.
    Move(wielder, VECTOR3D(30000, 500, 29700));
    wielder->SetNotCollideable(true);
    Swing(w, 29000.0f, 31000.0f, 10);
    EXPECT_EQ(blocker->hits.size(), 1u);
    bool wallStruck = false, wielderStruck = false;
    for (int i = 0; i < w->GetNumHits(); ++i) {
        wallStruck = wallStruck || w->GetHit(i) == wall;
        wielderStruck = wielderStruck || w->GetHit(i) == wielder;
    }
    EXPECT_TRUE(wallStruck) << "scenery goes into the hit list";
    EXPECT_FALSE(wielderStruck);
    EXPECT_TRUE(wielder->IsNotCollideable()) << "its own mark given back";
    EXPECT_FALSE(wall->IsNotCollideable());
    EXPECT_FALSE(blocker->GetEngineObject()->IsNotCollideable());
    wielder->SetNotCollideable(false);
    Swing(w, 29000.0f, 31000.0f, 10);
    EXPECT_FALSE(wielder->IsNotCollideable());
}

// Child and sibling links that loop or point past the tree end the walk at the spheres seen.
TEST_F(MeleeWeaponTest, ADamagedSphereTreeEndsTheWalk) {
    MeleeWeapon* w = MakeSword(VECTOR3D(28000, 500, 30000));
    Target* t = MakeTarget(VECTOR3D(30000, 500, 29700), 200.0f);
    BTreeChildren* c = blade->GetChildren();
    c[3].second = 1;    // the last leaf's sibling is the first again
    c[2].first = 2;     // a leaf its own child
    c[1].first = 1000;  // past the end
    Swing(w, 29000.0f, 31000.0f, 10);
    EXPECT_EQ(t->hits.size(), 1u);
}

// Strikes that get through show the weapon's effect, a generator's turned to emit along the blade's
// reversed Y axis; blocked strikes show none; without an effect the weapon says so.
TEST_F(MeleeWeaponTest, StrikesThatGetThroughShowTheWeaponsEffect) {
    MeleeWeapon* w = MakeSword(VECTOR3D(28000, 500, 30000));
    Target* blocker = MakeTarget(VECTOR3D(29500, 500, 29700));
    blocker->blocking = true;
    MakeTarget(VECTOR3D(30500, 500, 29700));
    Place(Block(100.0f), VECTOR3D(31000, 500, 29700), Own(kWall), 180.0f);
    EXPECT_EQ(w->SpawnDamageEffects(nullptr, 40.0f, VECTOR3D(), VECTOR3D(0, 1, 0)), -9);
    gametest::IdleGeneratorRow(Own(kEffect));
    SetParam(Own(kSword), MeleeWeaponDef::MeleeDamageEffect, Own(kEffect));
    // A blade turned about Z, so that its Y axis is not the world's.
    ::Frame& f = w->GetEngineObject()->GetFrameDirty();
    f.Rotate(0.5f, 2);
    const VECTOR3D x = f.GetAxis(0), y = f.GetAxis(1);
    Swing(w, 29000.0f, 31500.0f, 10);
    const std::vector<Object*> effects = MadeFrom(Own(kEffect));
    ASSERT_EQ(effects.size(), 2u) << "the target and the wall, not the blocker";
    for (Object* e : effects) {
        const SimpleFrame& g = e->GetFrame();
        EXPECT_NEAR((g.GetAxis(2) + y).Mag(), 0.0f, 1e-5f);
        EXPECT_NEAR((g.GetAxis(0) - x).Mag(), 0.0f, 1e-5f);
        EXPECT_NEAR(g.GetAxis(0).Cross(g.GetAxis(1)).Dot(g.GetAxis(2)), 1.0f, 1e-5f) << "a rotation";
    }
    // Targets without materials get no material effect.
    EXPECT_EQ(w->SpawnMaterialPropEffect(blocker->GetEngineObject(), 40.0f, nullptr, nullptr), -6);
}

// A victim lying prone is out of collisions: the blade strikes it only when the attack names it,
// once a swing, and it keeps its mark; the next swing no longer names it.
TEST_F(MeleeWeaponTest, AProneVictimNamedByTheAttackIsStruckOnceAndStaysOut) {
    MeleeWeapon* w = MakeSword(VECTOR3D(28000, 500, 30000));
    Target* prone = MakeTarget(VECTOR3D(30000, 500, 29700), 200.0f);
    Object* body = prone->GetEngineObject();
    body->SetNotCollideable(true);
    Swing(w, 29000.0f, 31000.0f, 10);
    EXPECT_TRUE(prone->hits.empty());
    w->SetProneVictim(body);
    Swing(w, 29000.0f, 31000.0f, 10);
    EXPECT_EQ(prone->hits.size(), 1u);
    EXPECT_TRUE(body->IsNotCollideable()) << "its own mark given back";
    Swing(w, 29000.0f, 31000.0f, 10);
    EXPECT_EQ(prone->hits.size(), 1u) << "disarming forgets the victim";
}

// A generator effect carrying a follower: the weapon reaches that follower below the generator's
// folder, to keep the effect on a struck limb.
TEST_F(MeleeWeaponTest, TheEffectsGeneratorHandsOnItsFollower) {
    MeleeWeapon* w = MakeSword(VECTOR3D(28000, 500, 30000));
    gametest::IdleGeneratorRow(Own(kEffect));
    SetParam(Own(kEffect), ObjectGeneratorDef::FollowerObject, Own(kFollower));
    SetParam(Own(kSword), MeleeWeaponDef::MeleeDamageEffect, Own(kEffect));
    EXPECT_EQ(w->SpawnDamageEffects(nullptr, 40.0f, VECTOR3D(), VECTOR3D(0, 1, 0)), 0);
    const std::vector<Object*> effects = MadeFrom(Own(kEffect));
    ASSERT_EQ(effects.size(), 1u);
    Follower* follower = Follower::HeldBy(effects[0]);
    ASSERT_NE(follower, nullptr);
    EXPECT_EQ(follower->GetParentObj(), wielder);
    EXPECT_EQ(follower->SetAttachNode(3), -1) << "a wielder without an actor";
    EXPECT_EQ(follower->GetAttachNode(), 3);
    EXPECT_EQ(Follower::HeldBy(w->GetEngineObject()), nullptr);
    EXPECT_EQ(Follower::HeldBy(nullptr), nullptr);
}

// 1,000 swings across 20 targets, half of them moving between swings: exactly one hit per swing
// per target.
TEST_F(MeleeWeaponTest, AThousandSwingsAtTwentyTargets) {
    MeleeWeapon* w = MakeSword(VECTOR3D(20000, 500, 30000));
    std::vector<Target*> targets;
    for (int i = 0; i < 20; ++i)
        targets.push_back(MakeTarget(VECTOR3D(21000.0f + 400.0f * static_cast<float>(i), 500, 29700)));
    for (int s = 0; s < 1000; ++s) {
        for (int i = 1; i < 20; i += 2) {
            const float dz = static_cast<float>((s + i) % 5) * 40.0f;
            Move(targets[static_cast<size_t>(i)]->GetEngineObject(),
                 VECTOR3D(21000.0f + 400.0f * static_cast<float>(i), 500, 29620.0f + dz));
        }
        const bool forward = s % 2 == 0;
        Swing(w, forward ? 20500.0f : 29500.0f, forward ? 29500.0f : 20500.0f, 30);
        for (size_t i = 0; i < targets.size(); ++i)
            ASSERT_EQ(targets[i]->hits.size(), static_cast<size_t>(s + 1))
                << "swing " << s << " target " << i;
    }
}

// 1,000 swings past ten targets into a wall, ten more standing right behind it, half of each ten
// moving between swings: the ten in front are struck once a swing, the wall every swing, and
// nothing behind it ever, though the blade's tip pokes 25 units out of the wall's far side, into
// the boxes of the targets there grown by the leaves' radius, 35 units short of them.
TEST_F(MeleeWeaponTest, AThousandSwingsNeverStrikeThroughAWall) {
    MeleeWeapon* w = MakeSword(VECTOR3D(20300, 500, 30000));
    // The blade's leaves cross z 29460 to 29940; the wall spans x 24300 to 25100, z 29300 to 30100.
    Object* wall = Place(Block(400.0f), VECTOR3D(24700, 500, 29700), Own(kWall), 700.0f);
    std::vector<Target*> front, behind;
    const auto frontAt = [](int i, float dz) {
        return VECTOR3D(20800.0f + 350.0f * static_cast<float>(i), 500, 29700.0f + dz);
    };
    // Behind the wall: a row along it 50 units off its far side, then on along the blade's way.
    const auto behindAt = [](int i, float dz) {
        return i < 4 ? VECTOR3D(25250.0f, 500, 29400.0f + 200.0f * static_cast<float>(i) + dz)
                     : VECTOR3D(25700.0f + 400.0f * static_cast<float>(i - 4), 500, 29700.0f + dz);
    };
    for (int i = 0; i < 10; ++i) {
        front.push_back(MakeTarget(frontAt(i, 0.0f)));
        behind.push_back(MakeTarget(behindAt(i, 0.0f), i < 4 ? 90.0f : 100.0f));
    }
    for (int s = 0; s < 1000; ++s) {
        for (int i = 1; i < 10; i += 2) {
            const float dz = static_cast<float>((s + i) % 5) * 20.0f - 40.0f;
            Move(front[static_cast<size_t>(i)]->GetEngineObject(), frontAt(i, dz));
            Move(behind[static_cast<size_t>(i)]->GetEngineObject(), behindAt(i, dz * 0.2f));
        }
        // Passes 300 units apart up to the wall, the last through it: the leaves' fronts end at
        // x 25125, the targets along the wall begin at 25160.
        w->Arm();
        for (int p = 0; p <= 13; ++p)
            Pass(w, VECTOR3D(20300.0f + 300.0f * static_cast<float>(p), 500, 30000));
        Pass(w, VECTOR3D(25085, 500, 30000));
        bool wallStruck = false;
        for (int i = 0; i < w->GetNumHits(); ++i) wallStruck = wallStruck || w->GetHit(i) == wall;
        w->Disarm();
        ASSERT_TRUE(wallStruck) << "swing " << s;
        for (size_t i = 0; i < front.size(); ++i)
            ASSERT_EQ(front[i]->hits.size(), static_cast<size_t>(s + 1)) << "swing " << s << " target " << i;
        for (size_t i = 0; i < behind.size(); ++i)
            ASSERT_TRUE(behind[i]->hits.empty()) << "swing " << s << " struck through the wall: " << i;
    }
}

}  // namespace meleeweapontest_cpp
}  // namespace
}  // namespace itemtest
