#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

#include "ConsoleSdk/Heap.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Pad/Pad.h"
#include "ConsoleSdk/Pad/PadHost.h"

using namespace sdk::pad;

namespace {
namespace padtest_cpp {

struct alignas(kPadBufferAlign) PadBuffer {
    unsigned char bytes[kPadBufferSize];
};

class PadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetForTest();
        scePadInit(0);
    }
    void TearDown() override { ResetForTest(); }

    void Script(const std::string& lines) {
        std::string error;
        ASSERT_TRUE(m_Script.Parse(std::string(kScriptHeader) + "\n" + lines, error)) << error;
        SetSource(&m_Script);
    }
    // States read from the port, frame by frame, until it is stable or `limit` frames passed.
    int UntilStable(int port, int limit = 20) {
        int frames = 0;
        while (scePadGetState(port, 0) != scePadStateStable && ++frames < limit) {
        }
        return frames;
    }

    ScriptedPadSource m_Script;
    PadBuffer m_Buffer[2];
};

// ---- The scripted input file ---------------------------------------------------------------------

TEST(PadScriptTest, LinesReadBackAsWritten) {
    PadInput ds2 = PadInput::Idle(PadKind::DualShock2);
    ds2.Press(kBtnCross);
    ds2.Press(kBtnL2, 40);
    ds2.Press(kBtnStart);
    ds2.sticks[kStickLX] = 0;
    ds2.sticks[kStickRY] = 255;
    PadInput digital = PadInput::Idle(PadKind::Digital);
    digital.Press(kBtnUp);
    digital.Press(kBtnSquare);
    PadInput ds = PadInput::Idle(PadKind::DualShock);
    ds.Press(kBtnR3);
    ds.sticks[kStickLY] = 17;
    const struct {
        uint32_t frame;
        int port;
        PadInput input;
        const char* line;
    } cases[] = {
        {12, 0, ds2, "12 0 dualshock2 cross l2:40 start lx=0 ry=255"},
        {4000000000u, 1, digital, "4000000000 1 digital up square"},
        {7, 1, ds, "7 1 dualshock r3 ly=17"},
        {0, 0, PadInput{}, "0 0 none"},
        {3, 0, PadInput::Idle(PadKind::DualShock2), "3 0 dualshock2"},
    };
    for (const auto& c : cases) {
        PadInput in = c.input;
        in.Normalise();
        EXPECT_EQ(FormatLine(c.frame, c.port, in), c.line);
        uint32_t frame = 0;
        int port = -1;
        PadInput back;
        std::string error;
        ASSERT_TRUE(ParseLine(c.line, frame, port, back, error)) << c.line << ": " << error;
        EXPECT_EQ(frame, c.frame);
        EXPECT_EQ(port, c.port);
        EXPECT_TRUE(back == in) << c.line;
    }
}

TEST(PadScriptTest, BadFilesAreRefusedWithTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "empty file"},
        {"0 0 dualshock2\n", "line 1: expected 'talvo-input 1'"},
        {"talvo-input 1\n5 0 dualshock2 jump\n", "line 2: unknown button 'jump'"},
        {"talvo-input 1\n5 2 dualshock2\n", "line 2: bad port '2'"},
        {"talvo-input 1\n5 0 joystick\n", "line 2: unknown controller kind 'joystick'"},
        {"talvo-input 1\n5 0 none cross\n", "line 2: an unplugged port holds nothing"},
        {"talvo-input 1\n5 0 dualshock lx=300\n", "line 2: bad stick 'lx=300'"},
        {"talvo-input 1\n5 0 dualshock2 start:9\n", "line 2: bad pressure 'start:9'"},
        {"talvo-input 1\n# c\n9 0 digital\n\n8 1 digital\n4 0 digital\n",
         "line 6: frame 4 comes after frame 9"},
        {"talvo-input 1\n-1 0 digital\n", "line 2: bad frame '-1'"},
    };
    for (const auto& c : cases) {
        ScriptedPadSource s;
        std::string error;
        EXPECT_FALSE(s.Parse(c.text, error)) << c.text;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error;
    }
    // A line without end is not read into memory whole, nor is a device.
    ScriptedPadSource s;
    std::string error;
    EXPECT_FALSE(s.Parse("talvo-input 1\n" + std::string(100000, '1'), error));
    EXPECT_EQ(error, "line 2: longer than 4096 characters");
    EXPECT_FALSE(s.Load("/dev/zero", error));
    EXPECT_EQ(error, "cannot open '/dev/zero': not a regular file");
}

