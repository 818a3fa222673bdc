// Animations: the four chunks as read through the resource server, the unit conversions and the
// maximum translation, transition look-ups, events, the database's planning queries, and damaged
// animation data, which leaves the unit invalid with a message while the next animation loads.
#include "AnimTestSupport.h"

namespace {
namespace animationtest_cpp {

using namespace animtest;

class AnimationLoadTest : public AnimFixture {};

TEST_F(AnimationLoadTest, ChunksUnitsAndQueries) {
    tools::AnimationDesc a = Motion(3, 1.0f, 0.5f, 1.0f, 2.0f, true, std::string(40, 'n'));
    // Root keys at 0 and 0.5 s moving (0, 0, 0) to (0, 0, 1): extrapolated to (0, 0, 2) at 1 s.
    a.tracks[0].keys[1].translation = {0.0f, 0.0f, 1.0f};
    a.defaultTransition = 0.3f;
    a.speed = 1.5f;
    a.transitions = {{0x00770012u, 0.7f}};
    a.events = {{1, 0.25f, 1, 77}, {0, 0.5f, 0, 0}, {1, 0.75f, 2, 77}};
    a.sounds = {0x00050001u};
    tools::AnimationDesc plain = Motion(3, 2.0f, 0.5f, 1.0f, 0.0f);
    plain.tracks[0].translated = false;
    Write({}, {{1, a}, {2, plain}});

    Animation* anim = LoadAnimation(1);
    ASSERT_NE(anim, nullptr);
    ASSERT_TRUE(anim->IsValid());
    EXPECT_EQ(std::string(anim->GetName()), std::string(31, 'n'));
    EXPECT_EQ(anim->GetNumNodes(), 3);
    EXPECT_TRUE(anim->IsLooping());
    EXPECT_FLOAT_EQ(anim->GetMaxTranslation().z, 4096.0f);
    EXPECT_FLOAT_EQ(anim->GetNAFI(1).constant.y, 0.1f * 2048.0f);
    NewAnimFrame key;
    anim->GetKey(anim->GetNAFI(0), 1, key);
    EXPECT_FLOAT_EQ(key.translation.z, 2048.0f);
    // A transition names its target by unit number within this animation's database.
    EXPECT_FLOAT_EQ(anim->GetTransitionTime(Id(0x12)), 0.7f);
    EXPECT_FLOAT_EQ(anim->GetTransitionTime(0x00770012u), 0.3f);
    EXPECT_FLOAT_EQ(anim->GetAnimationMessageTime(77), 0.25f);
    EXPECT_FLOAT_EQ(anim->GetAnimationMessageTime(78), 0.0f);
    EXPECT_TRUE(anim->HasAnimationMessage(77));
    EXPECT_EQ(anim->GetEventCount(), 3);
    EXPECT_EQ(anim->GetEvent(3), nullptr);
    EXPECT_EQ(anim->NumSounds(), 1);
    anim->Release();

    Animation* second = LoadAnimation(2);
    ASSERT_TRUE(second->IsValid());
    EXPECT_EQ(second->GetMaxTranslation().z, 0.0f) << "root keys without translation";
    EXPECT_FLOAT_EQ(second->GetTransitionTime(Id(1)), 0.2f) << "no transition chunk: the default";
    second->Release();

    EXPECT_FLOAT_EQ(g_Animdb.AnimLength(Id(2)), 2.0f);
    EXPECT_FLOAT_EQ(g_Animdb.AnimLength(0), 0.0f);
    EXPECT_FLOAT_EQ(g_Animdb.AnimLength(Id(99)), 0.0f);
    EXPECT_FLOAT_EQ(g_Animdb.AnimRootNodeVelocity(Id(1)).z, 4096.0f * 1.5f);
}

// Each damaged animation is refused with a message; the good one after it still loads.
TEST_F(AnimationLoadTest, DamagedAnimationsAreInvalidAndTheNextLoads) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* what;
        std::function<void(tools::AnimationDesc&)> desc;
        uint16_t chunk = 0;
        std::function<void(Bytes&)> raw;
    };
    auto put = [](size_t at, uint32_t v) { return [at, v](Bytes& b) { std::memcpy(b.data() + at, &v, 4); }; };
    const Case cases[] = {
        {"header and keys disagree on the nodes", [](auto& a) { a.headerNodesOverride = 2; }, 0, nullptr},
        {"event on a missing node",
         [](auto& a) {
             a.events.push_back({1, 0.1f, 9, 1});
         },
         0, nullptr},
        {"event of an unknown type",
         [](auto& a) {
             a.events.push_back({5, 0.1f, 0, 1});
         },
         0, nullptr},
        {"key count beyond the key data", nullptr, tools::kAnimFramesType, put(4 + 24 + 4, 1000u)},
        {"key offset beyond the key data", nullptr, tools::kAnimFramesType, put(4 + 24, 0x7FFFFFF0u)},
        {"key data size beyond the chunk", nullptr, tools::kAnimFramesType, put(4 + 3 * 24, 0x10000000u)},
        {"node count beyond the chunk", nullptr, tools::kAnimFramesType, put(0, 0x01000000u)},
        {"event count beyond the chunk",
         [](auto& a) {
             a.events.push_back({1, 0.1f, 0, 1});
         },
         tools::kAnimEventsType, put(0, 0x10000000u)},
        {"sound count beyond the chunk", [](auto& a) { a.sounds = {1}; }, tools::kAnimEventsType,
         put(4, 5000u)},
        {"transition count beyond the chunk",
         [](auto& a) {
             a.transitions = {{1, 0.5f}};
         },
         tools::kAnimTransitionsType, [](Bytes& b) { b[0] = 0xFF; }},
        {"header cut short", nullptr, tools::kAnimHeaderType, [](Bytes& b) { b.resize(b.size() - 8); }},
        {"keys cut short", nullptr, tools::kAnimFramesType, [](Bytes& b) { b.resize(b.size() - 3); }},
    };
    tools::DatabaseWriter db(HostBase("Anims"), kDb);
    uint16_t unit = 1;
    for (const Case& k : cases) {
        tools::AnimationDesc a = Motion(3, 1.0f, 0.25f, 1.0f, 1.0f);
        if (k.desc) k.desc(a);
        for (auto [type, bytes] : tools::AnimationResources(a).resources) {
            if (k.raw && type == k.chunk) k.raw(bytes);
            db.AddResource(eDataTypeAnimation, unit, type, bytes);
        }
        ++unit;
    }
    for (auto [type, bytes] : tools::AnimationResources(Motion(3, 1.0f, 0.25f, 1.0f, 1.0f)).resources)
        db.AddResource(eDataTypeAnimation, unit, type, bytes);
    ASSERT_TRUE(db.Write());
    ASSERT_EQ(AddAndLoad("Anims"), 0);
    for (uint16_t u = 1; u < unit; ++u) {
        SCOPED_TRACE(cases[u - 1].what);
        ErrorSink::Clear();
        Animation* a = LoadAnimation(u);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->IsInvalid());
        EXPECT_EQ(CountErrors("Animation ["), 1);
        a->Release();
    }
    Animation* good = LoadAnimation(unit);
    ASSERT_NE(good, nullptr);
    EXPECT_TRUE(good->IsValid());
    good->Release();
}

}  // namespace animationtest_cpp
}  // namespace
