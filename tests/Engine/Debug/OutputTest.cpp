#include "Engine/Debug/Output.h"

#include <gtest/gtest.h>

#include <string>

#include "Engine/Debug/DebugFakes.h"
#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Debug/ErrorSink.h"

namespace {
namespace outputtest_cpp {

class OutputTest : public testing::Test {
protected:
    void SetUp() override {
        g_rFontScale = 1.0f;
        g_pDisplay = &display;
        g_Debug.SetObjectDebugOutput(&text);
        g_Debug.SetDebugSettings(&settings);
        ErrorSink::Clear();
    }
    void TearDown() override {
        g_pDisplay = nullptr;
        g_Debug.SetObjectDebugOutput(nullptr);
        g_Debug.SetDebugSettings(nullptr);
        g_rFontScale = 1.0f;
    }
    std::string Line(int index, int id) const {
        const char* t = out.GetLineText(index, id);
        return t ? t : "<none>";
    }

    FakeDisplay display;
    FakeObjectDebugOutput text;
    EngineDebugSettings settings;
    Output out;
};

TEST_F(OutputTest, StartsDisabledWithTwoEmptyConsoles) {
    EXPECT_FALSE(out.IsEnabled());
    EXPECT_FALSE(out.IsOutputKilled());
    EXPECT_FALSE(out.IsLowerCaseEnabled());
    for (int id : {0, 1}) {
        EXPECT_EQ(out.NumAvailableLines(id), 3);
        EXPECT_EQ(out.NumUsedLines(id), 0);
        EXPECT_EQ(out.GetOriginY(id), 9);
    }
    EXPECT_EQ(out.GetOriginX(0), 19);
    EXPECT_EQ(out.GetOriginX(1), 436);
    EXPECT_EQ(out.GetConsoleColor().GetPacked(), 0x807F7F7Fu);  // white at half intensity
}

TEST_F(OutputTest, PrintNeedsOutputEnabledButStatsAlwaysStore) {
    out.Print("hello %d", 1);
    out.PrintToConsoleID(0, "also dropped");
    out.PrintStats("fps %d", 30);
    EXPECT_EQ(out.NumUsedLines(0), 0);
    ASSERT_EQ(out.NumUsedLines(1), 1);
    EXPECT_EQ(Line(0, 1), "fps 30");

    out.Enable(true);
    out.Print("hello %d", 2);
    out.PrintToConsoleID(1, "to stats");
    EXPECT_EQ(Line(0, 0), "hello 2");
    EXPECT_EQ(Line(1, 1), "to stats");
}

TEST_F(OutputTest, UnknownConsoleIdsAreIgnored) {
    out.Enable(true);
    for (int id : {-1, 2, 100}) {
        out.PrintToConsoleID(id, "nowhere");
        out.SetLines(5, id);
        out.SetOrigin(1, 2, id);
        out.SetLineText(0, "x", id);
        EXPECT_EQ(out.NumAvailableLines(id), 0);
        EXPECT_EQ(out.NumUsedLines(id), 0);
    }
    EXPECT_EQ(out.NumUsedLines(0), 0);
    EXPECT_EQ(out.NumUsedLines(1), 0);
    EXPECT_EQ(out.NumAvailableLines(0), 3);
}

TEST_F(OutputTest, FullConsoleDropsItsOldestLine) {
    out.Enable(true);
    for (int id : {0, 1}) {
        for (int i = 1; i <= 5; ++i) out.PrintToConsoleID(id, "line %d", i);
        ASSERT_EQ(out.NumUsedLines(id), 3);
        EXPECT_EQ(Line(0, id), "line 3");
        EXPECT_EQ(Line(1, id), "line 4");
        EXPECT_EQ(Line(2, id), "line 5");
    }
}

TEST_F(OutputTest, LongTextIsCutAt255Characters) {
    out.Enable(true);
    const std::string longText(300, 'x');
    out.Print("%s", longText.c_str());
    out.PrintStats("%s", longText.c_str());
    EXPECT_EQ(Line(0, 0), longText.substr(0, 255));
    EXPECT_EQ(Line(0, 1), longText.substr(0, 255));

    // A line break stays inside the line; the console still takes one line.
    out.Print("two\nrows");
    EXPECT_EQ(Line(1, 0), "two\nrows");

    out.SetLineText(0, std::string(400, 'y').c_str(), 0);
    EXPECT_EQ(Line(0, 0), std::string(255, 'y'));
    out.SetLineText(1, "short", 0);
    EXPECT_EQ(Line(1, 0), "short");
    out.SetLineText(2, "past the end", 0);
    out.SetLineText(-1, "before the start", 0);
    EXPECT_EQ(out.NumUsedLines(0), 2);
}

TEST_F(OutputTest, SetLinesLimits) {
    struct Case {
        int lines;
        int limit;
    };
    const Case cases[] = {{0, 3}, {-5, 3}, {1, 1}, {10, 10}, {43, 43}, {44, 43}, {1000, 43}};
    for (const Case& k : cases) {
        Output fresh;
        fresh.SetLines(k.lines, 0);
        EXPECT_EQ(fresh.NumAvailableLines(0), k.limit) << k.lines;
        EXPECT_EQ(fresh.NumAvailableLines(1), 3) << k.lines;
    }
}

TEST_F(OutputTest, LoweringTheLimitKeepsTheNewestLines) {
    out.Enable(true);
    out.SetLines(10, 0);
    for (int i = 0; i < 10; ++i) out.Print("%d", i);
    out.SetLines(4, 0);
    ASSERT_EQ(out.NumUsedLines(0), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Line(i, 0), std::to_string(6 + i));
    // Raising it again adds nothing.
    out.SetLines(20, 0);
    EXPECT_EQ(out.NumUsedLines(0), 4);
    EXPECT_EQ(out.NumAvailableLines(0), 20);
}

TEST_F(OutputTest, MaxLinesFollowDisplayHeightAndFontScale) {
    struct Case {
        EFontSize size;
        int height;
        int lines;
    };
    const Case cases[] = {
        {FONTSIZE_NORMAL, 448, 43},  // pitch 10
        {FONTSIZE_MEDIUM, 448, 36},  // pitch trunc(11.5 + 0.5) = 12
        {FONTSIZE_LARGE, 448, 33},   // pitch 13
        {FONTSIZE_HUGE, 448, 28},    // pitch 15
        {FONTSIZE_NORMAL, 480, 47}, {FONTSIZE_NORMAL, 600, 59},
    };
    for (const Case& k : cases) {
        FakeDisplay d(k.height);
        g_pDisplay = &d;
        Output::SetFontSize(k.size);
        EXPECT_EQ(out.GetMaxLines(), k.lines) << k.size << " " << k.height;
    }
    g_pDisplay = nullptr;
    Output::SetFontSize(FONTSIZE_NORMAL);
    EXPECT_EQ(out.GetMaxLines(), 43);
}

TEST_F(OutputTest, FontSizeTable) {
    struct Case {
        int size;
        float scale;
    };
    const Case cases[] = {{0, 1.15f}, {1, 1.25f}, {2, 1.5f}, {3, 1.0f}, {7, 1.0f}, {-1, 1.0f}};
    for (const Case& k : cases) {
        g_rFontScale = 1.0f;
        Output::SetFontSize(static_cast<EFontSize>(k.size));
        EXPECT_FLOAT_EQ(g_rFontScale, k.scale) << k.size;
    }
    g_rFontScale = 1.5f;
    Output::SetFontSize(static_cast<EFontSize>(7));
    EXPECT_FLOAT_EQ(g_rFontScale, 1.5f);
}

TEST_F(OutputTest, ConsoleColourTable) {
    struct Case {
        int colour;
        unsigned r, g, b;
    };
    const Case cases[] = {
        {0, 255, 255, 255}, {1, 255, 0, 0}, {2, 0, 255, 0},     {3, 0, 0, 255},      {4, 127, 0, 0},
        {5, 0, 127, 0},     {6, 0, 0, 127}, {7, 255, 255, 255}, {-3, 255, 255, 255},
    };
    for (const Case& k : cases) {
        out.SetConsoleColor(static_cast<EConsoleColor>(k.colour));
        PackedColor expected;
        expected.Set(k.r, k.g, k.b, 255);
        EXPECT_EQ(out.GetConsoleColor(), expected) << k.colour;
    }
}

TEST_F(OutputTest, EnableAndKillInterplay) {
    out.Enable(true);
    EXPECT_TRUE(out.IsEnabled());
    out.KillOutput(true);
    EXPECT_FALSE(out.IsEnabled());
    EXPECT_TRUE(out.IsOutputKilled());
    out.Enable(true);
    EXPECT_TRUE(out.IsEnabled());
    EXPECT_FALSE(out.IsOutputKilled());

    // Un-killing does not enable; disabling does not kill.
    out.KillOutput(true);
    out.KillOutput(false);
    EXPECT_FALSE(out.IsEnabled());
    EXPECT_FALSE(out.IsOutputKilled());
    out.Enable(true);
    out.Enable(false);
    EXPECT_FALSE(out.IsEnabled());
    EXPECT_FALSE(out.IsOutputKilled());
    out.KillOutput(true);
    out.Enable(false);
    EXPECT_TRUE(out.IsOutputKilled());

    // Lower-case mode is a switch of its own.
    out.EnableLowerCase(true);
    out.Enable(true);
    EXPECT_TRUE(out.IsLowerCaseEnabled());
    out.KillOutput(true);
    EXPECT_TRUE(out.IsLowerCaseEnabled());
    out.EnableLowerCase(false);
    EXPECT_FALSE(out.IsLowerCaseEnabled());
}

TEST_F(OutputTest, KilledOutputTakesNoLinesOnConsoleZero) {
    out.Enable(true);
    out.KillOutput(true);
    out.Print("dropped");
    out.PrintStats("kept");
    EXPECT_EQ(out.NumUsedLines(0), 0);
    EXPECT_EQ(out.NumUsedLines(1), 1);
}

TEST_F(OutputTest, ClearEmptiesOnlyConsoleZero) {
    out.Enable(true);
    out.Print("a");
    out.Print("b");
    out.PrintStats("s");
    out.Clear();
    EXPECT_EQ(out.NumUsedLines(0), 0);
    EXPECT_EQ(out.NumAvailableLines(0), 3);
    EXPECT_EQ(Line(0, 1), "s");
    out.Print("after");
    EXPECT_EQ(Line(0, 0), "after");
}

TEST_F(OutputTest, DrawsLinesAtTheirRowsInTheConsoleColour) {
    out.Enable(true);
    out.SetConsoleColor(CONSOLE_COLOR_GREEN);
    out.Print("a");
    out.Print("b");
    out.Print("c");
    Output::SetFontSize(FONTSIZE_HUGE);
    EXPECT_EQ(out.RenderOutputText(0), 1);
    ASSERT_EQ(text.drawn.size(), 3u);
    const int rows[] = {9, 24, 39};  // 9 + i * 10 * 1.5
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(text.drawn[i].text, std::string(1, static_cast<char>('a' + i)));
        EXPECT_EQ(text.drawn[i].x, 19);
        EXPECT_EQ(text.drawn[i].y, rows[i]);
        EXPECT_EQ(text.drawn[i].colour, out.GetConsoleColor());
        EXPECT_FLOAT_EQ(text.drawn[i].scaleX, 1.5f);
        EXPECT_FLOAT_EQ(text.drawn[i].scaleY, 1.5f);
    }

