// The level's reacting objects: threshold triggers on a host's health and the hero's mana, action
// objects that hurt their targets, detectors reporting who enters, stays and leaves, and groupers
// that carry objects with a base.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Engine/Collide/Collision.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/World/ObjInitParams.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Level/DamageAction.h"
#include "Game/Level/Detector.h"
#include "Game/Level/HealthTrigger.h"
#include "Game/Level/ManaTrigger.h"
#include "Game/Level/ObjectGrouper.h"
#include "Shared/DataResource.h"
#include "support/SaveRoundTrip.h"

namespace leveltest {
namespace {
namespace leveltriggerstest_cpp {

using gametest::F;
using testsupport::SavedField;

constexpr unsigned int kNpcClass = 0x10027;
constexpr unsigned int kPushableClass = 0x10036;
constexpr unsigned int kMessage = 77;

bool Reported(const std::vector<std::string>& errors, const char* text) {
    return std::any_of(errors.begin(), errors.end(),
                       [&](const std::string& e) { return e.find(text) != std::string::npos; });
}

std::vector<unsigned int> Numbers(const Listener* l,
                                  unsigned int skip = DamageableQFLObject::kMsgHealthChanged) {
    std::vector<unsigned int> out;
    for (const Heard& h : l->heard)
        if (h.number != skip) out.push_back(h.number);
    return out;
}

// ---- Threshold triggers ----

class ThresholdTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        npcRow = Row(kNpcClass, {F(100.0f), F(100.0f)});
        triggerRow = Row(HealthTrigger::Def::kClassId);
        SetParam(triggerRow, HealthTrigger::Def::Message, static_cast<int>(kMessage));
    }
    DamageableQFLObject* Host(float health) {
        auto* h = Put<DamageableQFLObject>(npcRow, VECTOR3D());
        h->SetHealth(health);
        return h;
    }
    // A trigger double-linked with the host and linked to a listener; initialised and run once.
    HealthTrigger* Trigger(DamageableQFLObject* host, int method, int destroy) {
        SetParam(triggerRow, HealthTrigger::Def::ThresholdMethod, method);
        SetParam(triggerRow, HealthTrigger::Def::DestroyWhenSent, destroy);
        auto* t = Put<HealthTrigger>(triggerRow, VECTOR3D());
        listener = Listen();
        Link(t, host);
        Link(host, t);
        Link(t, listener);
        EXPECT_EQ(t->Initialize(nullptr), 0);
        return t;
    }
    int npcRow = -1, triggerRow = -1;
    Listener* listener = nullptr;
};

TEST_F(ThresholdTest, CrossingsFireOnlyTheChosenWay) {
    struct Case {
        int method;
        std::vector<float> healths;  // the first is the starting value
        std::vector<int> fired;      // after each change
    };
    const Case cases[] = {
        {ThresholdTrigger::kBelow, {60, 40}, {1}},
        {ThresholdTrigger::kBelow, {60, 50, 40}, {1, 1}},  // 50 lies on the threshold's own side
        {ThresholdTrigger::kBelow, {40, 60, 40}, {0, 1}},
        {ThresholdTrigger::kAbove, {40, 70, 40}, {1, 0}},
        {ThresholdTrigger::kBelow, {60, 55, 51}, {0, 0}},
        {ThresholdTrigger::kAbove, {50, 50.5f, 49, 50}, {1, 0, 1}},  // rising onto the threshold fires
    };
    for (const Case& c : cases) {
        DamageableQFLObject* host = Host(c.healths[0]);
        HealthTrigger* t = Trigger(host, c.method, 0);
        t->Run();
        EXPECT_EQ(t->GetEngineObject()->RunState(), Object::kRunNever);
        for (size_t i = 1; i < c.healths.size(); ++i) {
            const size_t before = Numbers(listener).size();
            host->SetHealth(c.healths[i]);
            EXPECT_EQ(static_cast<int>(Numbers(listener).size() - before), c.fired[i - 1])
                << c.method << " " << c.healths[i - 1] << " -> " << c.healths[i];
            EXPECT_EQ(t->GetPreviousValue(), c.healths[i]);
        }
        EXPECT_FALSE(t->GetEngineObject()->IsDestroyed());
    }
}

TEST_F(ThresholdTest, FiringTellsHostAndLinksAndDestroysWhenAsked) {
    DamageableQFLObject* host = Host(80.0f);
    HealthTrigger* t = Trigger(host, ThresholdTrigger::kBelow, 1);
    t->Run();
    DamageInfo hit;
    hit.m_fDamage = 45.0f;
    host->ProcessDamage(hit);
    EXPECT_EQ(Numbers(listener), (std::vector<unsigned int>{kMessage}));
    EXPECT_TRUE(t->GetEngineObject()->IsDestroyed());
}

TEST_F(ThresholdTest, ANoticeBeforeTheFirstRunComparesWithTheHostsValue) {
    DamageableQFLObject* host = Host(100.0f);
    HealthTrigger* t = Trigger(host, ThresholdTrigger::kAbove, 0);
    EXPECT_EQ(t->GetPreviousValue(), 100.0f);
    host->SetHealth(90.0f);  // before any run: no crossing from 0
    EXPECT_TRUE(Numbers(listener).empty());
}

TEST_F(ThresholdTest, HostsAreFoundByTheirLinkBackOrTheTriggerGoes) {
    DamageableQFLObject* first = Host(70.0f);
    DamageableQFLObject* second = Host(70.0f);
    auto* both = Put<HealthTrigger>(triggerRow, VECTOR3D());
    Link(both, first);
    Link(both, second);
    Link(first, both);
    Link(second, both);
    ASSERT_EQ(both->Initialize(nullptr), 0);
    EXPECT_EQ(both->GetHostObject(), second->GetEngineObject()) << "the later in link order";

    ErrorSink::Clear();
    EXPECT_EQ(Put<HealthTrigger>(triggerRow, VECTOR3D())->Initialize(nullptr), -6);
    EXPECT_TRUE(Reported(ErrorSink::Take(), "has no links!  It will be destroyed."));
    auto* oneWay = Put<HealthTrigger>(triggerRow, VECTOR3D());
    Link(oneWay, first);
    EXPECT_EQ(oneWay->Initialize(nullptr), -6);
    EXPECT_TRUE(
        Reported(ErrorSink::Take(), "does not have a double-linked host object.  It will be destroyed."));

    Listener* notDamageable = Listen();
    auto* wrong = Put<HealthTrigger>(triggerRow, VECTOR3D());
    Link(wrong, notDamageable);
    Link(notDamageable, wrong);
    ASSERT_EQ(wrong->Initialize(nullptr), 0);
    wrong->Run();
    EXPECT_TRUE(Reported(ErrorSink::Take(), "has a host which is not a DamageableQFLObject!  Giving up..."));
    EXPECT_TRUE(wrong->GetEngineObject()->IsDestroyed());

    const int manaRow = Row(ManaTrigger::Def::kClassId);
    auto* mana = Put<ManaTrigger>(manaRow, VECTOR3D());
    Link(mana, first);
    Link(first, mana);
    ASSERT_EQ(mana->Initialize(nullptr), 0);
    mana->Run();
    EXPECT_TRUE(Reported(ErrorSink::Take(), "has a host which is not a Player!  Giving up..."));
    EXPECT_TRUE(mana->GetEngineObject()->IsDestroyed());
}

TEST_F(ThresholdTest, ATriggerComesBackFromItsSavedRecord) {
    DamageableQFLObject* host = Host(70.0f);
    testsupport::ExpectSaveRoundTrip(*Put<HealthTrigger>(triggerRow, VECTOR3D()),
                                     {
                                         SavedField::Float("the previous value", 42.5f),
                                         SavedField::Link("the host", host->GetEngineObject()),
                                     });
}

// ---- Action objects ----

class ActionTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        npcRow = Row(kNpcClass, {F(100.0f), F(100.0f)});
        actionRow = Row(DamageAction::Def::kClassId);
    }
    int Activate(QFLObject* a, Object* about, unsigned int number = 1) {
        GameMessage m(number, about);
        return g_pMessage->Message(nullptr, a->GetEngineObject(), &m, sizeof m, 1);
    }
    int npcRow = -1, actionRow = -1;
};

