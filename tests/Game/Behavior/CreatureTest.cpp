// The creature classes: the Skarth's stun and fire, the Brackwold's arms and body hits, the
// Morvane's ring-dependent skull and fighting template, the wight's dive and its emergence at a
// linked object, and the Gorvath's neck channels, scene template and volleys; each creature comes
// back from its saved record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "Engine/Save/EngineLoadSave.h"
#include "Game/Behavior/GorvathTambleBehavior.h"
#include "Game/Behavior/GrevikHitReactBehavior.h"
#include "Game/Behavior/TambleBehavior.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Npc/Brackwold.h"
#include "Game/Npc/Gorvath.h"
#include "Game/Npc/GrevikWight.h"
#include "Game/Npc/Morvane.h"
#include "Game/Npc/Skarth.h"
#include "LocomotionTestSupport.h"
#include "support/SaveRoundTrip.h"

namespace locotest {
namespace {
namespace creaturetest_cpp {

using testsupport::SavedField;

// A game object that keeps the numbers of the messages it receives.
class Inbox : public QFLObject {
public:
    explicit Inbox(Object* o) : QFLObject(o) {}
    int ReceiveMessage(Param_Message* m) override {
        // The designers' numbers; the health notices to the links are not the creature's own.
        const unsigned int n = m->message->GetMsgValue() & 0xffffu;
        if (n < 0x1000u) numbers.push_back(n);
        return 0;
    }
    std::vector<unsigned int> numbers;
};

// The hero as the creatures see him: damageable, wearing the ring or not.
class Hero : public DamageableQFLObject {
public:
    explicit Hero(Object* o) : DamageableQFLObject(o) {}
    bool IsVelkrinEquipped() const override { return ring; }
    bool ring = false;
};

class CreatureTest : public LocomotionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LocomotionTest::SetUp());
        std::srand(126);
        Object* o = Place(Row(PlayerDef::kClassId), VECTOR3D(0, 0, 100000));
        m_Hero = std::make_unique<Hero>(o);
        o->SetQFLObject(m_Hero.get());
        g_ObjectManager.SetPlayerObject(o);
    }
    void TearDown() override {
        for (auto& inbox : m_Inboxes) inbox->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        m_Inboxes.clear();
        // The hero's object goes with the level's objects: let go of it while it is there.
        m_Hero->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        m_Hero.reset();
        LocomotionTest::TearDown();
    }
    // A creature of the class on the test character, set up, idling in its root.
    template <class T>
    T* Make(unsigned int classId, const std::vector<std::pair<int, int>>& values = {},
            const std::vector<std::pair<int, std::vector<int>>>& lists = {},
            uint16_t character = kCharacter) {
        std::vector<std::pair<int, int>> v{{NPCDef::MoveTo, m_iMoveRow},
                                           {NPCDef::MovementAnim, m_iAnimRow},
                                           {NPCDef::InitialHealth, F(100.0f)},
                                           {NPCDef::MaxHealth, F(100.0f)}};
        v.insert(v.end(), values.begin(), values.end());
        Object* o = Place(TemplateRow(classId, v, lists), VECTOR3D(0, 0, 0), 900.0f, 1800.0f);
        o->SetModelID(animtest::Id(character));
        o->SetFlags(1u);
        Actor* a = Actor::Create(o);
        m_NpcActors.push_back(a);
        Character* c = LoadCharacter(character);
        a->SetObject(o, c);
        if (c) c->Release();
        o->SetActor(a);
        auto* npc = new T(o);
        o->SetQFLObject(npc);
        m_Npcs.push_back(npc);
        npc->SetHealth(100.0f);
        npc->GetMovementSystem().Initialize(o, 4.0f * 2048.0f, 15.0f * 2048.0f, 0.1f * 2048.0f,
                                            15.0f * 2048.0f, 2.0f, 1.0f, 1.0f);
        npc->GetBehaviorManager().Initialize(o, -1, m_iRootRow);
        EXPECT_TRUE(npc->SetUp());
        return npc;
    }
    // An object the creature links to, keeping what the creature sends it.
    Inbox* Linked(Npc* npc) {
        Object* o = Place(Row(StaticObjectDef::kClassId, {0}), VECTOR3D(0, 0, 50000));
        m_Inboxes.push_back(std::make_unique<Inbox>(o));
        o->SetQFLObject(m_Inboxes.back().get());
        npc->GetEngineObject()->GetLinks().AddLink(o);
        return m_Inboxes.back().get();
    }
    static float Hit(Npc* npc, float damage, EDamageSource source = eDamageMelee, int sphere = -1) {
        DamageInfo info;
        info.m_fDamage = damage;
        info.m_fHitReactStrength = 1.0f;
        info.m_eSource = source;
        info.m_iHitSphere = sphere;
        return npc->ProcessDamage(info);
    }
    // The NPC's own record as a new one saves it, word by word, the link to its own object in its
    // place: what a creature's record holds beside its own fields.
    std::vector<SavedField> NpcRecord(Npc& fresh) {
        // A root that reads and writes nothing of its own and takes no requests as it loads; the
        // record names the templates by their ids, which the test's rows get here.
        const int root = TemplateRow(AttackBlockedBehaviorDef::kClassId, {});
        g_Templatedb(root)->SetTemplateId(DataUnitID(static_cast<unsigned int>((m_Dbs.back() << 16) | 1u)));
        g_Templatedb(m_iRootRow)
            ->SetTemplateId(DataUnitID(static_cast<unsigned int>((m_Dbs.front() << 16) | 1u)));
        fresh.GetBehaviorManager().ChangeRootBehaviorFromTemplate(root, nullptr, nullptr);
        Object* self = fresh.GetEngineObject();
        auto words = [&fresh](Object* const* table, int n) {
            g_EngineLoadSave.SetObjectPointerTable(table, n);
            std::vector<unsigned char> buffer(1 << 16);
            DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()),
                             false);
            fresh.Npc::Save(&out);
            buffer.resize(out.BytesWritten());
            g_EngineLoadSave.SetObjectPointerTable(nullptr, 0);
            return buffer;
        };
        // Once loaded the NPC keeps what it read: a record read and written again is the same.
        {
            std::vector<unsigned char> once = words(&self, 1);
            g_EngineLoadSave.SetObjectPointerTable(&self, 1);
            DataResource in(eDataResourceRead, 0, once.data(), static_cast<unsigned int>(once.size()), false);
            EXPECT_EQ(fresh.Npc::Load(&in), 0);
            g_EngineLoadSave.SetObjectPointerTable(nullptr, 0);
        }
        const std::vector<unsigned char> with = words(&self, 1), without = words(nullptr, 0);
        std::vector<SavedField> fields;
        for (size_t at = 0; at + 4 <= with.size(); at += 4) {
            unsigned int w = 0;
            for (int b = 0; b < 4; ++b) w |= static_cast<unsigned int>(with[at + b]) << (8 * b);
            const bool link = std::memcmp(&with[at], &without[at], 4) != 0;
            fields.push_back(link ? SavedField::Link("the manager's owner", self).AsNew()
                                  : SavedField{"NPC record word " + std::to_string(at / 4), w, 4}.AsNew());
        }
        return fields;
    }

    std::unique_ptr<Hero> m_Hero;
    std::vector<std::unique_ptr<Inbox>> m_Inboxes;
};

