// The keyboard as the first controller, and the live source that the window backend fills.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Pad/PadHost.h"

namespace sdk::pad {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

struct StickTarget {
    const char* name;
    int stick;
    int direction;
};
const StickTarget kStickTargets[] = {
    {"lstick-up", kStickLY, -1},   {"lstick-down", kStickLY, 1},  {"lstick-left", kStickLX, -1},
    {"lstick-right", kStickLX, 1}, {"rstick-up", kStickRY, -1},   {"rstick-down", kStickRY, 1},
    {"rstick-left", kStickRX, -1}, {"rstick-right", kStickRX, 1},
};

// Default layout: target, key.
const char* const kDefaultLayout[][2] = {
    {"lstick-up", "W"},    {"lstick-down", "S"}, {"lstick-left", "A"},  {"lstick-right", "D"},
    {"rstick-up", "I"},    {"rstick-down", "K"}, {"rstick-left", "J"},  {"rstick-right", "L"},
    {"up", "Up"},          {"down", "Down"},     {"left", "Left"},      {"right", "Right"},
    {"cross", "Space"},    {"circle", "E"},      {"square", "Q"},       {"triangle", "F"},
    {"l1", "Left Shift"},  {"l2", "Left Ctrl"},  {"r1", "Right Shift"}, {"r2", "Right Ctrl"},
    {"l3", "Z"},           {"r3", "M"},          {"start", "Return"},   {"select", "Backspace"},
    {"screenshot", "F12"}, {"start", "Escape"},  // Escape pauses, as a computer game's player expects
};

// Fills a binding's target from a name; false when the name is neither a button nor a direction.
// "screenshot" is cross on the second controller, the developer's screenshot command.
bool Target(const std::string& name, KeyboardLayout::Binding& b) {
    b.button = ButtonFromName(name);
    b.stick = 0;
    b.direction = 0;
    b.port = 0;
    if (b.button) return true;
    std::string lower = Lower(name);
    if (lower == "screenshot") {
        b.button = kBtnCross;
        b.port = 1;
        return true;
    }
    for (const StickTarget& t : kStickTargets) {
        if (lower == t.name) {
            b.stick = t.stick;
            b.direction = t.direction;
            return true;
        }
    }
    return false;
}

bool SameTarget(const KeyboardLayout::Binding& a, const KeyboardLayout::Binding& b) {
    return a.port == b.port && a.button == b.button &&
           (a.button || (a.stick == b.stick && a.direction == b.direction));
}

}  // namespace

KeyboardLayout::KeyboardLayout() {
    for (const auto& entry : kDefaultLayout) {
        Binding b;
        Target(entry[0], b);
        b.key = Lower(entry[1]);
        m_Bindings.push_back(b);
    }
}

std::string KeyboardLayout::KeyNameFor(const std::string& target) const {
    Binding wanted;
    if (!Target(target, wanted)) return {};
    for (const Binding& b : m_Bindings) {
        if (!SameTarget(b, wanted)) continue;
        // Stored lower case: each word starts with a capital again ("left shift" is "Left Shift").
        std::string name = b.key;
        for (size_t i = 0; i < name.size(); ++i)
            if (i == 0 || name[i - 1] == ' ')
                name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
        return name;
    }
    return {};
}

namespace {
const KeyboardLayout* g_pActiveLayout = nullptr;
}  // namespace

void SetActiveKeyboardLayout(const KeyboardLayout* layout) { g_pActiveLayout = layout; }

const KeyboardLayout& ActiveKeyboardLayout() {
    static const KeyboardLayout defaults;
    return g_pActiveLayout ? *g_pActiveLayout : defaults;
}

bool KeyboardLayout::Parse(const std::string& text, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    error.clear();
    // A bad line is reported and skipped; the others apply.
    auto report = [&](const std::string& message) {
        if (!error.empty()) error += "\n";
        error += "line " + std::to_string(number) + ": " + message;
    };
    while (std::getline(lines, line)) {
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        line = Trim(line);
        if (line.empty()) continue;
        size_t eq = line.find('=');
        Binding target;
        if (eq == std::string::npos) {
            report("expected '<button or stick direction> = key, ...'; the line is skipped");
            continue;
        }
        const std::string name = Trim(line.substr(0, eq));
        if (!Target(name, target)) {
            report("'" + name + "' is not a button or stick direction; the line is skipped");
            continue;
        }
        std::vector<std::string> keys;
        std::istringstream list(line.substr(eq + 1));
        std::string key;
        while (std::getline(list, key, ',')) {
            key = Trim(key);
            if (key.empty()) continue;
            if (m_KnownKey && !m_KnownKey(key)) {
                report("unknown key '" + key + "'; it is skipped");
                continue;
            }
            keys.push_back(Lower(key));
        }
        // The line replaces the target's keys, and each key it names leaves its old target.
        std::erase_if(m_Bindings, [&](const Binding& b) {
            return SameTarget(b, target) || std::find(keys.begin(), keys.end(), b.key) != keys.end();
        });
        for (const std::string& k : keys) {
            Binding b = target;
            b.key = k;
            m_Bindings.push_back(b);
        }
    }
    return error.empty();
}