TEST_F(ActionTest, TargetsArePassedInThePlayerOrEveryDamageableLink) {
    SetParam(actionRow, DamageAction::Def::HitReactStrength, F(2.0f));
    auto* a = Put<DamageAction>(actionRow, VECTOR3D());
    auto* v = Put<DamageableQFLObject>(npcRow, VECTOR3D());
    Activate(a, nullptr);
    Activate(a, v->GetEngineObject());
    EXPECT_FLOAT_EQ(v->GetHealth(), 90.0f) << "once: a message that names nobody does nothing";

    SetParam(actionRow, DamageAction::Def::Target, ActionObject::kPlayer);
    g_ObjectManager.SetPlayerObject(v->GetEngineObject());
    Activate(a, nullptr);
    EXPECT_FLOAT_EQ(v->GetHealth(), 80.0f);

    SetParam(actionRow, DamageAction::Def::Target, ActionObject::kLinkedObjects);
    auto* w = Put<DamageableQFLObject>(npcRow, VECTOR3D());
    Link(a, v);
    Link(a->GetEngineObject(), Listen()->GetEngineObject());  // cannot be hurt
    Link(a, w);
    Activate(a, nullptr);
    EXPECT_FLOAT_EQ(v->GetHealth(), 70.0f);
    EXPECT_FLOAT_EQ(w->GetHealth(), 90.0f);
    EXPECT_EQ(a->RestoreMethod(), QFLObject::kRestoreAsLevel);
}

