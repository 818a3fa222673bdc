// The scrambling of front-end texts (resource type 1024): each byte is XORed with the top byte of
// a linear congruential sequence that starts afresh at the first character of every text from a
// fixed 32-bit value. Applying it twice gives the text back, so one routine scrambles and
// unscrambles. Header-only: the content tools write texts with it too.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kTextScrambleStart = 0x7A1B05C3u;

// Continues the sequence over a text that arrives in pieces (`state` starts at
// kTextScrambleStart).
inline void ScrambleTextPiece(uint32_t* state, unsigned char* text, size_t length) {
    uint32_t s = *state;
    for (size_t i = 0; i < length; ++i) {
        s = s * 1664525u + 1013904223u;
        text[i] = static_cast<unsigned char>(text[i] ^ (s >> 24));
    }
    *state = s;
}

inline void ScrambleTextBytes(unsigned char* text, size_t length) {
    uint32_t state = kTextScrambleStart;
    ScrambleTextPiece(&state, text, length);
}
