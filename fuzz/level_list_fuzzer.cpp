// Reads the bytes as the level selection's "LevelList.txt", as the screen does at its making: put
// in the install folder of the disc and read a line at a time through the disc's file server. Every
// level the screen keeps must have a zero-ended path and name, a name without a folder (a line that
// names a folder, ending in either slash, is shown whole), and there can be no more levels than lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "ConsoleTurn.h"
#include "DiscFolder.h"
#include "Engine/Core/FileManager.h"
#include "Game/Flow/Screens/GUILevelSelection.h"

namespace {
std::optional<fuzz::DiscFolder> g_Disc;  // holds the input as LevelList.txt
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();  // the file's read buffer and the screen live on the console heap
    g_Disc.emplace("levellist", GUI_LevelSelection::kListFile);
    g_pFileManager->SetInstallDirectory("cdrom0:\\");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_Disc->Write(data, size);
    fuzz::ConsoleTurn turn;
    auto* screen = new GUI_LevelSelection();
    const int lines = 1 + static_cast<int>(std::count(data, data + size, uint8_t('\n')));
    if (screen->GetNumLevels() > lines) std::abort();
    for (int i = 0; i < screen->GetNumLevels(); ++i) {
        const GUI_LevelSelection::Level& level = screen->GetLevel(i);
        if (!std::memchr(level.path, 0, sizeof level.path) || !std::memchr(level.name, 0, sizeof level.name))
            std::abort();
        // A name holds no folder, but for a line that names a folder (ending in either slash),
        // kept whole; ".lvl" makes an empty one.
        const size_t length = std::strlen(level.name);
        const char last = length ? level.name[length - 1] : 0;
        if (std::strchr(level.name, '/') && last != '/' && last != '\\') std::abort();
    }
    delete screen;
    return 0;
}