TEST_F(ActionTest, PerSecondDealsOneFramesShareAndDestroyEndsIt) {
    SetParam(actionRow, DamageAction::Def::Method, DamageAction::kPerSecond);
    auto* a = Put<DamageAction>(actionRow, VECTOR3D());
    auto* v = Put<DamageableQFLObject>(npcRow, VECTOR3D());
    Advance(33);
    const float step = g_GameState.GetTimeStep();
    ASSERT_NEAR(step, 0.033f, 1e-4f);
    Activate(a, v->GetEngineObject());
    EXPECT_NEAR(v->GetHealth(), 100.0f - 10.0f * step, 1e-4f);
    Activate(a, nullptr, 12);  // the registry's destroy message
    EXPECT_TRUE(a->GetEngineObject()->IsDestroyed());
}

// ---- Detector ----

class DetectorTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        detectorRow = Row(Detector::Def::kClassId);
        npcRow = Row(kNpcClass);
        pushRow = Row(kPushableClass);
    }
    Detector* Make(std::vector<std::pair<int, int>> params = {}) {
        for (auto [index, value] : params) SetParam(detectorRow, index, value);
        auto* d = Put<Detector>(detectorRow, VECTOR3D(8192.0f, 0.0f, 8192.0f), Ball(1024.0f), 1024.0f);
        listener = Listen();
        Link(d, listener);
        EXPECT_EQ(d->Initialize(nullptr), 0);
        EXPECT_FALSE(d->GetEngineObject()->IsVisible());
        return d;
    }
    Object* Thing(int row, const VECTOR3D& at = VECTOR3D(8192.0f, 0.0f, 8192.0f)) {
        return Put<Listener>(row, at)->GetEngineObject();
    }
    // One frame: the detector runs, the objects touching it collide, then its post-run.
    void Frame(Detector* d, std::initializer_list<std::pair<Object*, int>> touching) {
        d->Run();
        for (auto [o, type] : touching) {
            Param_Collide c;
            c.m_pOther = o;
            c.m_nOtherType = type;
            d->ReceiveCollision(&c);
        }
        if (d->GetEngineObject()->RunState() != Object::kRunNever) d->PostRun();
    }
    std::vector<std::pair<unsigned int, Object*>> Told() const {
        std::vector<std::pair<unsigned int, Object*>> out;
        for (const Heard& h : listener->heard) out.push_back({h.number, h.about});
        return out;
    }
    int detectorRow = -1, npcRow = -1, pushRow = -1;
    Listener* listener = nullptr;
};

