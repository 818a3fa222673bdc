// The demo level started with its opening scene ("+trigger 60") and no input after it: the hero
// stands at its start for 600 lockstep frames, every tenth drawn, with the hero's and the NPCs'
// trace lines. It runs once a test process, on first use, and is shared by the suites that read it
// (the opening line's subtitle, the follower's walk to the hero); its folder goes when the process
// ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/RunTalvo.h"

namespace testsupport {

struct OpeningSceneRun {
    static constexpr int kFrames = 600, kEvery = 10;
    int status = -1;
    std::string out;                    // standard output and error, the trace lines among them
    std::filesystem::path dir, frames;  // frames: frame-NNNNNN.png, every kEvery-th shown frame

    ~OpeningSceneRun() {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    // Frame file n, as the run numbered it.
    std::filesystem::path File(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", n);
        return frames / name;
    }
};

inline const OpeningSceneRun& OpeningScene() {
    static OpeningSceneRun run;
    if (run.dir.empty()) {
        namespace fs = std::filesystem;
        run.dir = fs::temp_directory_path() / ("talvo-opening-" + std::to_string(getpid()));
        fs::remove_all(run.dir);
        run.frames = run.dir / "f";
        fs::create_directories(run.frames);
        std::ofstream(run.dir / "input.txt") << "talvo-input 1\n0 0 dualshock2\n";
        const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
        const RunResult r =
            RunTalvo("--headless --lockstep --frames " + std::to_string(OpeningSceneRun::kFrames) +
                     " --frame-every " + std::to_string(OpeningSceneRun::kEvery) + " --disc '" + disc +
                     "' --memcard-dir '" + (run.dir / "card").string() + "' --frames-dir '" +
                     run.frames.string() + "' --play-input '" + (run.dir / "input.txt").string() +
                     "' -- +traceplayer +tracenpcs +trigger 60 +level '\"Levels/Demo.lvl\"'");
        run.status = r.status;
        run.out = r.out;
    }
    return run;
}

}  // namespace testsupport
