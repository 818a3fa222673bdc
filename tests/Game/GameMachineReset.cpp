// The game's steps of the machine reset between tests: the globals that outlive a level (the list
// of NPCs the hero's targeting and the NPCs' perception walk) are emptied as a fresh program has
// them, so that a test never meets the NPCs of one that ran before it.
#include "Game/Core/DecisionRandom.h"
#include "Game/Core/QFLGlobals.h"
#include "support/MachineReset.h"

namespace {
namespace gamemachinereset_cpp {

void ResetGameGlobals() {
    g_QFLGlobals.Destroy();
    ClearDecisionDrawsOutsideAStream();
}

const bool s_bAdded = testsupport::AddResetStep("game globals", &ResetGameGlobals);

}  // namespace gamemachinereset_cpp
}  // namespace
