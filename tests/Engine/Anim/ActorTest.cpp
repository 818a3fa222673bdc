// Actors: key selection, looping and one-shot ends, cross-fades and blend sync, the order of
// requests behind a slow load, root motion over loop seams, and a volume run of many actors
// checked against a reference evaluation written from the formulas.
#include <cmath>

#include "AnimTestSupport.h"
#include "Engine/Model/ModelTestSupport.h"
#include "Engine/World/ObjectManager.h"
#include "support/Volume.h"

namespace {
namespace actortest_cpp {

using namespace animtest;

constexpr float kStep = 1.0f / 30.0f;

void ExpectNear(const Quaternion& a, const Quaternion& b, float tol = 1e-4f) {
    // q and -q are one rotation.
    const float na = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w);
    const float nb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w);
    const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) / (na * nb);
    EXPECT_NEAR(d, 1.0f, tol) << a.x << " " << a.y << " " << a.z << " " << a.w << " vs " << b.x << " " << b.y
                              << " " << b.z << " " << b.w;
}

Quaternion Q(const std::array<float, 4>& r) { return Quaternion(r[0], r[1], r[2], r[3]); }

class ActorTest : public AnimFixture {
protected:
    // Character 1 (3 nodes); 1 looping 1 s, keys every 0.25 s; 2 the same one-shot; 3 a 2 s
    // looping motion; 4 a 30-node walk is not needed here.
    void WriteBasic() {
        Write({{1, CharacterUnit(Skeleton(3, Id(1)))}}, {{1, Motion(3, 1.0f, 0.25f, 1.0f, 2.0f)},
                                                         {2, Motion(3, 1.0f, 0.25f, 1.0f, 2.0f, false)},
                                                         {3, Motion(3, 2.0f, 0.5f, -2.0f, 0.0f)}});
        for (uint16_t u : {1, 2, 3}) ReleaseUnit(LoadAnimation(u));
    }
    static void ReleaseUnit(DataUnit* u) {
        if (u) u->Release();
    }
    static Quaternion KeyRotation(int node, float time, float length = 1.0f, float turn = 1.0f) {
        return Q(RotY(turn * static_cast<float>(node + 1) * time / length));
    }
};

TEST_F(ActorTest, KeySelectionAtExactTimesAndLoopOrOneShotEnds) {
    WriteBasic();
    Actor* a = MakeActor(1);
    ASSERT_TRUE(a->IsCharacterSetUp());
    struct Case {
        uint16_t anim;
        float time;
        Quaternion expected;
    };
    const Quaternion k75 = KeyRotation(1, 0.75f), k0 = KeyRotation(1, 0.0f);
    const Case cases[] = {
        {1, 0.5f, KeyRotation(1, 0.5f)},  // on a key: that key
        {1, 0.0f, KeyRotation(1, 0.0f)},  // time 0: key 0
        {1, 0.6f, KeyRotation(1, 0.5f).SlerpTo(KeyRotation(1, 0.75f), 0.4f)},
        {1, 0.9f, k75.SlerpTo(k0, 0.6f)},  // looping: past the last key toward key 0 at the length
        {2, 0.9f, k75},                    // one-shot: the last key holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        ASSERT_EQ(Play(a, 0, c.anim), 3);
        a->GetController(0).m_fTime = c.time;
        ASSERT_TRUE(a->AnimateCharacter(true));
        ExpectNear(a->GetNodeRecord(1).currentRotation, c.expected);
    }
    // The hierarchy: node 1's frame is its local frame followed by the root's.
    const NodeRecord& root = a->GetNodeRecord(0);
    const NodeRecord& child = a->GetNodeRecord(1);
    SimpleFrame local;
    child.currentRotation.ToMatrix(local.m);
    local.position = child.currentTranslation;
    SimpleFrame expected;
    expected.AnimMatMult(local, root.frame);
    EXPECT_TRUE(expected.IsEqual(child.frame, 1e-4f));
}

