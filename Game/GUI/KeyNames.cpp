#include "Game/GUI/KeyNames.h"

#include <cstring>

namespace {

KeyNameSource g_pfnSource = nullptr;

// The keyboard's default layout, as docs/input.md gives it.
const char* const kDefaultKeys[][2] = {
    {"lstick-up", "W"},    {"lstick-down", "S"}, {"lstick-left", "A"},  {"lstick-right", "D"},
    {"rstick-up", "I"},    {"rstick-down", "K"}, {"rstick-left", "J"},  {"rstick-right", "L"},
    {"up", "Up"},          {"down", "Down"},     {"left", "Left"},      {"right", "Right"},
    {"cross", "Space"},    {"circle", "E"},      {"square", "Q"},       {"triangle", "F"},
    {"l1", "Left Shift"},  {"l2", "Left Ctrl"},  {"r1", "Right Shift"}, {"r2", "Right Ctrl"},
    {"l3", "Z"},           {"r3", "M"},          {"start", "Return"},   {"select", "Backspace"},
    {"screenshot", "F12"},
};

std::string KeyName(const std::string& target) {
    if (g_pfnSource) return g_pfnSource(target);
    for (const auto& entry : kDefaultKeys)
        if (target == entry[0]) return entry[1];
    return {};
}

}  // namespace

void SetKeyNameSource(KeyNameSource source) { g_pfnSource = source; }

void ExpandKeyNames(const char* text, char* out, size_t size) {
    if (size == 0) return;
    size_t n = 0;
    const auto put = [&](const char* s, size_t length) {
        const size_t room = size - 1 - n;
        const size_t take = length < room ? length : room;
        std::memcpy(out + n, s, take);
        n += take;
    };
    const char* p = text ? text : "";
    while (*p) {
        const char* close = *p == '[' ? std::strchr(p + 1, ']') : nullptr;
        if (close && close - p <= 16) {
            const std::string name = KeyName(std::string(p + 1, static_cast<size_t>(close - p - 1)));
            if (!name.empty()) {
                put(name.data(), name.size());
                p = close + 1;
                continue;
            }
        }
        put(p, 1);
        ++p;
    }
    out[n] = 0;
}