TEST(PadScriptTest, EachPortHoldsItsLastLineUntilTheNext) {
    ScriptedPadSource s;
    std::string error;
    ASSERT_TRUE(
        s.Parse("talvo-input 1  # header\n"
                "  10 0 dualshock2 cross   # pressed\n"
                "20 0 dualshock2\n"
                "15 1 digital up\n"
                "20 0 dualshock2 circle\n",  // the later line of one frame wins
                error))
        << error;
    EXPECT_EQ(s.Sample(0, 9).kind, PadKind::None);
    EXPECT_EQ(s.Sample(0, 10).buttons, kBtnCross);
    EXPECT_EQ(s.Sample(0, 19).buttons, kBtnCross);
    EXPECT_EQ(s.Sample(0, 20).buttons, kBtnCircle);
    EXPECT_EQ(s.Sample(0, 99999).buttons, kBtnCircle);
    EXPECT_EQ(s.Sample(1, 14).kind, PadKind::None);
    EXPECT_EQ(s.Sample(1, 15).kind, PadKind::Digital);
    EXPECT_EQ(s.LastFrame(), 20u);
    EXPECT_EQ(s.NumEvents(0), 2u);
}

// ---- The library's states and data ----------------------------------------------------------------

TEST_F(PadTest, ADualShock2ComesUpDigitalAndChangesModeThroughExecutingStates) {
    Script("0 0 dualshock2 cross:100 lx=0\n");
    ASSERT_EQ(scePadPortOpen(0, 0, m_Buffer[0].bytes), 1);
    EXPECT_EQ(scePadPortOpen(0, 0, m_Buffer[0].bytes), 0);  // already open
    EXPECT_EQ(scePadGetState(0, 0), scePadStateFindPad);    // the program sees it arrive
    EXPECT_EQ(scePadGetState(0, 0), scePadStateStable);
    EXPECT_EQ(scePadInfoMode(0, 0, InfoModeIdTable, -1), 2);
    EXPECT_EQ(scePadInfoMode(0, 0, InfoModeIdTable, 0), kPadModeDigital);
    EXPECT_EQ(scePadInfoMode(0, 0, InfoModeIdTable, 1), kPadModeDualShock);
    EXPECT_EQ(scePadInfoMode(0, 0, InfoModeIdTable, 2), 0);
    EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurID, 0), kPadModeDigital);

    unsigned char data[kPadDataSize];
    ASSERT_EQ(scePadRead(0, 0, data), kPadDataSize);
    EXPECT_EQ(data[1], 0x41);  // digital: no sticks
    EXPECT_EQ(data[3], static_cast<unsigned char>(~(kBtnCross >> 8)));

    ASSERT_EQ(scePadSetMainMode(0, 0, 1, 3), 1);
    EXPECT_EQ(scePadGetState(0, 0), scePadStateExecCmd);
    EXPECT_EQ(scePadSetMainMode(0, 0, 1, 3), 0);  // busy
    EXPECT_EQ(scePadGetState(0, 0), scePadStateStable);
    EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurID, 0), kPadModeDualShock);
    ASSERT_EQ(scePadRead(0, 0, data), kPadDataSize);
    EXPECT_EQ(data[1], 0x73);
    EXPECT_EQ(data[6], 0);   // left x
    EXPECT_EQ(data[14], 0);  // no pressure yet

    EXPECT_EQ(scePadInfoPressMode(0, 0), 1);
    ASSERT_EQ(scePadEnterPressMode(0, 0), 1);
    EXPECT_EQ(UntilStable(0), 1);
    ASSERT_EQ(scePadRead(0, 0, data), kPadDataSize);
    EXPECT_EQ(data[1], 0x79);
    EXPECT_EQ(data[14], 100);  // cross pressure
    EXPECT_EQ(data[8], 0);
}

