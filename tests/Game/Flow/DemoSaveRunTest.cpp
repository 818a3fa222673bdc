// A save of the demo level made by one run of the built game and loaded by the next. The run that
// saves is a text console, which has no sound; the run that loads draws and has sound, in lockstep,
// so a save whose record depended on the sound system would be misread there and stall the clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/RunTalvo.h"

namespace {
namespace demosaveruntest_cpp {

namespace fs = std::filesystem;

TEST(DemoSaveRun, ASaveOfARunWithoutSoundLoadsInALockstepRunWithSound) {
    const fs::path dir = fs::temp_directory_path() / ("talvo-saverun-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "frames");
    const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
    const std::string common = "--headless --lockstep --unpaced --disc '" + disc + "' --memcard-dir '" +
                               (dir / "card").string() + "' ";
    const testsupport::RunResult saved =
        testsupport::RunTalvo(common + "--frames 90 -- +level '\"Levels/Demo.lvl\"' +savegame 60 +dedicated");
    ASSERT_EQ(saved.status, 0) << saved.out;
    int saves = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir / "card"))
        saves += e.path().extension() == ".qsg";
    ASSERT_EQ(saves, 1);

    // The host's own limit ends a run that stalls; the loading run is seconds long otherwise.
    const testsupport::RunResult loaded =
        testsupport::RunShell("TALVO_SHOW_ERRORS=1 timeout 240 " + std::string(TALVO_BINARY_DIR) + "/talvo " +
                              common + "--frames 40 --frames-dir '" + (dir / "frames").string() +
                              "' -- +level '\"Levels/Demo.lvl\"' +loadgame");
    EXPECT_EQ(loaded.status, 0) << loaded.out;
    EXPECT_EQ(loaded.out.find("Loading the game failed"), std::string::npos) << loaded.out;
    EXPECT_EQ(loaded.out.find("No saved game"), std::string::npos) << loaded.out;
    EXPECT_EQ(loaded.out.find("did not end within"), std::string::npos) << loaded.out;
    EXPECT_TRUE(fs::exists(dir / "frames" / "frame-000040.png"));
    fs::remove_all(dir);
}

}  // namespace demosaveruntest_cpp
}  // namespace
