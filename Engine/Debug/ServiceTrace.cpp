#include "Engine/Debug/ServiceTrace.h"

#include <atomic>

#include "Include/TL_CriticalSection_PS2.h"

namespace ServiceTrace {
namespace {

std::atomic<bool> s_bOn{false};

// Built on first use and never destroyed: services may record during static destruction.
struct State {
    TLCriticalSection lock;
    std::vector<std::string> entries;
};

State& GetState() {
    static State* state = new State;
    return *state;
}

void Add(std::string entry) {
    State& s = GetState();
    s.lock.Enter();
    s.entries.push_back(std::move(entry));
    s.lock.Leave();
}

}  // namespace

void Start() {
    GetState().entries.clear();
    s_bOn = true;
}

void Stop() { s_bOn = false; }

bool IsOn() { return s_bOn; }

void Record(const char* call) {
    if (s_bOn) Add(call);
}

void Record(const char* call, int value) {
    if (s_bOn) Add(std::string(call) + " " + std::to_string(value));
}

void Record(const char* call, const char* argument) {
    if (s_bOn) Add(std::string(call) + " " + argument);
}

void Record(const char* call, int first, int second) {
    if (s_bOn) Add(std::string(call) + " " + std::to_string(first) + " " + std::to_string(second));
}

std::vector<std::string>& Entries() { return GetState().entries; }

}  // namespace ServiceTrace