TEST_F(PadTest, PadKindsOfferTheirModes) {
    Script("0 0 digital\n0 1 dualshock\n");
    ASSERT_EQ(scePadPortOpen(0, 0, m_Buffer[0].bytes), 1);
    ASSERT_EQ(scePadPortOpen(1, 0, m_Buffer[1].bytes), 1);
    UntilStable(0);
    UntilStable(1);
    EXPECT_EQ(scePadInfoMode(0, 0, InfoModeIdTable, -1), 1);
    EXPECT_EQ(scePadSetMainMode(0, 0, 1, 3), 0);  // a digital pad has no DualShock mode
    EXPECT_EQ(scePadSetMainMode(0, 0, -1, 3), 0);
    EXPECT_EQ(scePadInfoPressMode(0, 0), 0);
    EXPECT_EQ(scePadInfoMode(1, 0, InfoModeIdTable, -1), 2);
    EXPECT_EQ(scePadInfoPressMode(1, 0), 0);
    ASSERT_EQ(scePadSetMainMode(1, 0, 1, 3), 1);
    UntilStable(1);
    EXPECT_EQ(scePadEnterPressMode(1, 0), 0);  // no pressure on a DualShock
}

TEST_F(PadTest, PullingThePadOutDisconnectsAndPuttingItBackStartsDigitalAgain) {
    Script("0 0 dualshock2 cross\n5 0 none\n8 0 dualshock2 circle\n");
    ASSERT_EQ(scePadPortOpen(0, 0, m_Buffer[0].bytes), 1);
    UntilStable(0);
    ASSERT_EQ(scePadSetMainMode(0, 0, 1, 3), 1);
    UntilStable(0);
    unsigned char data[kPadDataSize];
    while (PortFrame(0) < 4) scePadGetState(0, 0);
    EXPECT_EQ(scePadRead(0, 0, data), kPadDataSize);
    EXPECT_EQ(scePadGetState(0, 0), scePadStateDiscon);  // frame 5
    EXPECT_EQ(scePadRead(0, 0, data), 0);
    EXPECT_EQ(scePadInfoMode(0, 0, InfoModeIdTable, -1), 0);
    scePadGetState(0, 0);
    scePadGetState(0, 0);
    EXPECT_EQ(scePadGetState(0, 0), scePadStateFindPad);  // frame 8
    EXPECT_EQ(scePadGetState(0, 0), scePadStateFindPad);
    EXPECT_EQ(scePadGetState(0, 0), scePadStateStable);
    EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurID, 0), kPadModeDigital);
    ASSERT_EQ(scePadRead(0, 0, data), kPadDataSize);
    EXPECT_EQ(data[3], static_cast<unsigned char>(~(kBtnCircle >> 8)));
}

TEST_F(PadTest, PortsRefuseBadArgumentsAndNoSourceMeansNothingPluggedIn) {
    EXPECT_EQ(scePadPortOpen(2, 0, m_Buffer[0].bytes), 0);
    EXPECT_EQ(scePadPortOpen(0, 1, m_Buffer[0].bytes), 0);
    EXPECT_EQ(scePadPortOpen(0, 0, m_Buffer[0].bytes + 8), 0);  // not on a 64-byte boundary
    ASSERT_EQ(scePadPortOpen(0, 0, m_Buffer[0].bytes), 1);
    EXPECT_EQ(scePadGetState(0, 0), scePadStateDiscon);
    unsigned char data[kPadDataSize];
    EXPECT_EQ(scePadRead(0, 0, data), 0);
    EXPECT_EQ(scePadGetState(1, 0), scePadStateDiscon);  // not open
    EXPECT_EQ(scePadPortClose(1, 0), 0);
    EXPECT_EQ(scePadPortClose(0, 0), 1);
    scePadEnd();
    EXPECT_EQ(scePadPortOpen(0, 0, m_Buffer[0].bytes), 0);  // the library was ended
}

