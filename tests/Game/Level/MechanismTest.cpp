// Mechanisms: the speed profile of a motion and its end messages, starts, stops and reversals in
// each phase, automatic reversal with pauses, a mechanism carried by something else, the damage it
// deals by its speed and direction, its sounds, its save record and the registry's row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/World/GameMessage.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Level/Mechanism.h"
#include "LevelTestSounds.h"
#include "support/SaveRoundTrip.h"

namespace leveltest {
namespace {
namespace mechanismtest_cpp {

using gametest::F;
using testsupport::SavedField;
using Def = MechanismDef;

constexpr float kLu = 2048.0f;
enum : unsigned int { kMsgAtStart = 50, kMsgAtEnd = 51 };

// A damageable object that keeps the records it was handed.
class Victim : public DamageableQFLObject {
public:
    explicit Victim(Object* o) : DamageableQFLObject(o) {}
    float ProcessDamage(DamageInfo& info) override {
        hits.push_back(info.m_fDamage);
        sources.push_back(info.m_eSource);
        return 0.0f;
    }
    std::vector<float> hits;
    std::vector<int> sources;
};

bool Reported(const std::vector<std::string>& errors, const std::string& text) {
    return std::any_of(errors.begin(), errors.end(),
                       [&](const std::string& e) { return e.find(text) != std::string::npos; });
}

class MechanismTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        use = std::make_unique<UseSounds>(&sounds);
    }
    void TearDown() override {
        // The mechanisms stop their sounds while the test's sound database is in place.
        for (auto& g : game) g->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        game.clear();
        use.reset();
        LevelObjectTest::TearDown();
    }
    // A mechanism at `at`, sliding along its z axis (the registry's default) and run every frame;
    // the listener hears its end messages.
    Mechanism* Make(std::vector<std::pair<int, int>> values, const VECTOR3D& at = VECTOR3D(),
                    const std::vector<std::pair<int, std::vector<int>>>& lists = {}) {
        values.insert(values.begin(), {{Def::RunVisible, 0},
                                       {Def::MsgStartSlide, kMsgAtStart},
                                       {Def::MsgEndSlide, kMsgAtEnd},
                                       {Def::MsgStartRotate, kMsgAtStart},
                                       {Def::MsgEndRotate, kMsgAtEnd}});
        const int row = Row(Def::kClassId, gametest::TemplateValues(Def::kClassId, values, lists));
        Mechanism* m = Put<Mechanism>(row, at, Ball(300.0f));
        listener = Listen();
        Link(m, listener);
        EXPECT_EQ(m->Initialize(nullptr), 0);
        return m;
    }
    static void Send(Mechanism* m, unsigned int number) {
        g_pMessage->SendMessage(nullptr, m->GetEngineObject(), static_cast<int>(number), nullptr);
    }
    // One frame of `ms`, run when the run state lets it.
    void Step(Mechanism* m, unsigned int ms = 100) {
        Advance(ms);
        if (m->GetEngineObject()->RunState() != Object::kRunNever) m->Run();
    }
    int Settle(Mechanism* m, int most = 400) {
        int n = 0;
        for (; n < most && m->GetEngineObject()->RunState() != Object::kRunNever; ++n) Step(m);
        return n;
    }
    static float Slid(Mechanism* m) { return m->GetEngineObject()->GetPosition().z / kLu; }
    std::vector<unsigned int> Heard() const {
        std::vector<unsigned int> out;
        for (const leveltest::Heard& h : listener->heard) out.push_back(h.number);
        return out;
    }

