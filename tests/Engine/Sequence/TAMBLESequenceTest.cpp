#include <cstring>

#include "Engine/Sequence/SequenceTestSupport.h"
#include "Shared/DataResource.h"

using namespace scenetest;
using nlohmann::json;

namespace {
namespace tamblesequencetest_cpp {

TEST(EventDataAllocator, BlocksFillIn16ByteStepsAndLargeDataGetsItsOwn) {
    // 48-, 24-, 8-, 4- and 28-byte data take 48, 32, 16, 16 and 32 bytes.
    EventDataAllocator a;
    const uint32_t sizes[] = {48, 24, 8, 4, 28};
    const uint32_t taken[] = {48, 32, 16, 16, 32};
    uint32_t used = 0;
    for (int i = 0; i < 5; ++i) {
        uint8_t* p = static_cast<uint8_t*>(a.Take(sizes[i]));
        EXPECT_EQ(p, a.Block(0).pBase + used) << sizes[i];
        used += taken[i];
        EXPECT_EQ(a.Block(0).dwFree, 4096u - used);
    }
    // Two hundred key frames: 85 fill a block, the 86th starts the next.
    EventDataAllocator k;
    for (int i = 0; i < 200; ++i) {
        k.Take(48);
        if (i == 84) {
            EXPECT_EQ(k.NumBlocks(), 1);
        }
        if (i == 85) {
            EXPECT_EQ(k.NumBlocks(), 2);
        }
    }
    EXPECT_EQ(k.NumBlocks(), 3);
    EXPECT_EQ(k.Block(0).dwFree, 16u);
    // Smaller data still fits the first block's last 16 bytes.
    EXPECT_EQ(k.Take(8), k.Block(0).pBase + 4080);
    k.Take(5000);
    EXPECT_EQ(k.NumBlocks(), 4);
    EXPECT_EQ(k.Block(3).dwSize, 5000u);
    // The block array grows by 4 and always keeps room for one more: 8 records for 4 blocks.
    EXPECT_EQ(k.GetMemoryUsage(), 3 * 4096u + 5000u + static_cast<unsigned>(8 * sizeof(EventDataBlock)));
}

TEST(TAMBLESequenceActors, RunTimeActorsCountTheirIdsUp) {
    TAMBLESequence s(5);  // a run-time unit
    EXPECT_EQ(s.AddActor(), 0);
    EXPECT_EQ(s.AddActor(), 1);
    s.GetActorByIndex(1)->m_dwID = 7;
    EXPECT_EQ(s.AddActor(), 8);
    EXPECT_EQ(s.GetActorById(8), s.GetActorByIndex(2));
    EXPECT_EQ(s.GetActorById(3), nullptr);
    EXPECT_EQ(s.GetNumActors(), 3);
    EXPECT_EQ(s.GetTotalTime(), 0.0f);
    EXPECT_EQ(s.GetType(), eDataTypeSequence);
}

class SceneDataTest : public SceneFixture {};

TEST_F(SceneDataTest, RecordsReadBackAsWrittenWithTheirFlagRules) {
    Write(Scenes(
        {Scene(1,
               {Role(4, 12,
                     {Key(3.0f, 7.0f,
                          {{"orientation", {0, 0.6, 0, 0.8}},
                           {"scale", 2.0},
                           {"interpolate", "spline"},
                           {"ease_in", true},
                           {"keep_scale", true}}),
                      Ev("animation", 1.0f,
                         {{"animation", 0x130005},
                          {"channel", 2},
                          {"start", 0.25},
                          {"transition", 0.5},
                          {"flags", 0x241}}),
                      Ev("sound", 2.0f,
                         {{"sound", 0x18001E}, {"volume", 0.5}, {"flat", true}, {"notify", true}}),
                      Ev("chapter", 1.5f)},
                     "hero"),
                Role(9, 13,
                     {Ev("attach", 0.5f, {{"actor", 4}, {"channel", 1}}),
                      Ev("run", 0.5f, {{"release", true}}), Ev("show", 0.5f, {{"visible", false}}),
                      Ev("message", 0.5f, {{"message", 300}, {"value", 77}}),
                      Ev("music", 0.5f,
                         {{"music", 0x180014},
                          {"continue", true},
                          {"fade_in", 1.5},
                          {"fade_out", 2.5},
                          {"attenuation", 0.25},
                          {"attenuation_time", 3},
                          {"play", false}}),
                      Ev("timescale", 0.5f, {{"scale", 0.5}, {"fov", 30}})})},
               {{"looped", true}, {"flush_on_stop", true}, {"skippable", true}, {"flags", 0x100 | 0x800}}),
         Scene(2, json::array(), {{"skippable", true}, {"flush_on_stop", true}})}));
    TAMBLESequence* s = Load(1);
    ASSERT_TRUE(s && s->IsValid());
    // Looped wins over skippable and flush on stop; a resolved bit from the file is cleared; other
    // bits stay as read.
    EXPECT_EQ(s->GetFlags(), 0x801u);
    EXPECT_STREQ(s->GetName(), "scene1");
    EXPECT_FLOAT_EQ(s->GetTotalTime(), 3.0f);
    ASSERT_EQ(s->GetNumActors(), 2);
    TAMBLEActor* hero = s->GetActorByIndex(0);
    EXPECT_STREQ(hero->GetName(), "hero");
    EXPECT_EQ(hero->m_dwID, 4u);
    EXPECT_EQ(hero->m_iInstanceID, 12);
    // File order, not time order.
    ASSERT_EQ(hero->NumEvents(), 4);
    const float times[] = {3.0f, 1.0f, 2.0f, 1.5f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(hero->GetEvent(i).fTime, times[i]);
    const TAMBLEKeyFrame& k = *hero->GetKeyFrame(0);
    EXPECT_FLOAT_EQ(k.qOrientation.y, 0.6f);
    EXPECT_FLOAT_EQ(k.qOrientation.w, 0.8f);
    EXPECT_EQ(k.vPosition.x, 7.0f);
    EXPECT_EQ(k.dwFlags, 0x20u | 0x80u | 0x400u);
    EXPECT_EQ(k.afScale[0], 2.0f);
    const auto& anim = *static_cast<TAMBLEAnimEvent*>(hero->GetEventData(1));
    EXPECT_EQ(anim.dwChannel, 2u);
    EXPECT_EQ(static_cast<uint32_t>(anim.animation), 0x130005u);
    EXPECT_EQ(anim.fStart, 0.25f);
    EXPECT_EQ(anim.fTransition, 0.5f);
    EXPECT_EQ(anim.fSpeed, TAMBLEAnimEvent::kNoSpeed) << "no speed given";
    EXPECT_EQ(anim.dwFlags, 0x241u);
    const auto& sound = *static_cast<TAMBLESoundEvent*>(hero->GetEventData(2));
    EXPECT_EQ(sound.wVolume, 5000);
    EXPECT_EQ(sound.wFlags, 0x30);
    EXPECT_EQ(hero->GetEventData(3), nullptr) << "a chapter has no data";
    TAMBLEActor* other = s->GetActorByIndex(1);
    EXPECT_EQ(static_cast<TAMBLEAttachEvent*>(other->GetEventData(0))->dwActorId, 4u);
    EXPECT_EQ(static_cast<TAMBLEValueEvent*>(other->GetEventData(1))->dwValue, 1u);
    EXPECT_EQ(static_cast<TAMBLEValueEvent*>(other->GetEventData(2))->dwValue, 0u);
    const auto& msg = *static_cast<TAMBLEMessageEvent*>(other->GetEventData(3));
    EXPECT_EQ(msg.wMessage, 300);
    EXPECT_EQ(msg.dwValue, 77u);
    const auto& music = *static_cast<TAMBLEMusicEvent*>(other->GetEventData(4));
    EXPECT_EQ(music.dwContinue, 1u);
    EXPECT_EQ(music.fFadeOut, 2.5f);
    EXPECT_EQ(music.fAttenuation, 0.25f);
    EXPECT_EQ(music.dwPlay, 0u);
    const auto& ts = *static_cast<TAMBLETimeScaleEvent*>(other->GetEventData(5));
    EXPECT_EQ(ts.fTimeScale, 0.5f);
    EXPECT_EQ(ts.iFieldOfView, 30);
    // Data blocks: 48 + 32 + 16 for the first actor, 16 + 16 + 16 + 16 + 32 + 16 for the second.
    ASSERT_EQ(s->GetAllocator().NumBlocks(), 1);
    EXPECT_EQ(s->GetAllocator().Block(0).dwFree, 4096u - 96u - 112u);
    s->Release();

    TAMBLESequence* empty = Load(2);
    ASSERT_TRUE(empty && empty->IsValid());
    EXPECT_TRUE(empty->IsSkipable() && empty->FlushOnStop() && !empty->IsLooped());
    EXPECT_EQ(empty->GetTotalTime(), 0.0f) << "a scene without events";
    empty->Release();
}

// Counts and types the data cannot carry make the unit invalid; nothing is read out of step and
// nothing is grown for a hostile count.
TEST_F(SceneDataTest, CorruptScenesAreInvalid) {
    std::vector<tools::EncodedScene> good;
    std::string error;
    ASSERT_TRUE(tools::EncodeScenes(Scenes({Scene(1, {Role(1, 1, {Key(1.0f, 2.0f), Ev("chapter", 2.0f)})})}),
                                    &good, &error));
    const std::vector<uint8_t> base = good[0].bytes;
    // Offsets: header 2 + 6 ("scene1") + 2 + 8 + 2, flags 4, skipped 4, actor count 4; actor: name 2 + 1,
    // id, instance, flags, event count; first event: type 2, time 4, 48 bytes.
    const size_t actorCount = 20 + 8, eventCount = actorCount + 4 + 3 + 12, firstType = eventCount + 4;
    auto patched = [&](size_t at, uint32_t v, size_t width) {
        std::vector<uint8_t> b = base;
        for (size_t i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"an actor count beyond the data", patched(actorCount, 0x10000000, 4)},
        {"a negative actor count", patched(actorCount, 0xFFFFFFFF, 4)},
        {"an event count beyond the data", patched(eventCount, 0x7FFFFFFF, 4)},
        {"a negative event count", patched(eventCount, 0x80000000, 4)},
        {"an event type without a size", patched(firstType, 11, 2)},
        {"a key frame cut short",
         std::vector<uint8_t>(base.begin(), base.begin() + static_cast<long>(firstType + 30))},
        {"a header cut short", std::vector<uint8_t>(base.begin(), base.begin() + 12)},
    };
    {
        sdk::HostMemoryScope host;
        tools::DatabaseWriter db(HostBase("Scenes"), kDb);
        db.AddResource(eDataTypeSequence, 1, tools::kSceneResourceType, base);
        uint16_t unit = 2;
        for (const Case& c : cases)
            db.AddResource(eDataTypeSequence, unit++, tools::kSceneResourceType, c.bytes);
        ASSERT_TRUE(db.Write());
    }
    ASSERT_EQ(AddAndLoad("Scenes"), 0);
    TAMBLESequence* s = Load(1);
    ASSERT_TRUE(s && s->IsValid());
    EXPECT_EQ(s->GetActorByIndex(0)->NumEvents(), 2);
    s->Release();
    uint16_t unit = 2;
    for (const Case& c : cases) {
        TAMBLESequence* bad = Load(unit++);
        ASSERT_NE(bad, nullptr);
        EXPECT_TRUE(bad->IsInvalid()) << c.what;
        EXPECT_EQ(bad->GetNumActors(), 0) << c.what;
        bad->Release();
        EXPECT_EQ(g_Sequencedb.Play(Id(static_cast<uint16_t>(unit - 1)), 0), 0u) << c.what;
    }
    EXPECT_EQ(g_Sequencedb.NumInstances(), 0);
}

TEST_F(SceneDataTest, ActorsBindToTheLevelsObjectsOnce) {
    Write(Scenes({Scene(1, {Role(1, 5, {Key(0.0f, 1.0f)}), Role(2, 6, {Key(0.0f, 1.0f)})})}));
    Object* five = Place(5);
    TAMBLESequence* s = Load(1);
    ASSERT_TRUE(s && s->IsValid());
    EXPECT_FALSE(s->IsResolved());
    s->ResolveReferences();
    EXPECT_TRUE(s->IsResolved());
    EXPECT_EQ(s->GetActorByIndex(0)->GetObject(), five);
    EXPECT_EQ(s->GetActorByIndex(1)->GetObject(), nullptr) << "no object has instance 6";
    Place(6);
    s->ResolveReferences();
    EXPECT_EQ(s->GetActorByIndex(1)->GetObject(), nullptr) << "a second resolve does nothing";
    const unsigned int used = s->GetMemoryUsage();
    EXPECT_GE(used, sizeof(TAMBLESequence) + 4096u);
    s->Release();
}

}  // namespace tamblesequencetest_cpp
}  // namespace
