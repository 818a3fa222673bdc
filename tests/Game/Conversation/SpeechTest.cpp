// A character's voice: priorities, lip-sync jaw motion from the sound's amplitudes, the saved
// record, and the face's blinks and brows; over the sound tests' database of tool-written sounds.
#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/Sound/SoundTestSupport.h"
#include "Game/Conversation/FacialEffects.h"
#include "Game/Conversation/Speech.h"
#include "Shared/DataResource.h"

namespace {
namespace speechtest_cpp {

using namespace soundtest;

constexpr float kDegrees = 0.017453292f;

// A speech whose amplitude data the test gives.
class GivenSpeech : public Speech {
public:
    std::vector<uint16_t> values;
    unsigned int rate = 22050;
    int perValue = 10000;
    int FillJawArray(DataUnitID) override {
        if (GetJawChannel() == -1) return -1;
        Amplitudes().Empty();
        for (uint16_t v : values) Amplitudes().Add(v);
        SetAmplitudeTiming(rate, perValue);
        StartJaw();
        return 0;
    }
};

class SpeechTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        tools::SoundDesc voice = Desc("voice", 1.0);
        voice.amplitudeBlock = 735;
        Write({{1, Desc("bark", 0.5)}, {2, Desc("long", 2.0)}, {3, voice}});
        Preload({1, 2, 3});
        m_Owner = NewObject(VECTOR3D());
    }
    Object* m_Owner = nullptr;
};

TEST_F(SpeechTest, APriorityOneLineNeverInterruptsAndAHigherOneInterruptsOnlyWhatIsNotAbove) {
    Speech speech;
    speech.Initialize(-1, m_Owner, 10.0f * kDegrees, 1);
    EXPECT_FALSE(speech.Say(0, 5, true, true)) << "sound 0 is refused";
    ASSERT_TRUE(speech.Say(Id(2), 1, true, true));
    const int first = speech.GetCurrentSound();
    EXPECT_NE(first, 0);
    EXPECT_FALSE(speech.Say(Id(1), 1, true, true)) << "a second priority-1 line waits for the first";
    EXPECT_EQ(speech.GetCurrentSound(), first);
    Frames(60);  // 2.4 s: the first line has ended
    speech.Update();
    EXPECT_TRUE(speech.HasCurrentSoundFinished());
    EXPECT_EQ(speech.GetCurrentSound(), 0) << "the finished handle is given back";
    EXPECT_TRUE(speech.Say(Id(1), 1, true, true));

    // Priority 5 over 1, 5 and 4; never over 6.
    const struct {
        int current, next;
        bool interrupts;
    } cases[] = {{1, 5, true}, {5, 5, true}, {4, 5, true}, {6, 5, false}, {2, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " then " << c.next);
        Speech s;
        s.Initialize(-1, m_Owner, 0.1f, 1);
        ASSERT_TRUE(s.Say(Id(2), c.current, true, true));
        const int playing = s.GetCurrentSound();
        EXPECT_EQ(s.Say(Id(1), c.next, true, true), c.interrupts);
        EXPECT_EQ(s.GetCurrentSound() != playing, c.interrupts);
        EXPECT_EQ(g_Sounddb.PSound_IsPlaying(playing), !c.interrupts) << "an interrupted line stops";
        s.Stop();
    }
    speech.Stop();
}

TEST_F(SpeechTest, ARefusedPlayingSoundLeavesTheCurrentSpeechToBeStopped) {
    Speech speech;
    speech.Initialize(-1, m_Owner, 0.1f, 1);
    ASSERT_TRUE(speech.Say(Id(2), 6, true, true));
    const int line = speech.GetCurrentSound();
    const int other = g_Sounddb.Play(Id(1), m_Owner, Speech::kPlayNoDoppler, 0.0f);
    ASSERT_NE(other, 0);
    EXPECT_FALSE(speech.SayPlayingSound(other, false)) << "priority 5 under 6";
    EXPECT_EQ(speech.GetCurrentSound(), line);
    speech.Stop();
    EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(line)) << "Stop stops the speech, not the refused sound";
    EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(other));
    EXPECT_TRUE(speech.SayPlayingSound(other, false)) << "taken over once nothing is said";
    EXPECT_EQ(speech.GetCurrentSound(), other);
    speech.Stop();
}

TEST_F(SpeechTest, TheJawFollowsTheSoundsAmplitudesAheadOfItAndClosesWhenItEnds) {
    Speech speech;
    speech.Initialize(4, m_Owner, 10.0f * kDegrees, 0);
    ASSERT_TRUE(speech.Say(Id(3), 1, true, true));
    EXPECT_EQ(speech.NumAmplitudes(), 30) << "one value per 735 samples of the one-second line";
    EXPECT_EQ(speech.GetJawState(), eJawNewData);
    float widest = 0.0f;
    for (int i = 0; i < 20; ++i) {
        Frame();
        speech.Update();
        EXPECT_GE(speech.GetJawAngle(), 0.0f);
        EXPECT_LE(speech.GetJawAngle(), speech.GetMaxMouthOpenAngle() * 65535.0f / 25000.0f);
        widest = std::max(widest, speech.GetJawAngle());
    }
    EXPECT_GT(widest, 0.5f * kDegrees) << "a loud tone opens the mouth";
    EXPECT_EQ(speech.GetJawState(), eJawDriven);
    Frames(40);
    speech.Update();
    speech.Update();
    EXPECT_EQ(speech.GetCurrentSound(), 0);
    EXPECT_NEAR(speech.GetJawRotation().m[1][1], 1.0f, 1e-6f) << "closed about x once the line ended";

    Speech mute;
    mute.Initialize(-1, m_Owner, 10.0f * kDegrees, 0);
    ASSERT_TRUE(mute.Say(Id(3), 1, true, true));
    EXPECT_EQ(mute.NumAmplitudes(), 0) << "no jaw channel: no jaw data";
    Speech plain;
    plain.Initialize(4, m_Owner, 10.0f * kDegrees, 0);
    ASSERT_TRUE(plain.Say(Id(1), 1, true, true));
    EXPECT_EQ(plain.NumAmplitudes(), 0) << "a sound without amplitude data plays without jaw motion";
    mute.Stop();
    plain.Stop();
    speech.Stop();
}