TEST_F(ActorTest, TimingOfOneShotEndsAndLoopWraps) {
    tools::AnimationDesc loop = Motion(3, 1.0f, 0.25f, 1.0f, 2.0f);
    loop.events = {{1, 0.97f, 0, 5}, {1, 0.02f, 0, 6}, {1, 0.5f, 0, 7}, {1, 0.99f, 2, 8}};
    Write({{1, CharacterUnit(Skeleton(3))}}, {{1, loop}, {2, Motion(3, 1.0f, 0.25f, 1.0f, 2.0f, false)}});
    ReleaseUnit(LoadAnimation(1));
    ReleaseUnit(LoadAnimation(2));
    Actor* a = MakeActor(1);
    AnimClock::Inject(0.0f, 0.1f);

    ASSERT_EQ(Play(a, 0, 2), 3);
    a->GetController(0).m_fTime = 0.8f;
    a->UpdateAnimationTimes();
    EXPECT_FLOAT_EQ(a->GetAnimTime(0), 1.0f) << "the next step would reach the end";
    EXPECT_EQ(a->GetAnimSpeed(0), 0.0f);
    EXPECT_TRUE(a->IsAnimDone(0));
    a->UpdateAnimationTimes();
    EXPECT_FLOAT_EQ(a->GetAnimTime(0), 1.0f);

    ASSERT_EQ(Play(a, 0, 1), 3);
    ActorSetChannel time;
    time.animation = Id(1);
    time.flags = ActorSetChannel::kTime;
    time.time = 2.95f;  // wrapped into the animation: 0.95
    ASSERT_EQ(a->SetChannel(0, &time), 3);
    EXPECT_NEAR(a->GetAnimTime(0), 0.95f, 1e-5f);
    const VECTOR3D before = a->RootPositionBase(false);
    a->ProcessEvents();
    a->UpdateAnimationTimes();
    EXPECT_NEAR(a->GetAnimTime(0), 0.05f, 1e-4f);
    // At or after 0.95 or before 0.05, in file order; node 2 inherits the root's controller.
    ASSERT_EQ(a->GetNumFiredEvents(), 3);
    EXPECT_EQ(a->GetFiredEvent(0).event->value, 5u);
    EXPECT_EQ(a->GetFiredEvent(1).event->value, 6u);
    EXPECT_EQ(a->GetFiredEvent(2).event->value, 8u);
    EXPECT_NEAR(a->RootPositionBase(false).z, before.z - 2.0f * 2048.0f, 1e-2f) << "one loop's travel";
}

TEST_F(ActorTest, CrossFadeFractionsAndBlendSync) {
    WriteBasic();
    Actor* a = MakeActor(1);
    AnimClock::Inject(10.0f, kStep);
    ASSERT_EQ(Play(a, 0, 1), 3);
    ASSERT_TRUE(a->AnimateCharacter(true));  // the first evaluation sizes the node records
    a->GetController(0).m_fTime = 0.5f;
    ASSERT_EQ(Play(a, 0, 3, 0.5f), 3);
    NodeController& c = a->GetController(0);
    EXPECT_TRUE(c.m_dwFlags & NodeController::kInTransition);
    EXPECT_EQ(static_cast<uint32_t>(c.m_TransitionSource), Id(1));
    EXPECT_FLOAT_EQ(c.m_dTransFract, 1.0f);
    ASSERT_TRUE(a->AnimateCharacter(true));
    {
        SCOPED_TRACE("fraction 1: the animation left");
        ExpectNear(a->GetNodeRecord(2).currentRotation, KeyRotation(2, 0.5f));
    }

    struct Step {
        float at, fraction;
    };
    for (Step s : {Step{10.125f, 1.0f - 2.0f * 0.25f * 0.25f},
                   Step{10.375f, 1.0f - (-2.0f * 0.75f * 0.75f + 3.0f - 1.0f)}}) {
        AnimClock::Inject(s.at, 0.0f);
        c.UpdateTransitionFactors();
        EXPECT_NEAR(c.m_dTransFract, s.fraction, 1e-5f);
    }
    AnimClock::Inject(10.6f, 0.0f);
    c.UpdateTransitionFactors();
    EXPECT_FALSE(c.m_dwFlags & NodeController::kInTransition);
    c.m_fTime = 0.0f;
    ASSERT_TRUE(a->AnimateCharacter(true));
    {
        SCOPED_TRACE("fraction 0: the new one");
        ExpectNear(a->GetNodeRecord(2).currentRotation, KeyRotation(2, 0.0f, 2.0f, -2.0f));
    }

    // Blend sync: at 0.5 s of a 1 s main animation a 2 s blend is sampled at 1.0 s.
    ASSERT_EQ(Play(a, 0, 1), 3);
    c.UpdateTransitionFactors();
    ActorSetChannel blend;
    blend.flags = ActorSetChannel::kBlend | ActorSetChannel::kBlendFraction;
    blend.blendAnimation = Id(3);
    blend.blendFraction = 1.0f;
    blend.EnableBlendSync(true);
    ASSERT_EQ(a->SetChannel(0, &blend), 3);
    EXPECT_TRUE(c.m_dwFlags & NodeController::kBlending);
    c.m_fTime = 0.5f;
    c.m_dwFlags &= ~NodeController::kInTransition;
    ASSERT_TRUE(a->AnimateCharacter(true));
    ExpectNear(a->GetNodeRecord(2).currentRotation, KeyRotation(2, 1.0f, 2.0f, -2.0f));
    for (float bad : {0.0f, 1.5f}) {
        blend.blendFraction = bad;
        ASSERT_EQ(a->SetChannel(0, &blend), 3);
        EXPECT_FALSE(c.m_dwFlags & NodeController::kBlending) << bad;
    }
}

