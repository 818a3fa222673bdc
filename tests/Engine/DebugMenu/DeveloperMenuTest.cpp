// The developer menu: navigation and the order of a frame's inputs, state texts of cycling and
// numeric entries, set and toggle effects, the console around the menu, dynamic entries.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ConsoleSdk/Deci2/HostFiles.h"
#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Registers.h"

#include "Engine/Core/CoreTestSupport.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/DebugFakes.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Core/Timers.h"
#include "Engine/DebugMenu/EngineStats.h"
#include "Engine/DebugMenu/PerformanceTests.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Render/DisplayInterfacePS2.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/World/Object.h"
#include "Engine/Debug/ObjectDebugOutput.h"
#include "Engine/World/ObjectManager.h"

namespace {
namespace developermenutest_cpp {

// Taps scripted per command for the next frame; locks recorded.
class FakeInput : public InputDeviceManager {
public:
    int GetTapCount(const InputDeviceUser*, int command, bool) override {
        auto it = taps.find(command);
        return it == taps.end() ? 0 : it->second;
    }
    bool LockCommand(const InputDeviceUser*, int command, bool) override {
        locked.push_back(command);
        return true;
    }
    void UnlockCommand(const InputDeviceUser*, int command) override {
        if (command == -1) locked.clear();
    }
    std::map<int, int> taps;
    std::vector<int> locked;
};

class MenuTest : public coretest::ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        saved = g_pDeviceManager;
        g_pDeviceManager = &input;
        g_Debug.SetObjectDebugOutput(&text);
        out()->Clear();
        out()->Enable(false);
        out()->SetLines(3, 0);
        g_GameState.SetTimeScale(1.0f);
        if (g_GameState.IsGamePaused()) g_GameState.Pause(false, false);
        // Screenshots are numbered after the files the host folder holds: it starts empty.
        shotFolder =
            std::filesystem::temp_directory_path() / ("talvo-menu-host-" + std::to_string(::getpid()));
        std::filesystem::remove_all(shotFolder);
        sdk::host::SetHostFolder(shotFolder.string());
    }
    void TearDown() override {
        sdk::host::SetHostFolder("");
        std::filesystem::remove_all(shotFolder);
        g_Debug.SetObjectDebugOutput(nullptr);
        g_pDeviceManager = saved;
        out()->Clear();
        out()->Enable(false);
        ClockTest::TearDown();
    }
    static Output* out() { return g_Debug.GetOutput(); }
    std::filesystem::path shotFolder;
    // One frame of the open menu with the given taps.
    void Frame(std::map<int, int> taps) {
        input.taps = std::move(taps);
        menu.HandleInput();
        input.taps.clear();
    }
    // Moves the highlight to flag on page (the page must hold it).
    void Highlight(int page, int flag) {
        while (menu.GetCurrentPage() != page) Frame({{4, 1}});
        while (menu.GetCurrentFlag() != flag) Frame({{6, 1}});
    }
    std::string State(int flag) const { return menu.GetStateString(flag); }

    FakeInput input;
    InputDeviceManager* saved = nullptr;
    FakeObjectDebugOutput text;
    EngineDebugSettings menu;
};

TEST_F(MenuTest, TableLabelsPagesAndDefaults) {
    EXPECT_EQ(menu.NumFlags(), 130);
    EXPECT_STREQ(menu.GetLabel(0), "Engine Debug Messages");
    EXPECT_STREQ(menu.GetLabel(88), "Filter Profile Threshhold");
    EXPECT_STREQ(menu.GetLabel(129), "Render Camera Zone Only");
    EXPECT_EQ(menu.GetLabel(58), nullptr);
    EXPECT_EQ(menu.GetLabel(71), nullptr);
    const int counts[12] = {19, 12, 9, 6, 7, 19, 10, 14, 9, 4, 2, 11};
    for (int p = 0; p < 12; ++p) EXPECT_EQ(menu.GetPage(p).m_Entries.Count(), counts[p]) << "page " << p;
    EXPECT_EQ(menu.GetPage(5).m_Entries[0], 104);
    EXPECT_EQ(menu.GetPage(5).m_Entries[18], 104);
    // Entries on no page, among them "Display Layer LOD Levels" (53) and "Landscape LOD" (60): the
    // menu cannot reach them and nothing reads them, so they keep their defaults.
    for (int p = 0; p < 12; ++p)
        for (int flag : menu.GetPage(p).m_Entries)
            for (int hidden : {51, 52, 53, 58, 60, 64, 71, 74, 75}) EXPECT_NE(flag, hidden) << "page " << p;
    EXPECT_STREQ(menu.GetLabel(53), "Display Layer LOD Levels");
    EXPECT_STREQ(menu.GetLabel(60), "Landscape LOD");
    EXPECT_EQ(menu.GetState(53), 0);
    EXPECT_EQ(menu.GetState(60), 0);
    EXPECT_EQ(State(0), "KILLED");
    EXPECT_EQ(menu.GetState(4), 1);
    EXPECT_EQ(menu.GetState(112), 47);
    EXPECT_EQ(State(109), "OFF");
    EXPECT_EQ(State(47), "Players+Characters");
    EXPECT_EQ(menu.GetState(200), 0);  // outside the table
    menu.SetState(200, 5);
    menu.SetState(-1, 5);
    EXPECT_EQ(menu.NumFlags(), 130);
}