TEST_F(CreatureTest, ASkarthIsHurtOnlyWhileStunnedAndHealedByFire) {
    using D = SkarthDef;
    Skarth* s = Make<Skarth>(D::kClassId, {{D::FireMessage, 41},
                                           {D::StunInMessage, 42},
                                           {D::StunOutMessage, 43},
                                           {D::DamagedMessage, 44},
                                           {D::StunTimer, F(0.1f)}});
    Inbox* inbox = Linked(s);
    s->SetHealth(50.0f);
    EXPECT_FLOAT_EQ(Hit(s, 10.0f), 0.0f);
    EXPECT_FLOAT_EQ(s->GetHealth(), 50.0f) << "not stunned: no harm";
    EXPECT_FLOAT_EQ(Hit(s, 10.0f, eDamageFire), 0.0f);
    EXPECT_FLOAT_EQ(s->GetHealth(), 60.0f) << "fire heals by its damage";
    Hit(s, 5.0f, eDamageExplosive);
    EXPECT_TRUE(s->IsStunned());
    Frame();
    const float left = s->GetStunTimer();
    Hit(s, 5.0f, eDamageExplosive);
    EXPECT_FLOAT_EQ(s->GetStunTimer(), left) << "a second explosive does not restart the stun";
    EXPECT_FLOAT_EQ(Hit(s, 10.0f), 10.0f);
    EXPECT_FLOAT_EQ(s->GetHealth(), 50.0f) << "stunned: hurt as any NPC";
    Hit(s, 10.0f, eDamageFire);
    EXPECT_FLOAT_EQ(s->GetHealth(), 60.0f) << "fire heals while stunned too";
    // The stun ends in the run in which its timer drops below 0, and only then.
    int runs = 0;
    for (; runs < 10 && s->IsStunned(); ++runs) {
        EXPECT_EQ(std::count(inbox->numbers.begin(), inbox->numbers.end(), 43u), 0);
        Frame();
    }
    EXPECT_FALSE(s->IsStunned());
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(inbox->numbers, (std::vector<unsigned int>{44, 41, 42, 41, 43}));
}

