// The subtitle box: a sound's text shown while it plays, scrolled in step with the sound once most
// of the visible text is spoken, faded after the sound and a pause, and hidden once faded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "Engine/Sound/SoundDataBase.h"
#include "FontTestSupport.h"
#include "Game/GUI/SubtitleTextbox.h"

namespace {
namespace subtitletextboxtest_cpp {

using S = SubtitleTextboxDef;

// The sound database of the test: each sound's subtitle and length.
class SubtitledSounds : public SoundDataBase {
public:
    bool Sound_GetSubtitle(DataUnitID id, char* text, unsigned int size) override {
        const std::string& s = texts[id];
        std::strncpy(text, s.c_str(), size - 1);
        text[size - 1] = 0;
        return true;
    }
    float Sound_GetLength(DataUnitID id) override { return lengths[id]; }
    std::map<DataUnitID, std::string> texts;
    std::map<DataUnitID, float> lengths;
};

class SubtitleTextboxTest : public guitest::FontTest {
protected:
    void SetUp() override {
        FontTest::SetUp();
        saved = g_pSounddb;
        g_pSounddb = &sounds;
        // One line of the smaller font is 20 % of the box: the box holds five lines.
        box = Screen(S::kClassId, 10.0f, 70.0f, 80.0f, 0.0f);
        SetParam(box, S::Font, 1);
        SetParam(box, S::Resize, 0);
        SetParam(box, S::PauseTime, gametest::F(2.0f));
        SetParam(box, S::FadeTime, gametest::F(0.5f));
        SetParam(box, S::StartScrollPercent, gametest::F(65.0f));
        g_GameState.SetTimeStep(1.0f / 64.0f);
    }
    void TearDown() override {
        g_pSounddb = saved;
        FontTest::TearDown();
    }
    // A box `lines` lines of the smaller font high on a parent the size of the screen.
    SubtitleTextbox* Make(float lines) {
        SetParam(box, GUI::CommonDef::YSize,
                 gametest::F(lines * static_cast<float>(s_SmallMetrics.rowHeight) * 100.0f / 448.0f));
        auto* b = new SubtitleTextbox(box);
        parent.Add(b);
        return b;
    }
    // Runs frames until the predicate holds (or the limit), returning the seconds that passed.
    template <class F>
    float RunUntil(SubtitleTextbox* b, F done, int limit = 4000) {
        int n = 0;
        while (!done() && n < limit) {
            b->UpdateAll();
            ++n;
        }
        return static_cast<float>(n) / 64.0f;
    }