TEST_F(PadTest, MotorBlocksReachTheSourceOfAConnectedPad) {
    struct MotorSource : ScriptedPadSource {
        int calls = 0;
        uint8_t small = 0, large = 0;
        void SetMotors(int, uint8_t s, uint8_t l) override {
            ++calls;
            small = s;
            large = l;
        }
    } source;
    std::string error;
    ASSERT_TRUE(source.Parse("talvo-input 1\n0 0 dualshock2\n", error));
    SetSource(&source);
    ASSERT_EQ(scePadPortOpen(0, 0, m_Buffer[0].bytes), 1);
    ASSERT_EQ(scePadPortOpen(1, 0, m_Buffer[1].bytes), 1);
    UntilStable(0);
    const unsigned char block[kPadActuatorSize] = {1, 200, 0, 0, 0, 0};
    EXPECT_EQ(scePadSetActDirect(0, 0, block), 1);
    EXPECT_EQ(source.calls, 1);
    EXPECT_EQ(source.small, 1);
    EXPECT_EQ(source.large, 200);
    EXPECT_EQ(scePadSetActDirect(1, 0, block), 0);  // nothing plugged in
    EXPECT_EQ(source.calls, 1);
    EXPECT_EQ(LastActuator(0)[1], 200);
}

// ---- Recording and replay ---------------------------------------------------------------------------

// A session of many frames on both ports, with pads pulled and changed, recorded through the
// library and replayed: every frame reads the same.
TEST_F(PadTest, ARecordedSessionReplaysFrameByFrame) {
    std::mt19937 rng(1234);
    std::ostringstream script;
    const PadKind kinds[] = {PadKind::DualShock2, PadKind::DualShock, PadKind::Digital, PadKind::None};
    for (int port = 0; port < 2; ++port) {
        for (uint32_t frame = 0; frame < 20000; frame += 1 + rng() % 7) {
            PadInput in = PadInput::Idle(rng() % 40 == 0 ? kinds[rng() % 4] : PadKind::DualShock2);
            for (int b = 0; b < kNumButtons; ++b)
                if (rng() % 5 == 0) in.Press(static_cast<uint16_t>(1u << b), static_cast<int>(rng() % 256));
            for (int s = 0; s < kNumSticks; ++s)
                if (rng() % 3 == 0) in.sticks[s] = static_cast<uint8_t>(rng() % 256);
            in.Normalise();
            script << FormatLine(frame, port, in) << "\n";
        }
    }
    // Port 1's lines follow port 0's in the file: each port keeps its own order.
    Script(script.str());

    std::filesystem::path file =
        std::filesystem::path(TALVO_BINARY_DIR) / ("pad-record-test-" + std::to_string(getpid()) + ".txt");
    std::string error;
    ASSERT_TRUE(StartRecording(file.string(), error)) << error;
    ASSERT_EQ(scePadPortOpen(0, 0, m_Buffer[0].bytes), 1);
    ASSERT_EQ(scePadPortOpen(1, 0, m_Buffer[1].bytes), 1);
    std::vector<std::string> first;
    unsigned char data[kPadDataSize];
    for (int f = 0; f < 21000; ++f) {
        for (int port = 0; port < 2; ++port) {
            int state = scePadGetState(port, 0);
            if (state == scePadStateStable && scePadInfoMode(port, 0, InfoModeCurID, 0) == kPadModeDigital &&
                scePadInfoMode(port, 0, InfoModeIdTable, -1) == 2)
                scePadSetMainMode(port, 0, 1, 3);
            else if (state == scePadStateStable && scePadInfoPressMode(port, 0))
                scePadEnterPressMode(port, 0);
            int n = scePadRead(port, 0, data);
            first.push_back(std::to_string(state) + ":" + std::string(reinterpret_cast<char*>(data), n));
        }
    }
    scePadEnd();  // stops the recording
    EXPECT_FALSE(IsRecording());

    ScriptedPadSource replay;
    ASSERT_TRUE(replay.Load(file.string(), error)) << error;
    EXPECT_LT(replay.NumEvents(0), 20000u);  // only changes are written
    ResetForTest();
    scePadInit(0);
    SetSource(&replay);
    ASSERT_EQ(scePadPortOpen(0, 0, m_Buffer[0].bytes), 1);
    ASSERT_EQ(scePadPortOpen(1, 0, m_Buffer[1].bytes), 1);
    size_t i = 0;
    for (int f = 0; f < 21000; ++f) {
        for (int port = 0; port < 2; ++port) {
            int state = scePadGetState(port, 0);
            if (state == scePadStateStable && scePadInfoMode(port, 0, InfoModeCurID, 0) == kPadModeDigital &&
                scePadInfoMode(port, 0, InfoModeIdTable, -1) == 2)
                scePadSetMainMode(port, 0, 1, 3);
            else if (state == scePadStateStable && scePadInfoPressMode(port, 0))
                scePadEnterPressMode(port, 0);
            int n = scePadRead(port, 0, data);
            ASSERT_EQ(first[i++], std::to_string(state) + ":" + std::string(reinterpret_cast<char*>(data), n))
                << "frame " << f << " port " << port;
        }
    }
    std::filesystem::remove(file);
}

