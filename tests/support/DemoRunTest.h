#pragma once

// The fixture of the suites that run the built game on the demo disc: a folder of the test's own
// for its input, frames, sound and memory card, and a skip under the sanitizers, where the game
// draws its frames far slower than the runs are paced.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testsupport {

class DemoRunTest : public testing::Test {
protected:
    void SetUp() override {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
        GTEST_SKIP() << "a run of drawn frames is far slower than its pace under a sanitizer";
#endif
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() / ("talvo-" + std::string(test->test_suite_name()) +
                                                         "-" + std::to_string(getpid()) + "-" + test->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

}  // namespace testsupport