TEST_F(SpeechTest, AmplitudesBlendPairwiseAndHoldTheirEndsAndTheDegenerateDataIsSafe) {
    const float max = 10.0f * kDegrees;
    auto jawAfter = [&](GivenSpeech& s, int frames) {
        for (int i = 0; i < frames; ++i) {
            Frame();
            s.Update();
        }
        return s.GetJawAngle();
    };
    {
        // Two values: every position maps to index 0 and blends toward value 1.
        GivenSpeech s;
        s.values = {0, 25000};
        s.Initialize(4, m_Owner, max, 1);
        ASSERT_TRUE(s.Say(Id(2), 1, true, true));
        const float t = 0.04f;
        const int at = static_cast<int>(t * 22050.0f) + Speech::kLeadSamples;
        const float f = static_cast<float>(at) / 10000.0f;
        EXPECT_NEAR(jawAfter(s, 1), static_cast<float>(static_cast<int>(25000.0f * f)) * 0.00004f * max,
                    1e-6f);
        EXPECT_NEAR(jawAfter(s, 25), max, 1e-6f)
            << "past the data: the last pair's end value, 25,000 is fully open";
        s.Stop();
    }
    {
        GivenSpeech s;
        s.values = {12500};
        s.Initialize(4, m_Owner, max, 1);
        ASSERT_TRUE(s.Say(Id(2), 1, true, true));
        EXPECT_NEAR(jawAfter(s, 3), 0.5f * max, 1e-6f) << "one value is held";
        s.Stop();
    }
    {
        GivenSpeech s;
        s.values = {20000, 20000};
        s.perValue = 0;
        s.Initialize(4, m_Owner, max, 1);
        ASSERT_TRUE(s.Say(Id(2), 1, true, true));
        EXPECT_EQ(jawAfter(s, 3), 0.0f) << "no samples per value: no jaw motion";
        s.Stop();
    }
}

TEST_F(SpeechTest, TheRecordKeepsTheAmplitudesAndRefusesACountItCannotHold) {
    Speech speech;
    speech.Initialize(4, m_Owner, 0.1f, 1);
    ASSERT_TRUE(speech.Say(Id(3), 1, true, true));
    std::vector<unsigned char> buffer(4096);
    DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    ASSERT_EQ(speech.Save(&out), 0);
    EXPECT_EQ(out.BytesWritten(), 4u + 30u * 2u);
    speech.Stop();

    Speech loaded;
    DataResource in(eDataResourceRead, 0, buffer.data(), out.BytesWritten(), false);
    ASSERT_EQ(loaded.Load(&in, m_Owner), 0);
    EXPECT_EQ(in.BytesRead(), out.BytesWritten());
    EXPECT_EQ(loaded.NumAmplitudes(), 30) << "the stored amplitudes stay until the next speech";
    EXPECT_EQ(loaded.GetCurrentSound(), 0) << "no sound plays after a load";
    EXPECT_TRUE(loaded.HasCurrentSoundFinished());

    for (int count : {-1, 100000, 0x7fffffff}) {
        SCOPED_TRACE(count);
        unsigned char bad[16] = {};
        std::memcpy(bad, &count, sizeof count);
        DataResource r(eDataResourceRead, 0, bad, sizeof bad, false);
        Speech s;
        EXPECT_NE(s.Load(&r, m_Owner), 0);
        EXPECT_EQ(s.NumAmplitudes(), 0);
    }
}

TEST_F(SpeechTest, BlinksComeAboutTheirIntervalApartAndTheLidOpensAgainAfterEach) {
    std::srand(11);
    FacialEffects face;
    face.Update();
    EXPECT_EQ(face.GetBlinkTimeLeft(), 0.0f) << "unbound: nothing moves";
    face.InitializeChannels(nullptr, -1, -1);
    face.Initialize(0.1f, 0.06f, 5.0f);
    face.Reset();
    std::vector<float> starts;
    float now = 0.0f, widest = 0.0f, previous = 0.0f;
    for (int i = 0; i < 5000; ++i) {
        Frame(20);
        now += 0.02f;
        face.Update();
        if (face.GetBlinkTimeLeft() > previous) starts.push_back(now);
        previous = face.GetBlinkTimeLeft();
        const RotMat& lid = face.GetEyelidRotation();
        widest = std::max(widest, std::fabs(std::asin(std::fmin(1.0f, std::fabs(lid.m[0][1])))));
        EXPECT_LE(std::fabs(face.GetBrowAngle()), 0.1f * 1.2f + 1e-6f);
    }
    ASSERT_GE(starts.size(), 10u);
    for (size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(starts[i] - starts[i - 1], 2.68f - 0.05f);
        EXPECT_LE(starts[i] - starts[i - 1], 7.72f + 0.05f);
    }
    EXPECT_LE(widest, 0.06f + 1e-4f);
    EXPECT_GT(widest, 0.03f) << "the lid closes near its maximum at half the blink";
    while (face.GetBlinkTimeLeft() > 0.0f) {
        Frame(20);
        face.Update();
    }
    EXPECT_NEAR(face.GetEyelidRotation().m[0][0], 1.0f, 1e-6f) << "open again after the blink";
}

}  // namespace speechtest_cpp
}  // namespace
