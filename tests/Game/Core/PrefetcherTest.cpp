// Prefetching of what templates name: the lists of the classes, followed into other templates,
// the done list that keeps a template from being asked for twice within a second, the lock mode's
// flags, and the level's "Prefetch and Lock" templates holding their units.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Animation.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Game/Core/PrefetchAndLock.h"
#include "Game/Core/Prefetcher.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "support/GameObjectTestSupport.h"

namespace gametest {
namespace {
namespace prefetchertest_cpp {

// {cache letter, id, lock flags, components}
using Call = std::tuple<char, unsigned int, int, bool>;

std::vector<Call> g_Calls;
std::vector<unsigned int> g_Invalid;

template <class Base, char kLetter>
class Recording : public Base {
public:
    Recording() : Base(1u << 20) {}
    int Prefetch(DataUnitID id, unsigned int priority, ePrefetchLockFlags lock, bool components) override {
        EXPECT_EQ(priority, 10u);
        g_Calls.emplace_back(kLetter, id, static_cast<int>(lock), components);
        for (unsigned int bad : g_Invalid)
            if (bad == id) return eDataUnitInvalid;
        return eDataUnitValid;
    }
};

using Sounds = Recording<SoundDataBase, 's'>;
using Models = Recording<ModelDataBase, 'm'>;
using Textures = Recording<TextureDataBase, 't'>;

// Animations whose look-ups hand out the test's own units, with a reference each.
class Anims : public Recording<AnimDataBase, 'a'> {
public:
    Animation* GetAnimFromId(DataUnitID id) override {
        for (auto& unit : units)
            if (unit->GetID() == id) {
                unit->AddReference();
                return unit.get();
            }
        return nullptr;
    }
    Animation* Add(DataUnitID id, bool valid = true) {
        units.push_back(std::make_unique<Animation>(id));
        units.back()->SetState(valid ? eDataUnitValid : eDataUnitInvalid);
        return units.back().get();
    }
    std::vector<std::unique_ptr<Animation>> units;
};

unsigned int g_uiNow = 1000;
unsigned int Now() { return g_uiNow; }

class PrefetcherTest : public GameObjectTest {
protected:
    void SetUp() override {
        GameObjectTest::SetUp();
        g_uiNow = 1000;
        StartClock(&Now);
        saved = {g_pSounddb, g_pModeldb, g_pTexturedb, g_pAnimdb};
        g_pSounddb = &sounds;
        g_pModeldb = &models;
        g_pTexturedb = &textures;
        g_pAnimdb = &anims;
        g_Calls.clear();
        g_Invalid.clear();
        Prefetcher::Clear();
    }
    void TearDown() override {
        Prefetcher::Clear();
        std::tie(g_pSounddb, g_pModeldb, g_pTexturedb, g_pAnimdb) = saved;
        GameObjectTest::TearDown();
        SetMillisecondClock(nullptr);
    }
    static void Advance(unsigned int ms) {
        g_uiNow += ms;
        g_GameState.UpdateTime();
    }
    // A row whose parameter `index` is a list of `values`.
    int WithList(int row, int index, const std::vector<int>& values) {
        TemplateParameters* block = g_Templatedb(row)->GetParams().GetBlock();
        const int count = block->NumParams();
        std::vector<int> kept(block->GetDataPointer(), block->GetDataPointer() + count);
        block->AddParams(static_cast<unsigned int>(count + static_cast<int>(values.size())));
        std::copy(kept.begin(), kept.end(), block->GetDataPointer());
        int* data = block->GetDataPointer();
        data[index] = static_cast<int>((values.size() << 16) | static_cast<unsigned int>(count));
        for (size_t i = 0; i < values.size(); ++i) data[count + static_cast<int>(i)] = values[i];
        return row;
    }