TEST_F(MenuTest, PagesWrapAndOneFrameSumsItsTaps) {
    menu.Enter();
    Frame({{3, 1}});
    EXPECT_EQ(menu.GetCurrentPage(), 11);
    Frame({{4, 1}});
    EXPECT_EQ(menu.GetCurrentPage(), 0);
    Frame({{4, 3}, {3, 1}});
    EXPECT_EQ(menu.GetCurrentPage(), 2);
    // Entry up on the first entry goes to the last, down on the last to the first.
    Frame({{5, 1}});
    EXPECT_EQ(menu.GetCurrentFlag(), 84);
    Frame({{6, 1}});
    EXPECT_EQ(menu.GetCurrentFlag(), 76);
    // Each page keeps its own highlight.
    Frame({{6, 2}});
    Frame({{4, 1}, {3, 1}});  // they cancel out
    EXPECT_EQ(menu.GetCurrentPage(), 2);
    Frame({{4, 1}});
    Frame({{3, 1}});
    EXPECT_EQ(menu.GetCurrentFlag(), 78);
}

TEST_F(MenuTest, PageChangeComesFirstThenMovesThenToggles) {
    menu.Enter();
    Highlight(0, 3);
    // Page 1 starts at flag 108 (an on/off entry): two toggles bring it back.
    Frame({{7, 2}, {4, 1}});
    EXPECT_EQ(menu.GetCurrentPage(), 1);
    EXPECT_EQ(menu.GetState(108), 0);
    EXPECT_EQ(menu.GetState(3), 0);
    Frame({{7, 1}});
    EXPECT_EQ(menu.GetState(108), 1);
}

TEST_F(MenuTest, CyclingEntriesAdvanceOnIncrementAndDecrement) {
    menu.Enter();
    Highlight(0, 2);
    EXPECT_EQ(State(2), "MEDIUM");
    Frame({{11, 1}});
    EXPECT_EQ(State(2), "LARGE");
    Frame({{8, 1}, {9, 1}});  // one increment by 11
    EXPECT_EQ(State(2), "HUGE");
    for (int i = 0; i < 2; ++i) Frame({{7, 1}});
    EXPECT_EQ(State(2), "MEDIUM");
    struct {
        int flag;
        std::vector<std::string> texts;
    } cycles[] = {
        {1, {"WHITE", "RED", "GREEN", "BLUE", "DARK RED", "DARK GREEN", "DARK BLUE", "WHITE"}},
        {16, {"Bilinear", "Trilinear", "None", "Bilinear"}},
        {51, {"HIGH", "LOW", "VERY LOW", "HIGH"}},
        {109, {"OFF", "CORE 0", "CORE 1", "BOTH", "OFF"}},
        {110, {"Standard", "Memory", "Standard"}},
    };
    for (auto& c : cycles) {
        for (size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(State(c.flag), c.texts[i]) << "flag " << c.flag << " step " << i;
            menu.ToggleState(c.flag);
        }
    }
    menu.SetState(110, 7);
    EXPECT_EQ(State(110), "Memory");
    menu.SetState(51, 9);
    EXPECT_EQ(State(51), "OFF");
    menu.SetState(109, 0);
    menu.ToggleState(109);
    EXPECT_EQ(g_Sounddb.m_iVoiceDisplayMode, 1);
}

