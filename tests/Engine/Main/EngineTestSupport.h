// Stand-ins for engine start-up and frame tests: a game library, a display, a renderer, a resource
// loader, controllers and a landscape with layers. They write into the service trace that the real
// services record into, so that a test reads the order in which the engine drives them all.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Main/EngineControl.h"
#include "Engine/Main/EngineInit.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/EngineSettings.h"
#include "Engine/Core/GameState.h"
#include "Engine/Main/PSX2Main.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Data/InflateStream.h"
#include "Engine/Data/RsrcCache.h"
#include "Engine/Data/RsrcLoader.h"
#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Land/Landscape.h"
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
#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Host/FrameFiles.h"
#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Character.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcLoader_PS2.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/Render/FlipTestSupport.h"
#include "support/PngRead.h"

namespace enginetest {

// Units of the demo disc's model (18) and hero (19) databases.
constexpr uint32_t ModelId(uint16_t unit) { return (18u << 16) | unit; }
constexpr uint32_t HeroId(uint16_t unit) { return (19u << 16) | unit; }
// The developer switches the frame suites set: fog, texturing, full bright, no VU, looped, wireframe.
constexpr int kFlags[] = {9, 15, 40, 54, 57, 61};

using coretest::Count;
using coretest::FakeQFL;
using coretest::Filtered;
using coretest::Find;
using coretest::g_FakeQFL;
using coretest::g_log;
using coretest::Log;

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

// A controller that answers its start-up with the state the test chose (-1: no device).
class FakePad : public InputDevice {
public:
    int initState = 2;
    float values[32] = {};
    int Initialize() override { return initState; }
    int GetInputCount() override { return 24; }
    void Terminate() override {}
    int Reconnect() override { return 1; }
    int ReInit() override { return 2; }
    int Capture(float, bool) override { return 2; }
    float* GetInputStates() override { return values; }
    float GetDeadZone(int) override { return 0.0f; }
};

// A landscape of four layers that notes which layer each visibility-set request names.
class LayeredLandscape : public Landscape {
public:
    LayeredLandscape() {
        for (int i = 0; i < 4; ++i) AddLayer(1, 1, VECTOR3D(0, 0, 0));
    }
    int PrefetchVisSet(Layer* layer) override {
        int index = -1;
        for (int i = 0; i < NumLayers(); ++i)
            if (GetLayer(i) == layer) index = i;
        visSetLayers.push_back(index);
        return Landscape::PrefetchVisSet(layer);
    }
    std::vector<int> visSetLayers;
};

// What EngineInit makes for a test (display, renderer, loader) and what the test's stand-ins are
// told before it runs.
struct EngineStandIns {
    int loaderResult = 0;
    bool inputResult = true;
    int inflateResult = 0;
    FakeDisplay* display = nullptr;  // made by EngineInit
    FakeRenderer* renderer = nullptr;
    FakeDisplay displayTemplate;  // copied into each display made
    bool rendererBegins = true;
    FakePad pads[eNumInputDevices];
    LayeredLandscape landscape;
};
inline EngineStandIns* g_pStandIns = nullptr;

inline Display* MakeFakeDisplay() {
    Log("CreateDisplay");
    auto* display = new FakeDisplay();
    const FakeDisplay& t = g_pStandIns->displayTemplate;
    display->initResult = t.initResult;
    display->findResult = t.findResult;
    display->lowestWorkingMode = t.lowestWorkingMode;
    display->textConsole = t.textConsole;
    g_pStandIns->display = display;
    return display;
}

inline RsrcLoader* MakeFakeLoader() {
    auto* loader = new FakeLoader();
    loader->initResult = g_pStandIns->loaderResult;
    return loader;
}

// The prefetch requests of the warm-up, by the template index of the object (the trace's record).
inline std::vector<int> Prefetched() {
    std::vector<int> out;
    for (const std::string& c : g_log)
        if (c.rfind("Object::Prefetch ", 0) == 0) out.push_back(std::stoi(c.substr(17)));
    return out;
}

// Every engine test starts from a clean engine with the fake library registered, the service trace
// recording, and the test's display, renderer, loader, controllers and landscape in place.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        trace = std::make_unique<coretest::TraceScope>();
        g_registrationCalls.clear();
        g_FakeQFL = FakeQFL();
        g_Tables.Build(3);
        ErrorSink::Clear();
        g_pStandIns = &services;
        SetDisplayMaker(&MakeFakeDisplay);
        SetRsrcLoaderMaker(&MakeFakeLoader);
        for (int i = 0; i < eNumInputDevices; ++i)
            m_pRealPads[i] = InputDeviceManager::SetDevice(static_cast<EInputDevice>(i), &services.pads[i]);
        m_pRealLand = g_pLand;
        g_pLand = &services.landscape;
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
        g_ObjectManager.SetCameraObject(nullptr);
        g_ObjectManager.SetOverrideCameraObject(nullptr);
        g_GameState.Pause(false, false);
        g_GameState.SetPendingPauseMode(false, false);
        g_GameState.DecrementPendingPauseCount();
    }
    void TearDown() override {
        ResetEngine();
        g_QFLHandler.Release();
        g_ObjectManager.SetCameraObject(nullptr);
        g_ObjectManager.SetOverrideCameraObject(nullptr);
        for (Object* object : m_LevelObjects) g_ObjectManager.FreeObject(object);
        m_LevelObjects.clear();
        g_pLand = m_pRealLand;
        for (int i = 0; i < eNumInputDevices; ++i)
            InputDeviceManager::SetDevice(static_cast<EInputDevice>(i), m_pRealPads[i]);
        SetDisplayMaker(nullptr);
        SetRsrcLoaderMaker(nullptr);
        FailNextInflateStreamInit(0);
        g_pStandIns = nullptr;
        ErrorSink::Clear();
        trace.reset();
    }

    // Frees what EngineInit made and puts the fake library back, for the next attempt.
    void ResetEngine() {
        if (g_DeviceManager.IsInitialized()) g_DeviceManager.Terminate();
        EndInflateStream();
        g_Debug.CleanUp();  // the object debug output and its font texture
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

    // Tells the stand-ins what the test chose, before EngineInit runs: the controllers' answer,
    // the inflate stream's, and a renderer of the test's own (EngineInit makes one only when none
    // is there).
    void PrepareStandIns() {
        for (FakePad& pad : services.pads) pad.initState = services.inputResult ? 2 : -1;
        FailNextInflateStreamInit(services.inflateResult);
        if (!g_pRender) {
            services.renderer = new FakeRenderer();
            services.renderer->beginResult = services.rendererBegins;
            g_pRender = services.renderer;
            Log("CreateRenderer");
        }
    }

    // EngineInit with the test's stand-ins; the log starts empty afterwards when asked.
    int Init(bool clearLog = true) {
        static char commandLine[] = "";
        PrepareStandIns();
        int result = EngineInit(commandLine);
        if (clearLog) g_log.clear();
        return result;
    }

    // An object of the level (pooled, with a template index) at x on the x axis.
    Object* LevelObject(float x, bool model, unsigned short templateIndex) {
        Object* object = g_ObjectManager.NewObject();
        object->SetTemplateIndex(templateIndex);
        object->SetPosition(VECTOR3D(x, 0.0f, 0.0f));
        if (model) object->SetModelID(0x00010001u);
        m_LevelObjects.push_back(object);
        return object;
    }

    std::unique_ptr<coretest::TraceScope> trace;
    EngineStandIns services;
    coretest::PendingUnits pending;

private:
    InputDevice* m_pRealPads[eNumInputDevices] = {};
    Landscape* m_pRealLand = nullptr;
    std::vector<Object*> m_LevelObjects;
};