    Sounds sounds;
    Models models;
    Textures textures;
    Anims anims;
    std::tuple<SoundDataBase*, ModelDataBase*, TextureDataBase*, AnimDataBase*> saved;
};

TEST_F(PrefetcherTest, TheDoneListHoldsATemplateForASecondPerMode) {
    const int attack = Row(AttackDef::kClassId);
    SetParam(attack, AttackDef::AttackAnim, 0x50001);
    EXPECT_EQ(Prefetcher::PrefetchTemplate(attack, ePrefetchNormal, false), 1);
    EXPECT_EQ(g_Calls, (std::vector<Call>{{'a', 0x50001u, 0, false}}));
    Advance(500);
    EXPECT_EQ(Prefetcher::PrefetchTemplate(attack, ePrefetchNormal, false), 1);
    EXPECT_EQ(g_Calls.size(), 1u) << "0.5 s later: done";
    // Mode 1 asks again, but adds no entry: the last one already names the template.
    EXPECT_EQ(Prefetcher::PrefetchTemplate(attack, ePrefetchOther, false), 1);
    EXPECT_EQ(g_Calls.size(), 2u);
    EXPECT_EQ(Prefetcher::DoneListCount(), 1);
    Advance(1000);
    EXPECT_EQ(Prefetcher::PrefetchTemplate(attack, ePrefetchNormal, false), 1);
    EXPECT_EQ(g_Calls.size(), 3u) << "1.5 s later it asks again";
}

// Locks must balance: in mode 2 the done list never skips, so an unlock right after its lock acts.
TEST_F(PrefetcherTest, LockModeFlagsAndItsOwnLists) {
    const int attack = Row(AttackDef::kClassId);
    SetParam(attack, AttackDef::AttackAnim, 0x50001);
    SetParam(attack, AttackDef::TransitionAnim, 0x50002);
    EXPECT_EQ(Prefetcher::PrefetchTemplate(attack, ePrefetchLockMode, false), 1);
    EXPECT_EQ(Prefetcher::PrefetchTemplate(attack, ePrefetchLockMode, true), 1);
    EXPECT_EQ(g_Calls, (std::vector<Call>{{'a', 0x50001u, ePrefetchLock, false},
                                          {'a', 0x50001u, ePrefetchUnlock, false}}))
        << "the lock list names the attack animation only";
}

TEST_F(PrefetcherTest, ListsFollowTemplatesFirstOrEveryElementAndStopAtAMissingUnit) {
    const int effect = Row(AttackDef::kClassId);
    SetParam(effect, AttackDef::AttackAnim, 0x50009);
    const int generator = WithList(Row(ObjectGeneratorDef::kClassId), ObjectGeneratorDef::Obj, {-1, effect});
    WithList(generator, ObjectGeneratorDef::Sound, {0x30001, 0x30002, 0x30003});
    EXPECT_EQ(Prefetcher::PrefetchTemplate(generator, ePrefetchNormal, false), 1);
    // The generated template in full (its own list), then the first sound only.
    EXPECT_EQ(g_Calls, (std::vector<Call>{{'a', 0x50009u, 0, false}, {'s', 0x30001u, 0, false}}));

    g_Calls.clear();
    const int effectSound =
        WithList(Row(SoundEffectDef::kClassId), SoundEffectDef::SoundList, {0x30001, 0x30002, 0x30003});
    EXPECT_EQ(Prefetcher::PrefetchTemplate(effectSound, ePrefetchNormal, false), 1);
    EXPECT_EQ(g_Calls.size(), 3u) << "every sound";

    // A missing unit ends the walk with 0.
    g_Calls.clear();
    g_Invalid = {0x30002};
    const int other =
        WithList(Row(SoundEffectDef::kClassId), SoundEffectDef::SoundList, {0x30001, 0x30002, 0x30003});
    EXPECT_EQ(Prefetcher::PrefetchTemplate(other, ePrefetchNormal, false), 0);
    EXPECT_EQ(g_Calls.size(), 2u);

    // A template reference to no row fails the call; none at all (-1) is skipped.
    const int melee = Row(MeleeWeaponDef::kClassId);
    SetParam(melee, MeleeWeaponDef::RightProperties, -1);
    EXPECT_EQ(Prefetcher::PrefetchTemplate(melee, ePrefetchNormal, false), 1);
    const int broken = Row(MeleeWeaponDef::kClassId);
    SetParam(broken, MeleeWeaponDef::RightProperties, 30000);
    EXPECT_EQ(Prefetcher::PrefetchTemplate(broken, ePrefetchNormal, false), 0);
    EXPECT_EQ(Prefetcher::PrefetchTemplate(-1, ePrefetchNormal, false), 0);
    EXPECT_EQ(Prefetcher::PrefetchTemplate(30000, ePrefetchNormal, false), 0);
}

TEST_F(PrefetcherTest, ABouncingObjectGoesOnWithTheMissilesList) {
    const int bouncer =
        WithList(Row(BouncingObjectDef::kClassId), BouncingObjectDef::SoftBounceSounds, {0x30001});
    WithList(bouncer, BouncingObjectDef::HardBounceSounds, {0x30002});
    SetParam(bouncer, BouncingObjectDef::LaunchSound, 0x30003);
    SetParam(bouncer, BouncingObjectDef::LoopingSound, 0x30004);
    EXPECT_EQ(Prefetcher::PrefetchTemplate(bouncer, ePrefetchNormal, false), 1);
    EXPECT_EQ(g_Calls, (std::vector<Call>{{'s', 0x30001u, 0, false},
                                          {'s', 0x30002u, 0, false},
                                          {'s', 0x30003u, 0, false},
                                          {'s', 0x30004u, 0, false}}));
}

// The hero's lists: its hit reactions followed template by template, and in lock mode its moves.
TEST_F(PrefetcherTest, TheHerosListsAndTheWeaponPropertiesLockList) {
    const int reaction = Row(HitReactionDef::kClassId);
    WithList(reaction, HitReactionDef::Anim, {0x50005, 0x50006});
    const int hero = WithList(Row(PlayerDef::kClassId), PlayerDef::HitReactions, {reaction});
    EXPECT_EQ(Prefetcher::PrefetchTemplate(hero, ePrefetchNormal, false), 1);
    EXPECT_EQ(g_Calls, (std::vector<Call>{{'a', 0x50005u, 0, false}, {'a', 0x50006u, 0, false}}));

    g_Calls.clear();
    const int attack = Row(AttackDef::kClassId);
    SetParam(attack, AttackDef::AttackAnim, 0x50001);
    const int props = Row(PlayerWeaponPropertiesDef::kClassId);
    SetParam(props, PlayerWeaponPropertiesDef::DrawAttack, attack);
    SetParam(props, PlayerWeaponPropertiesDef::StowWpnAnim, 0x50002);
    EXPECT_EQ(Prefetcher::PrefetchTemplate(props, ePrefetchLockMode, false), 1);
    EXPECT_EQ(g_Calls, (std::vector<Call>{{'a', 0x50001u, ePrefetchLock, false},
                                          {'a', 0x50002u, ePrefetchLock, false}}))
        << "the draw attack is followed as a template";
}

TEST_F(PrefetcherTest, PrefetchAndLockHoldsItsUnitsUntilTheLevelLetsGo) {
    Animation* a = anims.Add(0x50001);
    Animation* b = anims.Add(0x50002);
    Animation* bad = anims.Add(0x50003, false);
    const int first = WithList(Row(PrefetchAndLockDef::kClassId), PrefetchAndLockDef::AnimList,
                               {0x50001, 0x50003, 0x50004});
    const int second =
        WithList(Row(PrefetchAndLockDef::kClassId), PrefetchAndLockDef::AnimList, {0x50001, 0x50002});
    // A new unit holds its creator's reference: counts are measured from there.
    const int before = a->GetReferenceCount();
    // Nothing locked: unlocking changes nothing.
    PrefetchAndLock::UnlockPrefetchedReferences();
    EXPECT_EQ(PrefetchAndLock::GetLockCount(), 0);
    EXPECT_EQ(a->GetReferenceCount(), before);

    PrefetchAndLock::PrefetchAndLockReferences(g_Templatedb(first), true);
    PrefetchAndLock::PrefetchAndLockReferences(g_Templatedb(second), true);
    EXPECT_EQ(PrefetchAndLock::GetLockCount(), 2);
    EXPECT_EQ(a->GetReferenceCount(), before + 2);
    EXPECT_EQ(b->GetReferenceCount(), before + 1);
    EXPECT_EQ(bad->GetReferenceCount(), before) << "an invalid unit is reported and not held";
    // A unit missing at the lock and there at the unlock is not released.
    Animation* late = anims.Add(0x50004);
    PrefetchAndLock::UnlockPrefetchedReferences();
    EXPECT_EQ(late->GetReferenceCount(), before);
    EXPECT_EQ(PrefetchAndLock::GetLockCount(), 0);
    EXPECT_EQ(a->GetReferenceCount(), before);
    EXPECT_EQ(b->GetReferenceCount(), before);
    PrefetchAndLock::UnlockPrefetchedReferences();
    EXPECT_EQ(a->GetReferenceCount(), before) << "a second unlock releases nothing";
}

}  // namespace prefetchertest_cpp
}  // namespace
}  // namespace gametest
