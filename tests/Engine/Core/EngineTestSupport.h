// Stand-ins for engine start-up and frame tests: a game library, a display, a renderer, a resource
// loader and the engine's services, all writing one shared call log, so that a test reads the order
// in which the engine drives them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Core/EngineControl.h"
#include "Engine/Core/EngineInit.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/EngineServices.h"
#include "Engine/Core/EngineSettings.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/PSX2Main.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Data/RsrcCache.h"
#include "Engine/Data/RsrcLoader.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/EngineDebugSettings.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Math/Camera.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RenderState.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Sound/Music.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/Core/CoreTestSupport.h"

namespace enginetest {

inline std::vector<std::string> g_log;
inline void Log(const std::string& call) { g_log.push_back(call); }

// Index of the first entry equal to call at or after from, or -1.
inline int Find(const std::string& call, int from = 0) {
    for (int i = from; i < static_cast<int>(g_log.size()); ++i)
        if (g_log[static_cast<size_t>(i)] == call) return i;
    return -1;
}
inline int Count(const std::string& call) {
    return static_cast<int>(std::count(g_log.begin(), g_log.end(), call));
}

// The log with only the entries that start with one of the prefixes.
inline std::vector<std::string> Filtered(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (const std::string& c : g_log)
        for (const char* p : prefixes)
            if (c.rfind(p, 0) == 0) {
                out.push_back(c);
                break;
            }
    return out;
}

class FakeQFL : public QFLInterface {
public:
    int startResult = 0;
    int startMode = 1;  // the mode StartGame enters; 0 enters none
    int loadProgressResult = 0;
    int exitAtEventQueue = 0;  // Exit from the event queue of this frame number (1-based)
    int eventQueueCalls = 0;

    int StartGame(const char*, EQEXMode) override {
        Log("qfl.StartGame");
        if (startResult == 0 && startMode) g_pEngineInterface->EnterMode(startMode);
        return startResult;
    }
    int EndGame() override {
        Log("qfl.EndGame");
        return 0;
    }
    int ProcessTemplateDatabase(TemplateDataBase&) override { return 0; }
    void ProcessTexture(Texture*) override {}
    int SetupLevelProperties() override { return 1; }
    void UpdateGameTimers() override { Log("qfl.UpdateGameTimers"); }
    int UpdateGameMiscellany() override {
        Log("qfl.UpdateGameMiscellany");
        return 0;
    }
    int UpdateGameEventQueue() override {
        Log("qfl.UpdateGameEventQueue");
        if (++eventQueueCalls == exitAtEventQueue) g_pEngineInterface->Exit();
        return 0;
    }
    void UpdateNullMode() override { Log("qfl.UpdateNullMode"); }
    int HandleGameKeyDown(int) override { return 1; }
    int HandleGameKeyUp(int) override { return 1; }
    const char* GetName() const override { return "fake"; }
    void Version(char* out) const override { out[0] = 0; }
    int LevelLoadProgress(EProgressStage stage, float) override {
        Log("qfl.LevelLoadProgress " + std::to_string(stage));
        return loadProgressResult;
    }
    int DrawGUI(int mode) override {
        Log("qfl.DrawGUI " + std::to_string(mode));
        return 1;
    }
    void HandleGUIEvents() override { Log("qfl.HandleGUIEvents"); }
    int DrawGameBackground(Display*) override {
        Log("qfl.DrawGameBackground");
        return 0;
    }
    void UpdateLensFlares() override { Log("qfl.UpdateLensFlares"); }
    void DrawGameOverlays() override { Log("qfl.DrawGameOverlays"); }
    int SaveGameData(DataResource*) override { return 1; }
    int LoadGameData(DataResource*, ObjectPointerTable*) override { return 1; }
    void EngineActivated(bool) override {}
    void FadeStartFader() override { Log("qfl.FadeStartFader"); }
    int StartTambleFader() override { return -1; }
    int HandleCheatCode(const char*) override { return 1; }
};

inline FakeQFL g_FakeQFL;

class FakeBase : public BaseQFLInterface {
public:
    QFLInterface* GetPrimaryQFLInterface() const override { return &g_FakeQFL; }
};
inline FakeBase g_FakeBase;

// A library whose tables hold `definitions` rows with class ids 0x10001 upward, object type 1 + (i % 3).
struct FakeTables {
    std::vector<ObjectDefinition> definitions;
    std::vector<MessageDefinition> messages = {{"<none>", 0}, {"On", 1}, {"Destroy", 12}, {"Fire", 102}};
    std::vector<ObjectTypeDefinition> types = {{1, "Material"}, {2, "Don't Use"}, {3, "Player"}};
    std::vector<LandTypeDefinition> land = {{"Grass", 0x00FF00}, {"Rock", 0x808080}};
    ObjectDefinitionInterface defHeader{};
    MessageDefinitionInterface msgHeader{};
    ObjTypeInterface typeHeader{};
    LandTypeInterface landHeader{};

