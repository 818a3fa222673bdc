// The console-side view of the host's session, read from the host's options and window.
#include "ConsoleSdk/Session.h"

#include "ConsoleSdk/Host/FrameFiles.h"
#include "ConsoleSdk/Host/HostMain.h"

namespace sdk::session {

unsigned int FrameLimit() { return host::Options().frames; }
bool QuitRequested() { return host::QuitRequested(); }
void ReportFailure() { host::ReportRunFailure(); }

}  // namespace sdk::session
