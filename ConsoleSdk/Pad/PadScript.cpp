// Pad inputs as text: the scripted input file, its reader and the recorder that writes it.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <sstream>

#include "ConsoleSdk/Host/FrameFiles.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Pad/PadHost.h"

namespace sdk::pad {

const char kScriptHeader[] = "talvo-input 1";

namespace {

struct ButtonInfo {
    uint16_t bit;
    const char* name;
    int pressureSlot;
};

// Also the order in which a line lists the held buttons.
const ButtonInfo kButtons[kNumButtons] = {
    {kBtnUp, "up", 2},
    {kBtnDown, "down", 3},
    {kBtnLeft, "left", 1},
    {kBtnRight, "right", 0},
    {kBtnTriangle, "triangle", 4},
    {kBtnCircle, "circle", 5},
    {kBtnCross, "cross", 6},
    {kBtnSquare, "square", 7},
    {kBtnL1, "l1", 8},
    {kBtnR1, "r1", 9},
    {kBtnL2, "l2", 10},
    {kBtnR2, "r2", 11},
    {kBtnL3, "l3", -1},
    {kBtnR3, "r3", -1},
    {kBtnStart, "start", -1},
    {kBtnSelect, "select", -1},
};

struct StickInfo {
    int stick;
    const char* name;
};
const StickInfo kSticks[kNumSticks] = {
    {kStickLX, "lx"}, {kStickLY, "ly"}, {kStickRX, "rx"}, {kStickRY, "ry"}};

const char* const kKindNames[] = {"none", "digital", "dualshock", "dualshock2"};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ParseNumber(const std::string& text, long low, long high, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno || *end != '\0' || v < low || v > high) return false;
    value = v;
    return true;
}

}  // namespace

int PressureSlot(uint16_t button) {
    for (const ButtonInfo& b : kButtons)
        if (b.bit == button) return b.pressureSlot;
    return -1;
}

const char* ButtonName(uint16_t button) {
    for (const ButtonInfo& b : kButtons)
        if (b.bit == button) return b.name;
    return nullptr;
}

uint16_t ButtonFromName(const std::string& name) {
    std::string lower = Lower(name);
    for (const ButtonInfo& b : kButtons)
        if (lower == b.name) return b.bit;
    return 0;
}

const char* KindName(PadKind kind) { return kKindNames[static_cast<int>(kind)]; }

bool KindFromName(const std::string& name, PadKind& kind) {
    std::string lower = Lower(name);
    for (int i = 0; i < 4; ++i) {
        if (lower == kKindNames[i]) {
            kind = static_cast<PadKind>(i);
            return true;
        }
    }
    return false;
}

// ---- PadInput -----------------------------------------------------------------------------------

bool PadInput::operator==(const PadInput& o) const {
    return kind == o.kind && buttons == o.buttons && std::memcmp(sticks, o.sticks, sizeof sticks) == 0 &&
           std::memcmp(pressure, o.pressure, sizeof pressure) == 0;
}

PadInput PadInput::Idle(PadKind kind) {
    PadInput in;
    in.kind = kind;
    return in;
}

void PadInput::Press(uint16_t button, int amount) {
    amount = std::clamp(amount, 0, 255);
    if (amount > 0)
        buttons = static_cast<uint16_t>(buttons | button);
    else
        buttons = static_cast<uint16_t>(buttons & ~button);
    int slot = PressureSlot(button);
    if (slot >= 0) pressure[slot] = static_cast<uint8_t>(amount);
}

void PadInput::Normalise() {
    if (kind == PadKind::None) {
        *this = PadInput{};
        return;
    }
    if (kind == PadKind::Digital) std::fill(std::begin(sticks), std::end(sticks), uint8_t{128});
    for (const ButtonInfo& b : kButtons) {
        if (b.pressureSlot < 0) continue;
        uint8_t& p = pressure[b.pressureSlot];
        if (kind != PadKind::DualShock2 || !(buttons & b.bit))
            p = 0;
        else if (p == 0)
            p = 255;
    }
}

// ---- Lines --------------------------------------------------------------------------------------