    text.drawn.clear();
    Output::SetFontSize(FONTSIZE_MEDIUM);
    out.SetOrigin(100, 50, 0);
    out.RenderOutputText(0);
    ASSERT_EQ(text.drawn.size(), 3u);
    EXPECT_EQ(text.drawn[1].x, 100);
    EXPECT_EQ(text.drawn[1].y, 61);  // trunc(50 + 11.5)
    EXPECT_EQ(text.drawn[2].y, 73);  // trunc(50 + 23.0)
}

TEST_F(OutputTest, WhenEachConsoleIsShown) {
    out.Enable(true);
    out.Print("msg");
    out.PrintStats("stat");

    // Statistics console hidden (flag 3 off): -1 answers 0 although console 0 drew.
    EXPECT_EQ(out.RenderOutputText(-1), 0);
    ASSERT_EQ(text.drawn.size(), 1u);
    EXPECT_EQ(text.drawn[0].text, "msg");

    settings.SetState(DEBUGFLAG_ENABLE_ENGINE_STATS, 1);
    text.drawn.clear();
    EXPECT_EQ(out.RenderOutputText(-1), 1);
    ASSERT_EQ(text.drawn.size(), 2u);
    EXPECT_EQ(text.drawn[1].text, "stat");
    EXPECT_EQ(text.drawn[1].x, 436);

    // Each full-screen listing hides the statistics console.
    int* listings[] = {&settings.GetProfiler()->m_bProfileDataLoading,
                       &settings.GetProfiler()->m_bProfileInfo, &settings.GetProfiler()->m_bListObjects};
    for (int* listing : listings) {
        *listing = 1;
        EXPECT_EQ(out.RenderOutputText(1), 0);
        *listing = 0;
    }
    settings.GetProfiler()->m_bListLinks = 1;
    EXPECT_EQ(out.RenderOutputText(1), 1);

    // The statistics console draws while output is disabled; console 0 does not.
    out.Enable(false);
    EXPECT_EQ(out.RenderOutputText(1), 1);
    EXPECT_EQ(out.RenderOutputText(0), 0);
    EXPECT_EQ(out.NumUsedLines(0), 1);  // the lines stay
}

TEST_F(OutputTest, NothingIsDrawnWithoutAVisibleDisplayOrLines) {
    out.Enable(true);
    EXPECT_EQ(out.RenderOutputText(0), 0);  // no lines
    out.Print("x");
    display.m_bVisible = false;
    EXPECT_EQ(out.RenderOutputText(0), 0);
    g_pDisplay = nullptr;
    EXPECT_EQ(out.RenderOutputText(0), 0);
    EXPECT_TRUE(text.drawn.empty());
    EXPECT_EQ(out.NumUsedLines(0), 1);
    EXPECT_EQ(out.RenderOutputText(5), 0);
}

TEST_F(OutputTest, TextConsoleModeShowsEachLineAtOnce) {
    FakeDisplay console(448, true, true);
    g_pDisplay = &console;
    out.Enable(true);
    out.Print("one");
    EXPECT_EQ(console.clears, 1);
    EXPECT_EQ(console.updates, 1);
    ASSERT_EQ(text.drawn.size(), 1u);
    out.Print("two");
    EXPECT_EQ(console.updates, 2);
    ASSERT_EQ(text.drawn.size(), 3u);  // the whole console again
    EXPECT_EQ(text.drawn[2].text, "two");

    // A line that is not taken shows nothing.
    out.Enable(false);
    out.Print("dropped");
    EXPECT_EQ(console.updates, 2);
}

TEST_F(OutputTest, DebugGoesToTheHostUnlessKilled) {
    testing::internal::CaptureStderr();
    out.Debug("Loading %s...", "databases");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Loading databases...\n");

    testing::internal::CaptureStderr();
    out.Debug("%s", std::string(300, 'z').c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(255, 'z') + "\n");

    out.KillOutput(true);
    testing::internal::CaptureStderr();
    out.Debug("silent");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out.NumUsedLines(0), 0);
    EXPECT_EQ(out.NumUsedLines(1), 0);
}