    void Build(int count) {
        definitions.clear();
        for (int i = 0; i < count; ++i)
            definitions.push_back({0x10001u + static_cast<uint32_t>(i), 1u + static_cast<uint32_t>(i % 3), 0,
                                   0, "def", 0, 0, nullptr});
        defHeader = {count, definitions.data()};
        msgHeader = {static_cast<int>(messages.size()), messages.data()};
        typeHeader = {static_cast<int>(types.size()), types.data()};
        landHeader = {static_cast<int>(land.size()), land.data()};
    }
};
inline FakeTables g_Tables;
inline std::vector<std::string> g_registrationCalls;

inline unsigned int FakeID() {
    g_registrationCalls.push_back("TalvoDllGetID");
    return 1;
}
inline const ObjectDefinitionInterface* FakeDefs() {
    g_registrationCalls.push_back("GetObjectDefInterface");
    return &g_Tables.defHeader;
}
inline const ObjTypeInterface* FakeTypes() {
    g_registrationCalls.push_back("GetObjTypeInterface");
    return &g_Tables.typeHeader;
}
inline const LandTypeInterface* FakeLand() {
    g_registrationCalls.push_back("GetLandTypeInterface");
    return &g_Tables.landHeader;
}
inline const MessageDefinitionInterface* FakeMessages() {
    g_registrationCalls.push_back("GetMessageInterface");
    return &g_Tables.msgHeader;
}
inline BaseQFLInterface* FakeBaseInterface() {
    g_registrationCalls.push_back("GetBaseQFLInterface");
    return &g_FakeBase;
}
inline const QFLRegistration g_FakeRegistration = {&FakeID,   &FakeDefs,     &FakeTypes,
                                                   &FakeLand, &FakeMessages, &FakeBaseInterface};

class FakeDisplay : public Display {
public:
    int initResult = 0;
    int findResult = 0;
    int lowestWorkingMode = 0;  // SetMode succeeds at or below this index
    bool textConsole = false;
    std::vector<DisplayMode> modes = {
        {640, 448, 32, 0}, {640, 480, 32, 1}, {800, 600, 16, 2}, {1024, 768, 32, 3}};

    ~FakeDisplay() override { Log("display.delete"); }
    int Initialize(bool, bool consoleMode) override {
        Log("display.Initialize");
        m_bTextConsole = textConsole || consoleMode;
        return initResult;
    }
    int FindMode(const DisplayMode&) override {
        Log("display.FindMode");
        return findResult;
    }
    int SetMode(int index) override {
        Log("display.SetMode " + std::to_string(index));
        if (index > lowestWorkingMode) return 1;
        m_iCurrentMode = index;
        return 0;
    }
    int GetMode(int index, DisplayMode& mode) const override {
        if (index >= 0 && index < static_cast<int>(modes.size())) mode = modes[static_cast<size_t>(index)];
        return 0;
    }
    int NumModes() const override { return static_cast<int>(modes.size()); }
    int FreeSurface() override {
        Log("display.FreeSurface");
        return 0;
    }
    void UpdateCameraIfNeeded() override {}
    int UpdateFrame() override {
        Log("display.UpdateFrame");
        return 0;
    }
};

// The console renderer with the frame loop's calls recorded instead of drawn.
class FakeRenderer : public RendererPS2 {
public:
    bool beginResult = true;
    std::vector<RenderState> states;