size_t FormatLine(char* out, size_t size, uint32_t frame, int port, const PadInput& input) {
    size_t n = 0;
    auto add = [&](const char* format, auto... args) {
        int w = std::snprintf(out + n, n < size ? size - n : 0, format, args...);
        if (w > 0) n += static_cast<size_t>(w);
    };
    add("%u %d %s", static_cast<unsigned>(frame), port, KindName(input.kind));
    if (input.kind == PadKind::None) return n;
    for (const ButtonInfo& b : kButtons) {
        if (!(input.buttons & b.bit)) continue;
        add(" %s", b.name);
        if (input.kind == PadKind::DualShock2 && b.pressureSlot >= 0 && input.pressure[b.pressureSlot] != 255)
            add(":%d", input.pressure[b.pressureSlot]);
    }
    if (input.kind != PadKind::Digital) {
        for (const StickInfo& s : kSticks)
            if (input.sticks[s.stick] != 128) add(" %s=%d", s.name, input.sticks[s.stick]);
    }
    return n;
}

std::string FormatLine(uint32_t frame, int port, const PadInput& input) {
    char buffer[kMaxLineLength];
    size_t n = FormatLine(buffer, sizeof buffer, frame, port, input);
    return std::string(buffer, std::min(n, sizeof buffer - 1));
}

bool ParseLine(const std::string& line, uint32_t& frame, int& port, PadInput& input, std::string& error) {
    std::istringstream words(line);
    std::string frameText, portText, kindText;
    if (!(words >> frameText >> portText >> kindText)) {
        error = "expected '<frame> <port> <kind> ...'";
        return false;
    }
    long value = 0;
    if (!ParseNumber(frameText, 0, 0xFFFFFFFFL, value)) {
        error = "bad frame '" + frameText + "'";
        return false;
    }
    frame = static_cast<uint32_t>(value);
    if (!ParseNumber(portText, 0, 1, value)) {
        error = "bad port '" + portText + "' (0 or 1)";
        return false;
    }
    port = static_cast<int>(value);
    PadKind kind;
    if (!KindFromName(kindText, kind)) {
        error = "unknown controller kind '" + kindText + "'";
        return false;
    }
    input = PadInput::Idle(kind);
    std::string word;
    while (words >> word) {
        if (kind == PadKind::None) {
            error = "an unplugged port holds nothing ('" + word + "')";
            return false;
        }
        if (word == "-") continue;
        size_t eq = word.find('=');
        if (eq != std::string::npos) {
            std::string name = Lower(word.substr(0, eq));
            const StickInfo* stick = nullptr;
            for (const StickInfo& s : kSticks)
                if (name == s.name) stick = &s;
            if (!stick || !ParseNumber(word.substr(eq + 1), 0, 255, value)) {
                error = "bad stick '" + word + "' (lx, ly, rx or ry = 0 to 255)";
                return false;
            }
            input.sticks[stick->stick] = static_cast<uint8_t>(value);
            continue;
        }
        size_t colon = word.find(':');
        uint16_t button = ButtonFromName(word.substr(0, colon));
        if (!button) {
            error = "unknown button '" + word + "'";
            return false;
        }
        long amount = 255;
        if (colon != std::string::npos &&
            (PressureSlot(button) < 0 || !ParseNumber(word.substr(colon + 1), 0, 255, amount))) {
            error = "bad pressure '" + word + "' (0 to 255, on a pressure-sensitive button)";
            return false;
        }
        input.Press(button, static_cast<int>(amount));
    }
    input.Normalise();
    return true;
}

// ---- ScriptedPadSource --------------------------------------------------------------------------

// A script is host data: its text and lines come from the host's heap, whatever thread reads it,
// so that a long recording costs the console heap nothing. The file is read line by line.
bool ScriptedPadSource::Load(const std::string& path, std::string& error) {
    HostMemoryScope host;
    // A device or a pipe (/dev/zero) would be read for ever into one line.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!ec && !std::filesystem::is_regular_file(status)) {
        error = "cannot open '" + path + "': not a regular file";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (!Read(file, error)) {
        error = path + ": " + error;
        return false;
    }
    if (file.bad()) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool ScriptedPadSource::Parse(const std::string& text, std::string& error) {
    HostMemoryScope host;
    std::istringstream lines(text);
    return Read(lines, error);
}

namespace {

// No line of a script is near this long; a longer one is not a script.
constexpr size_t kMaxScriptLine = 4096;

// std::getline with a bound: false at the end of the input, or with *tooLong set.
bool BoundedLine(std::istream& in, std::string& line, bool* tooLong) {
    line.clear();
    *tooLong = false;
    std::istream::sentry ok(in, true);
    if (!ok) return false;
    std::streambuf* buffer = in.rdbuf();
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return !line.empty();
        }
        if (c == '\n') return true;
        if (line.size() == kMaxScriptLine) {
            *tooLong = true;
            return false;
        }
        line.push_back(static_cast<char>(c));
    }
}

}  // namespace