TEST_F(OutputTest, ErrorShowsNothingAndIsRecorded) {
    ErrorSink::SetEcho(false);
    out.Enable(true);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    out.Error("Object link: %d beyond array bounds!  May exhibit odd behavior!", 7);
    out.Error("%s", "Unable to read from the I/O device!");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(out.NumUsedLines(0), 0);
    EXPECT_EQ(out.NumUsedLines(1), 0);

    const std::vector<std::string> errors = ErrorSink::Take();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Object link: 7 beyond array bounds!  May exhibit odd behavior!");
    EXPECT_EQ(errors[1], "Unable to read from the I/O device!");
    EXPECT_EQ(ErrorSink::Count(), 0u);

    ErrorSink::SetEcho(true);
    testing::internal::CaptureStderr();
    out.Error("Unsupported database version %s!", "9");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Unsupported database version 9!\n");
    ErrorSink::SetEcho(false);
}

TEST_F(OutputTest, ErrorSinkKeepsOnlyTheNewestMessages) {
    // An error repeated every frame must not grow the sink without end.
    ErrorSink::SetEcho(false);
    const int total = static_cast<int>(ErrorSink::kKept) + 40;
    for (int i = 0; i < total; ++i) out.Error("error %d", i);
    EXPECT_EQ(ErrorSink::Count(), ErrorSink::kKept);
    const std::vector<std::string> errors = ErrorSink::Take();
    ASSERT_EQ(errors.size(), ErrorSink::kKept);
    EXPECT_EQ(errors.front(), "error 40");
    EXPECT_EQ(errors.back(), "error " + std::to_string(total - 1));
    out.Error("after");
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"after"});
}

TEST(OutputEnvironment, ShowErrorsVariableTurnsOnTheEcho) {
    // The sink a program starts with reads the variable.
    setenv("TALVO_SHOW_ERRORS", "1", 1);
    ErrorSink::Reset();
    EXPECT_TRUE(ErrorSink::IsEchoOn());
    testing::internal::CaptureStderr();
    g_Debug.GetOutput()->Error("bad %s", "data");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: bad data\n");
    unsetenv("TALVO_SHOW_ERRORS");
    ErrorSink::Reset();
    EXPECT_FALSE(ErrorSink::IsEchoOn());
}

TEST(OutputService, TheDebugServiceOwnsTheConsole) {
    ASSERT_NE(g_Debug.GetOutput(), nullptr);
    EXPECT_EQ(g_pDebug, &g_Debug);
    EXPECT_EQ(g_pDebug->GetOutput(), g_Debug.GetOutput());
    EXPECT_FALSE(g_Debug.GetOutput()->IsEnabled());
}

}  // namespace outputtest_cpp
}  // namespace