TEST_F(MenuTest, NumericEntries) {
    menu.Enter();
    // Speed: time scale x 10, between 1 and 100.
    Highlight(11, 99);
    EXPECT_EQ(State(99), "10");
    Frame({{10, 1}});
    EXPECT_FLOAT_EQ(g_GameState.GetTimeScale(), 10.0f);
    Frame({{13, 1}});
    EXPECT_FLOAT_EQ(g_GameState.GetTimeScale(), 0.1f);
    // Print Lines: one step whatever the amount, 1 to 50.
    Highlight(11, 117);
    for (int i = 0; i < 60; ++i) Frame({{10, 1}});
    EXPECT_EQ(State(117), "50");
    Frame({{13, 1}});
    EXPECT_EQ(State(117), "49");
    // Teleport coordinates, and the command they make.
    Highlight(9, 96);
    Frame({{8, 1}, {9, 2}, {10, 3}});
    EXPECT_EQ(State(96), "321");
    Frame({{11, 1}, {12, 1}});
    EXPECT_EQ(State(96), "310");
    // The voice: modulo 48; a step of 100 changes nothing.
    Highlight(8, 112);
    EXPECT_EQ(State(112), "47");
    Frame({{8, 1}});
    EXPECT_EQ(State(112), "0");
    g_Sounddb.m_iTraceVoice = 3;
    Frame({{12, 1}});
    EXPECT_EQ(State(112), "41");
    Frame({{10, 1}});
    EXPECT_EQ(State(112), "41");
    // The threshold: every change raises it, wrapping after 10.
    menu.GetProfiler()->m_fThreshold = 10.0f;
    menu.ToggleState(88);
    EXPECT_EQ(State(88), "  1");
}

TEST_F(MenuTest, CacheSizesStepAndKeepTheirFloor) {
    DataCache cache(4 * 1048576, eDataTypeTexture);
    DataCache* previous = DatabaseManager::SetDataCache(eDataTypeTexture, &cache);
    menu.Enter();
    Highlight(2, 80);
    EXPECT_EQ(State(80), "4.00 MB");
    Frame({{8, 1}});
    EXPECT_EQ(cache.GetMemoryLimit(), 4u * 1048576 + 10486);
    Frame({{9, 1}});
    EXPECT_EQ(cache.GetMemoryLimit(), 4u * 1048576 + 10486 + 104858);
    cache.SetMemoryLimit(1048576);
    Frame({{11, 1}});
    EXPECT_EQ(cache.GetMemoryLimit(), 1048576u);
    EXPECT_EQ(State(80), "1.00 MB");
    DatabaseManager::SetDataCache(eDataTypeTexture, previous);
}

TEST_F(MenuTest, AddressEntryEditsOneDigit) {
    struct Case {
        int digit;
        bool up;
        int amount;
        unsigned before, after;
        int digitAfter;
    } cases[] = {
        {0, true, 1, 0x1234, 0x1234, 7},   // cursor moves towards the least significant, wrapping
        {7, false, 1, 0x1234, 0x1234, 0},  // and towards the most significant
        {0, true, 10, 0x12345678, 0x12345679, 0},
        {0, false, 10, 0x12345670, 0x1234567F, 0},  // no borrow into the neighbour
        {2, true, 10, 0x00000F00, 0x00000000, 2},   // no carry
        {7, true, 100, 0x00000000, 0x00000001, 7},  // digit above 7 is digit 0
        {1, true, 100, 0x00000000, 0x00000100, 1},
    };
    for (const Case& c : cases) {
        EngineDebugSettings m;
        while (m.GetAddressDigit() != c.digit) m.ChangeAddress(0, false, 1);
        EXPECT_EQ(m.ChangeAddress(c.before, c.up, c.amount), c.after) << std::hex << c.before;
        EXPECT_EQ(m.GetAddressDigit(), c.digitAfter);
    }
    char buffer[16];
    EXPECT_STREQ(menu.GetAddressString(buffer, 0xABCD, 0), "0x0000abcd");
}

TEST_F(MenuTest, SetAndToggleEffects) {
    // Polygon throughput: the looped renderer and sync DMA follow.
    menu.ToggleState(28);
    EXPECT_EQ(menu.GetState(57), 1);
    EXPECT_EQ(menu.GetState(56), 1);
    menu.ToggleState(28);
    EXPECT_EQ(menu.GetState(57), 0);
    EXPECT_EQ(menu.GetState(56), 0);
    // Wireframe: texturing off and sky off; Show Strips leaves the sky alone.
    menu.ToggleState(61);
    EXPECT_EQ(State(15), "OFF");
    EXPECT_EQ(State(69), "ON");
    menu.ToggleState(61);
    EXPECT_EQ(State(15), "ON");
    EXPECT_EQ(State(69), "OFF");
    menu.ToggleState(62);
    EXPECT_EQ(menu.GetState(61), 1);
    EXPECT_EQ(menu.GetState(57), 1);
    EXPECT_EQ(menu.GetState(15), 0);
    EXPECT_EQ(menu.GetState(69), 0);
    // The poly-count switches live in the object debug output.
    menu.SetState(24, 5);
    EXPECT_EQ(text.m_bStaticModelPolyCount, 1);
    EXPECT_EQ(menu.GetState(24), 1);
    // Actions keep showing their text and state.
    menu.ToggleState(105);
    EXPECT_EQ(State(105), "OFF");
    EXPECT_EQ(State(95), "Do It");
    // Pause follows flag 102; single step unpauses.
    menu.SetState(102, 1);
    EXPECT_TRUE(g_GameState.IsGamePaused());
    menu.SetState(118, 1);
    EXPECT_FALSE(g_GameState.IsGamePaused());
    // Profiler switches flip; info and data loading exclude each other.
    menu.ToggleState(86);
    menu.ToggleState(85);
    EXPECT_EQ(menu.GetProfiler()->m_bProfileInfo, 1);
    EXPECT_EQ(menu.GetProfiler()->m_bProfileDataLoading, 0);
    menu.ToggleState(90);
    EXPECT_EQ(menu.GetProfiler()->m_bListObjects, 1);
}