TEST_F(CreatureTest, ASkarthComesBackFromItsSavedRecord) {
    Skarth* fresh = Make<Skarth>(SkarthDef::kClassId);
    std::vector<SavedField> fields{SavedField::Float("stun timer", 2.5f)};
    const std::vector<SavedField> npc = NpcRecord(*fresh);
    fields.insert(fields.end(), npc.begin(), npc.end());
    testsupport::ExpectSaveRoundTrip(*fresh, fields);
    EXPECT_FLOAT_EQ(fresh->GetStunTimer(), 2.5f);
}

TEST_F(CreatureTest, ABrackwoldsBodyHitsSendItsMessagesAndDoNoHarm) {
    using D = BrackwoldDef;
    for (int count : {1, 3}) {
        SCOPED_TRACE(count);
        Brackwold* b = Make<Brackwold>(
            D::kClassId, {{D::BodyMsg, 51}, {D::AlternateBodyMsg, 52}, {D::SwitchCount, count}});
        ASSERT_EQ(b->Initialize(nullptr), 0);
        Inbox* inbox = Linked(b);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(Hit(b, 10.0f), 0.0f);
        EXPECT_FLOAT_EQ(b->GetHealth(), 100.0f);
        const std::vector<unsigned int> expected = count == 1 ? std::vector<unsigned int>{52, 52, 52, 52}
                                                              : std::vector<unsigned int>{51, 51, 52, 52};
        EXPECT_EQ(inbox->numbers, expected);
    }
}

