// One hero against ten melee guards over five minutes of frames. Each guard's kill-object chain
// closes in on a slot of the hero's ring, strikes, pauses and strikes again, and blocks some of
// the hero's swings. No two guards ever strike from one slot, every attack is one of the guard's
// list that suits the distance, a pause separates two attacks, blocks start and soften blows only
// as their rules say, and the same fight played again takes the same course frame by frame. The
// test stands in for the walk (a guard with a slot runs to it) and for the clips' lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CombatTestSupport.h"
#include "Game/Behavior/Combat/KillObjectBehavior.h"
#include "Game/Behavior/Combat/MeleeAttackBehavior.h"
#include "Game/Behavior/Combat/MeleeBlockBehavior.h"
#include "Game/Behavior/Combat/MeleeCombatRepositionBehavior.h"
#include "support/Volume.h"

namespace npctest {
namespace {
namespace combatvolumetest_cpp {

using KO = KillObjectBehaviorDef;
using MA = MeleeAttackBehaviorDef;
using MB = MeleeBlockBehaviorDef;
using Ids = NpcBehaviorManager;

constexpr int kGuards = 10;
constexpr unsigned int kFrameMs = 33;
constexpr int kFrames = testsupport::VolumeTurns(5 * 60 * 30);
constexpr float kLu = 2048.0f;
constexpr float kRunSpeed = 4.0f * kLu;  // the stand-in walk to a slot
constexpr int kAttackFrames = 24;        // an attack clip's length
constexpr int kSwingFrames = 45;         // the hero swings this often, a blow 9 frames later
constexpr int kBlowFrames = 9;
constexpr float kPauseMin = 0.3f, kPauseMax = 1.0f;
constexpr float kBlockPercent = 50.0f, kBlockDistance = 3.0f, kBlockAngle = 45.0f;
constexpr float kBlockDamageAngle = 30.0f;                   // a block softens blows from this far round
constexpr float kBlowDamage = 10.0f, kBlockedDamage = 2.0f;  // a fifth gets through a block

constexpr float kHeroSpeed = 3.0f * kLu;
const VECTOR3D kHeroPlaces[] = {VECTOR3D(0, 0, 0), VECTOR3D(4, 0, 0), VECTOR3D(0, 0, 4), VECTOR3D(-4, 0, 0),
                                VECTOR3D(0, 0, -4)};

// The three attacks: clip, range (lu).
struct AttackSpec {
    int anim;
    float lo, hi;
};
constexpr AttackSpec kAttacks[] = {
    {ClipWord(0x700), 0.0f, 1.0f}, {ClipWord(0x701), 0.2f, 0.8f}, {ClipWord(0x702), 0.6f, 1.4f}};

uint64_t Mix(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

struct Course {
    std::vector<uint64_t> frames;  // a hash of every guard's place and state, frame by frame
    int attacks = 0, blocks = 0, blockable = 0, slotsHeld = 0, longestTaking = 0, softened = 0;
    int perAnim[3] = {};
};

class CombatVolumeTest : public CombatTest {
protected:
    // A guard of the chain: kill-object with its pause and block rules, three attacks, the
    // approach to a slot and the block.
    WatchedNpc* Swordsman(const VECTOR3D& at) {
        std::vector<int> attacks;
        for (const AttackSpec& a : kAttacks)
            attacks.push_back(TemplateRow(AttackDef::kClassId, {{AttackDef::AttackAnim, a.anim},
                                                                {AttackDef::NPCAttackRangeMin, F(a.lo)},
                                                                {AttackDef::NPCAttackRangeMax, F(a.hi)}}));
        const int melee = TemplateRow(MA::kClassId, {{MA::UseFacing, 0}}, {{MA::Attacks, attacks}});
        const int fight = TemplateRow(KO::kClassId, {{KO::PauseTimeMin, F(kPauseMin)},
                                                     {KO::PauseTimeMax, F(kPauseMax)},
                                                     {KO::BaseBlockPercentage, F(kBlockPercent)},
                                                     {KO::BaseBlockDistance, F(kBlockDistance)},
                                                     {KO::BaseBlockAngle, F(kBlockAngle)}});
        const int block = TemplateRow(MB::kClassId, {{MB::BlockEffectGenerator, Row(0x10006)},
                                                     {MB::BlockDamagePercent, F(20.0f)},
                                                     {MB::MaxMeleeBlockTime, F(1.0f)},
                                                     {MB::MaxSuccessiveBlockTime, F(2.0f)}});
        return Guard(
            at, {{NPCDef::BlockDamageMaxAngle, F(kBlockDamageAngle)},
                 {NPCDef::KillObject, fight},
                 {NPCDef::MeleeAttack, melee},
                 {NPCDef::MeleeCombatReposition, TemplateRow(MeleeCombatRepositionBehaviorDef::kClassId, {})},
                 {NPCDef::MeleeBlock, block},
                 {NPCDef::Idle, TemplateRow(IdleBehaviorDef::kClassId, {})}});
    }
    static void Face(Object* o, const VECTOR3D& towards) {
        VECTOR3D d = towards - o->GetPosition();
        d.y = 0.0f;
        if (d.Mag2() < 1.0f) return;
        d = d.Normalized();
        Frame& f = o->GetFrameDirty();
        f.SetAxis(0, VECTOR3D(-d.z, 0.0f, d.x));
        f.SetAxis(1, VECTOR3D(0.0f, 1.0f, 0.0f));
        f.SetAxis(2, VECTOR3D(-d.x, 0.0f, -d.z));  // the facing is -z
    }
    static void Notify(Parent& parent, GameMessage& m, size_t size) {
        Param_Message pm{nullptr, &m, static_cast<unsigned int>(size)};
        parent.CascadeMessage(&pm);
    }
    static Behavior* Child(Behavior* b, int id) {
        const int i = b ? b->FindChild(id) : -1;
        return i == -1 ? nullptr : b->GetChild(i);
    }
    // The slot the guard makes for, -1 when it makes for none.
    static int SlotOf(KillObjectBehavior* fight) {
        auto* closing =
            static_cast<MeleeCombatRepositionBehavior*>(Child(fight, Ids::kMeleeCombatReposition));
        return closing ? closing->GetAttackPositionIndex() : -1;
    }
    float Horizontal(Object* o) const {
        const VECTOR3D d = o->GetPosition() - HeroPosition();
        return std::sqrt(d.x * d.x + d.z * d.z);
    }
    VECTOR3D HeroPosition() const { return m_Hero->GetEngineObject()->GetPosition(); }

    // The scripted fight from the guards' places on a ring around the hero.
    void Play(unsigned int seed, Course& c) {
        std::srand(seed);
        Object* hero = HeroObject();
        Place(hero, VECTOR3D());
        // Slots claimed in a fight before are given back once nobody stamps them.
        Step(1000);
        m_Hero->CleanUpMeleeAttackPositions();
        const float ring = m_Hero->GetMeleeAttackPositionRadius();
        std::vector<Parent*> parents;  // the roots own them
        std::vector<KillObjectBehavior*> fights;
        for (int g = 0; g < kGuards; ++g) {
            WatchedNpc* guard = m_Guards[static_cast<size_t>(g)];
            const float a = 6.2831853f * static_cast<float>(g) / kGuards;
            const float r = (3.0f + 0.6f * static_cast<float>(g)) * kLu;
            Place(guard->GetEngineObject(), VECTOR3D(r * std::sin(a), 0.0f, r * std::cos(a)));
            Face(guard->GetEngineObject(), VECTOR3D());
            guard->InitializeHealth(1.0e6f, 1.0e6f, false);
            // Under the tree's root, so that the guard's own notices (a blocked blow) reach the chain.
            Behavior* root = Manager(guard).GetRoot();
            root->ClearChildren();
            Manager(guard).PurgeDeletedBehaviors();
            parents.push_back(new Parent(99, kWholeBody, &Manager(guard)));
            root->AddChildBehavior(parents.back(), nullptr);
            KillObjectInit init;
            init.target.SetObject(hero);
            parents.back()->AddChildBehavior(Ids::kKillObject, kWholeBody, &init);
            auto* fight = static_cast<KillObjectBehavior*>(Child(parents.back(), Ids::kKillObject));
            EXPECT_NE(fight, nullptr);
            if (!fight) return;
            fights.push_back(fight);
        }
        std::vector<int> attackLeft(kGuards, -1), lastAttackEnd(kGuards, -1000), lastBlock(kGuards, -1000);
        std::vector<int> streak(kGuards * kGuards, 0);
        int swung = -1;
        bool swungBlocked = false;
        for (int frame = 0; frame < kFrames; ++frame) {
            Step(kFrameMs);
            // Every ten seconds the hero walks on to the next of its places, and the guards follow.
            {
                const VECTOR3D goal = kHeroPlaces[(frame / 300) % 5] * kLu;
                const VECTOR3D way = goal - hero->GetPosition();
                if (way.Mag2() > 1.0f)
                    Place(hero, hero->GetPosition() +
                                    way.Normalized() * std::fmin(std::sqrt(way.Mag2()), kHeroSpeed * 0.033f));
            }
            // The hero swings at its nearest guard; the blow lands a little later.
            if (frame % kSwingFrames == 0) {
                swung = -1;
                float nearest = 1e30f;
                for (int g = 0; g < kGuards; ++g)
                    if (const float h = Horizontal(m_Guards[size_t(g)]->GetEngineObject()); h < nearest)
                        nearest = h, swung = g;
                WatchedNpc* guard = m_Guards[size_t(swung)];
                Object* o = guard->GetEngineObject();
                const bool wasBlocking = guard->IsMeleeBlocking();
                MeleeAttackBehavior::AttackStartingMsg coming;
                coming.SetMsgValue(static_cast<unsigned int>(Npc::kMsgAttackStarting));
                coming.attacker.SetObject(hero);
                Notify(*parents[size_t(swung)], coming, sizeof coming);
                swungBlocked = guard->IsMeleeBlocking() && !wasBlocking;
                // A block starts only near enough and facing the hero.
                const VECTOR3D d = hero->GetPosition() - o->GetPosition();
                const bool near = d.Mag2() < kBlockDistance * kLu * kBlockDistance * kLu;
                const bool facing = (o->GetFrame().GetAxis(2) * -1.0f).Dot(d.Normalized()) >
                                    std::cos(kBlockAngle * 0.017453292f);
                if (swungBlocked) {
                    EXPECT_TRUE(near && facing) << "frame " << frame << ": a block out of its rules";
                    EXPECT_EQ(Child(fights[size_t(swung)], Ids::kMeleeAttack), nullptr)
                        << "frame " << frame << ": the block replaces the attack";
                    ++c.blocks;
                    lastBlock[size_t(swung)] = frame;
                }
                if (near && facing && !wasBlocking) ++c.blockable;
            }
            if (swung >= 0 && frame % kSwingFrames == kBlowFrames) {
                WatchedNpc* guard = m_Guards[size_t(swung)];
                DamageInfo d;
                d.m_fDamage = kBlowDamage;
                d.m_Attacker.SetObject(hero);
                d.m_bCanBeBlocked = 1;
                d.m_fBlockPushTime = 0.0f;
                const float before = guard->GetHealth();
                // A block softens the blow only while the guard faces the hero within its angle.
                VECTOR3D u = hero->GetPosition() - guard->GetEngineObject()->GetPosition();
                u.y = 0.0f;
                const bool softened =
                    guard->IsMeleeBlocking() &&
                    (guard->GetEngineObject()->GetFrame().GetAxis(2) * -1.0f).Dot(u.Normalized()) >
                        std::cos(kBlockDamageAngle * 0.017453292f);
                guard->ProcessDamage(d);
                c.softened += softened;
                EXPECT_FLOAT_EQ(before - guard->GetHealth(), softened ? kBlockedDamage : kBlowDamage)
                    << "frame " << frame;
            }
            for (int g = 0; g < kGuards; ++g) {
                WatchedNpc* guard = m_Guards[size_t(g)];
                Object* o = guard->GetEngineObject();
                KillObjectBehavior* fight = fights[size_t(g)];
                const bool attacking = Child(fight, Ids::kMeleeAttack) != nullptr;
                parents[size_t(g)]->CascadeUpdate();
                Manager(guard).PurgeDeletedBehaviors();
                EXPECT_TRUE(parents[size_t(g)]->reports.empty()) << "the fight never ends: the hero lives";
                // A new attack: one of the list, in its range, after a pause.
                if (!attacking && Child(fight, Ids::kMeleeAttack)) {
                    const int anim = static_cast<int>(OnChannel(guard));
                    const float h = (Horizontal(o) - ring) / kLu;
                    int which = -1;
                    for (int i = 0; i < 3; ++i)
                        if (kAttacks[i].anim == anim) which = i;
                    ASSERT_NE(which, -1) << "frame " << frame << ": clip " << anim;
                    EXPECT_GE(h, kAttacks[which].lo - 0.01f) << "frame " << frame;
                    EXPECT_LE(h, kAttacks[which].hi + 0.01f) << "frame " << frame;
                    EXPECT_FALSE(guard->IsMeleeBlocking());
                    if (lastAttackEnd[size_t(g)] >= 0 && lastBlock[size_t(g)] < lastAttackEnd[size_t(g)]) {
                        const float pause = static_cast<float>(frame - lastAttackEnd[size_t(g)]) * 0.033f;
                        EXPECT_GE(pause, kPauseMin - 0.034f) << "frame " << frame << " guard " << g;
                    }
                    ++c.attacks;
                    ++c.perAnim[which];
                    attackLeft[size_t(g)] = kAttackFrames;
                }
                // The clip ends.
                if (Child(fight, Ids::kMeleeAttack) && attackLeft[size_t(g)] >= 0 &&
                    --attackLeft[size_t(g)] < 0) {
                    Npc::Notice notice;
                    notice.SetMsgValue(Npc::kMsgNotice);
                    notice.subCode = Npc::kNoticeAnimDone;
                    Notify(*parents[size_t(g)], notice, sizeof notice);
                    lastAttackEnd[size_t(g)] = frame;
                }
                // The walk: to the claimed slot, or towards the hero as far as the flanking radius.
                auto* closing =
                    static_cast<MeleeCombatRepositionBehavior*>(Child(fight, Ids::kMeleeCombatReposition));
                if (closing) {
                    const int slot = closing->GetAttackPositionIndex();
                    const VECTOR3D goal =
                        slot >= 0 ? m_Hero->GetMeleeAttackPosition(slot, ring + 0.5f * kLu) : HeroPosition();
                    VECTOR3D step = goal - o->GetPosition();
                    const float stop = slot >= 0 ? 0.0f : 10.0f * kLu;
                    const float left = std::sqrt(step.Mag2()) - stop;
                    if (left > 0.0f) {
                        const float move = std::fmin(left, kRunSpeed * 0.033f);
                        o->SetPosition(o->GetPosition() + step.Normalized() * move);
                    }
                    Face(o, HeroPosition());
                }
            }
            // No slot has two guards, and no two guards strike from one place.
            std::vector<int> held(kGuards, 0);
            for (int i = 0; i < m_Hero->NumMeleeAttackPositions(); ++i) {
                const MeleeAttackPosition& p = m_Hero->GetMeleeAttackPositionRecord(i);
                if (p.state == MeleeAttackPosition::kFree) continue;
                for (int g = 0; g < kGuards; ++g)
                    if (const_cast<ObjectLink&>(p.attacker).GetObject() ==
                        m_Guards[size_t(g)]->GetEngineObject())
                        ++held[size_t(g)];
            }
            for (int g = 0; g < kGuards; ++g) {
                ASSERT_LE(held[size_t(g)], 1) << "frame " << frame << ": guard " << g << " holds two slots";
                c.slotsHeld += held[size_t(g)];
                // A nearer guard may take a slot from a farther one that claimed it (not yet at it);
                // the farther one gives it up at its next update or takes it back if it came nearer.
                for (int k = g + 1; k < kGuards; ++k) {
                    const int a = SlotOf(fights[size_t(g)]), b = SlotOf(fights[size_t(k)]);
                    const size_t pair = size_t(g * kGuards + k);
                    streak[pair] = a != -1 && a == b ? streak[pair] + 1 : 0;
                    c.longestTaking = std::max(c.longestTaking, streak[pair]);
                }
            }
            uint64_t h = 1469598103934665603ull;
            for (int g = 0; g < kGuards; ++g) {
                const VECTOR3D p = m_Guards[size_t(g)]->GetEngineObject()->GetPosition();
                const float at[3] = {p.x, p.y, p.z};
                const int state[3] = {Child(fights[size_t(g)], Ids::kMeleeAttack) != nullptr,
                                      m_Guards[size_t(g)]->IsMeleeBlocking() ? 1 : 0, held[size_t(g)]};
                h = Mix(Mix(h, &at, sizeof at), state, sizeof state);
            }
            c.frames.push_back(h);
            if (HasFatalFailure()) break;
        }
        for (WatchedNpc* guard : m_Guards) {
            Manager(guard).GetRoot()->ClearChildren();
            Manager(guard).PurgeDeletedBehaviors();
        }
    }

    std::vector<WatchedNpc*> m_Guards;
};

TEST_F(CombatVolumeTest, TenGuardsFightTheHeroForFiveMinutesAndTheFightReplays) {
    if (m_Hero->NumMeleeAttackPositions() == 0) m_Hero->InitializeMeleeAttackPositions();
    for (int g = 0; g < kGuards; ++g) m_Guards.push_back(Swordsman(VECTOR3D()));
    Course first, second;
    Play(67, first);
    if (HasFatalFailure()) return;
    const int minutes = kFrames / (60 * 30) > 0 ? kFrames / (60 * 30) : 1;
    // Four slots: about four guards strike, each about once in every two seconds.
    EXPECT_GT(first.attacks, 40 * minutes);
    for (int n : first.perAnim) EXPECT_GE(n, 10) << "each attack of the list is chosen";
    // Two guards closing in on one slot may take it from each other while each comes nearer than
    // the other's last claim, but for less than a second.
    EXPECT_LT(first.longestTaking, 30);
    EXPECT_GT(first.slotsHeld, kFrames * 2) << "the guards hold the hero's slots most of the time";
    // Blocks: half of the swings a guard may block, within three standard deviations of the draw.
    ASSERT_GT(first.blockable, 20);
    const double share = double(first.blocks) / first.blockable;
    const double spread = 3.0 * std::sqrt(0.25 / first.blockable);
    EXPECT_NEAR(share, kBlockPercent / 100.0, spread);
    EXPECT_GT(first.softened, first.blocks / 2) << "most blocked blows come from the front";

    Play(67, second);
    ASSERT_EQ(first.frames.size(), second.frames.size());
    for (size_t i = 0; i < first.frames.size(); ++i)
        ASSERT_EQ(first.frames[i], second.frames[i]) << "the replay took another course at frame " << i;
    EXPECT_EQ(first.attacks, second.attacks);
    EXPECT_EQ(first.blocks, second.blocks);
}

}  // namespace combatvolumetest_cpp
}  // namespace
}  // namespace npctest