// The input of frame f on a port for the long session: a different pad state nearly every frame.
PadInput LongSessionInput(uint32_t frame, int port) {
    uint32_t h = (frame + 1) * 2654435761u ^ static_cast<uint32_t>(port) * 40503u;
    h ^= h >> 13;
    PadInput in = PadInput::Idle(PadKind::DualShock2);
    for (int b = 0; b < kNumButtons; ++b)
        if ((h >> b) & (h >> (b + 7)) & 1)
            in.Press(static_cast<uint16_t>(1u << b), static_cast<int>((h >> b) & 0xFF));
    for (int s = 0; s < kNumSticks; ++s) in.sticks[s] = static_cast<uint8_t>(h >> (8 * s));
    in.Normalise();
    return in;
}

// An 80-minute recording of both ports (about 35 MB of text) is host data: reading it costs the
// console heap nothing, and every frame replays as recorded.
TEST(PadScriptTest, AnEightyMinuteRecordingLoadsOutsideTheConsoleHeapAndReplays) {
    ASSERT_TRUE(sdk::IsConsoleContext()) << "the script must be read where the console program reads it";
    constexpr uint32_t kFrames = 80 * 60 * 60;
    const std::filesystem::path file =
        std::filesystem::path(TALVO_BINARY_DIR) / ("pad-long-session-" + std::to_string(getpid()) + ".txt");
    {
        sdk::HostMemoryScope host;
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "%s\n", kScriptHeader);
        char line[kMaxLineLength];
        for (uint32_t frame = 0; frame < kFrames; ++frame)
            for (int port = 0; port < 2; ++port) {
                FormatLine(line, sizeof line, frame, port, LongSessionInput(frame, port));
                std::fprintf(f, "%s\n", line);
            }
        ASSERT_EQ(std::fclose(f), 0);
        ASSERT_GT(std::filesystem::file_size(file), 30u * 1024 * 1024);
    }
    const size_t before = sdk::ConsoleHeapInfo().allocated;
    ScriptedPadSource script;
    std::string error;
    ASSERT_TRUE(script.Load(file.string(), error)) << error;
    EXPECT_LT(sdk::ConsoleHeapInfo().allocated, before + 4096);
    EXPECT_EQ(script.LastFrame(), kFrames - 1);
    EXPECT_GT(script.NumEvents(0), kFrames * 9 / 10);
    for (uint32_t frame = 0; frame < kFrames; ++frame)
        for (int port = 0; port < 2; ++port)
            ASSERT_EQ(script.Sample(port, frame), LongSessionInput(frame, port)) << "frame " << frame;
    std::filesystem::remove(file);
}