TEST_F(CreatureTest, ABrackwoldLosesAnArmOnlyWhereItCanBeCutOff) {
    using D = BrackwoldDef;
    const int cap = TemplateRow(PartCapDef::kClassId, {{PartCapDef::CapChannel, 2}});
    const int left = TemplateRow(MeleeAttackBehaviorDef::kClassId, {});
    const int right = TemplateRow(MeleeAttackBehaviorDef::kClassId, {});
    constexpr int kArmSphere = 2;  // a sphere of the part on channel 2 of the limbed character
    {
        SCOPED_TRACE("no sever cap on the arm's channel: no arm health lost");
        Brackwold* b = Make<Brackwold>(D::kClassId, {{D::LeftArmChannel, 2}}, {}, kLimbed);
        b->ReadArms();
        Hit(b, 10.0f, eDamageMelee, kArmSphere);
        EXPECT_FLOAT_EQ(b->GetLeftArmHealth(), 30.0f);
        EXPECT_FLOAT_EQ(b->GetHealth(), 90.0f) << "the damage still counts";
    }
    Brackwold* b = Make<Brackwold>(
        D::kClassId, {{D::LeftArmChannel, 2}, {D::LeftMeleeAttack, left}, {D::RightMeleeAttack, right}},
        {{NPCDef::SeverCaps, {cap}}}, kLimbed);
    b->ReadArms();
    EXPECT_EQ(b->GetBehaviorParam(5), NPCDef::MeleeAttack);
    Hit(b, 20.0f, eDamageMelee, kArmSphere);
    EXPECT_FLOAT_EQ(b->GetLeftArmHealth(), 10.0f);
    Hit(b, 20.0f, eDamageMelee, kArmSphere);
    EXPECT_LT(b->GetLeftArmHealth(), 0.0f);
    EXPECT_FALSE(b->GetActor()->IsPartVisible(2)) << "the arm came off";
    EXPECT_EQ(b->GetBehaviorParam(5), D::RightMeleeAttack) << "it fights with the side it has left";
    EXPECT_FLOAT_EQ(b->GetHealth(), 60.0f);
}

TEST_F(CreatureTest, ABrackwoldWithoutArmsDiesOfAnyHitAndComesBackFromItsRecord) {
    Brackwold* fresh = Make<Brackwold>(BrackwoldDef::kClassId);
    fresh->ReadArms();
    std::vector<SavedField> fields = NpcRecord(*fresh);
    fields.push_back(SavedField::Float("left arm health", -1.0f));
    fields.push_back(SavedField::Float("right arm health", -2.0f));
    fields.push_back(SavedField::Int("body hits left", 7));
    testsupport::ExpectSaveRoundTrip(*fresh, fields);
    EXPECT_EQ(fresh->GetBodyHitsLeft(), 7);
    fresh->SetHealth(100.0f);
    Hit(fresh, 1.0f);
    EXPECT_TRUE(fresh->IsDead()) << "a body hit kills once both arms are gone";
}

TEST_F(CreatureTest, AMorvaneFollowsTheRingWithItsSkullAndItsFightingTemplate) {
    using D = MorvaneDef;
    const int skull = Row(StaticObjectDef::kClassId, {0});
    const int alternate = TemplateRow(KillEnemiesBehaviorDef::kClassId, {});
    m_Hero->ring = true;
    Morvane* m = Make<Morvane>(
        D::kClassId, {{D::Skull, skull}, {D::SkullChannel, 1}, {D::AlternateKillEnemies, alternate}});
    EXPECT_TRUE(m->CanSeeInvisibleTargets());
    EXPECT_EQ(m->GetBehaviorParam(8), NPCDef::KillEnemies) << "not in use before its first run";
    Frame();
    EXPECT_TRUE(m->IsVelkrinInUse()) << "made while the ring is worn: it changes at the first run";
    EXPECT_EQ(m->GetBehaviorParam(8), D::AlternateKillEnemies);
    EXPECT_EQ(m->GetBehaviorParam(5), NPCDef::MeleeAttack);
    m_Hero->ring = false;
    Frame();
    EXPECT_FALSE(m->IsVelkrinInUse());
    EXPECT_EQ(m->GetBehaviorParam(8), NPCDef::KillEnemies);
    g_ObjectManager.SetPlayerObject(nullptr);
    Frame();
    EXPECT_FALSE(m->IsVelkrinInUse()) << "without a hero";
}

