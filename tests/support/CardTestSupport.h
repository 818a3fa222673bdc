// A fresh memory card in port 0 for each test, holding one directory "D".
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ConsoleSdk/MemCard/MemCard.h"
#include "Include/MemCardFileIO_PSX2.h"

namespace testsupport {

class CardTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("talvo-card-" + std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        sdk::SetMemCardRoot(root_.string());
        int r = 0;
        sceMcMkdir(0, 0, "D");
        SyncMc(&r);
        sdk::McTakeCalls();
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::filesystem::path root_;
};

}  // namespace testsupport