TEST_F(ActorTest, RequestsBehindASlowLoadRunInOrder) {
    Write({{1, CharacterUnit(Skeleton(3))}}, {{1, Motion(3, 1.0f, 0.25f, 1.0f, 0.0f)},
                                              {2, Motion(3, 1.0f, 0.25f, 1.0f, 0.0f)},
                                              {3, Motion(3, 4.0f, 0.25f, 1.0f, 0.0f)}});
    ReleaseUnit(LoadAnimation(2));
    Actor* a = MakeActor(1);
    tools::ModelUnitResources slow = tools::AnimationResources(Motion(3, 1.0f, 0.25f, 1.0f, 0.0f));
    {
        modeltest::OrderedLoaderScope held;  // unit 1's chunks wait until delivered
        ASSERT_EQ(Play(a, 0, 1), 2);
        EXPECT_TRUE(a->IsAnyAnimationPending());
        EXPECT_EQ(Play(a, 0, 2, 0.25f), 2) << "queued behind the waiting request";
        EXPECT_EQ(static_cast<uint32_t>(a->GetAnimID(0)), 0u);
        held.loader.Deliver({0, 1, 2, 3}, slow);
    }
    EXPECT_FALSE(a->IsAnyAnimationPending());
    EXPECT_EQ(static_cast<uint32_t>(a->GetAnimID(0)), Id(2));
    EXPECT_EQ(static_cast<uint32_t>(a->GetController(0).m_TransitionSource), Id(1)) << "first 1, then 2";

    // A catching-up request starts as if it had run since it was asked for.
    AnimClock::Inject(5.0f, kStep);
    {
        modeltest::OrderedLoaderScope held;
        ActorSetChannel r;
        r.animation = Id(3);
        r.flags = ActorSetChannel::kTime | ActorSetChannel::kCatchUp;
        r.time = 0.5f;
        ASSERT_EQ(a->SetChannel(0, &r), 2);
        AnimClock::Inject(5.3f, kStep);
        held.loader.Deliver({0, 1, 2, 3}, tools::AnimationResources(Motion(3, 4.0f, 0.25f, 1.0f, 0.0f)));
    }
    EXPECT_NEAR(a->GetAnimTime(0), 0.8f, 1e-4f);

    // An actor destroyed while its request waits is never reached by the completion.
    g_Animdb.FlushAll(true, 0);
    {
        modeltest::OrderedLoaderScope held;
        Actor* gone = MakeActor(1);
        ASSERT_EQ(Play(gone, 0, 1), 2);
        Actor::Destroy(gone);
        m_Actors.pop_back();
        held.loader.Deliver({0, 1, 2, 3}, slow);
    }
}