class WightTest : public CreatureTest {
protected:
    GrevikWight* Wight(float threshold, bool withDive = true, float emergeTime = 0.0f) {
        using D = GrevikWightDef;
        using B = GrevikHitReactBehaviorDef;
        const int dive = TemplateRow(B::kClassId, {{B::DiveAnim, int(animtest::Id(kLaunch))},
                                                   {B::EmergeAnim, int(animtest::Id(kLand))},
                                                   {B::EmergeTime, F(emergeTime)}});
        const int hit = TemplateRow(HitReactBehaviorDef::kClassId, {});
        std::vector<std::pair<int, int>> v{{D::DamageThreshold, F(threshold)}};
        if (withDive) v.push_back({D::GrevikHitReact, dive});
        return Make<GrevikWight>(D::kClassId, v, {{NPCDef::HitReactBehaviors, {hit}}});
    }
    static DamageMsg Message(float damage) {
        DamageInfo info;
        info.m_fDamage = damage;
        info.m_fHitReactStrength = 5.0f;
        return DamageMsg(info);
    }
    static GrevikHitReactBehavior* Dive(Npc* npc) {
        Behavior* root = Manager(npc).GetRoot();
        return root && root->GetID() == Id::kGrevikHitReact ? static_cast<GrevikHitReactBehavior*>(root)
                                                            : nullptr;
    }
    // The dive's PlayAnim child reports its animation done.
    static void AnimationEnds(Npc* npc) {
        Behavior* d = Dive(npc);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(d->HaveChild(Id::kPlayAnim));
        d->GetChild(d->FindChild(Id::kPlayAnim))->SendToParent(Behavior::kFinished, nullptr);
    }
};

