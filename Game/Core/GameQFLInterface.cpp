#include "Game/Core/GameQFLInterface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Engine/Core/FileManager.h"
#include "Engine/Core/StringCommand.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Data/RsrcCache.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Render/Display.h"
#include "Include/Timer.h"

GameQFLInterface qfl;
int g_eGameStatus = 0;
char szLevelFile[256];

namespace {

constexpr const char* kFrontEndFile = "Fennick.qrc";
constexpr unsigned short kWindowTitleText = 8192;

Output& Console() { return *g_pDebug->GetOutput(); }

// Lower-cased copy, ASCII upper-case letters only, at most 256 characters.
void Lower(const char* text, char* out) {
    int i = 0;
    for (; text[i] && i < 256; ++i) {
        char c = text[i];
        out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    out[i] = 0;
}

// A load in progress while no loading meter shows it.
bool s_bLoadRecorded = false;

}  // namespace

bool HandleCommandLineString(const StringCommand* command) {
    char word[257];
    Lower(command->GetCommand(), word);
    if (std::strcmp(word, "level") == 0 && command->NumArguments() > 0) {
        std::strncpy(szLevelFile, command->GetArgument(0), sizeof szLevelFile - 1);
        szLevelFile[sizeof szLevelFile - 1] = 0;
    }
    return false;
}

int GameQFLInterface::StartGame(const char* commandLine, EQEXMode) {
    std::srand(GetMilliseconds_PS());
    // Every frame starts from the renderer's clear of the whole screen: until the front end's
    // screens and the world's background cover it, nothing else does, and the developer menu and
    // the statistics would draw over their own earlier frames.
    if (g_pDisplay) g_pDisplay->EnableEraseBackground(true);
    if (g_pRsrcCache->SetFile(kFrontEndFile) != 0) {
        Console().Error("Cannot load resource file \"%s\"", kFrontEndFile);
        return -1;
    }
    Console().Print("QRC file loaded");
    char title[256];
    if (g_pRsrcCache->GetText(kWindowTitleText, title, sizeof title, 0) == 0)
        g_pEngineInterface->SetWindowTitle(title);
    g_pEngineInterface->ParseCommandLine(commandLine, &HandleCommandLineString);
    Console().Print("Input initialized");
    Console().Print("Sound and music initialized");
    g_eGameStatus = 1;
    if (szLevelFile[0] == 0)
        g_pEngineInterface->EnterMode(1);
    else
        StartDefaultLevel(nullptr);
    return 0;
}

int StartDefaultLevel(const char* levelFile) {
    if (levelFile) {
        std::strncpy(szLevelFile, levelFile, sizeof szLevelFile - 1);
        szLevelFile[sizeof szLevelFile - 1] = 0;
    } else {
        g_pFileManager->GotoInstallDirectory();
        char full[256];
        g_pFileManager->MakeUNCPath(szLevelFile, full, sizeof full);
        std::memcpy(szLevelFile, full, sizeof szLevelFile);
    }
    if (szLevelFile[0] == 0) return 0;
    if (g_pEngineInterface->LoadLevel(szLevelFile, 0) != 0) return 0;
    StartLevel(0);
    return 1;
}

// The least level start: the timers restart and the game runs with its GUI, the world not yet
// drawn; the level's properties, camera and globals come with the game-flow work.
int StartLevel(int state) {
    if (state != 1) {
        g_pEngineInterface->ResetTimers();
        g_pEngineInterface->EnterMode(5);
    }
    g_eGameStatus = 2;
    return 0;
}

void LeaveCurrentGame() {
    if (g_eGameStatus == 2) {
        g_pEngineInterface->FreeLevelData(0);
        szLevelFile[0] = 0;
    }
    g_eGameStatus = 3;
}

int GameQFLInterface::EndGame() {
    LeaveCurrentGame();
    return 0;
}

// Without the material definitions no template database is usable.
int GameQFLInterface::ProcessTemplateDatabase(TemplateDataBase&) {
    Console().Error("No default material properties found.");
    return 1;
}

void GameQFLInterface::Version(char* out) const { std::sprintf(out, "%d", 442); }

// No loading meter yet: a load is recorded, and its completion makes the world visible.
int GameQFLInterface::LevelLoadProgress(EProgressStage stage, float) {
    if (stage == eProgressLoadingSavedGame) {
        s_bLoadRecorded = true;
    } else if (stage == eProgressComplete && s_bLoadRecorded) {
        s_bLoadRecorded = false;
        g_pEngineInterface->EnterMode(7);
    }
    return 0;
}

// The developer commands come with the player and the cameras.
int GameQFLInterface::HandleCheatCode(const char*) { return 1; }
