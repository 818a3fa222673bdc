// What a level load needs around it in a test or a benchmark: a game library that answers the
// load's questions, a compiled-in registration for a test's game objects, the I/O processor with
// the resource-server module and a loader, level files from a description, and the freeing of what
// a load filled.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcLoader_PS2.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/TemplateDataBase.h"
#include "Shared/TalvoDlls.h"
#include "tools/lib/DatabaseWriter.h"
#include "tools/lib/LevelWriter.h"
#include "tools/lib/TemplateWriter.h"

namespace leveltest {

// The game library as far as a level load asks it.
class LevelLibrary : public QFLInterface {
public:
    int processResult = 0;   // what ProcessTemplateDatabase answers
    int objectProgress = 0;  // progress reports of the object stage
    int StartGame(const char*, EQEXMode) override { return 0; }
    int EndGame() override { return 0; }
    int ProcessTemplateDatabase(TemplateDataBase&) override { return processResult; }
    void ProcessTexture(Texture*) override {}
    int SetupLevelProperties() override { return 1; }
    void UpdateGameTimers() override {}
    int UpdateGameMiscellany() override { return 0; }
    int UpdateGameEventQueue() override { return 0; }
    void UpdateNullMode() override {}
    int HandleGameKeyDown(int) override { return 1; }
    int HandleGameKeyUp(int) override { return 1; }
    const char* GetName() const override { return "level test"; }
    void Version(char* out) const override { out[0] = 0; }
    int LevelLoadProgress(EProgressStage stage, float) override {
        if (stage == eProgressObjects) ++objectProgress;
        return 0;
    }
    int DrawGUI(int) override { return 0; }
    void HandleGUIEvents() override {}
    int DrawGameBackground(Display*) override { return 0; }
    void UpdateLensFlares() override {}
    void DrawGameOverlays() override {}
    int SaveGameData(DataResource*) override { return 1; }
    int LoadGameData(DataResource*, ObjectPointerTable*) override { return 1; }
    void EngineActivated(bool) override {}
    void FadeStartFader() override {}
    int StartTambleFader() override { return -1; }
    int HandleCheatCode(const char*) override { return 1; }
};

namespace detail {
inline BaseQFLInterface* s_pObjects = nullptr;
inline const ObjectDefinitionInterface s_NoDefinitions{};
inline const ObjTypeInterface s_NoTypes{};
inline const LandTypeInterface s_NoLandTypes{};
inline const MessageDefinitionInterface s_NoMessages{};
}  // namespace detail

// A compiled-in library without definitions whose game objects come from `objects`.
inline QFLRegistration Library(BaseQFLInterface* objects) {
    detail::s_pObjects = objects;
    return {[] { return 1u; },
            [] { return &detail::s_NoDefinitions; },
            [] { return &detail::s_NoTypes; },
            [] { return &detail::s_NoLandTypes; },
            [] { return &detail::s_NoMessages; },
            []() -> BaseQFLInterface* { return detail::s_pObjects; }};
}

// Boots the I/O processor over the disc folder with the resource-server module, and makes and
// starts a loader (null when it does not start). The loader's threads keep their stacks for the
// rest of the process, so a suite makes one.
inline RsrcLoader_PS2* BootLevelIop(const std::filesystem::path& disc) {
    sdk::iop::SetDiscFolder(disc.string());
    sdk::iop::Boot();
    sceSifInitRpc(0);
    if (sceSifLoadModule("cdrom0:\\IOP\\MODULES\\RSRCIOP.IRX;1", 0, nullptr) < 0) return nullptr;
    auto* loader = new RsrcLoader_PS2;
    if (loader->Initialize() != 0) return nullptr;
    return loader;
}

// Writes a template database (host base path, without extension).
inline bool WriteTemplateDatabase(const std::filesystem::path& base, DatabaseID db,
                                  const std::vector<tools::TemplateRecord>& templates) {
    tools::DatabaseWriter writer(base.string(), db);
    tools::AddTemplates(writer, templates);
    return writer.Write();
}

inline void WriteFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds the level container of a description into a file; false with the tool's message.
inline bool WriteLevel(const tools::LevelDescription& level, const std::filesystem::path& file,
                       std::string* error) {
    std::vector<uint8_t> bytes;
    if (!tools::BuildLevel(level, ".", &bytes, error)) return false;
    WriteFile(file, bytes);
    return true;
}

// What freeing a level's data does to the parts a load fills.
inline void FreeLevel(DatabaseID templates) {
    g_ObjectManager.FreeAllObjects();
    g_ObjectManager.ClearAllLists();
    g_pLevelObj->Reset();
    g_ObjectManager.GetLinkTable().FreeAll();
    g_ObjectManager.SetSpawningHasBegun(false);
    g_Templatedb.RemoveDatabase(templates);
    dbman.RemoveAll();
}

}  // namespace leveltest
