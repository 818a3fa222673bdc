#include "ConsoleSdk/Sd/SdRemote.h"

#include "ConsoleSdk/KernelHost.h"

#include <atomic>
#include <mutex>

namespace sdk::sd {
namespace {

struct State {
    std::mutex mutex;
    std::vector<RemoteCall> calls;
    int initCount = 0;
    bool failInit = false;
    RemoteHandler handler = nullptr;
};

State& S() {
    static State s;
    return s;
}

}  // namespace

std::vector<RemoteCall> RecordedCalls() {
    sdk::HostLock lock(S().mutex);
    return S().calls;
}

void ClearRecordedCalls() {
    sdk::HostLock lock(S().mutex);
    S().calls.clear();
}

void Reset() {
    sdk::HostLock lock(S().mutex);
    S().calls.clear();
    S().initCount = 0;
    S().failInit = false;
    S().handler = nullptr;
}

int InitCount() {
    sdk::HostLock lock(S().mutex);
    return S().initCount;
}

void FailInit(bool fail) {
    sdk::HostLock lock(S().mutex);
    S().failInit = fail;
}

void SetRemoteHandler(RemoteHandler handler) {
    sdk::HostLock lock(S().mutex);
    S().handler = handler;
}

}  // namespace sdk::sd

int sceSdRemoteInit() {
    auto& s = sdk::sd::S();
    sdk::HostLock lock(s.mutex);
    ++s.initCount;
    return s.failInit ? -1 : 0;
}

int sceSdRemote(int remote, int command, int argument1, int argument2, int argument3, int argument4) {
    sdk::sd::RemoteCall call{remote, command, {argument1, argument2, argument3, argument4}};
    sdk::sd::RemoteHandler handler;
    {
        auto& s = sdk::sd::S();
        sdk::HostLock lock(s.mutex);
        s.calls.push_back(call);
        handler = s.handler;
    }
    return handler ? handler(call) : 0;
}