// Switching hardware lighting on makes every object of the level light itself again; switching
// it off leaves them be.
TEST_F(MenuTest, HardwareLightingOnRelightsEveryObjectOfTheLevel) {
    std::vector<Object*> objects;
    for (int i = 0; i < 3; ++i) {
        objects.push_back(g_ObjectManager.NewObject());
        objects.back()->SetTemplateIndex(0);
    }
    Object* outside = g_ObjectManager.NewObject();  // no template: not one of the level's
    auto settle = [&] {
        for (Object* o : objects) o->SetRecalcLighting(false);
        outside->SetRecalcLighting(false);
    };
    menu.SetState(DEBUGFLAG_HARDWARE_LIGHTING, 1);
    settle();
    menu.ToggleState(DEBUGFLAG_HARDWARE_LIGHTING);
    ASSERT_EQ(menu.GetState(DEBUGFLAG_HARDWARE_LIGHTING), 0);
    for (Object* o : objects) EXPECT_FALSE(o->ShouldRecalcLighting());
    menu.ToggleState(DEBUGFLAG_HARDWARE_LIGHTING);
    ASSERT_EQ(menu.GetState(DEBUGFLAG_HARDWARE_LIGHTING), 1);
    for (Object* o : objects) EXPECT_TRUE(o->ShouldRecalcLighting());
    EXPECT_FALSE(outside->ShouldRecalcLighting());
    for (Object* o : objects) g_ObjectManager.FreeObject(o);
    g_ObjectManager.FreeObject(outside);
}

TEST_F(MenuTest, TurboMode) {
    menu.SetState(66, 1);
    for (int f : {13, 0, 3, 48, 49, 47}) EXPECT_EQ(menu.GetState(f), 0) << f;
    for (int f : {6, 7, 67, 68, 69, 70}) EXPECT_EQ(menu.GetState(f), 1) << f;
    menu.SetState(66, 0);
    for (int f : {13, 0, 3, 48, 49}) EXPECT_EQ(menu.GetState(f), 1) << f;
    EXPECT_EQ(State(47), "Players Only");
    for (int f : {6, 7, 67, 68, 69, 70}) EXPECT_EQ(menu.GetState(f), 0) << f;
}

TEST_F(MenuTest, LogStatsPrintsEveryToggle) {
    menu.Enter();
    out()->SetLines(10, 0);
    menu.ToggleState(70);
    EXPECT_STREQ(out()->GetLineText(out()->NumUsedLines(0) - 1, 0), "Log Stats ON");
    menu.ToggleState(2);
    EXPECT_STREQ(out()->GetLineText(out()->NumUsedLines(0) - 1, 0), "Font Size LARGE");
}

