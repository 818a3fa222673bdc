#include "ConsoleSdk/Intc/Intc.h"

#include <mutex>

#include "ConsoleSdk/KernelHost.h"

namespace sdk::intc {
namespace {

constexpr int kMaxHandlers = 16;
constexpr int kLists = kCauseCount + 10;  // the INTC causes, then the ten DMA channels

struct Entry {
    IntcHandler fn = nullptr;
    int id = 0;
};

struct List {
    Entry e[kMaxHandlers];
    int count = 0;
    bool enabled = false;
};

struct State {
    std::mutex m;  // guards the lists; never held while a handler runs
    List lists[kLists];
    int nextId = 1;
};

State& S() {
    static State s;
    return s;
}

void Dispatch(void* arg) {
    int list = int(reinterpret_cast<intptr_t>(arg));
    int cause = list < kCauseCount ? list : list - kCauseCount;
    Entry copy[kMaxHandlers];
    int count;
    {
        std::lock_guard g(S().m);
        const List& l = S().lists[list];
        if (!l.enabled) return;
        count = l.count;
        for (int i = 0; i < count; ++i) copy[i] = l.e[i];
    }
    for (int i = 0; i < count; ++i)
        if (copy[i].fn(cause) < 0) break;
}

void Queue(int list) {
    {
        std::lock_guard g(S().m);
        const List& l = S().lists[list];
        if (!l.enabled || l.count == 0) return;
    }
    RaiseInterrupt(Dispatch, reinterpret_cast<void*>(intptr_t(list)));
}

int Add(int list, IntcHandler fn, int next) {
    if (!fn) return -1;
    std::lock_guard g(S().m);
    List& l = S().lists[list];
    if (l.count == kMaxHandlers) return -1;
    Entry e{fn, S().nextId++};
    if (next == -1) {
        for (int i = l.count; i > 0; --i) l.e[i] = l.e[i - 1];
        l.e[0] = e;
    } else {
        l.e[l.count] = e;
    }
    ++l.count;
    return e.id;
}

int Remove(int list, int id) {
    std::lock_guard g(S().m);
    List& l = S().lists[list];
    for (int i = 0; i < l.count; ++i) {
        if (l.e[i].id != id) continue;
        for (int j = i; j + 1 < l.count; ++j) l.e[j] = l.e[j + 1];
        --l.count;
        return 0;
    }
    return -1;
}

int SetEnabled(int list, bool on) {
    std::lock_guard g(S().m);
    List& l = S().lists[list];
    bool was = l.enabled;
    l.enabled = on;
    return on ? (was ? 0 : 1) : (was ? 1 : 0);
}

bool ValidCause(int c) { return c >= 0 && c < kCauseCount; }
bool ValidChannel(int c) { return c >= 0 && c < 10; }

}  // namespace

void Raise(int cause) {
    if (ValidCause(cause)) Queue(cause);
}

void RaiseDmac(int channel) {
    if (ValidChannel(channel)) Queue(kCauseCount + channel);
}

int HandlerCount(int cause) {
    if (!ValidCause(cause)) return 0;
    std::lock_guard g(S().m);
    return S().lists[cause].count;
}

void Reset() {
    std::lock_guard g(S().m);
    for (auto& l : S().lists) l = List{};
}

}  // namespace sdk::intc

using namespace sdk::intc;

int AddIntcHandler(int cause, IntcHandler handler, int next) {
    return ValidCause(cause) ? Add(cause, handler, next) : -1;
}
int RemoveIntcHandler(int cause, int id) { return ValidCause(cause) ? Remove(cause, id) : -1; }
int EnableIntc(int cause) { return ValidCause(cause) ? SetEnabled(cause, true) : -1; }
int DisableIntc(int cause) { return ValidCause(cause) ? SetEnabled(cause, false) : -1; }
int AddDmacHandler(int ch, IntcHandler handler, int next) {
    return ValidChannel(ch) ? Add(kCauseCount + ch, handler, next) : -1;
}
int RemoveDmacHandler(int ch, int id) { return ValidChannel(ch) ? Remove(kCauseCount + ch, id) : -1; }
int EnableDmac(int ch) { return ValidChannel(ch) ? SetEnabled(kCauseCount + ch, true) : -1; }
int DisableDmac(int ch) { return ValidChannel(ch) ? SetEnabled(kCauseCount + ch, false) : -1; }