TEST(PadRecordTest, AnUnwritableFileIsReported) {
    std::string error;
    EXPECT_FALSE(StartRecording("/nonexistent-folder/x.txt", error));
    EXPECT_NE(error.find("cannot write '/nonexistent-folder/x.txt'"), std::string::npos);
    EXPECT_FALSE(IsRecording());
}

// ---- Keyboard and live input ----------------------------------------------------------------------

TEST(KeyboardLayoutTest, DefaultKeysDriveButtonsAndSticks) {
    KeyboardLayout k;
    const struct {
        const char* key;
        uint16_t button;
    } buttons[] = {{"Space", kBtnCross},   {"e", kBtnCircle},      {"Q", kBtnSquare},
                   {"F", kBtnTriangle},    {"Up", kBtnUp},         {"Return", kBtnStart},
                   {"M", kBtnR3},          {"left shift", kBtnL1}, {"Backspace", kBtnSelect},
                   {"Right Ctrl", kBtnR2}, {"Escape", kBtnStart}};
    for (const auto& c : buttons) {
        PadInput in = PadInput::Idle(PadKind::DualShock2);
        k.KeyDown(c.key);
        k.Apply(in);
        k.KeyUp(c.key);
        EXPECT_EQ(in.buttons, c.button) << c.key;
        if (PressureSlot(c.button) >= 0) {
            EXPECT_EQ(in.pressure[PressureSlot(c.button)], 255) << c.key;
        }
    }
    PadInput in = PadInput::Idle(PadKind::DualShock2);
    k.KeyDown("W");
    k.KeyDown("L");
    k.Apply(in);
    EXPECT_EQ(in.sticks[kStickLY], 0);
    EXPECT_EQ(in.sticks[kStickRX], 255);
    EXPECT_EQ(in.sticks[kStickLX], 128);
    k.KeyDown("S");  // up and down together: centred
    in = PadInput::Idle(PadKind::DualShock2);
    k.Apply(in);
    EXPECT_EQ(in.sticks[kStickLY], 128);
    k.ReleaseAll();
    EXPECT_FALSE(k.AnyHeld());
}

TEST(KeyboardLayoutTest, AFileRemapsKeysAndMovesThemFromTheirOldButton) {
    KeyboardLayout k;
    std::string error;
    ASSERT_TRUE(
        k.Parse("# my layout\ncross = Return, Keypad 2\n\nlstick-up = Up  # arrows move\nsquare =\n", error))
        << error;
    auto held = [&](const char* key) {
        PadInput in = PadInput::Idle(PadKind::DualShock2);
        k.KeyDown(key);
        k.Apply(in);
        k.KeyUp(key);
        return in;
    };
    EXPECT_EQ(held("Return").buttons, kBtnCross);  // no longer start
    EXPECT_EQ(held("keypad 2").buttons, kBtnCross);
    EXPECT_EQ(held("Space").buttons, 0);  // cross's old key
    EXPECT_EQ(held("Up").buttons, 0);
    EXPECT_EQ(held("Up").sticks[kStickLY], 0);
    EXPECT_EQ(held("Q").buttons, 0);
    EXPECT_EQ(held("W").sticks[kStickLY], 128);  // the line replaced the direction's keys
    EXPECT_EQ(held("D").sticks[kStickLX], 255);  // other defaults stay
    // The names the texts show: each target's first key, written as a player reads it.
    EXPECT_EQ(KeyboardLayout().KeyNameFor("start"), "Return");
    EXPECT_EQ(KeyboardLayout().KeyNameFor("l1"), "Left Shift");
    EXPECT_EQ(k.KeyNameFor("cross"), "Return");
    EXPECT_EQ(k.KeyNameFor("start"), "Escape") << "Return left it";
    EXPECT_EQ(k.KeyNameFor("lstick-up"), "Up");
    EXPECT_EQ(k.KeyNameFor("square"), "") << "unbound";
    EXPECT_EQ(k.KeyNameFor("jump"), "") << "no target";

    EXPECT_FALSE(k.Parse("jump = J\n", error));
    EXPECT_EQ(error.rfind("line 1:", 0), 0u);
    EXPECT_FALSE(k.Parse("cross Space\n", error));
    EXPECT_TRUE(k.Load("/nonexistent/keyboard.cfg", error));  // no file: the defaults
}

