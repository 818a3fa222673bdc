// A save of the demo level made by one run of the built game and loaded by the next. The run that
// saves is a text console, which has no sound; the run that loads draws and has sound, in lockstep,
// so a save whose record depended on the sound system would be misread there and stall the clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// A save made while drawing carries the game's thumbnail; a run with the text console, which
// makes no pictures, still reads the save's header (its number) and saves the next number.
TEST(DemoSaveRun, ASaveWithAThumbnailIsReadByATextConsoleRun) {
    const fs::path dir = fs::temp_directory_path() / ("talvo-thumbrun-" + std::to_string(getpid()));
    fs::remove_all(dir);
    const std::string common = "--headless --lockstep --unpaced --disc '" +
                               (fs::path(TALVO_BINARY_DIR) / "disc").string() + "' --memcard-dir '" +
                               (dir / "card").string() +
                               "' --frames 12 -- +level '\"Levels/Demo.lvl\"' +savegame 5";
    const testsupport::RunResult drawn =
        testsupport::RunShell("TALVO_SHOW_ERRORS=1 " + std::string(TALVO_BINARY_DIR) + "/talvo " + common);
    ASSERT_EQ(drawn.status, 0) << drawn.out;
    const testsupport::RunResult text = testsupport::RunShell(
        "TALVO_SHOW_ERRORS=1 " + std::string(TALVO_BINARY_DIR) + "/talvo " + common + " +dedicated");
    ASSERT_EQ(text.status, 0) << text.out;
    EXPECT_EQ(text.out.find("does not fit"), std::string::npos) << text.out;
    // The number ends each save's title (full-width digits, Shift-JIS): 1 and then 2.
    std::vector<std::string> titles;
    for (const auto& e : fs::recursive_directory_iterator(dir / "card"))
        if (e.path().filename() == "icon.sys") {
            std::ifstream in(e.path(), std::ios::binary);
            std::string bytes(std::istreambuf_iterator<char>(in), {});
            titles.push_back(bytes.substr(192, 68).c_str());
        }
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_NE(titles[0], titles[1]) << "the second save took a number of its own";
    fs::remove_all(dir);
}

// A card held by another program: +savegame says why on standard error, and the run exits 1.
TEST(DemoSaveRun, ASaveThatCannotBeWrittenIsSaidAndFailsTheRun) {
    const fs::path dir = fs::temp_directory_path() / ("talvo-failrun-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "card" / "card0");
    const int held =
        ::open((dir / "card" / "card0" / ".talvo-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const testsupport::RunResult run = testsupport::RunTalvo(
        "--headless --lockstep --unpaced --disc '" + (fs::path(TALVO_BINARY_DIR) / "disc").string() +
        "' --memcard-dir '" + (dir / "card").string() +
        "' --frames 12 -- +level '\"Levels/Demo.lvl\"' +savegame 5 +dedicated");
    ::close(held);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("the game could not be saved to " + (dir / "card" / "card0").string()),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("in use by another program"), std::string::npos) << run.out;
    fs::remove_all(dir);
}

}  // namespace demosaveruntest_cpp
}  // namespace