TEST_F(MenuTest, ConsoleIsSavedAndRestoredAroundTheMenu) {
    out()->SetLines(5, 0);
    out()->Enable(true);
    menu.Enter();
    EXPECT_EQ(State(0), "ON");  // the console's real state replaces the default
    EXPECT_EQ(input.locked, (std::vector<int>{4, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    menu.DrawOptions();
    EXPECT_EQ(out()->NumAvailableLines(0), 21);
    EXPECT_STREQ(out()->GetLineText(0, 0), "1 SHOW INFORMATION");
    EXPECT_STREQ(out()->GetLineText(1, 0), "");
    EXPECT_STREQ(out()->GetLineText(2, 0), "> Messages Colors                   WHITE");
    menu.SetState(0, 2);  // closing with "KILLED"
    Frame({{0, 1}});
    EXPECT_FALSE(menu.IsMenuActive());
    EXPECT_TRUE(input.locked.empty());
    EXPECT_EQ(out()->NumAvailableLines(0), 5);
    EXPECT_TRUE(out()->IsOutputKilled());
    EXPECT_FALSE(out()->IsEnabled());
    struct {
        int state;
        bool enabled, killed;
    } closes[] = {{1, true, false}, {0, false, false}};
    for (auto& c : closes) {
        menu.Enter();
        menu.SetState(0, c.state);
        menu.Exit();
        EXPECT_EQ(out()->IsEnabled(), c.enabled);
        EXPECT_EQ(out()->IsOutputKilled(), c.killed);
    }
}

TEST_F(MenuTest, LockedMenuNeitherOpensNorCloses) {
    EXPECT_EQ(menu.LockMenu(), 1);
    menu.Enter();
    EXPECT_FALSE(menu.IsMenuActive());
    menu.UnlockMenu();
    menu.Enter();
    menu.LockMenu();
    Frame({{0, 1}});
    EXPECT_TRUE(menu.IsMenuActive());
}

TEST_F(MenuTest, ScreenShotsAreNumberedAndCloseTheMenu) {
    menu.Enter();
    for (int i = 0; i < 3; ++i) {
        menu.ToggleState(59);
        EXPECT_FALSE(menu.IsMenuActive());
        EXPECT_TRUE(out()->IsOutputKilled());
        EXPECT_EQ(State(59), "Do It");
    }
    EXPECT_EQ(menu.GetScreenShotCount(), 3);
    // Taken with the menu never opened, the console gets the default limit back.
    EngineDebugSettings fresh;
    out()->SetLines(9, 0);
    fresh.ToggleState(59);
    EXPECT_EQ(out()->NumAvailableLines(0), 3);
}

// Shots of earlier runs stay: the numbering goes on from the first free name, and with all 100
// names used the shot is refused.
TEST_F(MenuTest, ScreenShotsTakeTheFirstFreeNameAndStopWhenNoneIsLeft) {
    std::filesystem::create_directories(shotFolder);
    for (const char* name : {"ScreenShot00.tga", "ScreenShot01.tga", "ScreenShot03.tga"})
        std::ofstream(shotFolder / name) << "kept";
    EngineDebugSettings fresh;
    fresh.ToggleState(59);
    EXPECT_EQ(fresh.GetScreenShotCount(), 3);  // ScreenShot02.tga
    std::ofstream(shotFolder / "ScreenShot02.tga") << "kept";
    fresh.ToggleState(59);
    EXPECT_EQ(fresh.GetScreenShotCount(), 5);  // ScreenShot04.tga, past 03
    for (int i = 0; i < 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "ScreenShot%02d.tga", i);
        std::ofstream(shotFolder / name) << "kept";
    }
    ErrorSink::Clear();
    fresh.ToggleState(59);
    EXPECT_EQ(fresh.GetScreenShotCount(), 100);
    const std::vector<std::string> errors = ErrorSink::Take();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Screenshot not taken: all 100 screenshot names are used");
}

// The console driver with the two calls the menu makes recorded.
class RecordingDriver : public DisplayInterfacePS2 {
public:
    void ScreenShot(char* name) override { shots.emplace_back(name); }
    void SetGreyScale(bool on) override { grey.push_back(on); }
    std::vector<std::string> shots;
    std::vector<bool> grey;
};

TEST_F(MenuTest, ScreenShotsAndGreyScaleReachTheDisplayDriver) {
    Display display;
    auto* driver = new RecordingDriver;  // the display owns it
    display.SetDisplayInterface(driver);
    g_pDisplay = &display;
    menu.Enter();
    menu.ToggleState(59);
    menu.TakePendingScreenShot();
    menu.Enter();
    menu.ToggleState(59);
    menu.TakePendingScreenShot();
    menu.ToggleState(106);
    menu.ToggleState(106);
    g_pDisplay = nullptr;
    EXPECT_EQ(driver->shots, (std::vector<std::string>{"ScreenShot00.tga", "ScreenShot01.tga"}));
    EXPECT_EQ(driver->grey, (std::vector<bool>{true, false}));
    EXPECT_EQ(State(106), "OFF");
}

// The console's own display driver behind the menu: screenshots land in the development host's
// folder under the menu's names, and grey scale changes what the display circuits read.
TEST_F(MenuTest, ScreenShotsAndGreyScaleThroughTheConsoleDriver) {
    namespace fs = std::filesystem;
    sdk::gs::Reset();
    sdk::dma::Reset();
    const fs::path folder = fs::temp_directory_path() / ("talvo-menu-shots-" + std::to_string(::getpid()));
    sdk::host::SetHostFolder(folder.string());
    Display display;
    display.Initialize(false, false);
    ASSERT_EQ(display.SetMode(DisplayMode{640, 448, 32, 0}), 0);
    g_pDisplay = &display;
    auto* renderer = new RendererPS2();
    g_pRender = renderer;
    renderer->InitDevice(&display);
    renderer->RenderBegin();
    renderer->RenderEnd();

    // Looking for the first free name is no error: nothing but the shot's own line is said.
    ::testing::internal::CaptureStderr();
    menu.Enter();
    menu.ToggleState(59);
    menu.TakePendingScreenShot();
    menu.Enter();
    menu.ToggleState(59);
    menu.TakePendingScreenShot();
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("No such file"), std::string::npos);
    EXPECT_EQ(fs::file_size(folder / "ScreenShot00.tga"), 18u + 640u * 448u * 3u);
    EXPECT_EQ(fs::file_size(folder / "ScreenShot01.tga"), 18u + 640u * 448u * 3u);

    const uint64_t colour = renderer->DisplayImage(sdk::hw::GS_PMODE);
    menu.ToggleState(106);
    EXPECT_EQ((renderer->DisplayImage(sdk::hw::GS_PMODE) >> 8) & 0xFF, 0xFFu) << "circuit 1 blended at full";
    menu.ToggleState(106);
    EXPECT_EQ(renderer->DisplayImage(sdk::hw::GS_PMODE), colour);

    delete renderer;
    g_pRender = nullptr;
    g_pDisplay = nullptr;
    sdk::host::SetHostFolder("");
    std::error_code ec;
    fs::remove_all(folder, ec);
}

TEST_F(MenuTest, SplatCacheSizeIsTheLandscapesBudget) {
    g_pLand->SetSplatCacheSize(2 * 1048576);
    menu.Enter();
    Highlight(2, 83);
    EXPECT_EQ(State(83), "2.00 MB");
    Frame({{8, 1}});
    EXPECT_EQ(LandSplatChunk::sm_iMaxSplatMemoryUse, 2 * 1048576 + 10486);
    // No floor: a level's size of 0 steps down below zero.
    g_pLand->SetSplatCacheSize(0);
    Frame({{11, 1}});
    EXPECT_EQ(LandSplatChunk::sm_iMaxSplatMemoryUse, -10486);
    EXPECT_EQ(State(83), "-0.01 MB");
    LandSplatChunk::sm_iMaxSplatMemoryUse = 0;
}

TEST_F(MenuTest, DynamicEntriesCopyTheirLabelAndToggleTheDebugSwitch) {
    char label[16] = "god mode";
    EXPECT_EQ(menu.AddCheatCode(label, DEBUGPAGE_DEVELOPER_SWITCHES), 0);
    EXPECT_EQ(menu.AddCheatCode("noclip", DEBUGPAGE_DEVELOPER_SWITCHES), 1);
    label[0] = 'X';
    EXPECT_STREQ(menu.GetLabel(130), "god mode");
    const auto& page = menu.GetPage(10);
    ASSERT_EQ(page.m_Entries.Count(), 4);
    EXPECT_EQ(page.m_Entries[2], 130);
    EXPECT_EQ(page.m_Entries[3], 131);
    EXPECT_EQ(State(131), "OFF");
    menu.ToggleState(131);
    EXPECT_EQ(State(131), "ON");
}

TEST_F(MenuTest, EntriesSwitchedOnByLabelNowOrOnceAdded) {
    menu.SwitchOnByLabel("Display Messages");
    EXPECT_EQ(menu.GetState(DEBUGFLAG_DISPLAY_MESSAGES), 1);
    menu.SwitchOnByLabel("Display Messages");  // already on: stays on
    EXPECT_EQ(menu.GetState(DEBUGFLAG_DISPLAY_MESSAGES), 1);
    // Entries game code adds later are switched on as they come; an unknown label does nothing.
    menu.SwitchOnByLabel("Show Player Collider");
    menu.SwitchOnByLabel("No Such Entry");
    menu.SwitchOnByLabel("");
    EXPECT_EQ(menu.AddCheatCode("Show Teams", DEBUGPAGE_DEVELOPER_SWITCHES), 0);
    EXPECT_EQ(menu.AddCheatCode("Show Player Collider", DEBUGPAGE_DEVELOPER_SWITCHES), 1);
    EXPECT_EQ(State(130), "OFF");
    EXPECT_EQ(State(131), "ON");
    // Once only: an entry of the same label added again starts off.
    EXPECT_EQ(menu.AddCheatCode("Show Player Collider", DEBUGPAGE_DEVELOPER_SWITCHES), 2);
    EXPECT_EQ(State(132), "OFF");
}

TEST_F(MenuTest, EmptyPagesAreSkippedWithoutLooping) {
    menu.Enter();
    // Every page but one empty: paging still ends, on the one page with entries.
    EngineDebugSettings& m = menu;
    for (int p = 0; p < 12; ++p)
        if (p != 4) const_cast<EngineDebugSettings::Page&>(m.GetPage(p)).m_Entries.Clear();
    Frame({{4, 3}});
    EXPECT_EQ(menu.GetCurrentPage(), 4);
    const_cast<EngineDebugSettings::Page&>(m.GetPage(4)).m_Entries.Clear();
    Frame({{4, 1}, {6, 1}, {7, 1}, {8, 1}});  // nothing to show or change, no division by zero
    menu.DrawOptions();
}

// ---- Statistics ------------------------------------------------------------------------------------

TEST(EngineStats, FragmentationAndKilobytes) {
    EXPECT_EQ(EngineFragmentation(500, 1000), 50);
    EXPECT_EQ(EngineFragmentation(1000, 1000), 0);
    EXPECT_EQ(EngineFragmentation(0, 0), 0);  // nothing free
    EXPECT_EQ(EngineKB(511), 0);
    EXPECT_EQ(EngineKB(512), 1);
    EXPECT_EQ(EngineKB(0xFFFFFFFFu), 0);  // unsigned 32-bit wrap, as the reports compute
}

TEST(EngineStats, ResetKeepsTheTestRenderingFigures) {
    g_EngineStats.m_FrameRendering.m_iCounters[0] = 5;
    g_EngineStats.m_TestRendering.m_iCounters[0] = 7;
    g_EngineStats.m_iObjectUpdate[2] = 9;
    g_EngineStats.Reset();
    EXPECT_EQ(g_EngineStats.m_FrameRendering.m_iCounters[0], 0);
    EXPECT_EQ(g_EngineStats.m_iObjectUpdate[2], 0);
    EXPECT_EQ(g_EngineStats.m_TestRendering.m_iCounters[0], 7);
}

}  // namespace developermenutest_cpp
}  // namespace

