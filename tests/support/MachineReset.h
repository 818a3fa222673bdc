// The one fixture every test binary runs between tests: after each test it takes the steps that
// put the machine back as a fresh process has it, so that a binary passes when run whole, in any
// order, as well as one test per process. Each layer's test support adds the steps of what that
// layer keeps (services, stand-in counters); the binary runs the steps of the layers it links.
#pragma once

namespace testsupport {

using ResetStep = void (*)();

// Adds a step, run after every test in the order the steps were added; returns true so that a
// namespace-scope constant can add it.
bool AddResetStep(const char* name, ResetStep step);

// Runs every step now (the fixture does it after each test).
void ResetMachine();

// Installs the fixture into GoogleTest; test_main does it.
void InstallMachineReset();

}  // namespace testsupport
