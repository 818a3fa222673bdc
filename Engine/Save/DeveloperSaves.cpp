#include "Engine/Save/DeveloperSaves.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ConsoleSdk/MemCard/MemCard.h"
#include "ConsoleSdk/Session.h"
#include "Engine/Core/StringCommand.h"
#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Save/LoadSaveFileManager.h"

namespace {

constexpr const char* kSaveLabel = "Save Game";
constexpr const char* kLoadLabel = "Load Newest Save";
long s_lSaveAtFrame = -1;
bool s_bLoadAtStart = false;
DeveloperSaveThumbnail s_pThumbnail = nullptr;
DeveloperSaveNotice s_pNotice = nullptr;
DeveloperSaveTrace s_pTrace = nullptr;

Output& Out() { return *g_Debug.GetOutput(); }

// The card's host folder, which the player chose (or the default), for the messages.
std::string CardFolder() { return sdk::McCardFolder(g_LoadSaveFileManager.GetCurrentDevice()); }

// Asked on the command line, a save that fails also fails the run.
void SaveNow(bool asked) {
    g_LoadSaveFileManager.ReadSavedGameDirectory();
    const int r = g_LoadSaveFileManager.SaveGame(LoadSaveFileManager::kNewSave,
                                                 s_pThumbnail ? s_pThumbnail() : nullptr);
    if (r == 0) {
        Out().Print("Game saved to %s in %s", g_LoadSaveFileManager.GetCurrentSaveName(),
                    CardFolder().c_str());
        if (s_pTrace) s_pTrace("saved");
        return;
    }
    // The file manager has said why on standard error and to the error sink; the player is told
    // on screen.
    const char* why = g_LoadSaveFileManager.GetLastFailure();
    std::string text = why[0] ? why : "saving the game failed (" + std::to_string(r) + ")";
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (!s_pNotice || !s_pNotice(text.c_str())) Out().Print("%s", text.c_str());
    if (asked) sdk::session::ReportFailure();
}

void LoadNewest() {
    if (g_LoadSaveFileManager.ReadSavedGameDirectory() != 0 ||
        g_LoadSaveFileManager.GetNumberOfSaves() == 0) {
        Out().Error("No saved game to load in %s", CardFolder().c_str());
        return;
    }
    const int r = g_LoadSaveFileManager.LoadGame(0);  // the list is newest first
    if (r == 0) {
        Out().Print("Game loaded from %s in %s", g_LoadSaveFileManager.GetCurrentSaveName(),
                    CardFolder().c_str());
        if (s_pTrace) s_pTrace("loaded");
    } else {
        Out().Error("Loading the game failed (%d) from %s", r, CardFolder().c_str());
    }
}

// The menu's entry of that label: the menu may have been emptied and filled again since it was
// added, so an index kept from then could name another entry.
int Entry(const char* label) {
    for (int flag = DEBUGFLAG_BUILT_IN_COUNT;; ++flag) {
        const char* name = g_DebugSettings.GetLabel(flag);
        if (!name) return -1;
        if (std::strcmp(name, label) == 0) return flag;
    }
}

}  // namespace

void SetDeveloperSaveThumbnail(DeveloperSaveThumbnail source) { s_pThumbnail = source; }
void SetDeveloperSaveNotice(DeveloperSaveNotice notice) { s_pNotice = notice; }
void SetDeveloperSaveTrace(DeveloperSaveTrace trace) { s_pTrace = trace; }

void RegisterDeveloperSaveEntries() {
    for (const char* label : {kSaveLabel, kLoadLabel})
        if (Entry(label) < 0) g_Debug.RegisterCheatCode(label);
}

bool HandleDeveloperSaveCommand(const StringCommand* command) {
    char word[16] = {};
    const char* given = command->GetCommand();
    for (size_t i = 0; given[i]; ++i) {
        if (i + 1 == sizeof word) return false;  // longer than either command
        const char c = given[i];
        word[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (std::strcmp(word, "savegame") == 0) {
        s_lSaveAtFrame = command->NumArguments() > 0 ? std::strtol(command->GetArgument(0), nullptr, 10) : 1;
        if (s_lSaveAtFrame < 1) s_lSaveAtFrame = 1;
        return true;
    }
    if (std::strcmp(word, "loadgame") == 0) {
        s_bLoadAtStart = true;
        return true;
    }
    return false;
}

void RunDeveloperSaveRequests(unsigned int frame) {
    if (s_bLoadAtStart) {
        s_bLoadAtStart = false;
        LoadNewest();
    }
    if (s_lSaveAtFrame > 0 && frame >= static_cast<unsigned long>(s_lSaveAtFrame)) {
        s_lSaveAtFrame = -1;
        SaveNow(true);
    }
    for (const char* label : {kSaveLabel, kLoadLabel}) {
        const int entry = Entry(label);
        if (entry < 0) {
            g_Debug.RegisterCheatCode(label);  // the menu was emptied since
            continue;
        }
        if (g_DebugSettings.GetState(entry) == 0) continue;
        g_DebugSettings.SetState(entry, 0);
        if (label == kSaveLabel)
            SaveNow(false);
        else
            LoadNewest();
    }
}

void ResetDeveloperSaves() {
    s_lSaveAtFrame = -1;
    s_bLoadAtStart = false;
}