namespace {
namespace developermenutest_cpp {

class StatsTest : public coretest::ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        SetNow(1000);
        timers.Reset(true);
        out()->Clear();
        out()->Enable(true);
    }
    void TearDown() override {
        out()->Clear();
        out()->Enable(false);
        ClockTest::TearDown();
    }
    static Output* out() { return g_Debug.GetOutput(); }
    static std::vector<std::string> Lines(int id) {
        std::vector<std::string> lines;
        for (int i = 0; i < out()->NumUsedLines(id); ++i) lines.push_back(out()->GetLineText(i, id));
        return lines;
    }
};

TEST_F(StatsTest, BasicStatisticsBlock) {
    Advance(3725500);
    EngineDisplayBasicStats();
    std::vector<std::string> lines = Lines(1);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0].substr(0, 5), "BLD: ");
    EXPECT_EQ(lines[1], "ET : 1h 02m 05s");
    EXPECT_EQ(lines[2].substr(0, 5), "FPS: ");
    EXPECT_EQ(lines[3], "PLY: 0K/0K");
    EXPECT_EQ(lines[7].substr(0, 5), "TMU: ");
    EXPECT_EQ(lines[8], "IOP:                     ");  // nothing loading, no splats
    // Ten lines kept: the next frame's block has the previous IOP line above it.
    EngineDisplayBasicStats();
    lines = Lines(1);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0].substr(0, 4), "IOP:");
    EXPECT_EQ(lines[1].substr(0, 4), "BLD:");
}