using Messages = std::vector<std::pair<unsigned int, Object*>>;

TEST_F(DetectorTest, TheHeroEntersStaysLeavesAndTheDetectorRetires) {
    Detector* d = Make();
    Object* hero = Thing(npcRow);
    Object* npc = Thing(npcRow);
    Frame(d, {{npc, 7}});  // not a player
    EXPECT_TRUE(Told().empty());
    Frame(d, {{hero, 3}});
    EXPECT_EQ(d->GetEngineObject()->RunState(), Object::kRunAlways);
    Frame(d, {{hero, 3}});
    Frame(d, {{hero, 3}});
    EXPECT_EQ(Told(), (Messages{{1, hero}, {8, hero}, {8, hero}}));
    Frame(d, {});
    EXPECT_EQ(Told(), (Messages{{1, hero}, {8, hero}, {8, hero}, {2, hero}}));
    EXPECT_TRUE(d->GetEngineObject()->IsDestroyed()) << "detects only once";
}

TEST_F(DetectorTest, TwoNpcsAreTrackedApartWhenNotOnlyOnce) {
    Detector* d = Make({{Detector::Def::Type, Detector::kNpcs}, {Detector::Def::Destroy, 0}});
    Object* a = Thing(npcRow);
    Object* b = Thing(npcRow);
    Frame(d, {{a, 7}, {b, 7}});
    Frame(d, {{b, 7}});
    Frame(d, {});
    EXPECT_EQ(Told(), (Messages{{1, a}, {1, b}, {8, b}, {2, a}, {2, b}}));
    EXPECT_EQ(d->GetEngineObject()->RunState(), Object::kRunNever);
    EXPECT_FALSE(d->GetEngineObject()->IsDestroyed());
}

TEST_F(DetectorTest, FrontOnlyIgnoresTheBackAndForgetsWhoLeftThere) {
    Detector* d = Make({{Detector::Def::Front, 1}});
    // The detector's local z axis points to +z: the front is the -z side.
    Object* behind = Thing(npcRow, VECTOR3D(8192.0f, 0.0f, 8692.0f));
    Object* front = Thing(npcRow, VECTOR3D(8192.0f, 0.0f, 7692.0f));
    EXPECT_FALSE(d->IsInFront(behind));
    EXPECT_TRUE(d->IsInFront(front));
    Frame(d, {{behind, 3}});
    Frame(d, {});
    EXPECT_TRUE(Told().empty()) << "in and out through the back: not a word";
    EXPECT_EQ(d->NumDetectees(), 0) << "and not kept";
    EXPECT_FALSE(d->GetEngineObject()->IsDestroyed());
    Frame(d, {{front, 3}});
    Frame(d, {});
    EXPECT_EQ(Told(), (Messages{{1, front}, {2, front}})) << "an only-once detector is free for the next";
}

TEST_F(DetectorTest, APushableEntersEveryFrameAndNeverLeaves) {
    Detector* d = Make({{Detector::Def::Type, Detector::kPushable}, {Detector::Def::Destroy, 0}});
    Object* block = Thing(pushRow);
    Frame(d, {{block, 8}});
    Frame(d, {{block, 8}});
    Frame(d, {});
    EXPECT_EQ(Told(), (Messages{{1, block}, {1, block}}));
}