TEST_F(WightTest, OnlyAHitAboveTheThresholdOnALiveWightWithADiveTemplateMakesItDive) {
    const struct {
        const char* what;
        float damage;
        bool withDive, dead, dives;
    } cases[] = {
        {"above the threshold", 10.5f, true, false, true},
        {"equal to the threshold", 10.0f, true, false, false},
        {"dead", 50.0f, true, true, false},
        {"no dive template: the usual reaction", 50.0f, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GrevikWight* w = Wight(10.0f, c.withDive);
        if (c.dead) w->SetHealth(0.0f);
        DamageMsg m = Message(c.damage);
        w->StartHitReaction(&m);
        EXPECT_EQ(Dive(w) != nullptr, c.dives);
        EXPECT_NE(Manager(w).GetRoot(), nullptr) << "never left without a root";
    }
}

TEST_F(WightTest, ItDivesWaitsAndComesUpAtALinkedObjectThenItsTreeReturns) {
    GrevikWight* w = Wight(5.0f, true, 0.0f);
    Object* self = w->GetEngineObject();
    Object* rise = Place(Row(StaticObjectDef::kClassId, {0}), VECTOR3D(20000, 0, 4000));
    self->GetLinks().AddLink(rise);
    DamageMsg m = Message(20.0f);
    ASSERT_EQ(w->StartHitReaction(&m), 1);
    GrevikHitReactBehavior* d = Dive(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetMode(), GrevikHitReactBehavior::kDiving);
    EXPECT_FALSE(self->ShouldCastShadow());
    EXPECT_NE(w->GetCollisionSystem().GetFlags() & CollisionSystem::kNotCollideable, 0u);
    EXPECT_EQ(self->RunState(), Object::kRunAlways);
    // Sinking by a level unit while the dive plays.
    self->SetPosition(VECTOR3D(0, -2048, 0));
    Frame();
    EXPECT_TRUE(self->IsNotCollideable());
    AnimationEnds(w);
    EXPECT_FLOAT_EQ(d->GetTimer(), 0.0f) << "an emerge time of 0";
    Frame();
    EXPECT_EQ(d->GetMode(), GrevikHitReactBehavior::kEmerging) << "up in the first frame after the dive";
    EXPECT_NEAR(self->GetPosition().x, 20000.0f, 1.0f);
    EXPECT_NEAR(self->GetPosition().y, -2048.0f, 1.0f) << "as deep as it sank";
    AnimationEnds(w);
    EXPECT_EQ(Dive(w), nullptr);
    EXPECT_TRUE(self->ShouldCastShadow());
    EXPECT_FALSE(self->IsNotCollideable());
    EXPECT_EQ(w->GetCollisionSystem().GetFlags() & CollisionSystem::kNotCollideable, 0u);
    EXPECT_NE(w->GetGroundConstraintManager().GetFlags() & GroundConstraintManager::kConstrain, 0u);
}

TEST_F(WightTest, WithNoLinksItComesUpWhereItWentDown) {
    GrevikWight* w = Wight(5.0f, true, 0.2f);
    Object* self = w->GetEngineObject();
    self->SetPosition(VECTOR3D(3000, 0, 0));
    DamageMsg m = Message(20.0f);
    w->StartHitReaction(&m);
    AnimationEnds(w);
    int frames = 0;
    for (; frames < 30 && Dive(w)->GetMode() == GrevikHitReactBehavior::kDiving; ++frames) Frame();
    EXPECT_GE(frames, 6);
    EXPECT_NEAR(self->GetPosition().x, 3000.0f, 1.0f);
}

TEST_F(WightTest, TheDivesRecord) {
    GrevikHitReactBehavior fresh(Id::kGrevikHitReact, kWholeBody, nullptr);
    struct Record : QFLObject {
        explicit Record(Behavior& b) : QFLObject(nullptr), b(b) {}
        int Save(DataResource* r) override { return b.Save(r), 0; }
        int Load(DataResource* r) override { return b.Load(nullptr, r), 0; }
        Behavior& b;
    } record(fresh);
    testsupport::ExpectSaveRoundTrip(record, {SavedField::Int("mode", 0), SavedField::Float("timer", 0.5f),
                                              SavedField::Float("start height", -300.0f)});
    EXPECT_EQ(fresh.GetMode(), 0);
}

class GorvathTest : public CreatureTest {
protected:
    Gorvath* Flyer(const std::vector<std::pair<int, int>>& attack, bool withScene = true) {
        using D = GorvathDef;
        using G = GorvathTambleBehaviorDef;
        std::vector<std::pair<int, int>> a{{G::FlyAnim, int(animtest::Id(kFly))},
                                           {G::HitAnim, int(animtest::Id(kLand))}};
        a.insert(a.end(), attack.begin(), attack.end());
        m_iScene = TemplateRow(G::kClassId, a);
        m_iPlainScene = TemplateRow(TambleBehaviorDef::kClassId, {});
        std::vector<std::pair<int, int>> v{{NPCDef::TambleBehavior, m_iPlainScene}, {NPCDef::NeckChan, 0}};
        if (withScene) v.push_back({D::GorvathTamble, m_iScene});
        Gorvath* g = Make<Gorvath>(D::kClassId, v, {{D::NeckChans, {1, 2}}});
        return g;
    }
    static GorvathTambleBehavior* Scene(Npc* npc) {
        Behavior* root = Manager(npc).GetRoot();
        return root && root->GetID() == Id::kGorvathTamble ? static_cast<GorvathTambleBehavior*>(root)
                                                           : nullptr;
    }
    int m_iScene = -1, m_iPlainScene = -1;
};

TEST_F(GorvathTest, InAScenesItRunsItsOwnSceneBehaviourAndWithoutOneTheCommonOne) {
    Gorvath* g = Flyer({});
    ASSERT_EQ(g->Initialize(nullptr), 0);
    EXPECT_EQ(g->GetGazeSystem().NumNeckChannels(), 3) << "its neck channel and the two more";
    EXPECT_EQ(g->ConvertBehaviorID(21), 55);
    EXPECT_EQ(g->ConvertBehaviorID(5), 5);
    g->EnterTamble(true);
    EXPECT_NE(Scene(g), nullptr);
    Gorvath* plain = Flyer({}, false);
    EXPECT_EQ(plain->GetBehaviorParam(21), -1) << "the common scene template is the NPC's own";
    plain->EnterTamble(true);
    ASSERT_NE(Manager(plain).GetRoot(), nullptr);
    EXPECT_EQ(Manager(plain).GetRoot()->GetID(), Id::kTamble);
}

TEST_F(GorvathTest, VolleysComeAfterTheDelaysAndAHitHoldsThem) {
    using G = GorvathTambleBehaviorDef;
    Gorvath* g = Flyer({{G::InitialDelay, F(0.1f)},
                        {G::NumAttacks, 2},
                        {G::AttackDelay, F(0.1f)},
                        {G::VolleyDelay, F(0.3f)}});
    g->EnterTamble(true);
    GorvathTambleBehavior* s = Scene(g);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->GetVolleyTimer(), 0.1f);
    // Each shot comes in the frame after the timer it waits for reached 0 or less.
    int shots = 0, volleys = 0;
    bool due = false;
    for (int i = 0; i < 40; ++i) {
        const int before = s->GetShots();
        Frame();
        if (s->GetShots() > before) {
            EXPECT_TRUE(due) << "frame " << i;
            ++shots;
        } else if (before < 2) {
            EXPECT_FALSE(due) << "frame " << i << ": a due shot is fired";
        }
        if (before > 0 && s->GetShots() == 0) ++volleys;
        due = s->GetVolleyTimer() <= 0.0f && s->GetShotTimer() <= 0.0f && s->GetShots() < 2;
    }
    EXPECT_GE(shots, 4);
    EXPECT_GE(volleys, 2);
    // A hit plays the hit animation and the timers wait.
    DamageMsg hit;
    Param_Message m{};
    m.message = &hit;
    m.size = sizeof hit;
    EXPECT_EQ(s->ProcessMessage(&m), 1);
    EXPECT_TRUE(s->IsHitReacting());
    const float volley = s->GetVolleyTimer(), shot = s->GetShotTimer();
    const int held = s->GetShots();
    Frame();
    if (s->IsHitReacting()) {
        EXPECT_FLOAT_EQ(s->GetVolleyTimer(), volley);
        EXPECT_FLOAT_EQ(s->GetShotTimer(), shot);
        EXPECT_EQ(s->GetShots(), held);
    }
    // A release ends the scene and gives back the NPC's own animation.
    GameMessage release(TambleBehavior::kMsgSceneRelease, nullptr);
    Param_Message r{};
    r.message = &release;
    r.size = sizeof release;
    Manager(g).ProcessMessage(&r);
    Frame();
    EXPECT_EQ(Scene(g), nullptr);
    EXPECT_NE(g->GetNpcFlags() & Npc::kMovingAndAnimating, 0u);
}