    ~FakeRenderer() override { Log("render.delete"); }
    bool RenderBegin() override {
        Log("render.RenderBegin");
        return beginResult;
    }
    bool RenderEnd() override {
        Log("render.RenderEnd");
        return true;
    }
    bool SetDefaultRenderStates() override {
        Log("render.SetDefaultRenderStates");
        return true;
    }
    void SetRenderState(const RenderState& state) override {
        Log("render.SetRenderState");
        states.push_back(state);
    }
    void RenderHeldAlphaObjects(bool) override { Log("render.RenderHeldAlphaObjects"); }
    void RenderHeldAlphaPolygons(bool) override { Log("render.RenderHeldAlphaPolygons"); }
    void RenderHeldWarpObjects() override { Log("render.RenderHeldWarpObjects"); }
};

class FakeLoader : public RsrcLoader {
public:
    int initResult = 0;
    ~FakeLoader() override { Log("loader.delete"); }
    int Initialize() override {
        Log("loader.Initialize");
        return initResult;
    }
    int OpenFile(const char*, int&, unsigned int) override { return -4; }
    bool CloseFile(int) override { return true; }
    int LoadResources(DataUnit*, const RsrcRequest*, int) override { return -13; }
};

class FakeMusic : public Music {
public:
    ~FakeMusic() override { Log("music.delete"); }
    void Update() override { Log("music.Update"); }
    void DisableAllMusic() override { Log("music.DisableAllMusic"); }
};

// The engine's services, recording; what they make is configured before EngineInit.
class RecordingEngineServices : public EngineServices {
public:
    int loaderResult = 0;
    bool inputResult = true;
    int inflateResult = 0;
    FakeDisplay* display = nullptr;  // made by CreateDisplay
    FakeRenderer* renderer = nullptr;
    FakeDisplay displayTemplate;  // copied into each display made
    bool rendererBegins = true;
    Object* cameraObject = nullptr;
    std::vector<Object*> levelObjects;
    std::vector<Object*> prefetched;
    std::vector<int> visSetLayers;

