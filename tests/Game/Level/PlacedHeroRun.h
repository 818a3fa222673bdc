#pragma once

// The fixture of the runs of the built game that put the hero at a place of the demo level
// ("+placehero") and read its frames from "+traceplayer" (and any other traces named): the run,
// its error lines and its golden pictures (tests/fixtures/climb).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Render/GoldenTestSupport.h"
#include "support/DemoRunTest.h"
#include "support/PngRead.h"
#include "support/RunTalvo.h"

namespace leveltest {

class PlacedHeroRunTest : public testsupport::DemoRunTest {
protected:
    testsupport::RunResult Run(const std::string& script, int frames, const std::string& place,
                               const std::string& traces = "+traceplayer") {
        const std::filesystem::path input = dir_ / "input.txt";
        std::ofstream(input) << script;
        const std::string disc = (std::filesystem::path(TALVO_BINARY_DIR) / "disc").string();
        return testsupport::RunShell("TALVO_SHOW_ERRORS=1 timeout 240 " + std::string(TALVO_BINARY_DIR) +
                                     "/talvo --headless --lockstep --unpaced --disc '" + disc +
                                     "' --memcard-dir '" + (dir_ / "card").string() + "' --frames " +
                                     std::to_string(frames) + " --frames-dir '" + (dir_ / "f").string() +
                                     "' --play-input '" + input.string() + "' -- " + traces + " +placehero " +
                                     place + " +level '\"Levels/Demo.lvl\"'");
    }
    static void ExpectNoErrors(const std::string& out) {
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_FALSE(line.rfind("Error:", 0) == 0 || line.rfind("WARNING!", 0) == 0) << line;
    }
    void ExpectPicture(int frame, const std::string& name) {
        char file[64];
        std::snprintf(file, sizeof file, "frame-%06d.png", frame);
        int w = 0, h = 0;
        const std::vector<uint32_t> pixels = testsupport::ReadPng((dir_ / "f" / file).string(), &w, &h);
        ASSERT_EQ(pixels.size(), size_t{640 * 448}) << file;
        ExpectGoldenPicture(pixels, "climb", name);
    }
};

}  // namespace leveltest
