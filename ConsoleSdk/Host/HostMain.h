// Host side of the program: command-line options of the host (disc folder, memory cards, backend),
// machine set-up, the console's main thread, and an orderly shutdown.
#pragma once

#include <string>
#include <vector>

namespace sdk {

// The console program's entry, provided by the engine (its PSX2Main).
using ConsoleEntry = int (*)(int argc, char** argv);
void SetConsoleEntry(ConsoleEntry entry);

struct HostOptions {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool fullscreen = false;               // the window starts fullscreen
    bool unpaced = false;                  // vertical blanks as fast as the program takes them
    bool lockstep = false;                 // emulated time: a run repeats exactly
    bool freeRunning = false;              // host time, even for a replay that writes frames or sound
    int scale = 0;                         // the window's size in pictures of 640x448 (0: what fits)
    int gsThreads = 0;                     // threads drawing the GS's scanline bands; 0 chooses
    std::string disc;                      // empty: the demo disc next to the executable
    std::string memcardDir;                // empty: under the XDG data directory
    std::string screenshotDir;             // empty: the host folder under the XDG data directory
    std::string playInput;                 // a scripted input file for the controllers
    std::string recordInput;               // where to record what the controllers do
    int language = 1;                      // the console's language code (English)
    unsigned int frames = 0;               // a bounded run: frames before the program exits; 0 none
    std::string framesDir;                 // headless or not: write shown frames here as PNG
    unsigned int framesEvery = 1;          // every Nth shown frame
    std::string gsDump;                    // record the GS packets here (tools/gsreplay)
    std::string audioFile;                 // write what the sound processor plays here as WAV
    std::vector<std::string> consoleArgs;  // handed to the console program
};

// Parses the host's options; false with a message on a bad command line.
bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error);
// The options' paths are of the right kind where they exist (a disc that is a folder, an input
// script that is not one, ...); false with a message.
bool CheckHostPaths(const HostOptions& options, std::string& error);

// Returns the process exit status: 0 after an orderly end of the console program.
int HostMain(int argc, char** argv);

namespace host {
const HostOptions& Options();
bool IsHeadless();
std::string MemoryCardFolder();  // resolved; created by the memory card when first needed
std::string DiscFolder();
std::string DefaultDiscFolder();  // "disc" beside the executable
}  // namespace host

}  // namespace sdk
