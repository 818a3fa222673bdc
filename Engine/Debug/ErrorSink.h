// Every message given to Output::Error is kept here, for tests and for the developer to read; the
// player sees nothing. When the environment variable TALVO_SHOW_ERRORS is set (or SetEcho asks),
// each message is also written to standard error. Only the newest kKept are kept: a game that
// runs for hours with one error repeating must not fill its heap with them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ErrorSink {

inline constexpr size_t kKept = 256;

void Record(const char* message);
// The messages recorded since the last Take or Clear, oldest first; empties the sink.
std::vector<std::string> Take();
void Clear();
size_t Count();

void SetEcho(bool on);
bool IsEchoOn();

// Empty, with the echo taken from the environment again, as the sink a program starts with.
void Reset();

}  // namespace ErrorSink