// A looping walk moves its object by its whole travel each loop, with no jump back at the seam.
TEST_F(ActorTest, RootMotionOverManyLoopsHasNoJumpAtTheWrap) {
    Write({{1, CharacterUnit(Skeleton(3))}}, {{1, Motion(3, 1.0f, 0.25f, 0.5f, 2.0f)}});
    Animation* walk = LoadAnimation(1);
    const float travel = walk->GetMaxTranslation().z;
    walk->Release();
    ASSERT_FLOAT_EQ(travel, 4096.0f);
    Actor* a = MakeActor(1);
    a->EnableRootNodeFrameTranslationZ(true);
    ASSERT_EQ(Play(a, 0, 1), 3);
    AnimClock::Inject(0.0f, kStep);
    const int loops = 100, frames = loops * 30;
    float last = a->GetObject()->GetPosition().z;
    float smallest = 1e9f, largest = 0.0f;
    for (int f = 0; f < frames; ++f) {
        a->UpdateAnimationTimes();
        ASSERT_TRUE(a->AnimateCharacter(true));
        const float z = a->GetObject()->GetPosition().z;
        smallest = std::min(smallest, z - last);
        largest = std::max(largest, z - last);
        last = z;
        EXPECT_EQ(a->GetNodeRecord(0).frame.position.z, 0.0f);
    }
    EXPECT_NEAR(last, travel * loops, travel * loops * 2e-3f);
    EXPECT_GT(smallest, 0.0f) << "never a step backwards";
    EXPECT_LT(largest, 2.0f * travel / 30.0f);

    // Stripped instead: neither the object nor the root node moves along z.
    a->EnableRootNodeFrameTranslationZ(false);
    a->StripRootNodeTranslationZ(true);
    for (int f = 0; f < 10; ++f) {
        a->UpdateAnimationTimes();
        a->AnimateCharacter(true);
    }
    EXPECT_EQ(a->GetObject()->GetPosition().z, last);
    EXPECT_EQ(a->GetNodeRecord(0).frame.position.z, 0.0f);
}