    LevelSounds sounds;
    std::unique_ptr<UseSounds> use;
    Listener* listener = nullptr;
};

// A 4-lu slide of 5 s with 1-s ramps cruises at 1 lu/s and arrives after 5 s, telling its links;
// a 1-lu slide of the same times has a top speed of 0.25 lu/s.
TEST_F(MechanismTest, AFullSlideFollowsItsProfileAndTellsItsEnd) {
    Mechanism* m = Make({{Def::SlideDist, F(4.0f)}});
    EXPECT_EQ(m->GetEngineObject()->RunState(), Object::kRunNever) << "idle after its first run";
    EXPECT_FLOAT_EQ(m->GetSlide().GetTopSpeed(), 1.0f);
    Send(m, 6);  // the registry's SlideToEnd
    for (int i = 0; i < 25; ++i) Step(m);
    EXPECT_EQ(m->GetSlide().GetPhase(), MechanismMotion::kCruising);
    EXPECT_NEAR(m->GetSlide().GetSpeed(-1.0f), 1.0f, 1e-4f);
    EXPECT_NEAR(Slid(m), 2.0f, 1e-3f) << "half way at half time";
    for (int i = 0; i < 24; ++i) Step(m);
    EXPECT_LT(Slid(m), 4.0f);
    EXPECT_TRUE(Heard().empty());
    Step(m);
    Step(m);
    EXPECT_FLOAT_EQ(Slid(m), 4.0f);
    EXPECT_EQ(Heard(), std::vector<unsigned int>{kMsgAtEnd});
    EXPECT_EQ(m->GetEngineObject()->RunState(), Object::kRunNever);

    Mechanism* short_ = Make({{Def::SlideDist, F(1.0f)}});
    EXPECT_FLOAT_EQ(short_->GetSlide().GetTopSpeed(), 0.25f);
}

// Ramps longer than the whole motion are reported by the motion's name and run as ramps of
// 0.01 s; a total time of 0 or less, which would make the top speed infinite or negative, is
// raised to the two ramps and 0.01 s more, with the same report.
TEST_F(MechanismTest, InconsistentTimesAreReportedAndMadeUsable) {
    const struct {
        float total;
        bool rotation;
        float topSpeed;
    } cases[] = {
        {1.0f, false, 1.0f / 0.99f},
        {1.0f, true, 90.0f / 0.99f},
        {0.0f, false, 1.0f / 0.02f},
        {-3.0f, true, 90.0f / 0.02f},
    };
    for (const auto& c : cases) {
        ErrorSink::Clear();
        Mechanism* m = Make({{c.rotation ? Def::RotTotalTime : Def::SlideTotalTime, F(c.total)}});
        const MechanismMotion& motion = c.rotation ? m->GetRotation() : m->GetSlide();
        const std::string name = c.rotation ? "Rotation" : "Sliding";
        EXPECT_TRUE(Reported(ErrorSink::Take(), name + " : Accel time + Decel time > Total Time")) << c.total;
        EXPECT_NEAR(motion.GetTopSpeed(), c.topSpeed, c.topSpeed * 1e-4f) << c.total;
        EXPECT_NEAR(motion.GetAcceleration(), c.topSpeed / 0.01f, c.topSpeed * 1e-2f) << c.total;
        EXPECT_NEAR(motion.GetDeceleration(), c.topSpeed / 0.01f, c.topSpeed * 1e-2f) << c.total;
    }
    Mechanism* m = Make({{Def::SlideTotalTime, F(0.0f)}, {Def::SlideDist, F(2.0f)}});
    Send(m, 6);
    Settle(m, 5);
    EXPECT_FLOAT_EQ(Slid(m), 2.0f) << "the quick slide arrives and rests";
}

// SlideToEnd while accelerating toward the end changes nothing; SlideToStart then brakes at the
// deceleration rate and returns to the start, where it tells its links.
TEST_F(MechanismTest, AReversalWhileAcceleratingBrakesAndReturns) {
    Mechanism* m = Make({{Def::SlideDist, F(4.0f)}});
    Send(m, 6);
    Step(m);
    Step(m);
    MechanismMotion& s = m->GetSlide();
    ASSERT_EQ(s.GetPhase(), MechanismMotion::kAccelerating);
    const float duration = s.GetPhaseDuration(), speed = s.GetPhaseStartSpeed();
    Send(m, 6);
    EXPECT_EQ(s.GetPhase(), MechanismMotion::kAccelerating);
    EXPECT_FLOAT_EQ(s.GetPhaseDuration(), duration);
    EXPECT_FLOAT_EQ(s.GetPhaseStartSpeed(), speed);
    const float u = s.GetSpeed(-1.0f);
    Send(m, 10);  // SlideToStart
    EXPECT_EQ(s.GetPhase(), MechanismMotion::kDecelerating);
    EXPECT_FLOAT_EQ(s.GetPhaseAcceleration(), -s.GetDeceleration());
    EXPECT_NEAR(s.GetPhaseDuration(), u / s.GetDeceleration(), 1e-5f);
    EXPECT_TRUE(s.IsStartPending());
    float furthest = 0.0f;
    for (int i = 0; i < 200 && m->GetEngineObject()->RunState() != Object::kRunNever; ++i) {
        Step(m);
        furthest = std::max(furthest, Slid(m));
    }
    EXPECT_GT(furthest, 0.0f);
    EXPECT_LT(furthest, 0.5f);
    EXPECT_FLOAT_EQ(Slid(m), 0.0f);
    EXPECT_EQ(Heard(), std::vector<unsigned int>{kMsgAtStart}) << "only the stop at the start is told";
}

// A stop while cruising brakes at once and rests between the ends, telling nothing; Resume sets
// off again toward the same end.
TEST_F(MechanismTest, AStopWhileCruisingBrakesAndResumeGoesOn) {
    Mechanism* m = Make({{Def::SlideDist, F(4.0f)}});
    Send(m, 6);
    for (int i = 0; i < 20; ++i) Step(m);
    ASSERT_EQ(m->GetSlide().GetPhase(), MechanismMotion::kCruising);
    const float at = Slid(m);
    Send(m, 2);  // StopSlide
    Step(m);
    EXPECT_EQ(m->GetSlide().GetPhase(), MechanismMotion::kDecelerating);
    Settle(m);
    EXPECT_GT(Slid(m), at);
    EXPECT_LT(Slid(m), at + 0.6f) << "braked over its one-second ramp";
    EXPECT_TRUE(Heard().empty());
    Send(m, 1);  // ResumeSlide
    Settle(m);
    EXPECT_FLOAT_EQ(Slid(m), 4.0f);
    EXPECT_EQ(Heard(), std::vector<unsigned int>{kMsgAtEnd});
}

// With its loop on, a pause of 2 s at the start and none at the end the slide turns back at the
// end at once and waits 2 s at the start, telling each arrival.
TEST_F(MechanismTest, ALoopingSlidePausesAtTheStartOnlyAndTellsEachArrival) {
    Mechanism* m = Make({{Def::SlideDist, F(2.0f)},
                         {Def::SlideTotalTime, F(2.0f)},
                         {Def::SlideAccelTime, F(0.5f)},
                         {Def::SlideDecelTime, F(0.5f)},
                         {Def::SlideLoop, 1},
                         {Def::SlidePauseStart, F(2.0f)}});
    Send(m, 6);
    std::vector<std::pair<int, unsigned int>> told;  // frame, message
    for (int frame = 1; frame <= 100; ++frame) {
        const size_t before = listener->heard.size();
        Step(m);
        if (listener->heard.size() != before) told.push_back({frame, listener->heard.back().number});
    }
    ASSERT_GE(told.size(), 4u);
    EXPECT_EQ(told[0].second, kMsgAtEnd);
    EXPECT_EQ(told[1].second, kMsgAtStart);
    EXPECT_EQ(told[2].second, kMsgAtEnd);
    EXPECT_NEAR(told[1].first - told[0].first, 20, 1) << "no pause at the end";
    EXPECT_NEAR(told[2].first - told[1].first, 40, 1) << "2 s at the start, then the 2-s slide";
    EXPECT_EQ(m->GetEngineObject()->RunState(), Object::kRunAlways) << "it never rests";
}

// Moved by something else (a carrier turning it a quarter turn and lifting it), the mechanism
// keeps sliding along its own axis as turned, from its base as moved.
TEST_F(MechanismTest, ACarriedMechanismSlidesAlongItsTurnedAxis) {
    Mechanism* m = Make({{Def::SlideDist, F(4.0f)}});
    Send(m, 6);
    for (int i = 0; i < 20; ++i) Step(m);
    const float s = m->GetSlide().GetPosition(-1.0f, false);
    Frame& f = m->GetEngineObject()->GetFrameDirty();
    f.RotateXForm(1.5707963f, VECTOR3D(0.0f, 1.0f, 0.0f));
    f.position = f.position + VECTOR3D(0.0f, 1000.0f, 0.0f);
    const VECTOR3D axis = f.GetAxis(2) * f.invLength.z;
    const VECTOR3D base = f.position - axis * (s * kLu);
    Step(m);
    const float now = m->GetSlide().GetPosition(-1.0f, false);
    const VECTOR3D want = base + axis * (now * kLu);
    const VECTOR3D got = m->GetEngineObject()->GetPosition();
    EXPECT_NEAR(got.x, want.x, 0.5f);
    EXPECT_NEAR(got.y, want.y, 0.5f);
    EXPECT_NEAR(got.z, want.z, 0.5f);
    EXPECT_GT(now, s);
}

// Damage by speed: struck at 1.5 lu/s with a full-damage speed of 3 and a slide damage of 10 an
// object ahead of the moving face takes 5, one behind it the whole 10. Without DamageNPCs ground
// enemies are spared and flying ones are not; a slide heading back hurts nothing "Forward Only".
TEST_F(MechanismTest, DamageGoesByTheSlidesSpeedItsWayAndWhatIsStruck) {
    Mechanism* m = Make({{Def::SlideDist, F(6.0f)},
                         {Def::DamageSlide, 10},
                         {Def::SlideVelDamage, 1},
                         {Def::SlideVelMax, F(3.0f)},
                         {Def::DamageNPCs, 0}});
    Send(m, 6);
    for (int i = 0; i < 25; ++i) Step(m);
    ASSERT_NEAR(m->GetSlide().GetSpeed(-1.0f), 1.5f, 1e-4f);
    const VECTOR3D at = m->GetEngineObject()->GetPosition();
    const int row = Row(0x10106);
    const struct {
        VECTOR3D offset;
        unsigned int type;
        float damage;  // 0: none
    } cases[] = {
        {VECTOR3D(0.0f, 0.0f, 600.0f), 11, 5.0f},
        {VECTOR3D(0.0f, 0.0f, -600.0f), 11, 10.0f},
        {VECTOR3D(0.0f, 0.0f, 600.0f), 7, 0.0f},
        {VECTOR3D(0.0f, 0.0f, 600.0f), 6, 5.0f},
    };
    for (const auto& c : cases) {
        Victim* v = Put<Victim>(row, at + c.offset, nullptr, 100.0f);
        v->GetEngineObject()->SetObjectType(c.type);
        Param_Collide hit;
        hit.m_pOther = v->GetEngineObject();
        m->ReceiveCollision(&hit);
        if (c.damage == 0.0f) {
            EXPECT_TRUE(v->hits.empty()) << c.type;
        } else {
            ASSERT_EQ(v->hits.size(), 1u) << c.type;
            EXPECT_NEAR(v->hits[0], c.damage, 1e-3f) << c.offset.z << " " << c.type;
            EXPECT_EQ(v->sources[0], eDamageMechanism);
        }
    }
    Listener* plain = Listen(at + VECTOR3D(0.0f, 0.0f, 600.0f));
    Param_Collide hit;
    hit.m_pOther = plain->GetEngineObject();
    EXPECT_EQ(m->ReceiveCollision(&hit), 0) << "not damageable";

    Send(m, 10);  // heading back: "Forward Only" spares all
    for (int i = 0; i < 15; ++i) Step(m);
    ASSERT_LT(m->GetSlide().GetSpeed(-1.0f), 0.0f);
    Victim* v = Put<Victim>(row, m->GetEngineObject()->GetPosition() + VECTOR3D(0.0f, 0.0f, -600.0f), nullptr,
                            100.0f);
    hit.m_pOther = v->GetEngineObject();
    m->ReceiveCollision(&hit);
    EXPECT_TRUE(v->hits.empty());
}

// The rotation's damage scales by its angular speed against its full-damage speed.
TEST_F(MechanismTest, RotationDamageScalesByTheAngularSpeed) {
    Mechanism* m = Make({{Def::RotDist, F(360.0f)},
                         {Def::RotTotalTime, F(5.0f)},
                         {Def::DamageRotate, 8},
                         {Def::RotateVelDamage, 1},
                         {Def::RotateVelMax, F(180.0f)}});
    Send(m, 9);  // RotatePositive: cruises at 90 degrees a second
    for (int i = 0; i < 25; ++i) Step(m);
    ASSERT_NEAR(m->GetRotation().GetSpeed(-1.0f), 90.0f, 1e-3f);
    Victim* v = Put<Victim>(Row(0x10106), VECTOR3D(0.0f, 0.0f, 600.0f), nullptr, 100.0f);
    Param_Collide hit;
    hit.m_pOther = v->GetEngineObject();
    m->ReceiveCollision(&hit);
    ASSERT_EQ(v->hits.size(), 1u);
    EXPECT_NEAR(v->hits[0], 4.0f, 1e-3f);
}

// Sounds by phase: the acceleration one-shot as it sets off, the loop (on the mechanism) while it
// cruises, stopped as it brakes, the deceleration one-shot, and the stop one-shot at rest. A
// mechanism destroyed while its loop plays stops it.
TEST_F(MechanismTest, EachPhasePlaysItsSoundsAndADestroyedMechanismStopsThem) {
    enum : int { kAccel = 201, kFull = 202, kDecel = 203, kStop = 204 };
    const std::vector<std::pair<int, std::vector<int>>> lists = {{Def::SndSlideForwardAccel, {kAccel}},
                                                                 {Def::SndSlideForwardFull, {kFull}},
                                                                 {Def::SndSlideForwardDecel, {kDecel}},
                                                                 {Def::SndSlideForwardStop, {kStop}}};
    Mechanism* m = Make({{Def::SlideDist, F(4.0f)}}, VECTOR3D(), lists);
    EXPECT_TRUE(sounds.played.empty()) << "nothing at rest";
    Send(m, 6);
    Settle(m);
    EXPECT_EQ(sounds.Ids(), (std::vector<unsigned int>{kAccel, kFull, kDecel, kStop}));
    EXPECT_TRUE(sounds.played[1].attached);
    EXPECT_EQ(sounds.stopped, std::vector<int>{sounds.HandleOf(kFull)}) << "the loop stops as it brakes";
    EXPECT_EQ(m->GetSlide().GetLoopHandle(), 0);

    Mechanism* moving = Make({{Def::SlideDist, F(4.0f)}}, VECTOR3D(), lists);
    Send(moving, 6);
    for (int i = 0; i < 20; ++i) Step(moving);
    const int loop = moving->GetSlide().GetLoopHandle();
    ASSERT_NE(loop, 0);
    sounds.stopped.clear();
    moving->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
    game.erase(std::find_if(game.begin(), game.end(), [&](const auto& g) { return g.get() == moving; }));
    EXPECT_NE(std::find(sounds.stopped.begin(), sounds.stopped.end(), loop), sounds.stopped.end());
}

TEST_F(MechanismTest, AMechanismComesBackFromItsSavedRecord) {
    Mechanism* fresh = Make({{Def::SlideDist, F(4.0f)}});
    std::vector<SavedField> fields;
    for (const char* motion : {"slide ", "rotation "}) {
        const std::string p(motion);
        fields.push_back(SavedField::Float((p + "destination").c_str(), 0.0f));
        fields.push_back(SavedField::Int((p + "phase").c_str(), MechanismMotion::kCruising));
        fields.push_back(SavedField::Float((p + "duration").c_str(), 2.5f));
        fields.push_back(SavedField::Float((p + "elapsed").c_str(), 1.25f));
        fields.push_back(SavedField::Float((p + "start position").c_str(), 0.75f));
        fields.push_back(SavedField::Float((p + "start speed").c_str(), -1.0f));
        fields.push_back(SavedField::Float((p + "acceleration").c_str(), 0.5f));
        fields.push_back(SavedField::Int((p + "start pending").c_str(), 1));
        fields.push_back(SavedField::Int((p + "stopped").c_str(), 0));
    }
    for (int i = 0; i < 3; ++i) fields.push_back(SavedField::Float("slide axis", 3.0f + i));
    for (const char* frame : {"last frame ", "base frame "})
        for (int i = 0; i < 15; ++i)
            fields.push_back(SavedField::Float((std::string(frame) + std::to_string(i)).c_str(), 0.5f + i));
    testsupport::ExpectSaveRoundTrip(*fresh, fields);
}

TEST(MechanismDefinitionsTest, TheRowCarriesItsDefaults) {
    const struct {
        int index;
        unsigned int value;
    } cases[] = {
        {Def::NpcAvoid, 0},
        {Def::SlideTotalTime, unsigned(F(5.0f))},
        {Def::SlideAccelTime, unsigned(F(1.0f))},
        {Def::SlideDecelTime, unsigned(F(1.0f))},
        {Def::SlideDist, unsigned(F(1.0f))},
        {Def::SlideAxis, 2},
        {Def::SlideLoop, 0},
        {Def::SlidePauseStart, 0},
        {Def::SlidePauseEnd, 0},
        {Def::SlideStartEnd, 0},
        {Def::RotTotalTime, unsigned(F(5.0f))},
        {Def::RotAccelTime, unsigned(F(1.0f))},
        {Def::RotDecelTime, unsigned(F(1.0f))},
        {Def::RotDist, unsigned(F(90.0f))},
        {Def::RotAxis, 1},
        {Def::RunVisible, 1},
        {Def::DamageSlide, 0},
        {Def::DamageDirection, 0},
        {Def::SlideVelMax, unsigned(F(3.0f))},
        {Def::DamageRotate, 0},
        {Def::RotateVelMax, unsigned(F(90.0f))},
        {Def::DamageNPCs, 1},
        {Def::HitReactionStrength, unsigned(F(1.0f))},
        {Def::MsgStartSlide, 0},
        {Def::MsgEndRotate, 0},
        {Def::MsgSlideToStart, 10},
        {Def::MsgSlideToEnd, 6},
        {Def::MsgSlideStop, 2},
        {Def::MsgSlideResume, 1},
        {Def::MsgRotNegative, 8},
        {Def::MsgRotPositive, 9},
        {Def::MsgRotStop, 0},
        {Def::MsgRotResume, 0},
    };
    for (const auto& c : cases) {
        const ObjParam* p = GetObjParam(FindObjectDefinition(Def::kClassId), c.index);
        ASSERT_NE(p, nullptr) << c.index;
        EXPECT_EQ(p->uiDefault, c.value) << p->pszKey;
    }
}

}  // namespace mechanismtest_cpp
}  // namespace
}  // namespace leveltest
