#include "ConsoleSdk/Cd/Cd.h"

#include <atomic>

#include "ConsoleSdk/Iop/Iop.h"

namespace {
std::atomic<int> g_mediaMode{0};
std::atomic<int> g_initCount{0};
}  // namespace

int sceCdInit(int mode) {
    if (sdk::iop::NamedCallFailure("sceCdInit")) return 0;
    ++g_initCount;
    return 1;
}

int sceCdMmode(int media) {
    if (sdk::iop::NamedCallFailure("sceCdMmode")) return 0;
    g_mediaMode = media;
    return 1;
}

namespace sdk::cd {
int MediaMode() { return g_mediaMode; }
int InitCount() { return g_initCount; }
}  // namespace sdk::cd