// Root rotation turning the object (a turntable): a root that turns once a second about y turns
// the object by as much each frame while the skeleton's root keeps its reference orientation. At
// each seam of the loop the references are taken again, and that one frame turns nothing.
TEST_F(ActorTest, RootRotationTurnsTheObjectThroughTheLoop) {
    Write({{1, CharacterUnit(Skeleton(3))}}, {{1, Motion(3, 1.0f, 0.125f, 6.2831853f, 0.0f)}});
    LoadAnimation(1)->Release();
    Actor* a = MakeActor(1);
    a->EnableRootNodeFrameRotation(true);
    ASSERT_EQ(Play(a, 0, 1), 3);
    AnimClock::Inject(0.0f, kStep);
    auto heading = [a]() {
        const Frame& f = a->GetObject()->GetFrame();
        return std::atan2(f.m[0][2], f.m[2][2]);
    };
    const float kFull = 6.2831853f / 30.0f;
    float last = heading(), turned = 0.0f;
    SimpleFrame reference;
    int stalls = 0;
    const int frames = 3 * 30 + 5;
    for (int f = 0; f < frames; ++f) {
        a->UpdateAnimationTimes();
        ASSERT_TRUE(a->AnimateCharacter(true));
        const float step = std::remainder(heading() - last, 6.2831853f);
        last = heading();
        const SimpleFrame& root = a->GetNodeRecord(0).frame;
        if (f == 0 || step == 0.0f) {
            reference = root;  // the references taken this frame
            stalls += f > 0;
        } else {
            EXPECT_NEAR(step, kFull, 0.02f) << "one way, by the root's turn, frame " << f;
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(root.m[i][j], reference.m[i][j], 1e-4f) << f;
        EXPECT_EQ(a->GetObject()->GetPosition().x, 0.0f) << "turned in place";
        turned += step;
    }
    EXPECT_EQ(stalls, 3) << "one frame at each seam";
    EXPECT_NEAR(turned, kFull * static_cast<float>(frames - 1 - stalls), 0.05f);
}

// The rules of root motion, one frame at a time. Walk 1 moves its root 4096 along z per second,
// walk 2 as far the other way, so each 1/30 s step moves the root by kRootStep.
TEST_F(ActorTest, RootMotionRulesFrameByFrame) {
    Write({{1, CharacterUnit(Skeleton(3))}},
          {{1, Motion(3, 1.0f, 0.25f, 0.5f, 2.0f)}, {2, Motion(3, 1.0f, 0.25f, 0.5f, -2.0f)}});
    for (uint16_t u : {1, 2}) ReleaseUnit(LoadAnimation(u));
    constexpr float kRootStep = 4096.0f / 30.0f;
    float now = 0.0f;
    const auto frame = [&now](Actor* a) {
        now += kStep;
        AnimClock::Inject(now, kStep);
        a->UpdateAnimationTimes();
        EXPECT_TRUE(a->AnimateCharacter(true));
        return a->GetObject()->GetPosition();
    };

    // Moving along z, turned half about y: the object goes the other way in the world, the root
    // stays at the object's origin.
    {
        Actor* a = MakeActor(1);
        a->GetObject()->GetFrameDirty().Rotate(3.14159265f, 1);
        a->EnableRootNodeFrameTranslationZ(true);
        ASSERT_EQ(Play(a, 0, 1), 3);
        VECTOR3D last = frame(a);
        for (int f = 0; f < 20; ++f) {
            const VECTOR3D now = frame(a);
            EXPECT_NEAR(now.z - last.z, -kRootStep, 0.5f) << f;
            EXPECT_NEAR(now.x - last.x, 0.0f, 0.05f) << f;
            EXPECT_EQ(a->GetNodeRecord(0).frame.position.z, 0.0f);
            last = now;
        }
    }
    // A scale of 0 plays the walk in place: neither the object nor the root node moves along z.
    {
        Actor* a = MakeActor(1);
        a->EnableRootNodeFrameTranslationZ(true);
        a->SetRootNodeTranslationScaleZ(0.0f);
        ASSERT_EQ(Play(a, 0, 1), 3);
        for (int f = 0; f < 20; ++f) {
            EXPECT_EQ(frame(a).z, 0.0f) << f;
            EXPECT_EQ(a->GetNodeRecord(0).frame.position.z, 0.0f);
        }
    }
    // Started half-way through: the first frame only takes the root's position there, so the
    // object does not jump by the 2048 the root has already travelled.
    {
        Actor* a = MakeActor(1);
        a->EnableRootNodeFrameTranslationZ(true);
        ActorSetChannel r;
        r.animation = Id(1);
        r.flags = ActorSetChannel::kTime;
        r.time = 0.5f;
        ASSERT_EQ(a->SetChannel(0, &r), 3);
        const VECTOR3D first = frame(a);
        EXPECT_LT(std::fabs(first.z), 1.5f * kRootStep);
        EXPECT_NEAR(frame(a).z - first.z, kRootStep, 0.5f);
    }
    // Played backwards: the base starts at the maximum translation, so the first step already
    // moves back by one step, not forwards by nearly the whole travel. Over the loop's seam a
    // wrap keeps at most one step of the movement: the object never goes forwards. (A wrap that
    // ended on the snap at 0 was taken as a forward one and jumped two loops ahead.)
    {
        Actor* a = MakeActor(1);
        a->EnableRootNodeFrameTranslationZ(true);
        ActorSetChannel r;
        r.animation = Id(1);
        r.SetSpeed(-1.0f);
        ASSERT_EQ(a->SetChannel(0, &r), 3);
        EXPECT_NEAR(frame(a).z, -kRootStep, 0.5f);
        float last = a->GetObject()->GetPosition().z;
        for (int f = 1; f < 95; ++f) {
            const float z = frame(a).z;
            EXPECT_LE(z - last, 0.5f) << f;
            EXPECT_GE(z - last, -kRootStep - 0.5f) << f;
            last = z;
        }
        EXPECT_NEAR(last, -95.0f * kRootStep, 3.5f * kRootStep);
    }
    // Across a cross-fade the movement is the main root's weighted by 1 - F plus the old walk's by
    // F, F the frame's transition fraction. The main root is the cross-faded one, whose moving axis
    // the old sample no longer carries: (1 - F) times the new walk's own root position.
    {
        Actor* a = MakeActor(1);
        a->EnableRootNodeFrameTranslationZ(true);
        ASSERT_EQ(Play(a, 0, 1), 3);
        float last = 0.0f;
        for (int f = 0; f < 10; ++f) last = frame(a).z;
        ASSERT_EQ(Play(a, 0, 2, 0.5f), 3);
        float mainBefore = 0.0f;
        int fading = 0;
        for (int f = 0; f < 25; ++f) {  // walk 2 has not yet wrapped
            const float z = frame(a).z;
            const NodeController& c = a->GetController(0);
            const bool inTransition = (c.m_dwFlags & NodeController::kInTransition) != 0;
            const float F = inTransition ? c.m_dTransFract : 0.0f;
            const float main = (1.0f - F) * -4096.0f * a->GetAnimTime(0);
            const float own = main - mainBefore;
            EXPECT_NEAR(z - last, (1.0f - F) * own + F * kRootStep, 1.0f) << f << " at " << F;
            if (F > 0.2f && F < 0.8f) ++fading;
            mainBefore = main;
            last = z;
        }
        EXPECT_GE(fading, 5);
    }
}

// A skeleton whose root rests at the hips (the figure's own frame at its feet): on an axis the root
// motion moves, the root node stays at its rest place over the object's origin, and so does the
// pose a cross-fade starts from; the object moves only by the root's travel.
TEST_F(ActorTest, ARootRestingAboveTheOriginStaysAtItsRestPlaceOnAMovedAxis) {
    tools::CharacterDesc hips = Skeleton(3);
    hips.nodes[0].frame = {0.0f, -0.5f, 0.0f, 1, 0, 0, 0, 1, 0, 0, 0, 1};  // the inverse of the rest
    Write({{1, CharacterUnit(hips)}}, {{1, Motion(3, 1.0f, 0.25f, 0.5f, 2.0f)}});
    ReleaseUnit(LoadAnimation(1));
    Actor* a = MakeActor(1);
    a->EnableRootNodeFrameTranslationAll(true);
    ASSERT_EQ(Play(a, 0, 1), 3);
    float now = 0.0f;
    float lastZ = 0.0f;
    for (int f = 0; f < 20; ++f) {
        now += kStep;
        AnimClock::Inject(now, kStep);
        a->UpdateAnimationTimes();
        ASSERT_TRUE(a->AnimateCharacter(true));
        const VECTOR3D& root = a->GetNodeRecord(0).frame.position;
        EXPECT_EQ(root.x, 0.0f) << f;
        EXPECT_EQ(root.y, 1024.0f) << f << ": the hips stay at their height";
        EXPECT_EQ(root.z, 0.0f) << f;
        EXPECT_EQ(a->GetObject()->GetPosition().y, 0.0f) << f << ": the root's own height moves nothing";
        EXPECT_GT(a->GetObject()->GetPosition().z, lastZ) << f;
        lastZ = a->GetObject()->GetPosition().z;
    }
    EXPECT_EQ(a->GetNodeRecord(0).currentTranslation.y, 1024.0f) << "a cross-fade starts from there";
}

// ---- Volume ------------------------------------------------------------------------------------

bool Close(const SimpleFrame& a, const SimpleFrame& b) {
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(a.position[i] - b.position[i]) > 0.5f) return false;
        for (int j = 0; j < 3; ++j)
            if (std::fabs(a.m[i][j] - b.m[i][j]) > 1e-3f) return false;
    }
    return true;
}

