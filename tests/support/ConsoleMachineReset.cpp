// The console's steps of the machine reset between tests, in every test binary: the test hooks of
// the I/O processor's modules and the GS's picture keeping and recording are off again, and no
// quit is asked.
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Host/FrameFiles.h"
#include "ConsoleSdk/Iop/IopResourceServer.h"
#include "ConsoleSdk/Ipu/Ipu.h"
#include "support/MachineReset.h"

namespace {

void ResetConsole() {
    sdk::iop::TheResourceServer().ResetTestHooks();
    // The GS keeps no pictures for a frame writer or a window a test left behind.
    sdk::gs::EnableFrameQueue(false);
    sdk::gs::EnableFrameCapture(false);
    // Nor a recorder whose list went with its test, nor an open dump.
    sdk::gs::SetPrimitiveRecorder(nullptr, nullptr);
    sdk::gs::StopDump();
    // Every primitive is drawn whole again.
    sdk::gs::SetRowsPerPrimitive(0);
    sdk::host::ClearQuitRequest();
    sdk::host::ClearRunFailure();
    // The image decoder is idle, its FIFOs empty and its matrix the default.
    sdk::ipu::Reset();
}

const bool s_bAdded = testsupport::AddResetStep("console", &ResetConsole);

}  // namespace