// A bad line is reported with its number and skipped; the lines around it apply. Unknown key
// names are reported and left out when the window system's names are known.
TEST(KeyboardLayoutTest, BadLinesAndUnknownKeysAreReportedAndSkipped) {
    KeyboardLayout k;
    k.SetKeyCheck([](const std::string& name) { return name != "Hyper Q"; });
    std::string error;
    EXPECT_FALSE(k.Parse("cross = P\njump = J\nsquare Space\ncircle = Hyper Q, O\ntriangle = T\n", error));
    EXPECT_EQ(error,
              "line 2: 'jump' is not a button or stick direction; the line is skipped\n"
              "line 3: expected '<button or stick direction> = key, ...'; the line is skipped\n"
              "line 4: unknown key 'Hyper Q'; it is skipped");
    auto held = [&](const char* key) {
        PadInput in = PadInput::Idle(PadKind::DualShock2);
        k.KeyDown(key);
        k.Apply(in);
        k.KeyUp(key);
        return in.buttons;
    };
    EXPECT_EQ(held("P"), kBtnCross);
    EXPECT_EQ(held("O"), kBtnCircle);
    EXPECT_EQ(held("T"), kBtnTriangle);
    EXPECT_EQ(held("Q"), kBtnSquare);  // the skipped line changed nothing
}

// F12 is cross on the second controller, the screenshot command; it never presses the first.
TEST(KeyboardLayoutTest, TheScreenshotKeyPlaysTheSecondController) {
    KeyboardLayout k;
    k.KeyDown("F12");
    PadInput first = PadInput::Idle(PadKind::DualShock2), second = PadInput::Idle(PadKind::DualShock2);
    k.Apply(first, 0);
    k.Apply(second, 1);
    EXPECT_EQ(first.buttons, 0);
    EXPECT_EQ(second.buttons, kBtnCross);
    std::string error;
    ASSERT_TRUE(k.Parse("screenshot = P\n", error)) << error;
    k.ReleaseAll();
    k.KeyDown("p");
    second = PadInput::Idle(PadKind::DualShock2);
    k.Apply(second, 1);
    EXPECT_EQ(second.buttons, kBtnCross);
}

// A key tapped between two frames (down and up before the ports read the keyboard) presses its
// button for one frame; a key held over a frame lets go at once.
TEST(KeyboardLayoutTest, ATapShorterThanAFrameIsHeldForOne) {
    KeyboardLayout k;
    auto frame = [&] {
        PadInput first = PadInput::Idle(PadKind::DualShock2), second = PadInput::Idle(PadKind::DualShock2);
        k.Apply(first, 0);
        k.Apply(second, 1);
        k.Settle();
        return std::pair{first.buttons, second.buttons};
    };
    k.KeyDown("M");
    k.KeyUp("M");
    k.KeyDown("F12");
    k.KeyUp("F12");
    EXPECT_EQ(frame(), std::pair(uint16_t(kBtnR3), uint16_t(kBtnCross)));
    EXPECT_EQ(frame(), std::pair(uint16_t(0), uint16_t(0)));
    k.KeyDown("Return");
    EXPECT_EQ(frame().first, kBtnStart);
    k.KeyUp("Return");
    EXPECT_EQ(frame().first, 0);
    k.KeyDown("Space");  // down, up and down again: still held
    k.KeyUp("Space");
    k.KeyDown("Space");
    frame();
    EXPECT_EQ(frame().first, kBtnCross);
    k.KeyDown("E");
    k.KeyUp("E");
    k.ReleaseAll();
    EXPECT_EQ(frame().first, 0);
}