TEST_F(DetectorTest, DisablingEmptiesItQuietlyAndEnablingTakesNewEntries) {
    Detector* d = Make({{Detector::Def::Destroy, 0}});
    Object* hero = Thing(npcRow);
    Frame(d, {{hero, 3}});
    GameMessage disable(5, nullptr), enable(4, nullptr);
    g_pMessage->Message(nullptr, d->GetEngineObject(), &disable, sizeof disable, 1);
    EXPECT_TRUE(d->IsDisabled());
    EXPECT_EQ(d->NumDetectees(), 0);
    EXPECT_EQ(d->GetEngineObject()->RunState(), Object::kRunNever);
    Frame(d, {{hero, 3}});
    EXPECT_EQ(Told(), (Messages{{1, hero}})) << "no leave, no entry while disabled";
    g_pMessage->Message(nullptr, d->GetEngineObject(), &enable, sizeof enable, 1);
    Frame(d, {{hero, 3}});
    EXPECT_EQ(Told(), (Messages{{1, hero}, {1, hero}}));
}

TEST_F(DetectorTest, RetiresWithNobodyToTellAndStaysWhenMultiLinked) {
    Detector* lonely = Make();
    lonely->GetEngineObject()->GetLinks().RemoveAllLinks();
    Frame(lonely, {{Thing(npcRow), 3}});
    EXPECT_TRUE(lonely->GetEngineObject()->IsDestroyed());

    Detector* kept = Make();
    kept->GetEngineObject()->SetMultiLinked(true);
    GameMessage destroy(12, nullptr);
    g_pMessage->Message(nullptr, kept->GetEngineObject(), &destroy, sizeof destroy, 1);
    EXPECT_FALSE(kept->GetEngineObject()->IsDestroyed());
    EXPECT_TRUE(kept->IsRetired());
    EXPECT_TRUE(kept->GetEngineObject()->IsNeverCollideable());
    EXPECT_EQ(kept->GetEngineObject()->RunState(), Object::kRunNever);
    EXPECT_EQ(kept->RestoreMethod(), QFLObject::kRestoreLeaveOut);
    Frame(kept, {{Thing(npcRow), 3}});
    EXPECT_TRUE(Told().empty());

    auto* bare = Put<Detector>(detectorRow, VECTOR3D());
    EXPECT_EQ(bare->Initialize(nullptr), -5) << "no model";
}

TEST_F(DetectorTest, AHundredObjectsCrossingAreEachToldInOrder) {
    Detector* d = Make({{Detector::Def::Type, Detector::kPlayerOrNpcs}, {Detector::Def::Destroy, 0}});
    constexpr int kObjects = 100, kInside = 7;
    std::vector<Object*> crowd;
    for (int i = 0; i < kObjects; ++i) crowd.push_back(Thing(npcRow));
    // Object i is inside from frame i to frame i + kInside - 1.
    for (int frame = 0; frame < kObjects + kInside + 2; ++frame) {
        d->Run();
        for (int i = 0; i < kObjects; ++i) {
            if (frame < i || frame >= i + kInside) continue;
            Param_Collide c;
            c.m_pOther = crowd[static_cast<size_t>(i)];
            c.m_nOtherType = i % 2 ? 3 : 7;
            d->ReceiveCollision(&c);
        }
        if (d->GetEngineObject()->RunState() != Object::kRunNever) d->PostRun();
    }
    for (int i = 0; i < kObjects; ++i) {
        std::vector<unsigned int> got;
        for (const Heard& h : listener->heard)
            if (h.about == crowd[static_cast<size_t>(i)]) got.push_back(h.number);
        std::vector<unsigned int> want{1};
        for (int k = 1; k < kInside; ++k) want.push_back(8);
        want.push_back(2);
        EXPECT_EQ(got, want) << i;
    }
    EXPECT_EQ(d->NumDetectees(), 0);
    EXPECT_EQ(d->GetEngineObject()->RunState(), Object::kRunNever);
}