TEST_F(StatsTest, TextureFiguresAreTheRenderersOfTheFrame) {
    // The TEX line of the newest block: fifth of its nine lines.
    auto tex = [] {
        EngineDisplayBasicStats();
        const std::vector<std::string> lines = Lines(1);
        return lines[lines.size() - 5];
    };
    EXPECT_EQ(tex(), "TEX: 0kb/0kb") << "no renderer";

    Display display;
    display.SetRenderWindow(0, 0, 0, 0);
    g_pDisplay = &display;
    auto* renderer = new RendererPS2();
    g_pRender = renderer;
    Texture* t = new Texture(0);
    t->Create(64, 64, 32, 0x40, nullptr);
    t->SoftwareLock(nullptr, 2);
    t->SoftwareUnlock();
    t->SetupGSRegisters();
    t->SetState(eDataUnitValid);
    ASSERT_NE(renderer->GetTextureCache().AddTexture(t), nullptr);
    ASSERT_EQ(renderer->UploadTexture(t), 0);  // 16 KB of pixels
    renderer->AddTexturesUse(3 * 1024 + 1000);
    EXPECT_EQ(tex(), "TEX: 16kb/3kb");
    // A new frame starts from zero.
    renderer->RenderBegin();
    EXPECT_EQ(tex(), "TEX: 0kb/0kb");
    renderer->RenderEnd();
    renderer->GetTextureCache().RemoveTexture(t);
    delete t;
    delete renderer;
    g_pRender = nullptr;
    g_pDisplay = nullptr;
}

