// The block of centred subtitle lines: the wrap of a subtitle into its lines, the responses, the
// place of one line and of two, and the timer of its states.
#include <algorithm>
#include <string>

#include "FontTestSupport.h"
#include "Game/GUI/Subtitles.h"

namespace {
namespace subtitlestest_cpp {

class SubtitlesTest : public guitest::FontTest {
protected:
    // The top of the first glyph drawn.
    float FirstTop() const {
        float top = 1e9f;
        for (const guitest::Draw& d : backend.draws) top = std::min(top, d.y0);
        return top;
    }
};

TEST_F(SubtitlesTest, ASubtitleWrapsItsFirstLineAtTheBestWidthAndTheLastTakesTheRest) {
    const std::string said =
        "The bridge over the northern gorge is out, so you will have to find the old miners' path "
        "through the caves below the tower before nightfall";
    std::string text = said;
    const int best = DrawFont::BestWrapSize(said.c_str(), DrawFont::SmallerFont, 2, 0.5f);
    Subtitles subtitles;
    subtitles.SetText(text.data(), 7);
    ASSERT_EQ(subtitles.GetLineCount(), 2);
    EXPECT_EQ(subtitles.GetValue(), 7);
    EXPECT_TRUE(subtitles.IsSubtitleText());
    EXPECT_LE(DrawFont::GetFontWidth(subtitles.GetLine(0), DrawFont::SmallerFont, 0, 0, nullptr), best);
    EXPECT_LT(best, 640);
    EXPECT_EQ(subtitles.GetWrapWidth(), 640) << "the last line runs to the screen's width";
    EXPECT_EQ(std::string(subtitles.GetLine(0)) + " " + subtitles.GetLine(1), said);
    EXPECT_EQ(subtitles.GetState(), Subtitles::eNew);
}

TEST_F(SubtitlesTest, OneLineSitsHalfALineLowerThanTwo) {
    const int h = DrawFont::GetFontHeight(DrawFont::SmallerFont);
    Subtitles two;
    two.AddLine("First line");
    two.AddLine("Second line");
    two.DisplaySubtitles();
    const float twoTop = FirstTop();
    EXPECT_FLOAT_EQ(twoTop, static_cast<float>(448 - 2 * h - 20));
    backend.draws.clear();
    Subtitles one;
    std::string text = "Hello";
    one.SetText(text.data(), 0);
    ASSERT_EQ(one.GetLineCount(), 1);
    one.DisplaySubtitles();
    EXPECT_FLOAT_EQ(FirstTop(), twoTop + static_cast<float>(h / 2));
    // Centred.
    const int w = DrawFont::GetFontWidth("Hello", DrawFont::SmallerFont, 0, 0, nullptr);
    float left = 1e9f;
    for (const guitest::Draw& d : backend.draws) left = std::min(left, d.x0);
    EXPECT_NEAR(left, static_cast<float>((640 - w) / 2), 2.0f);
}

TEST_F(SubtitlesTest, ResponsesSkipEmptyTextsAndLinesStopAtFour) {
    Subtitles subtitles;
    std::string a = "Yes", b, c = "No";
    subtitles.SetResponses(a.data(), b.data(), c.data());
    EXPECT_FALSE(subtitles.IsSubtitleText());
    ASSERT_EQ(subtitles.GetLineCount(), 2);
    EXPECT_STREQ(subtitles.GetLine(1), "No");
    subtitles.SetResponses(nullptr, a.data(), nullptr);
    EXPECT_EQ(subtitles.GetLineCount(), 1);

    const std::string longLine(3000, 'x');
    for (int i = 0; i < 6; ++i) subtitles.AddLine(longLine.c_str());
    EXPECT_EQ(subtitles.GetLineCount(), 4);
    EXPECT_EQ(std::string(subtitles.GetLine(3)).size(), 1023u);
    // A line wider than the screen is not drawn.
    backend.draws.clear();
    subtitles.ClearAll();
    subtitles.AddLine(longLine.c_str());
    subtitles.DisplaySubtitles();
    EXPECT_TRUE(backend.draws.empty());
}

TEST_F(SubtitlesTest, TheTimerStartsAtShowingAndAFadeEndsDrawing) {
    Subtitles subtitles;
    subtitles.AddLine("Run");
    subtitles.DisplaySubtitles();
    EXPECT_EQ(subtitles.GetState(), Subtitles::eShowing);
    EXPECT_FLOAT_EQ(subtitles.GetTimer(), 2.5f);
    subtitles.DisplaySubtitles();
    EXPECT_FLOAT_EQ(subtitles.GetTimer(), 2.5f) << "showing does not run the timer";
    subtitles.SetState(Subtitles::eFading);
    subtitles.SetTimer(0.1f);
    subtitles.DisplaySubtitles();
    EXPECT_EQ(subtitles.GetState(), Subtitles::eFading);
    backend.draws.clear();
    subtitles.DisplaySubtitles();
    EXPECT_EQ(subtitles.GetState(), Subtitles::eDone);
    EXPECT_FLOAT_EQ(subtitles.GetTimer(), 0.0f);
    EXPECT_TRUE(backend.draws.empty());
}

}  // namespace subtitlestest_cpp
}  // namespace