TEST_F(DetectorTest, ADetectorComesBackFromItsSavedRecordAndRefusesABadCount) {
    Object* a = Thing(npcRow);
    Object* b = Thing(npcRow);
    auto* fresh = Put<Detector>(detectorRow, VECTOR3D());
    fresh->AddDetectee(Thing(npcRow));  // as many entries as the record, of other objects
    fresh->AddDetectee(Thing(npcRow));
    testsupport::ExpectSaveRoundTrip(*fresh, {
                                                 SavedField::Int("disabled", 1),
                                                 SavedField::Int("detectees", 2).AsNew(),
                                                 SavedField::Link("first detectee", a),
                                                 SavedField::Link("second detectee", b),
                                             });
    unsigned char bytes[12] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0};
    DataResource in(eDataResourceRead, 0, bytes, sizeof bytes, false);
    auto* other = Put<Detector>(detectorRow, VECTOR3D());
    EXPECT_NE(other->Load(&in), 0);
    EXPECT_EQ(other->NumDetectees(), 0);
}

// ---- Object grouper ----

class GrouperTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        plainRow = Row(0x10106);
        grouperRow = Row(ObjectGrouper::Def::kClassId);
    }
    Object* Plain(const VECTOR3D& at) { return Listen(at)->GetEngineObject(); }
    ObjectGrouper* Group(Object* base, std::initializer_list<Object*> members, int maintain) {
        SetParam(grouperRow, ObjectGrouper::Def::Maintain, maintain);
        auto* g = Put<ObjectGrouper>(grouperRow, VECTOR3D());
        Link(g->GetEngineObject(), base);
        for (Object* m : members) Link(g->GetEngineObject(), m);
        EXPECT_EQ(g->Initialize(nullptr), 0);
        g->Detect();  // the first update takes the relative frames
        return g;
    }
    // The base turned a quarter about y (x goes to -z) and moved.
    static void Turn(Object* base, const VECTOR3D& to) {
        Frame& f = base->GetFrameDirty();
        f.SetAxis(0, VECTOR3D(0.0f, 0.0f, -1.0f));
        f.SetAxis(1, VECTOR3D(0.0f, 1.0f, 0.0f));
        f.SetAxis(2, VECTOR3D(1.0f, 0.0f, 0.0f));
        f.SetPosition(to);
    }
    static void ExpectNear(const VECTOR3D& a, const VECTOR3D& b, const char* what) {
        EXPECT_NEAR((a - b).Mag(), 0.0f, 1e-3f) << what << ": " << a.x << "," << a.y << "," << a.z;
    }
    int plainRow = -1, grouperRow = -1;
};

TEST_F(GrouperTest, MembersKeepPositionOrientationOrBoth) {
    const VECTOR3D start(4096.0f, 0.0f, 4096.0f), moved(6000.0f, 100.0f, 4096.0f);
    struct Case {
        int maintain;
        VECTOR3D position;
        VECTOR3D axis0;
    };
    const Case cases[] = {
        {0, moved + VECTOR3D(0.0f, 0.0f, -100.0f), VECTOR3D(1.0f, 0.0f, 0.0f)},   // Position
        {1, start + VECTOR3D(100.0f, 0.0f, 0.0f), VECTOR3D(0.0f, 0.0f, -1.0f)},   // Orientation
        {2, moved + VECTOR3D(0.0f, 0.0f, -100.0f), VECTOR3D(0.0f, 0.0f, -1.0f)},  // Both
    };
    for (const Case& c : cases) {
        Object* base = Plain(start);
        Object* member = Plain(start + VECTOR3D(100.0f, 0.0f, 0.0f));
        ObjectGrouper* g = Group(base, {member}, c.maintain);
        EXPECT_EQ(g->GetMode(), c.maintain + 1);
        Turn(base, moved);
        g->Detect();
        ExpectNear(member->GetPosition(), c.position, "position");
        ExpectNear(member->GetFrame().GetAxis(0), c.axis0, "axis 0");
    }
}

