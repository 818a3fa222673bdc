#include "Engine/World/WorldErrors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Engine/Debug/Debug.h"
#include "Include/MyAssert.h"

static void Report(const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (Output* output = g_Debug.GetOutput())
        output->Error("%s", text);
    else
        std::printf("%s\n", text);
}

void WorldError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(format, args);
    va_end(args);
}

void WorldFatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    Report(format, args);
    // The stop leaves no console to read: the reason goes to the host's error stream too.
    std::vfprintf(stderr, format, copy);
    std::fputc('\n', stderr);
    va_end(copy);
    va_end(args);
    AssertBreak();
    std::abort();
}