// The demo disc the build writes, served by the I/O processor's resource server and read through
// the console's resource loader, with the given databases loaded and the character class installed.
// Open asserts (call it in ASSERT_NO_FATAL_FAILURE); Close flushes the animation and model caches,
// removes the databases and shuts the I/O processor down, and copes with an Open that failed.
class DemoDisc {
public:
    // `probe`: a file of the disc the test needs, so that a missing disc says so plainly.
    // `fresh`: the model and texture caches are flushed first, so that units other tests asked for
    // under the same identifiers do not stand in for the disc's, and the engine's texture database
    // is the global one until Close, which flushes the texture cache too.
    void Open(std::initializer_list<const char*> databases, const char* probe, bool fresh = false) {
        const std::filesystem::path disc = std::filesystem::path(TALVO_BINARY_DIR) / "disc";
        ASSERT_TRUE(std::filesystem::exists(disc / probe)) << "the disc is built with the tests";
        sdk::iop::SetDiscFolder(disc.string());
        sdk::iop::Boot();
        sceSifInitRpc(0);
        ASSERT_GE(sceSifLoadModule("cdrom0:\\IOP\\MODULES\\RSRCIOP.IRX;1", 0, nullptr), 0);
        m_pSavedLoader = prsrcloader;
        m_pLoader = new RsrcLoader_PS2;
        ASSERT_EQ(m_pLoader->Initialize(), 0);
        prsrcloader = m_pLoader;
        if (fresh) {
            g_Texturedb.FlushAll(true, 0);
            g_Modeldb.FlushAll(true, 0);
            m_bFresh = true;
            m_pSavedTexturedb = g_pTexturedb;
            g_pTexturedb = &g_Texturedb;
        }
        Character::Install();
        for (const char* name : databases) dbman.AddDatabaseFile((std::string("cdrom0:\\") + name).c_str());
        ASSERT_EQ(dbman.LoadDatabases(), 0);
    }
    void Close() {
        g_Animdb.FlushAll(true, 0);
        g_Modeldb.FlushAll(true, 0);
        if (m_bFresh) {
            g_Texturedb.FlushAll(true, 0);
            g_pTexturedb = m_pSavedTexturedb;
            m_bFresh = false;
        }
        dbman.RemoveAll();
        if (m_pLoader) {
            prsrcloader = m_pSavedLoader;
            delete m_pLoader;
            m_pLoader = nullptr;
        }
        sdk::iop::Shutdown();
    }

private:
    RsrcLoader_PS2* m_pLoader = nullptr;
    RsrcLoader* m_pSavedLoader = nullptr;
    TextureDataBase* m_pSavedTexturedb = nullptr;
    bool m_bFresh = false;
};

