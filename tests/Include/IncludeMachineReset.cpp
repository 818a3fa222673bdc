// The platform layer's steps of the machine reset between tests: the remote sound library is
// uninitialised again, and the in-memory files of the container tests are gone.
#include "ConsoleSdk/Sd/SdRemote.h"
#include "Include/RpcThreadSafe.h"
#include "RsrcTestFile.h"
#include "support/MachineReset.h"

namespace {
namespace includemachinereset_cpp {

void ResetPlatform() {
    ResetSdRemote_ThreadSafe();
    sdk::sd::Reset();
    MemFileStore::Files().clear();
    MemFileStore::FailWritesAfter() = -1;
}

const bool s_bAdded = testsupport::AddResetStep("platform", &ResetPlatform);

}  // namespace includemachinereset_cpp
}  // namespace