    SubtitledSounds sounds;
    SoundDataBase* saved = nullptr;
    GUI parent{{0.0f, 0.0f}, {640.0f, 448.0f}, -1};
    int box = -1;
};

TEST_F(SubtitleTextboxTest, ASoundsTextShowsTheBoxAndAnEmptyOneEndsIt) {
    SubtitleTextbox* b = Make(2.0f);
    EXPECT_EQ(b->GetStatus(), eGUIHidden);
    EXPECT_EQ(b->GetPriority(), 10);
    sounds.texts[7] = "Who goes there?";
    sounds.lengths[7] = 2.0f;
    b->StartSubtitle(7);
    EXPECT_EQ(b->GetStatus(), eGUIInactive);
    EXPECT_FLOAT_EQ(b->GetAlpha(), 1.0f);
    EXPECT_EQ(b->GetSoundId(), 7u);
    b->SetupAll();
    ASSERT_TRUE(b->IsSetupComplete());
    ASSERT_EQ(b->GetNumChildren(), 1);
    EXPECT_STREQ(static_cast<GUIControl_Text*>(b->GetChild(0))->GetText(), "Who goes there?");
    // An empty text fades the box out over a second and hides it.
    b->StartSubtitle(8);
    EXPECT_TRUE(b->IsFading());
    const float t = RunUntil(b, [&] { return b->GetStatus() == eGUIHidden; });
    EXPECT_NEAR(t, 1.0f, 0.05f);
}

// 4 s of sound with the defaults: the fade starts 2 + 4 s after the set-up, is near 0.37 half a
// second later (a time constant of 0.5 s) and hides the box about 2.3 s after it began.
TEST_F(SubtitleTextboxTest, ATextThatFitsNeverScrollsAndFadesAfterTheSoundAndThePause) {
    SubtitleTextbox* b = Make(3.0f);
    sounds.texts[1] = "Stand still.";
    sounds.lengths[1] = 4.0f;
    b->StartSubtitle(1);
    b->SetupAll();
    ASSERT_TRUE(b->IsSetupComplete());
    const float y = b->GetChild(0)->GetPosition().y;
    const float start = RunUntil(b, [&] { return b->IsFading(); });
    EXPECT_NEAR(start, 6.0f, 0.05f);
    EXPECT_FLOAT_EQ(b->GetChild(0)->GetPosition().y, y);
    RunUntil(
        b, [] { return false; }, 32);
    EXPECT_NEAR(b->GetAlpha(), std::exp(-1.0f), 0.02f);
    const float hidden = RunUntil(b, [&] { return b->GetStatus() == eGUIHidden; });
    EXPECT_NEAR(0.5f + hidden, 2.3f, 0.1f);
}

// Two lines taller than the box: no scrolling until 65 % of the visible text is spoken, then the
// lines move up in step with the sound, in whole pixels, and stop with the last line inside.
TEST_F(SubtitleTextboxTest, ATallTextScrollsAfterItsDelayAndStopsWithTheLastLineInside) {
    SubtitleTextbox* b = Make(2.0f);
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += std::string(i ? " " : "") + "wordy words and more words that fill a line";
    sounds.texts[2] = text;
    sounds.lengths[2] = 8.0f;
    b->StartSubtitle(2);
    b->SetupAll();
    ASSERT_TRUE(b->IsSetupComplete());
    const float line = b->GetLineHeight();
    const float total = b->GetTotalHeight();
    ASSERT_GE(total, b->GetSize().y + 2.0f * line - 0.5f);
    const float delay = b->GetScrollDelay();
    EXPECT_NEAR(delay, b->GetSize().y * 65.0f * 0.08f / total, 1e-4f);
    EXPECT_FLOAT_EQ(b->GetScrollSpeed(), -total / 8.0f);
    const float first = b->GetChild(0)->GetPosition().y;
    const float began = RunUntil(b, [&] { return b->GetChild(0)->GetPosition().y != first; });
    EXPECT_NEAR(began, delay, 0.2f);
    RunUntil(
        b, [] { return false; }, 64 * 9);
    const GUI* last = b->GetChild(b->GetNumChildren() - 1);
    EXPECT_LE(last->GetPosition().y + last->GetSize().y, b->GetPosition().y + b->GetSize().y + line);
    EXPECT_FLOAT_EQ(b->GetScrolled(), std::floor(b->GetScrolled()));
    EXPECT_LE(-b->GetScrolled(), total - b->GetSize().y + line);
}

// A sound without a length would make the scroll speed infinite: the text stands still.
TEST_F(SubtitleTextboxTest, ASoundWithoutALengthDoesNotScroll) {
    SubtitleTextbox* b = Make(1.0f);
    sounds.texts[3] = "one line and then another line and then a third line of words";
    sounds.lengths[3] = 0.0f;
    b->StartSubtitle(3);
    b->SetupAll();
    ASSERT_TRUE(b->IsSetupComplete());
    EXPECT_FLOAT_EQ(b->GetScrollSpeed(), 0.0f);
    const float y = b->GetChild(0)->GetPosition().y;
    RunUntil(
        b, [] { return false; }, 200);
    EXPECT_FLOAT_EQ(b->GetChild(0)->GetPosition().y, y);
    EXPECT_TRUE(std::isfinite(b->GetChild(0)->GetPosition().y));
}

}  // namespace subtitletextboxtest_cpp
}  // namespace