TEST_F(GrouperTest, AScaledAxisKeepsItsLengthAndGoneMembersDrop) {
    Object* base = Plain(VECTOR3D(4096.0f, 0.0f, 4096.0f));
    Object* scaled = Plain(VECTOR3D(4096.0f, 0.0f, 4296.0f));
    Frame& f = scaled->GetFrameDirty();
    f.SetAxis(2, VECTOR3D(0.0f, 0.0f, 2.0f));
    f.invLength.z = 0.5f;
    SimpleFrame at;
    at.position = VECTOR3D(4000.0f, 0.0f, 4096.0f);
    Object* doomed = g_ObjectManager.MakeObject(plainRow, nullptr, &at, false, nullptr, false, true);
    ASSERT_NE(doomed, nullptr);
    ObjectGrouper* g = Group(base, {scaled, doomed}, 2);
    EXPECT_EQ(g->NumObjects(), 2);
    g_ObjectManager.FreeObject(doomed);
    Turn(base, VECTOR3D(4096.0f, 0.0f, 4096.0f));
    g->Detect();
    EXPECT_EQ(g->NumObjects(), 1);
    EXPECT_NEAR(scaled->GetFrame().GetAxis(2).Mag(), 2.0f, 1e-4f);
    ExpectNear(scaled->GetFrame().GetAxis(2), VECTOR3D(2.0f, 0.0f, 0.0f), "turned with the base");
    ExpectNear(scaled->GetPosition(), VECTOR3D(4296.0f, 0.0f, 4096.0f), "orbits");
}

TEST_F(GrouperTest, NoBaseNoGroupAndAGoneBaseEndsIt) {
    auto* single = Put<ObjectGrouper>(grouperRow, VECTOR3D());
    Link(single->GetEngineObject(), Plain(VECTOR3D()));
    EXPECT_EQ(single->Initialize(nullptr), -9);

    SimpleFrame at;
    Object* base = g_ObjectManager.MakeObject(plainRow, nullptr, &at, false, nullptr, false, true);
    Object* member = Plain(VECTOR3D(300.0f, 0.0f, 0.0f));
    Link(base, member);  // the base's own links are members too
    Link(base, base);
    ErrorSink::Clear();
    auto* g = Put<ObjectGrouper>(grouperRow, VECTOR3D());
    ObjInitParams record;
    record.SetParamType(ObjectGrouper::kGrouperParamType);
    record.pTypeData = &base;
    ASSERT_EQ(g->Initialize(&record), 0);
    EXPECT_TRUE(Reported(ErrorSink::Take(), "Object Hierarchy linked to itself, that's no good"));
    EXPECT_EQ(g->NumObjects(), 1);
    EXPECT_EQ(g->GetObject(0), member);
    g_ObjectManager.FreeObject(base);
    g->Detect();
    EXPECT_TRUE(g->GetEngineObject()->IsDestroyed());
}

TEST_F(GrouperTest, AGrouperComesBackFromItsSavedRecordAndRefusesABadCount) {
    Object* base = Plain(VECTOR3D());
    Object* member = Plain(VECTOR3D());
    ObjectLink probe(member);  // the member's link index, which the entry carries
    // A grouper of one other member, so that the new record is as long as the listed one.
    auto* fresh = Put<ObjectGrouper>(grouperRow, VECTOR3D());
    fresh->AddObject(Plain(VECTOR3D(100000.0f, 0.0f, 100000.0f)), Plain(VECTOR3D(5.0f, 6.0f, 7.0f)));
    std::vector<SavedField> fields{SavedField::Link("base", base), SavedField::Int("members", 1).AsNew()};
    for (int i = 0; i < 12; ++i)
        fields.push_back(
            SavedField::Float(("frame float " + std::to_string(i)).c_str(), 11.0f + static_cast<float>(i)));
    fields.push_back(SavedField::Short("member link index", static_cast<short>(probe.GetLinkValue())));
    fields.push_back(SavedField::Short("padding", 0).AsNew());
    fields.push_back(SavedField::Link("member", member));
    fields.push_back(SavedField::Int("flags", 1));
    testsupport::ExpectSaveRoundTrip(*fresh, fields);

    unsigned char bytes[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x10, 0x00, 0, 0, 0, 0};
    DataResource in(eDataResourceRead, 0, bytes, sizeof bytes, false);
    auto* other = Put<ObjectGrouper>(grouperRow, VECTOR3D());
    EXPECT_NE(other->Load(&in), 0);
    EXPECT_EQ(other->NumObjects(), 0);
}