// The reference: keys found by a linear scan, a loop sampled toward key 0 at the length, the
// cross-fade as the fraction's weighting of the animation left, the frame as the local frame
// followed by the parent's.
NewAnimFrame RefSample(const Animation* a, int node, float t) {
    const NAFI& track = a->GetNAFI(node);
    std::vector<NewAnimFrame> keys(track.keyCount);
    for (unsigned k = 0; k < track.keyCount; ++k) a->GetKey(track, k, keys[k]);
    if (keys.size() == 1 || t == 0.0f) return keys[0];
    if (keys.back().time < t) {
        if (!a->IsLooping()) return keys.back();
        NewAnimFrame first = keys[0];
        first.time = a->GetLength();
        keys.push_back(first);
    }
    for (size_t k = 1; k < keys.size(); ++k) {
        if (keys[k].time < t) continue;
        if (keys[k].time == t) return keys[k];
        const NewAnimFrame &p = keys[k - 1], &n = keys[k];
        const float u = (t - p.time) / (n.time - p.time);
        NewAnimFrame out;
        out.time = t;
        out.translation = p.translation + (n.translation - p.translation) * u;
        out.rotation = p.rotation.SlerpTo(n.rotation, u);
        return out;
    }
    return keys.back();
}

TEST_F(ActorTest, FiftyActorsOfThirtyNodesCrossFadingForAThousandFrames) {
    constexpr int kNodes = 30, kActors = 50, kFrames = testsupport::VolumeTurns(1000);
    const float lengths[4] = {1.0f, 1.3f, 0.8f, 2.0f};
    std::map<uint16_t, tools::AnimationDesc> anims;
    for (uint16_t u = 1; u <= 4; ++u) anims[u] = Motion(kNodes, lengths[u - 1], 0.1f, 0.7f * u, 0.0f, u != 3);
    Write({{1, CharacterUnit(Skeleton(kNodes))}}, anims);
    Animation* loaded[5] = {};
    for (uint16_t u = 1; u <= 4; ++u) loaded[u] = LoadAnimation(u);
    Character* ch = LoadCharacter(1);
    std::vector<Actor*> actors;
    for (int i = 0; i < kActors; ++i) {
        actors.push_back(MakeActor(1));
        ASSERT_EQ(Play(actors.back(), 0, static_cast<uint16_t>(1 + i % 4)), 3);
    }
    float now = 0.0f;
    AnimClock::Inject(now, kStep);
    std::vector<SimpleFrame> ref(kNodes);
    int checked = 0;
    for (int f = 0; f < kFrames; ++f) {
        now += kStep;
        AnimClock::Inject(now, kStep);
        if (f % 15 == 14) {  // every 0.5 s each actor cross-fades to its next animation in 0.3 s
            for (int i = 0; i < kActors; ++i)
                ASSERT_EQ(Play(actors[i], 0, static_cast<uint16_t>(1 + (i + f / 15 + 1) % 4), 0.3f), 3);
        }
        for (Actor* a : actors) {
            a->UpdateAnimationTimes();
            ASSERT_TRUE(a->AnimateCharacter(true));
        }
        if (f % 7 != 0) continue;  // every seventh frame against the reference
        for (Actor* a : actors) {
            const NodeController& c = a->GetController(0);
            const Animation* main = loaded[UnitNumberOf(c.m_Animation)];
            const bool fading = (c.m_dwFlags & NodeController::kInTransition) != 0;
            if (fading) {
                const float u = (now - c.m_fTransitionStart) / 0.3f;
                const float e = u <= 0.5f ? 2 * u * u : -2 * u * u + 4 * u - 1;
                ASSERT_NEAR(c.m_dTransFract, 1.0f - e, 1e-4f);
            }
            const Animation* left = fading ? loaded[UnitNumberOf(c.m_TransitionSource)] : nullptr;
            for (int n = 0; n < kNodes; ++n) {
                NewAnimFrame s = RefSample(main, n, c.m_fTime);
                if (left) {
                    float lt = c.m_fTransitionSourceTime;
                    if (left->GetLength() < lt) lt = std::fmod(lt, left->GetLength());
                    const NewAnimFrame l = RefSample(left, n, lt);
                    s.translation = s.translation + (l.translation - s.translation) * c.m_dTransFract;
                    s.rotation = s.rotation.SlerpTo(l.rotation, c.m_dTransFract);
                }
                SimpleFrame local;
                local.position = s.translation;
                s.rotation.ToMatrix(local.m);
                const int parent = ch->GetNodeParent(n);
                if (parent < 0) {
                    ref[n] = local;
                } else {
                    ref[n].AnimMatMult(local, ref[parent]);
                }
                ASSERT_TRUE(Close(ref[n], a->GetNodeRecord(n).frame)) << "frame " << f << " node " << n;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, testsupport::VolumeTurns(100000));
    ch->Release();
    for (uint16_t u = 1; u <= 4; ++u) loaded[u]->Release();
}

// The root-motion queries, one per bit of the actor's flag word, and the fields they read.
TEST(ActorRootMotionQueries, EachQueryReadsItsBitsAndFields) {
    Actor a;
    // Answers in order: translate x, y, z, any, all; strip x, y, z, any, all; strip rotation.
    const auto answers = [&a] {
        return std::vector<bool>{a.DoesRootNodeTranslateFrameX(),   a.DoesRootNodeTranslateFrameY(),
                                 a.DoesRootNodeTranslateFrameZ(),   a.DoesRootNodeTranslateFrameAny(),
                                 a.DoesRootNodeTranslateFrameAll(), a.IsSetStripTranslationX(),
                                 a.IsSetStripTranslationY(),        a.IsSetStripTranslationZ(),
                                 a.IsSetStripTranslationAny(),      a.IsSetStripTranslationAll(),
                                 a.IsSetStripRootNodeRotation()};
    };
    const bool o = true, _ = false;
    const struct {
        uint32_t flags;
        std::vector<bool> expected;
    } cases[] = {
        {0x0, {_, _, _, _, _, _, _, _, _, _, _}},           {0x10, {o, _, _, o, _, _, _, _, _, _, _}},
        {0x20, {_, o, _, o, _, _, _, _, _, _, _}},          {0x40, {_, _, o, o, _, _, _, _, _, _, _}},
        {0x70, {o, o, o, o, o, _, _, _, _, _, _}},          {0x100, {_, _, _, _, _, o, _, _, o, _, _}},
        {0x200, {_, _, _, _, _, _, o, _, o, _, _}},         {0x400, {_, _, _, _, _, _, _, o, o, _, _}},
        {0x700, {_, _, _, _, _, o, o, o, o, o, _}},         {0x1000, {_, _, _, _, _, _, _, _, _, _, o}},
        {0x0800 | 0x80, {_, _, _, _, _, _, _, _, _, _, _}}, {0x1770, {o, o, o, o, o, o, o, o, o, o, o}},
    };
    for (const auto& c : cases) {
        a.RestoreFlags(c.flags);
        EXPECT_EQ(answers(), c.expected) << std::hex << c.flags;
    }

    a.SetRootNodeTranslationScaleAll(0.5f);
    a.SetRootNodeTranslationScaleY(2.0f);
    EXPECT_EQ(a.GetRootNodeTranslationScaleX(), 0.5f);
    EXPECT_EQ(a.GetRootNodeTranslationScaleY(), 2.0f);
    EXPECT_EQ(a.GetRootNodeTranslationScaleZ(), 0.5f);

    // The speed in the ground plane leaves the height out; the last position is the last frame.
    Object* owner = g_ObjectManager.NewObject();
    a.SetObject(owner, nullptr);
    SimpleFrame last;
    last.position = VECTOR3D(1.0f, 2.0f, 3.0f);
    a.SetLastFrame(last);
    owner->SetPosition(VECTOR3D(4.0f, 90.0f, 7.0f));
    a.UpdateAbsoluteVelocity();
    EXPECT_EQ(a.GetMagAbsVelInXZPlane(), 5.0f);
    EXPECT_EQ(a.LastPosition().position.y, 90.0f);
    EXPECT_EQ(&a.LastPosition(), &a.LastFrame());
    a.ResetAbsVel();
    EXPECT_EQ(a.GetMagAbsVelInXZPlane(), 0.0f);
    a.SetObject(nullptr, nullptr);
    g_ObjectManager.FreeObject(owner);

    a.SetNodesCollided(0, 2);
    a.SetNodesCollided(20, 7);
    a.IncrementNodesCollided(20);
    EXPECT_EQ(a.GetCollidedNode(0), 2);
    EXPECT_EQ(a.GetCollidedNode(20), 8);
}

}  // namespace actortest_cpp
}  // namespace