// Whole frames of the engine's frame function through the console's renderer, the chips' stand-in
// and the display driver, read back from the frame files the headless host writes. The engine runs
// in world and game mode with `qfl` as its library, the console's own lines off. Open asserts.
class EngineFrames {
public:
    // `tag` names the frame folder; `cameraAtOrigin`: the engine's camera at the origin, looking
    // down -z. The renderer starts in buffer 1 while the driver shows buffer 0: that first frame is
    // never shown, nor written, and Open draws it.
    void Open(const std::string& tag, bool cameraAtOrigin) {
        sdk::gs::SetThreaded(false);
        sdk::gs::Reset();
        sdk::dma::Reset();
        g_DebugSettings.SetState(kDebugLoopedMode, 0);
        m_iSavedMessages = g_DebugSettings.GetState(DEBUGFLAG_ENGINE_DEBUG_MESSAGES);
        g_DebugSettings.SetState(DEBUGFLAG_ENGINE_DEBUG_MESSAGES, 0);
        ASSERT_NO_FATAL_FAILURE(OpenConsoleRenderer(display, renderer));
        renderer->EnableEraseBackground(true);
        m_pSavedQFL = pQFL;
        pQFL = &qfl;
        m_iSavedMode = iEngineMode;
        iEngineMode = kEngineModeGUI | kEngineModeWorld | kEngineModeGame;
        if (cameraAtOrigin) EngineUpdateCamera(SimpleFrame());
        g_Debug.GetPrimitiveList()->Clear();
        m_Folder = std::filesystem::temp_directory_path() / ("talvo-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_Folder);
        m_Files.Configure(m_Folder.string(), 1);
        m_bOpen = true;
        Draw();
        std::vector<uint32_t> discard;
        sdk::gs::TakeFrame(discard, nullptr, nullptr);
    }
    void Close() {
        g_DebugSettings.SetState(DEBUGFLAG_ENGINE_DEBUG_MESSAGES, m_iSavedMessages);
        g_Debug.GetPrimitiveList()->Clear();
        m_Files.Close();
        CloseConsoleRenderer(renderer);
        sdk::gs::EnableFrameCapture(false);
        if (m_bOpen) {
            pQFL = m_pSavedQFL;
            iEngineMode = m_iSavedMode;
            m_bOpen = false;
        }
        camera.Reset();
        if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder);
    }

    // One whole frame of the engine: time, objects, the render pass and the presentation; whether
    // its file was written.
    bool Draw() {
        EXPECT_EQ(EngineControl(), 0);
        ShowFinishedFrame();
        // The blank that flipped captured the buffer shown before it; the next one shows this frame.
        sdk::gs::StepVblank();
        return m_Files.Present();
    }
    // Draw, and the picture as its file holds it (nothing when no file was written).
    std::vector<uint32_t> Next() {
        if (!Draw()) return {};
        int w = 0, h = 0;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png",
                      static_cast<unsigned long long>(m_Files.FramesSeen()));
        std::vector<uint32_t> pixels = testsupport::ReadPng((m_Folder / name).string(), &w, &h);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 448);
        return pixels;
    }

    Display display;
    RendererPS2* renderer = nullptr;
    FakeQFL qfl;  // draws nothing of its own

private:
    QFLInterface* m_pSavedQFL = nullptr;
    int m_iSavedMode = 0;
    int m_iSavedMessages = 0;
    bool m_bOpen = false;
    sdk::host::FrameFiles m_Files;
    std::filesystem::path m_Folder;
};

}  // namespace enginetest