    Music* CreateMusic() override { return new FakeMusic(); }
    RsrcCache* CreateRsrcCache() override { return new RsrcCache(); }
    RsrcLoader* CreateRsrcLoader() override {
        auto* loader = new FakeLoader();
        loader->initResult = loaderResult;
        return loader;
    }
    Display* CreateDisplay() override {
        Log("services.CreateDisplay");
        display = new FakeDisplay();
        display->initResult = displayTemplate.initResult;
        display->findResult = displayTemplate.findResult;
        display->lowestWorkingMode = displayTemplate.lowestWorkingMode;
        display->textConsole = displayTemplate.textConsole;
        return display;
    }
    RendererBase* CreateRenderer() override {
        Log("services.CreateRenderer");
        renderer = new FakeRenderer();
        renderer->beginResult = rendererBegins;
        return renderer;
    }
    int InitializeInflateStream() override {
        Log("services.InitializeInflateStream");
        return inflateResult;
    }
    void EndInflateStream() override { Log("services.EndInflateStream"); }
    bool InitializeInput() override {
        Log("services.InitializeInput");
        return inputResult;
    }
    void InitializeInputProcessor() override { Log("services.InitializeInputProcessor"); }
    void TerminateInput() override { Log("services.TerminateInput"); }
    void UpdateInput() override { Log("services.UpdateInput"); }
    void InitStats() override { Log("services.InitStats"); }
    void DisplayBasicStats() override { Log("services.DisplayBasicStats"); }
    void DisplayClosingStatistics() override { Log("services.DisplayClosingStatistics"); }
    void RunListing(int flag) override { Log("services.RunListing " + std::to_string(flag)); }
    void DrawDebugMenu() override { Log("services.DrawDebugMenu"); }
    void UpdateObjects() override { Log("services.UpdateObjects"); }
    void UpdateCameraObject() override { Log("services.UpdateCameraObject"); }
    Object* GetCameraObject() override { return cameraObject; }
    SimpleFrame GetObjectFrame(Object* object) override {
        SimpleFrame f;
        f.SetPosition(object->GetPosition());
        return f;
    }
    Object* GetNextObjectInLevel(int& iterator) override {
        if (iterator >= static_cast<int>(levelObjects.size())) return nullptr;
        return levelObjects[static_cast<size_t>(iterator++)];
    }
    bool ObjectHasModel(Object* object) override { return object->HasModel(); }
    void PrefetchObject(Object* object) override { prefetched.push_back(object); }
    void ClearVisibleLists() override { Log("services.ClearVisibleLists"); }
    void UpdateShadows() override { Log("services.UpdateShadows"); }
    void UpdateParticles(const Frame&, bool noDraw) override {
        Log(noDraw ? "services.UpdateParticles noDraw" : "services.UpdateParticles draw");
    }
    void FreeNonVisSetParticleSystems() override { Log("services.FreeNonVisSetParticleSystems"); }
    void ClearLightMoves() override { Log("services.ClearLightMoves"); }
    int NumLandscapeLayers() override { return 4; }
    void PrefetchVisSet(int layer) override {
        Log("services.PrefetchVisSet");
        visSetLayers.push_back(layer);
    }
    void PrebuildVisSetSplats(int) override { Log("services.PrebuildVisSetSplats"); }
    void RenderLandscape() override { Log("services.RenderLandscape"); }
    void EndLandscapeRender() override { Log("services.EndLandscapeRender"); }
    void UpdateMovies() override { Log("services.UpdateMovies"); }
    void DisplaySoundVoices() override { Log("services.DisplaySoundVoices"); }
    void UpdateSound() override { Log("services.UpdateSound"); }
    void ReleaseQueuedRenderedResources() override { Log("services.ReleaseQueuedRenderedResources"); }
    void SyncRenderDMA() override { Log("free.SyncRenderDMA"); }
    void ReleaseAllRenderedResources() override { Log("free.ReleaseAllRenderedResources"); }
    void ClearCollision() override { Log("free.ClearCollision"); }
    void FreeTransitionSaves() override { Log("free.FreeTransitionSaves"); }
    void ClearParticlesAndShadows() override { Log("free.ClearParticlesAndShadows"); }
    void FreeAllObjects() override { Log("free.FreeAllObjects"); }
    void DeleteUnusedRenderedResources() override { Log("free.DeleteUnusedRenderedResources"); }
    void FreeTemplates() override { Log("free.FreeTemplates"); }
    void StopSequences() override { Log("free.StopSequences"); }
    void ClearLightsAndLandscape() override { Log("free.ClearLightsAndLandscape"); }
    void FlushLevelCaches() override { Log("free.FlushLevelCaches"); }
    void StopAndFlushSounds() override { Log("free.StopAndFlushSounds"); }
    void ClearLevelNames() override { Log("free.ClearLevelNames"); }
    void FreeDatabases(bool all) override {
        Log(all ? "free.RemoveAllDatabases" : "free.ReleaseAllDatabases");
    }
    void FreeLinkNodes() override { Log("free.FreeLinkNodes"); }
    void ClearInstanceTable() override { Log("free.ClearInstanceTable"); }
    void FreeLinkTable() override { Log("free.FreeLinkTable"); }
    void FreeLevelHeaps() override { Log("free.FreeLevelHeaps"); }
    void ClearTextureDatabase() override { Log("close.ClearTextureDatabase"); }
    void ClearSoundDatabase() override { Log("close.ClearSoundDatabase"); }
};

// Every engine test starts from a clean engine with the fake library registered and the
// recording services in place.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        g_registrationCalls.clear();
        g_FakeQFL = FakeQFL();
        g_Tables.Build(3);
        ErrorSink::Clear();
        SetEngineServices(&services);
        GameState::SetServices(&gameServices);
        GameState::ResetLoadWatchdog();
        g_QFLHandler.Release();
        g_QFLHandler.RegisterCompiledInLibrary(g_FakeRegistration);
        g_Settings = EngineSettings();
        iEngineMode = 0;
        g_fEngineRunning = 1;
        g_fInitEnableConsoleMode = 0;
        g_iFrameCounter = 0;
        pQFL = nullptr;
        camera.Reset();
        camera.followedObject = nullptr;
        g_GameState.Pause(false, false);
        g_GameState.SetPendingPauseMode(false, false);
        g_GameState.DecrementPendingPauseCount();
    }
    void TearDown() override {
        ResetEngine();
        g_QFLHandler.Release();
        SetEngineServices(nullptr);
        GameState::SetServices(nullptr);
        ErrorSink::Clear();
    }

    // Frees what EngineInit made and puts the fake library back, for the next attempt.
    void ResetEngine() {
        delete g_pDisplay;
        g_pDisplay = nullptr;
        delete g_pRender;
        g_pRender = nullptr;
        delete g_pMusic;
        g_pMusic = nullptr;
        delete g_pRsrcCache;
        g_pRsrcCache = nullptr;
        delete prsrcloader;
        prsrcloader = nullptr;
        pQFL = nullptr;
        iEngineMode = 0;
        g_QFLHandler.Release();
        g_QFLHandler.RegisterCompiledInLibrary(g_FakeRegistration);
    }

    // EngineInit with the recording services; the log starts empty afterwards when asked.
    int Init(bool clearLog = true) {
        static char commandLine[] = "";
        int result = EngineInit(commandLine);
        if (clearLog) g_log.clear();
        return result;
    }

    RecordingEngineServices services;
    coretest::RecordingServices gameServices;
};

}  // namespace enginetest