TEST_F(GorvathTest, WithNoAttacksAVolleyRestartsAtOnce) {
    using G = GorvathTambleBehaviorDef;
    Gorvath* g = Flyer({{G::InitialDelay, F(0.0f)}, {G::NumAttacks, 0}, {G::VolleyDelay, F(1.0f)}});
    g->EnterTamble(true);
    GorvathTambleBehavior* s = Scene(g);
    ASSERT_NE(s, nullptr);
    Frame();
    EXPECT_EQ(s->GetShots(), 0);
    EXPECT_FLOAT_EQ(s->GetVolleyTimer(), 1.0f);
}

TEST_F(GorvathTest, TheSceneBehavioursRecord) {
    GorvathTambleBehavior fresh(Id::kGorvathTamble, kWholeBody, nullptr);
    struct Record : QFLObject {
        explicit Record(Behavior& b) : QFLObject(nullptr), b(b) {}
        int Save(DataResource* r) override { return b.Save(r), 0; }
        int Load(DataResource* r) override { return b.Load(nullptr, r), 0; }
        Behavior& b;
    } record(fresh);
    testsupport::ExpectSaveRoundTrip(
        record, {SavedField::Float("volley timer", 1.5f), SavedField::Float("shot timer", 0.25f),
                 SavedField::Int("shots", 2), SavedField::Int("hit reacting", 1)});
    EXPECT_EQ(fresh.GetShots(), 2);
    EXPECT_TRUE(fresh.IsHitReacting());
}

}  // namespace creaturetest_cpp
}  // namespace
}  // namespace locotest
