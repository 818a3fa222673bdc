#include "support/MachineReset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace testsupport {
namespace {

struct Step {
    const char* name;
    ResetStep run;
};

// Built on first use: steps are added during static construction.
std::vector<Step>& Steps() {
    static std::vector<Step>* steps = new std::vector<Step>;
    return *steps;
}

class ResetAfterEachTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override { ResetMachine(); }
};

}  // namespace

bool AddResetStep(const char* name, ResetStep step) {
    Steps().push_back({name, step});
    return true;
}

void ResetMachine() {
    for (const Step& step : Steps()) step.run();
    // The C library's random numbers start over as a fresh program's do: the hero's idles, the
    // NPCs' choices and the sounds' variations draw from them, and a test must not take another
    // course because of the draws an earlier one made.
    std::srand(1);
}

void InstallMachineReset() { ::testing::UnitTest::GetInstance()->listeners().Append(new ResetAfterEachTest); }

}  // namespace testsupport
