#include "Engine/Debug/ErrorSink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>

#include "Include/TL_CriticalSection_PS2.h"

namespace ErrorSink {
namespace {

// Built on first use: errors may be reported during static construction.
struct State {
    TLCriticalSection lock;
    std::deque<std::string> messages;
    bool echo = std::getenv("TALVO_SHOW_ERRORS") != nullptr;
};

State& GetState() {
    static State* state = new State;  // never destroyed: errors may come during static destruction
    return *state;
}

}  // namespace

void Record(const char* message) {
    State& s = GetState();
    s.lock.Enter();
    if (s.messages.size() >= kKept) s.messages.pop_front();
    s.messages.emplace_back(message);
    const bool echo = s.echo;
    s.lock.Leave();
    if (echo) {
        const size_t n = std::strlen(message);
        std::fprintf(stderr, "Error: %s%s", message, (n > 0 && message[n - 1] == '\n') ? "" : "\n");
        std::fflush(stderr);
    }
}

std::vector<std::string> Take() {
    State& s = GetState();
    s.lock.Enter();
    std::vector<std::string> out(std::make_move_iterator(s.messages.begin()),
                                 std::make_move_iterator(s.messages.end()));
    s.messages.clear();
    s.lock.Leave();
    return out;
}

void Clear() { Take(); }

size_t Count() {
    State& s = GetState();
    s.lock.Enter();
    const size_t n = s.messages.size();
    s.lock.Leave();
    return n;
}

void SetEcho(bool on) { GetState().echo = on; }
bool IsEchoOn() { return GetState().echo; }

void Reset() {
    Clear();
    SetEcho(std::getenv("TALVO_SHOW_ERRORS") != nullptr);
}

}  // namespace ErrorSink