bool ScriptedPadSource::Read(std::istream& lines, std::string& error) {
    for (auto& events : m_Events) events.clear();
    std::string line;
    int number = 0;
    bool header = false;
    bool tooLong = false;
    while (BoundedLine(lines, line, &tooLong) || tooLong) {
        ++number;
        if (tooLong) {
            error = "line " + std::to_string(number) + ": longer than " + std::to_string(kMaxScriptLine) +
                    " characters";
            return false;
        }
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        line.erase(0, start);
        if (!header) {
            if (line != kScriptHeader) {
                error = "line " + std::to_string(number) + ": expected '" + kScriptHeader + "'";
                return false;
            }
            header = true;
            continue;
        }
        ScriptEvent event{};
        int port = 0;
        std::string why;
        if (!ParseLine(line, event.frame, port, event.input, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        auto& events = m_Events[port];
        if (!events.empty() && events.back().frame > event.frame) {
            error = "line " + std::to_string(number) + ": frame " + std::to_string(event.frame) +
                    " comes after frame " + std::to_string(events.back().frame) + " of port " +
                    std::to_string(port);
            return false;
        }
        if (!events.empty() && events.back().frame == event.frame)
            events.back() = event;
        else
            events.push_back(event);
    }
    if (!header) {
        error = std::string("empty file (expected '") + kScriptHeader + "')";
        return false;
    }
    return true;
}

PadInput ScriptedPadSource::Sample(int port, uint32_t frame) {
    if (port < 0 || port > 1) return PadInput{};
    const auto& events = m_Events[port];
    auto it = std::upper_bound(events.begin(), events.end(), frame,
                               [](uint32_t f, const ScriptEvent& e) { return f < e.frame; });
    if (it == events.begin()) return PadInput{};
    return std::prev(it)->input;
}

uint32_t ScriptedPadSource::LastFrame() const {
    uint32_t last = 0;
    for (const auto& events : m_Events)
        if (!events.empty()) last = std::max(last, events.back().frame);
    return last;
}

// ---- Recording ----------------------------------------------------------------------------------

namespace {

std::FILE* g_pRecord = nullptr;
std::string g_RecordPath;
bool g_bRecorded[2] = {};
PadInput g_LastRecorded[2];

// A failed write of the recording: said once, the run marked failed and asked to end, so that no
// recording is silently cut short.
void RecordingFailed(int error) {
    std::fprintf(stderr, "talvo: cannot write the input recording '%s': %s\n", g_RecordPath.c_str(),
                 std::strerror(error ? error : EIO));
    std::fclose(g_pRecord);
    g_pRecord = nullptr;
    host::ReportRunFailure();
    host::RequestQuit();
}

}  // namespace

// Called for every frame a port samples (Pad.cpp); writes a line when the port's input changed.
// Each line reaches the file at once, so a run that is killed keeps what it recorded.
void RecordFrame(int port, uint32_t frame, const PadInput& input) {
    if (!g_pRecord) return;
    if (g_bRecorded[port] && g_LastRecorded[port] == input) return;
    g_bRecorded[port] = true;
    g_LastRecorded[port] = input;
    char line[kMaxLineLength];
    FormatLine(line, sizeof line, frame, port, input);
    if (std::fprintf(g_pRecord, "%s\n", line) < 0 || std::fflush(g_pRecord) != 0) RecordingFailed(errno);
}

bool StartRecording(const std::string& path, std::string& error) {
    StopRecording();
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    g_pRecord = f;
    g_RecordPath = path;
    if (std::fprintf(f, "%s\n# frame port kind [buttons] [sticks]\n", kScriptHeader) < 0 ||
        std::fflush(f) != 0) {
        error = "cannot write '" + path + "': " + std::strerror(errno ? errno : EIO);
        std::fclose(f);
        g_pRecord = nullptr;
        return false;
    }
    g_bRecorded[0] = g_bRecorded[1] = false;
    static bool s_bAtExit = false;
    if (!s_bAtExit) {
        std::atexit(StopRecording);
        s_bAtExit = true;
    }
    return true;
}

void StopRecording() {
    if (!g_pRecord) return;
    if (std::fflush(g_pRecord) != 0) {
        RecordingFailed(errno);
        return;
    }
    if (std::fclose(g_pRecord) != 0) {
        g_pRecord = nullptr;
        std::fprintf(stderr, "talvo: cannot write the input recording '%s': %s\n", g_RecordPath.c_str(),
                     std::strerror(errno));
        host::ReportRunFailure();
        return;
    }
    g_pRecord = nullptr;
}

bool IsRecording() { return g_pRecord != nullptr; }

std::string ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/talvo";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/talvo";
}

}  // namespace sdk::pad