TEST_F(StatsTest, SplatMarkerStaysForHalfASecondOfGameTime) {
    g_GameState.SetMaxTimeStep(100.0f);
    g_GameState.UpdateTime();
    Advance(250);
    g_GameState.UpdateTime();
    ASSERT_FLOAT_EQ(g_GameState.GetTimeStep(), 0.25f);
    std::string marks;
    for (int frame = 0; frame < 3; ++frame) {
        Layer::sm_fSplatsBuiltThisFrame = frame == 0;
        EngineDisplayBasicStats();
        const std::vector<std::string> lines = Lines(1);
        marks += lines.back().substr(5)[16];
    }
    Layer::sm_fSplatsBuiltThisFrame = 0;
    EXPECT_EQ(marks, "@@ ");
}

TEST_F(StatsTest, MemoryReportLines) {
    testing::internal::CaptureStderr();
    EngineDisplayMemoryUsage();
    const std::string log = testing::internal::GetCapturedStderr();
    const char* expected[] = {
        "Our executable + kernel:              5107 KB\n",
        "Stack size:                            256 KB\n",
        "Heap allocated:                     ",
        "Total:                              ",
        ">>> Current memory usage:\n",
        "Textures:                           ",
        "Resource Loader Buffers:                24 KB\n",
        "PS2 Renderer DMA Buffers:             2592 KB\n",
        "--> Total Counted Memory Usage:     ",
        "--> Unaccounted for:                ",
    };
    size_t at = 0;
    for (const char* e : expected) {
        const size_t found = log.find(e, at);
        ASSERT_NE(found, std::string::npos) << e << " in\n" << log;
        at = found;
    }
}

TEST_F(StatsTest, FlushOnlyCacheAnalysisPrintsFourLinesAndLeavesOutputOn) {
    out()->KillOutput(true);
    EngineDoCacheTests(true);
    EXPECT_TRUE(out()->IsEnabled());
    EXPECT_FALSE(out()->IsOutputKilled());
    const std::vector<std::string> lines = Lines(0);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "-------------- CACHE USE ANALYSIS: ----------------");
    EXPECT_EQ(lines[1], "           Texture     Model   Animation   Lighting");
    EXPECT_EQ(lines[2].substr(0, 10), "Previous: ");
    EXPECT_EQ(lines[3].substr(0, 10), "FlushedTo:");
}

TEST_F(StatsTest, CacheUsageLogAtMostEveryTenSeconds) {
    g_GameState.SetMaxTimeStep(100.0f);
    g_GameState.UpdateTime();
    testing::internal::CaptureStderr();
    EngineStartLogCacheUsageStats();
    Advance(5000);
    g_GameState.UpdateTime();
    EngineLogCacheUsageStats();
    Advance(5000);
    g_GameState.UpdateTime();
    EngineLogCacheUsageStats();
    Advance(1000);
    g_GameState.UpdateTime();
    EngineLogCacheUsageStats();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("MODEL TEXTURE ANIMATION SOUND SEQUENCE STRING MOVIE\n"), 0u) << log;
    size_t n = 0;
    for (size_t p = log.find("ADD: "); p != std::string::npos; p = log.find("ADD: ", p + 1)) ++n;
    EXPECT_EQ(n, 1u) << log;
}

TEST(PerformanceReports, Formats) {
    char text[160];
    FormatRenderingReport(text, sizeof text, 3600, 90000);
    EXPECT_STREQ(text, "Time: 3.600  Polygons: 90000  FPS: 50.000  Polys/Sec: 25000\n");
    FormatRenderingReport(text, sizeof text, 0, 10);
    EXPECT_STREQ(text, "Time: 0.000  Polygons: 10  FPS: 0.000  Polys/Sec: 0\n");
    FormatUpdateReport(text, sizeof text, 1600);
    EXPECT_STREQ(text, "Time: 1.600  Calls per sec: 12500.000\n");
    FormatUpdateReport(text, sizeof text, 0);
    EXPECT_STREQ(text, "Time: 0.000  Calls per sec: 0.000\n");
}

}  // namespace developermenutest_cpp
}  // namespace