// ---- The registry's rows of these definitions ----

TEST(LevelDefinitionsTest, RowsCarryTheirNamesAndDefaults) {
    struct Case {
        unsigned int classId;
        int index;
        const char* display;
        unsigned int value;
    };
    const Case cases[] = {
        {DetectorDef::kClassId, DetectorDef::Enabled, "Enabled At Start?", 1},
        {DetectorDef::kClassId, DetectorDef::Type, "Object Type To Detect", 0},
        {DetectorDef::kClassId, DetectorDef::Destroy, "Detect Only Once?", 1},
        {DetectorDef::kClassId, DetectorDef::Front, "Detect Only Through Front?", 0},
        {DetectorDef::kClassId, DetectorDef::MsgEnable, "Message To Enable The Detector", 4},
        {DetectorDef::kClassId, DetectorDef::MsgDisable, "Message To Disable The Detector", 5},
        {DetectorDef::kClassId, DetectorDef::MsgDestroy, "Message To Destroy The Detector", 12},
        {DetectorDef::kClassId, DetectorDef::MsgEnter, "Message To Send When Object Enters", 1},
        {DetectorDef::kClassId, DetectorDef::MsgStay, "Message To Send While Object Remains Inside", 8},
        {DetectorDef::kClassId, DetectorDef::MsgLeave, "Message To Send When Object Leaves", 2},
        {ObjectGrouperDef::kClassId, ObjectGrouperDef::Maintain, "Maintain...", 2},
        {HealthThresholdTriggerDef::kClassId, 0, "Health Threshold", static_cast<unsigned>(F(50.0f))},
        {HealthThresholdTriggerDef::kClassId, 1, "Send Message When Health Goes ... The Threshold", 0},
        {HealthThresholdTriggerDef::kClassId, 2, "Destroy After Sending Message?", 1},
        {HealthThresholdTriggerDef::kClassId, 3, "Message To Send", 0},
        {ManaThresholdTriggerDef::kClassId, 0, "Mana Threshold", static_cast<unsigned>(F(50.0f))},
        {ManaThresholdTriggerDef::kClassId, 1, "Send Message When Mana Goes ... The Threshold", 0},
        {ManaThresholdTriggerDef::kClassId, 2, "Destroy After Sending Message?", 1},
        {DamageActionObjectDef::kClassId, 0, "Object To Perform Action On", 0},
        {DamageActionObjectDef::kClassId, 1, "Message to Activate", 1},
        {DamageActionObjectDef::kClassId, 2, "Message To Destroy", 12},
        {DamageActionObjectDef::kClassId, 3, "Inflict Damage", 0},
        {DamageActionObjectDef::kClassId, 4, "Damage To Inflict", static_cast<unsigned>(F(10.0f))},
        {DamageActionObjectDef::kClassId, 5, "Hit Reaction Strength", 0},
        {DamageActionObjectDef::kClassId, 6, "Special Hit Reaction Type", 0},
    };
    for (const Case& c : cases) {
        const ObjParam* p = GetObjParam(FindObjectDefinition(c.classId), c.index);
        ASSERT_NE(p, nullptr) << c.display;
        EXPECT_STREQ(p->pszDisplayName, c.display);
        EXPECT_EQ(p->uiDefault, c.value) << c.display;
    }
}

}  // namespace leveltriggerstest_cpp
}  // namespace
}  // namespace leveltest