bool KeyboardLayout::Load(const std::string& path, std::string& error) {
    std::ifstream file(path);
    if (!file) return true;
    std::ostringstream text;
    text << file.rdbuf();
    if (!Parse(text.str(), error)) {
        // Each message names the file.
        std::string named;
        std::istringstream messages(error);
        std::string message;
        while (std::getline(messages, message)) named += (named.empty() ? "" : "\n") + path + ": " + message;
        error = named;
        return false;
    }
    return true;
}

void KeyboardLayout::KeyDown(const std::string& key) {
    std::string lower = Lower(key);
    std::erase(m_Releasing, lower);
    if (std::find(m_Held.begin(), m_Held.end(), lower) != m_Held.end()) return;
    m_Held.push_back(lower);
    m_Fresh.push_back(lower);
}

void KeyboardLayout::KeyUp(const std::string& key) {
    std::string lower = Lower(key);
    if (std::find(m_Fresh.begin(), m_Fresh.end(), lower) == m_Fresh.end()) {
        std::erase(m_Held, lower);
    } else if (std::find(m_Releasing.begin(), m_Releasing.end(), lower) == m_Releasing.end()) {
        m_Releasing.push_back(lower);
    }
}

void KeyboardLayout::ReleaseAll() {
    m_Held.clear();
    m_Fresh.clear();
    m_Releasing.clear();
}

void KeyboardLayout::Settle() {
    for (const std::string& key : m_Releasing) std::erase(m_Held, key);
    m_Releasing.clear();
    m_Fresh.clear();
}

bool KeyboardLayout::AnyHeld() const {
    for (const Binding& b : m_Bindings)
        if (std::find(m_Held.begin(), m_Held.end(), b.key) != m_Held.end()) return true;
    return false;
}

void KeyboardLayout::Apply(PadInput& input, int port) const {
    int push[kNumSticks] = {};
    bool moved[kNumSticks] = {};
    for (const Binding& b : m_Bindings) {
        if (b.port != port) continue;
        if (std::find(m_Held.begin(), m_Held.end(), b.key) == m_Held.end()) continue;
        if (b.button) {
            input.Press(b.button, 255);
        } else {
            push[b.stick] += b.direction;
            moved[b.stick] = true;
        }
    }
    for (int s = 0; s < kNumSticks; ++s) {
        if (!moved[s]) continue;
        input.sticks[s] = push[s] < 0 ? 0 : push[s] > 0 ? 255 : 128;
    }
    m_Fresh.clear();
}

// ---- LivePadSource ------------------------------------------------------------------------------

void LivePadSource::Set(int port, const PadInput& input) {
    if (port < 0 || port > 1) return;
    sdk::HostLock lock(m_Mutex);
    m_Input[port] = input;
    PadInput& latched = m_Latched[port];
    latched.buttons |= input.buttons;
    for (int i = 0; i < kNumPressures; ++i)
        latched.pressure[i] = std::max(latched.pressure[i], input.pressure[i]);
}

PadInput LivePadSource::Sample(int port, uint32_t) {
    if (port < 0 || port > 1) return PadInput{};
    sdk::HostLock lock(m_Mutex);
    PadInput out = m_Input[port];
    // A pad pulled out holds nothing, whatever it held before.
    if (out.kind != PadKind::None) {
        out.buttons |= m_Latched[port].buttons;
        for (int i = 0; i < kNumPressures; ++i)
            out.pressure[i] = std::max(out.pressure[i], m_Latched[port].pressure[i]);
        out.Normalise();
    }
    m_Latched[port] = PadInput{};
    return out;
}

void LivePadSource::SetMotors(int port, uint8_t small, uint8_t large) {
    if (port < 0 || port > 1) return;
    sdk::HostLock lock(m_Mutex);
    if (m_Motors[port][0] == small && m_Motors[port][1] == large) return;
    m_Motors[port][0] = small;
    m_Motors[port][1] = large;
    m_MotorsChanged[port] = true;
}

bool LivePadSource::TakeMotors(int port, uint8_t& small, uint8_t& large) {
    if (port < 0 || port > 1) return false;
    sdk::HostLock lock(m_Mutex);
    small = m_Motors[port][0];
    large = m_Motors[port][1];
    bool changed = m_MotorsChanged[port];
    m_MotorsChanged[port] = false;
    return changed;
}

}  // namespace sdk::pad
