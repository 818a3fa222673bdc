// Bounded text for the save code's fixed-size names and paths: a longer result is cut to fit.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace savetext {

inline void CopyCut(char* out, size_t size, const char* text) {
    if (size == 0) return;
    size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1) n = size - 1;
    if (n) std::memmove(out, text, n);
    out[n] = '\0';
}

// False when the text was cut.
__attribute__((format(printf, 3, 4))) inline bool Format(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(out, size, format, args);
    va_end(args);
    return n >= 0 && static_cast<size_t>(n) < size;
}

// Disc paths are compared without regard to letter case: true when the first n characters (or
// all, up to both ends) agree.
inline bool EqualNoCase(const char* a, const char* b, size_t n) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < n; ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
        if (!a[i]) return true;
    }
    return true;
}

}  // namespace savetext