// The live source keeps a press made and let go between two reads for the next read, at its
// pressure; a pad pulled out reads empty.
TEST(LivePadSourceTest, APressBetweenTwoReadsIsReadOnce) {
    LivePadSource live;
    PadInput pressed = PadInput::Idle(PadKind::DualShock2);
    pressed.Press(kBtnCross, 90);
    pressed.Press(kBtnStart);
    live.Set(0, pressed);
    live.Set(0, PadInput::Idle(PadKind::DualShock2));
    const PadInput first = live.Sample(0, 0);
    EXPECT_EQ(first.buttons, kBtnCross | kBtnStart);
    EXPECT_EQ(first.pressure[PressureSlot(kBtnCross)], 90);
    EXPECT_EQ(live.Sample(0, 1).buttons, 0);
    live.Set(1, pressed);
    live.Set(1, PadInput{});
    EXPECT_EQ(live.Sample(1, 0), PadInput{});
    // Many frames of taps, each between two reads: every one is read.
    int read = 0;
    for (int f = 0; f < 10000; ++f) {
        if (f % 3 == 0) {
            live.Set(0, pressed);
            live.Set(0, PadInput::Idle(PadKind::DualShock2));
        }
        read += (live.Sample(0, uint32_t(f)).buttons & kBtnCross) != 0;
    }
    EXPECT_EQ(read, 3334);
}

// The window backend's thread writes while the console polls: every frame reads one whole state.
TEST_F(PadTest, LiveInputFromAnotherThreadIsReadWhole) {
    LivePadSource live;
    SetSource(&live);
    live.Set(0, PadInput::Idle(PadKind::DualShock2));
    ASSERT_EQ(scePadPortOpen(0, 0, m_Buffer[0].bytes), 1);
    UntilStable(0);
    ASSERT_EQ(scePadSetMainMode(0, 0, 1, 3), 1);
    UntilStable(0);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&live, &stop, t] {
            uint8_t v = static_cast<uint8_t>(t);
            while (!stop.load()) {
                PadInput in = PadInput::Idle(PadKind::DualShock2);
                for (int s = 0; s < kNumSticks; ++s) in.sticks[s] = v;  // all four sticks alike
                in.Press(kBtnCross, v % 2 ? 255 : 0);
                live.Set(0, in);
                uint8_t small, large;
                live.TakeMotors(0, small, large);
                v = static_cast<uint8_t>(v + 3);
            }
        });
    }
    unsigned char data[kPadDataSize];
    for (int f = 0; f < 20000; ++f) {
        ASSERT_EQ(scePadGetState(0, 0), scePadStateStable);
        ASSERT_EQ(scePadRead(0, 0, data), kPadDataSize);
        ASSERT_TRUE(data[4] == data[5] && data[5] == data[6] && data[6] == data[7]) << "frame " << f;
        // A state with cross is read with it; one without may still carry a press since the last read.
        if (data[4] % 2 == 1) {
            ASSERT_EQ(data[3] & (kBtnCross >> 8), 0) << "frame " << f;
        }
        const unsigned char block[kPadActuatorSize] = {
            static_cast<unsigned char>(f & 1), static_cast<unsigned char>(f), 0, 0, 0, 0};
        scePadSetActDirect(0, 0, block);
    }
    stop = true;
    for (auto& w : writers) w.join();
    uint8_t small = 0, large = 0;
    live.TakeMotors(0, small, large);
    EXPECT_EQ(large, static_cast<uint8_t>(19999));
}

}  // namespace padtest_cpp
}  // namespace
