#include "Engine/DebugMenu/EngineDebugSettings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Engine/Core/GameState.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/DebugMenuReach.h"
#include "Engine/DebugMenu/EngineStats.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Debug/ObjectDebugOutput.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Include/FileIO_PSX2.h"
#include "Include/Timer.h"

const char* const g_szPageNames[DEBUGPAGE_COUNT] = {
    "SHOW INFORMATION", "PROFILING", "MEMORY", "SUB-SYSTEMS", "RENDERING",  "ADVANCED RENDERING",
    "SCENE GRAPH",      "LIGHTING",  "SOUND",  "TELEPORT",    "QFL CHEATS", "CHEATS",
};

namespace {

const char* const kLabels[DEBUGFLAG_BUILT_IN_COUNT] = {
    "Engine Debug Messages",
    "Messages Colors",
    "Font Size",
    "Enable Engine Stats",
    "Enable Object Update",
    "Temporary Flag (fDebugFlag)",
    "Disable Animation System",
    "Disable Animation Interpolation",
    "Skin Normals",
    "Enable Fog",
    "Render Objects",
    "Render Instance Objects",
    "Render Layers",
    "Render Water",
    "Enable Distance Cull",
    "Enable Texturing",
    "Texture Filter",
    "Enable Mipping",
    "Color by Mip",
    "Only upload used mips",
    "Force Texture uploads",
    "Approximate Point Lights",
    "Hardware Clipping",
    "Hardware Lighting",
    "Static Model Poly Count",
    "Actor Poly Count Only",
    "Display Splat Poly Count",
    "Display Splat Count",
    "Polygon throughput",
    "Display Rendering VU Time",
    "Display Rendering Core Time",
    "Display Rendering VB Time",
    "Display Texture Upload Time",
    "Display Misc Render Time",
    "Display Core Idle Time",
    "Display Object Run Time",
    "Display Object Detect Time",
    "Display Distance Culled Objects",
    "Display Lights",
    "Display Num Lights",
    "Display Full Bright",
    "Display Bounding Sphere",
    "Display Bounding Box",
    "Display Nonrendered Leaf Bounding",
    "Display Leaf Bounding",
    "Display Cloth Bounding Spheres",
    "Display Vertex Normals",
    "Enable Shadows",
    "Enable LensFlares",
    "Enable Screen Warp",
    "Fog Value",
    "Landscape Texture Resolution",
    "Procedural Texture with Hues",
    "Display Layer LOD Levels",
    "Disable VU Renderer",
    "Disable Core Renderer",
    "Sync DMA",
    "Looped Mode Renderer",
    nullptr,
    "Take Screen Shot",
    "Landscape LOD",
    "Render Wireframe",
    "Show Strips",
    "Show Render Groups",
    "Use Occlusion",
    "Draw Occluders",
    "Turbo Mode",
    "Disable Sound",
    "Disable HUD",
    "Disable Sky",
    "Log Stats",
    nullptr,
    "Splat Base Only",
    "Splat Disable Noise",
    "Land Splat Debug3",
    "Land Splat Debug4",
    "Output Memory Usage",
    "Test Data Caches",
    "Flush Data Caches",
    "Log Data Cache Usage",
    "Texture Cache Size",
    "Model Cache Size",
    "Animation Cache Size",
    "Splat Cache Size",
    "Lighting Cache Size",
    "Profile Info",
    "Profile Data Loading",
    "Filter Profile Info",
    "Filter Profile Threshhold",
    "Object Links",
    "Object List",
    "Display Messages",
    "Fly",
    "Drop",
    "Invincible",
    "Teleport",
    "X",
    "Y",
    "Z",
    "Speed",
    "MrClean",
    "Full Health",
    "Pause",
    "Suicide",
    "Anti-Aliasing",
    "Half Speed",
    "Grey Scale Rendering",
    "Quit",
    "Do Rendering Performance Test",
    "Display Playing Sounds",
    "Display Mode",
    "Trace NAX Register",
    "NAX Trace Target Voice",
    "Show Memory Map",
    "View Buffer Address",
    "Load Buffer",
    "Output SPU Buffers",
    "Print Lines",
    "Single Step (L2)",
    "Fly PAUSE MODE",
    "Use Vis Graph Renderer",
    "Limit Scene Graph Parsing",
    "Display Vis Graph Zones",
    "Color Vis Graph Zones",
    "Display Camera Zones",
    "Display Portals",
    "Display Node Index",
    "Display Object Zone Index",
    "Display Object Zone Name",
    "Render Camera Zone Only",
};

// Page contents in display order; -1 ends a page.
const int kPage0[] = {1, 2, 0, 3, 91, 24, 25, 26, 27, 28, 29, 30, 31, 32, 34, 33, 35, 36, 37, -1};
const int kPage1[] = {108, 85, 87, 88, 90, 89, 86, 70, 66, 68, 69, 59, -1};
const int kPage2[] = {76, 77, 78, 79, 80, 81, 82, 83, 84, -1};
const int kPage3[] = {65, 4, 5, 6, 7, 8, -1};
const int kPage4[] = {9, 50, 10, 11, 12, 13, 14, -1};
const int kPage5[] = {104, 106, 54, 55, 56, 57, 15, 16, 17, 19, 18, 20, 61, 62, 63, 22, 72, 73, 104, -1};
const int kPage6[] = {120, 121, 122, 123, 124, 125, 126, 127, 128, 129, -1};
const int kPage7[] = {38, 39, 40, 41, 42, 44, 45, 43, 46, 47, 48, 49, 23, 21, -1};
const int kPage8[] = {67, 109, 110, 111, 112, 113, 114, 115, 116, -1};
const int kPage9[] = {95, 96, 97, 98, -1};
const int kPage10[] = {101, 118, -1};
const int kPage11[] = {94, 92, 93, 119, 99, 100, 103, 102, 105, 107, 117, -1};
const int* const kPages[DEBUGPAGE_COUNT] = {kPage0, kPage1, kPage2, kPage3, kPage4,  kPage5,
                                            kPage6, kPage7, kPage8, kPage9, kPage10, kPage11};

struct Default {
    int flag;
    int state;
};
const Default kDefaults[] = {{0, 2},  {4, 1},  {8, 1},  {9, 1},   {10, 1},  {11, 1},   {12, 1}, {13, 1},
                             {14, 1}, {15, 1}, {16, 1}, {17, 1},  {21, 1},  {22, 1},   {23, 1}, {48, 1},
                             {49, 1}, {58, 1}, {71, 1}, {104, 1}, {109, 3}, {112, 47}, {120, 1}};

// Cycling flags: the number of states and their texts.
struct Cycle {
    int flag;
    int count;
    const char* texts[7];
};
const Cycle kCycles[] = {
    {0, 3, {"OFF", "ON", "KILLED"}},
    {1, 7, {"WHITE", "RED", "GREEN", "BLUE", "DARK RED", "DARK GREEN", "DARK BLUE"}},
    {2, 4, {"MEDIUM", "LARGE", "HUGE", "SMALL"}},
    {16, 3, {"None", "Bilinear", "Trilinear"}},
    {47, 4, {"Disabled", "Players Only", "Players+Characters", "All"}},
    {51, 3, {"HIGH", "LOW", "VERY LOW"}},
    {109, 4, {"CORE 0", "CORE 1", "BOTH", "OFF"}},
    {110, 2, {"Standard", "Memory"}},
};

const Cycle* FindCycle(int flag) {
    for (const Cycle& c : kCycles)
        if (c.flag == flag) return &c;
    return nullptr;
}

bool IsNumeric(int flag) {
    return flag == 50 || (flag >= 80 && flag <= 84) || (flag >= 96 && flag <= 99) || flag == 112 ||
           flag == 114 || flag == 117;
}

Output* Out() { return g_Debug.GetOutput(); }

DataCache* CacheFor(int flag) {
    switch (flag) {
        case 80:
            return DatabaseManager::GetDataCache(eDataTypeTexture);
        case 81:
            return DatabaseManager::GetDataCache(eDataTypeModel);
        case 82:
            return DatabaseManager::GetDataCache(eDataTypeAnimation);
        case 84:
            return DatabaseManager::GetDataCache(eDataTypeLighting);
        default:
            return nullptr;
    }
}

// The cache-size step for an amount: 1, 10 and 100 give 10,486, 104,858 and 1,048,576 bytes.
int CacheStep(int amount) {
    return static_cast<int>(std::floor(static_cast<float>(amount) * 10485.76f + 0.5f));
}

}  // namespace

EngineDebugSettings g_DebugSettings;
// Fixed when the program is linked, so that every area below the menu reads the flags from the
// first instruction on, in the program, the tests, the benchmarks and the fuzz targets alike.
DebugFlags* g_pDebugFlags = &g_DebugSettings;

namespace {

// The debug service's developer switches become entries of the switches page, and the statistics
// console shows while the engine statistics are on and no full-screen listing covers it.
int AddSwitch(EngineDebugSettings* menu, const char* name) {
    return menu->AddCheatCode(name, DEBUGPAGE_DEVELOPER_SWITCHES);
}
bool StatsConsoleShown(const EngineDebugSettings* menu) {
    return menu->GetState(DEBUGFLAG_ENABLE_ENGINE_STATS) != 0 && !menu->GetProfiler()->IsFullScreenListing();
}
const bool s_bMenuCallsGiven = (Debug::SetMenuCalls({&AddSwitch, &StatsConsoleShown}), true);

}  // namespace

EngineDebugSettings::EngineDebugSettings()
    : m_bLocked(0),
      m_bActive(0),
      m_iCurrentPage(0),
      m_iConsoleLines(3),
      m_iTeleportX(0),
      m_iTeleportY(0),
      m_iTeleportZ(0),
      m_iAddressDigit(0),
      m_iScreenShotCount(0),
      m_szPendingShot{},
      m_szStateText{} {
    m_Names.Grow(DEBUGFLAG_BUILT_IN_COUNT);
    for (int i = 0; i < DEBUGFLAG_BUILT_IN_COUNT; ++i) m_Names[i] = kLabels[i];
    m_States.Grow(DEBUGFLAG_BUILT_IN_COUNT);
    // None of the defaulted flags has a set-effect that acts at this point.
    for (const Default& d : kDefaults) m_States[d.flag] = d.state;
    for (int page = 0; page < DEBUGPAGE_COUNT; ++page)
        for (const int* f = kPages[page]; *f >= 0; ++f) m_Pages[page].m_Entries.Add(*f);
}

EngineDebugSettings::~EngineDebugSettings() {
    for (char* label : m_OwnedLabels) delete[] label;
    for (char* label : m_PendingLabels) delete[] label;
    if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(this, -1);
}

void EngineDebugSettings::Reset() {
    this->~EngineDebugSettings();
    new (this) EngineDebugSettings();
}

const char* EngineDebugSettings::GetLabel(int flag) const {
    if (flag < 0 || flag >= m_Names.Count()) return nullptr;
    return m_Names[flag];
}

int EngineDebugSettings::GetCurrentFlag() const {
    const Page& page = m_Pages[m_iCurrentPage];
    if (page.m_Entries.Count() == 0) return -1;
    return page.m_Entries[page.m_iCurrentEntry];
}

int EngineDebugSettings::GetState(int flag) const {
    if (flag < 0 || flag >= m_States.Count()) return 0;
    if (flag == DEBUGFLAG_STATIC_MODEL_POLY_COUNT || flag == DEBUGFLAG_ACTOR_POLY_COUNT_ONLY) {
        if (const ObjectDebugOutput* text = g_Debug.GetObjectDebugOutput())
            return flag == DEBUGFLAG_STATIC_MODEL_POLY_COUNT ? text->m_bStaticModelPolyCount
                                                             : text->m_bActorPolyCountOnly;
    }
    if (flag == DEBUGFLAG_ENABLE_SHADOWS) return debugmenu::ShadowSetting();
    return m_States[flag];
}

void EngineDebugSettings::SetState(int flag, int state) {
    if (flag < 0 || flag >= m_States.Count()) return;
    m_States[flag] = state;
    if (flag >= 1 && flag <= 118) ApplySetEffect(flag, state);
}

void EngineDebugSettings::TurboMode(bool on) {
    const int notOn = on ? 0 : 1, isOn = on ? 1 : 0;
    const int sequence[][2] = {{13, notOn}, {0, notOn},  {3, notOn},  {6, isOn},  {7, isOn},
                               {48, notOn}, {49, notOn}, {47, notOn}, {67, isOn}, {68, isOn},
                               {69, isOn},  {70, isOn},  {3, notOn},  {0, notOn}};
    for (const auto& step : sequence) SetState(step[0], step[1]);
}

void EngineDebugSettings::ApplySetEffect(int flag, int s) {
    switch (flag) {
        case 1:
            if (Output* out = Out()) out->SetConsoleColor(static_cast<EConsoleColor>(s));
            break;
        case 2:
            Output::SetFontSize(static_cast<EFontSize>(s));
            break;
        case 3:
            debugmenu::SetDeveloperFlagBit0(s != 0);
            break;
        case 24:
            if (ObjectDebugOutput* text = g_Debug.GetObjectDebugOutput())
                text->m_bStaticModelPolyCount = s != 0;
            break;
        case 25:
            if (ObjectDebugOutput* text = g_Debug.GetObjectDebugOutput())
                text->m_bActorPolyCountOnly = s != 0;
            break;
        case 28:
        case 29:
        case 32:
            SetState(DEBUGFLAG_SYNC_DMA, s);
            break;
        case 47:
            debugmenu::SetShadowSetting(s);
            break;
        case 50:
            ChangeNumber(50, 1, true);
            break;
        case 66:
            TurboMode(s != 0);
            break;
        case 67:
            g_Sounddb.EnableSoundSystem(s == 0);
            break;
        case 88:
            m_Profiler.StepThreshold();
            break;
        case 102:
            g_GameState.Pause(s != 0, false);
            break;
        case 118:
            if (g_GameState.IsGamePaused()) g_GameState.Pause(false, false);
            break;
        default:
            break;
    }
}

void EngineDebugSettings::SendCheat(const char* text) { debugmenu::SendDeveloperCommand(text); }

int EngineDebugSettings::Toggle(int flag, int old) {
    const int flipped = old == 0 ? 1 : 0;
    if (flag >= DEBUGFLAG_BUILT_IN_COUNT) {
        g_Debug.HandleDynamicCheatCode(flag - DEBUGFLAG_BUILT_IN_COUNT);
        return flipped;
    }
    if (const Cycle* c = FindCycle(flag)) {
        const int next = old + 1 >= c->count ? 0 : old + 1;
        if (flag == 47) debugmenu::SetShadowSetting(next);
        if (flag == 109) g_Sounddb.m_iVoiceDisplayMode = next;
        if (flag == 110) g_Sounddb.m_iDisplayMode = next;
        return next;
    }
    if ((flag >= 24 && flag <= 38) || (flag >= 41 && flag <= 46)) {
        SetState(DEBUGFLAG_LOOPED_MODE_RENDERER, flipped);
        return flipped;
    }
    switch (flag) {
        case 23:
            if (flipped) debugmenu::ResetAllModelLighting();
            return flipped;
        case 59: {
            Exit();
            if (Output* out = Out()) out->KillOutput(true);
            // Shots of earlier runs stay: the first number not yet used in the folder is taken.
            char name[32];
            int number = m_iScreenShotCount;
            for (; number < 100; ++number) {
                std::snprintf(name, sizeof name, "ScreenShot%02d.tga", number);
                if (!debugmenu::HostFileExists(name)) break;
            }
            if (number >= 100) {
                OutputDebugString("Screenshot not taken: ScreenShot00.tga to ScreenShot99.tga all exist\n");
                if (Output* out = Out())
                    out->Error("Screenshot not taken: all 100 screenshot names are used");
                m_iScreenShotCount = 100;
                return old;
            }
            m_iScreenShotCount = number + 1;
            std::memcpy(m_szPendingShot, name, sizeof m_szPendingShot);
            return old;
        }
        case 61:
            SetState(15, flipped ? 0 : 1);
            SetState(69, flipped);
            return flipped;
        case 62:
        case 63:
            SetState(15, flipped ? 0 : 1);
            SetState(61, flipped);
            SetState(57, flipped);
            return flipped;
        case 76:
            EngineDisplayMemoryUsage();
            return old;
        case 77:
            Exit();
            EngineDoCacheTests(false);
            return old;
        case 78:
            Exit();
            EngineDoCacheTests(true);
            return old;
        case 79:
            if (flipped) EngineStartLogCacheUsageStats();
            return flipped;
        case 85:
            m_Profiler.m_bProfileInfo = !m_Profiler.m_bProfileInfo;
            if (m_Profiler.m_bProfileInfo) m_Profiler.m_bProfileDataLoading = 0;
            return flipped;
        case 86:
            m_Profiler.m_bProfileDataLoading = !m_Profiler.m_bProfileDataLoading;
            if (m_Profiler.m_bProfileDataLoading) m_Profiler.m_bProfileInfo = 0;
            return flipped;
        case 87:
            m_Profiler.m_bFilter = !m_Profiler.m_bFilter;
            return flipped;
        case 89:
            m_Profiler.m_bListLinks = !m_Profiler.m_bListLinks;
            return flipped;
        case 90:
            m_Profiler.m_bListObjects = !m_Profiler.m_bListObjects;
            return flipped;
        case 92:
            SendCheat("fly");
            return old;
        case 93:
            SendCheat("drop");
            return old;
        case 94:
            SendCheat("kov");
            return flipped;
        case 95: {
            char text[64];
            std::snprintf(text, sizeof text, "tele %d %d %d", m_iTeleportX, m_iTeleportY, m_iTeleportZ);
            SendCheat(text);
            return old;
        }
        case 100:
            SendCheat("mrclean");
            return old;
        case 101:
            SendCheat("heal");
            return old;
        case 103:
            SendCheat("bye");
            return old;
        case 105:
            SendCheat("halfspeed");
            return old;
        case 106:
            debugmenu::SetGreyScale(flipped != 0);
            return flipped;
        case 107:
            debugmenu::Quit();
            return old;
        case 111:
            g_Sounddb.m_iTraceRegisters = flipped;
            return flipped;
        case 112:
        case 114:
            return old;
        case 113:
            g_Sounddb.m_iShowMemoryMap = flipped;
            return flipped;
        case 115:
            g_Sounddb.LoadSoundBuffer();
            return old;
        case 116:
            g_Sounddb.DumpStatusAllSounds();
            return old;
        case 119:
            g_GameState.Pause(!g_GameState.IsGamePaused(), false);
            SendCheat("fly");
            return flipped;
        default:
            return flipped;
    }
}

void EngineDebugSettings::ToggleState(int flag) {
    if (flag < 0 || flag >= m_States.Count()) return;
    const int old = GetState(flag);
    const int next = Toggle(flag, old);
    SetState(flag, next);
    if (GetState(DEBUGFLAG_LOG_STATS))
        if (Output* out = Out())
            out->Print("%s %s", m_Names[flag] ? m_Names[flag] : "", GetStateString(flag));
}

// The numeric entries edit a value held elsewhere; false for any other flag.
bool EngineDebugSettings::ChangeNumber(int flag, int amount, bool up) {
    const int signedAmount = up ? amount : -amount;
    switch (flag) {
        case 50: {
            FogParams* fog = g_GameState.GetFogParams();
            const float depth = fog->fFogEnd / 2048.0f;
            const float band = (fog->fFogEnd - std::sqrt(fog->fFogStart2)) / 2048.0f;
            g_GameState.SetViewDepth(depth + static_cast<float>(signedAmount),
                                     band + static_cast<float>(signedAmount));
            return true;
        }
        case 80:
        case 81:
        case 82:
        case 84: {
            DataCache* cache = CacheFor(flag);
            if (!cache) return true;
            const long long floor = flag == 84 ? 262144 : 1048576;
            long long limit =
                static_cast<long long>(cache->GetMemoryLimit()) + (up ? 1 : -1) * CacheStep(amount);
            if (!up && limit < floor) limit = floor;
            if (limit < 0) limit = 0;
            cache->SetMemoryLimit(static_cast<unsigned>(limit));
            return true;
        }
        case 83: {
            int& splat = debugmenu::SplatMemoryLimit();
            splat += (up ? 1 : -1) * CacheStep(amount);
            return true;
        }
        case 96:
            m_iTeleportX += signedAmount;
            return true;
        case 97:
            m_iTeleportY += signedAmount;
            return true;
        case 98:
            m_iTeleportZ += signedAmount;
            return true;
        case 99: {
            int t = static_cast<int>(g_GameState.GetTimeScale() * 10.0f + 0.1f) + signedAmount;
            if (t > 100) t = 100;
            if (t < 1) t = 1;
            g_GameState.SetTimeScale(static_cast<float>(t) * 0.1f);
            return true;
        }
        case 112:
            if (amount < 100) {
                int voice = (g_Sounddb.m_iTraceVoice + signedAmount) % 48;
                if (voice < 0) voice += 48;
                g_Sounddb.m_iTraceVoice = voice;
            }
            return true;
        case 114:
            g_Sounddb.m_uViewAddress = ChangeAddress(g_Sounddb.m_uViewAddress, up, amount);
            return true;
        case 117:
            m_iConsoleLines += up ? 1 : -1;
            if (m_iConsoleLines > 50) m_iConsoleLines = 50;
            if (m_iConsoleLines < 1) m_iConsoleLines = 1;
            return true;
        default:
            return false;
    }
}

void EngineDebugSettings::IncrementCurrentState(int amount) {
    const int flag = GetCurrentFlag();
    if (flag < 0) return;
    if (flag >= 50 && flag < 118 && IsNumeric(flag)) {
        ChangeNumber(flag, amount, true);
        return;
    }
    ToggleState(flag);
}

void EngineDebugSettings::DecrementCurrentState(int amount) {
    const int flag = GetCurrentFlag();
    if (flag < 0) return;
    if (flag >= 50 && flag < 118 && IsNumeric(flag)) {
        ChangeNumber(flag, amount, false);
        return;
    }
    ToggleState(flag);
}

void EngineDebugSettings::ToggleCurrentState() {
    const int flag = GetCurrentFlag();
    if (flag >= 0) ToggleState(flag);
}

const char* EngineDebugSettings::GetStateString(int flag) const {
    const int state = GetState(flag);
    if (const Cycle* c = FindCycle(flag)) {
        if (flag == 110) return state == 0 ? "Standard" : "Memory";
        if (flag == 0 || state < 0 || state >= c->count) {
            if (flag == 0) return state == 1 ? "ON" : state == 2 ? "KILLED" : "OFF";
            return "OFF";
        }
        return c->texts[state];
    }
    switch (flag) {
        case 59:
        case 76:
        case 77:
        case 78:
        case 95:
            return "Do It";
        case 115:
        case 116: {
            const Cycle* sound = FindCycle(109);
            return state >= 0 && state < sound->count ? sound->texts[state] : "OFF";
        }
        case 50: {
            const float depth = g_GameState.GetFogParams()->fFogEnd / 2048.0f;
            std::snprintf(m_szStateText, sizeof m_szStateText, "%3.0f", static_cast<double>(depth));
            return m_szStateText;
        }
        case 80:
        case 81:
        case 82:
        case 84: {
            const DataCache* cache = CacheFor(flag);
            const float mb = cache ? static_cast<float>(cache->GetMemoryLimit()) * 9.536743e-7f : 0.0f;
            std::snprintf(m_szStateText, sizeof m_szStateText, "%2.2f MB", static_cast<double>(mb));
            return m_szStateText;
        }
        case 83: {
            const float mb = static_cast<float>(debugmenu::SplatMemoryLimit()) * 9.536743e-7f;
            std::snprintf(m_szStateText, sizeof m_szStateText, "%2.2f MB", static_cast<double>(mb));
            return m_szStateText;
        }
        case 88:
            std::snprintf(m_szStateText, sizeof m_szStateText, "%3.0f",
                          static_cast<double>(m_Profiler.m_fThreshold));
            return m_szStateText;
        case 96:
        case 97:
        case 98:
            std::snprintf(m_szStateText, sizeof m_szStateText, "%d", GetTeleport(flag - 96));
            return m_szStateText;
        case 99:
            std::snprintf(m_szStateText, sizeof m_szStateText, "%g",
                          static_cast<double>(g_GameState.GetTimeScale() * 10.0f));
            return m_szStateText;
        case 112:
            std::snprintf(m_szStateText, sizeof m_szStateText, "%d", g_Sounddb.m_iTraceVoice);
            return m_szStateText;
        case 114:
            return GetAddressString(m_szStateText, g_Sounddb.m_uViewAddress, flag);
        case 117:
            std::snprintf(m_szStateText, sizeof m_szStateText, "%d", m_iConsoleLines);
            return m_szStateText;
        default:
            return state == 1 ? "ON" : "OFF";
    }
}

unsigned EngineDebugSettings::ChangeAddress(unsigned address, bool up, int amount) {
    if (amount < 10) {
        m_iAddressDigit = up ? (m_iAddressDigit + 7) % 8 : (m_iAddressDigit + 1) % 8;
        return address;
    }
    const int digit = amount < 100 ? m_iAddressDigit : (m_iAddressDigit + 1) % 8;
    const int shift = digit * 4;
    unsigned nibble = (address >> shift) & 0xFu;
    nibble = (nibble + (up ? 1u : 15u)) & 0xFu;
    return (address & ~(0xFu << shift)) | (nibble << shift);
}

char* EngineDebugSettings::GetAddressString(char* buffer, unsigned address, int flag) const {
    std::snprintf(buffer, 11, "0x%08x", address);
    if (flag == GetCurrentFlag() && (GetMilliseconds_PS() / 500) % 2 == 1) buffer[9 - m_iAddressDigit] = '_';
    return buffer;
}

void EngineDebugSettings::HandleInput() {
    InputDeviceManager* m = g_pDeviceManager;
    if (!m) return;
    auto taps = [&](int command) { return m->GetTapCount(this, command, true); };
    if (taps(0)) Exit();

    const int d = taps(4) - taps(3);
    const int direction = d >= 1 ? 1 : -1;
    const int steps = d < 0 ? -d : d;
    for (int i = 0; i < steps; ++i) {
        // Skip pages without entries; give up after a full round.
        for (int tries = 0; tries < DEBUGPAGE_COUNT; ++tries) {
            m_iCurrentPage = (m_iCurrentPage + direction + DEBUGPAGE_COUNT) % DEBUGPAGE_COUNT;
            if (m_Pages[m_iCurrentPage].m_Entries.Count() > 0) break;
        }
    }

    Page& page = m_Pages[m_iCurrentPage];
    const int count = page.m_Entries.Count();
    bool acted = false;
    if (count > 0) {
        for (int i = taps(5); i > 0; --i) {
            page.m_iCurrentEntry = (page.m_iCurrentEntry - 1 + count) % count;
            acted = true;
        }
        for (int i = taps(6); i > 0; --i) {
            page.m_iCurrentEntry = (page.m_iCurrentEntry + 1 + count) % count;
            acted = true;
        }
        for (int i = taps(7); i > 0; --i) {
            ToggleState(page.m_Entries[page.m_iCurrentEntry]);
            acted = true;
        }
        int n = taps(8) + 10 * taps(9) + 100 * taps(10);
        if (n != 0) {
            IncrementCurrentState(n);
            acted = true;
        }
        n = taps(11) + 10 * taps(12) + 100 * taps(13);
        if (n != 0) {
            DecrementCurrentState(n);
            acted = true;
        }
    }
    if (acted) {
        const int flag = GetCurrentFlag();
        char text[160];
        std::snprintf(text, sizeof text, "%s %s\n", m_Names[flag] ? m_Names[flag] : "", GetStateString(flag));
        OutputDebugString(text);
    }
}

void EngineDebugSettings::DrawOptions() {
    ServiceTrace::Record("EngineDebugSettings::DrawOptions");
    const Page& page = m_Pages[m_iCurrentPage];
    const int count = page.m_Entries.Count();
    Output* out = Out();
    if (count == 0 || !out) return;
    out->SetLines(count + 2, 0);
    out->Print("%d %s", m_iCurrentPage + 1, g_szPageNames[m_iCurrentPage]);
    out->Print("%s", "");
    for (int i = 0; i < count; ++i) {
        const int flag = page.m_Entries[i];
        out->Print("%1s %-33.33s %s", i == page.m_iCurrentEntry ? ">" : " ",
                   m_Names[flag] ? m_Names[flag] : "", GetStateString(flag));
    }
}

void EngineDebugSettings::Enter() {
    if (m_bLocked) return;
    m_bActive = 1;
    if (Output* out = Out()) {
        m_States[DEBUGFLAG_ENGINE_DEBUG_MESSAGES] = out->IsOutputKilled() ? 2 : out->IsEnabled() ? 1 : 0;
        m_iConsoleLines = out->NumAvailableLines(0);
        out->SetLines(130, 0);
        out->Clear();
        if (!out->IsEnabled()) out->Enable(true);
    }
    static const int kMenuCommands[] = {4, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    if (g_pDeviceManager)
        for (int command : kMenuCommands) g_pDeviceManager->LockCommand(this, command, true);
    OutputDebugString("EngineDebugSettings::Enter\n");
}

void EngineDebugSettings::TakePendingScreenShot() {
    if (!IsScreenShotPending()) return;
    debugmenu::ScreenShot(m_szPendingShot);
    m_szPendingShot[0] = 0;
}

void EngineDebugSettings::Exit() {
    if (m_bLocked) return;
    m_bActive = 0;
    if (Output* out = Out()) {
        out->Clear();
        out->SetLines(m_iConsoleLines, 0);
        const int state = m_States[DEBUGFLAG_ENGINE_DEBUG_MESSAGES];
        out->Enable(state == 1);
        out->KillOutput(state == 2);
    }
    OutputDebugString("EngineDebugSettings::Exit\n");
    if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(this, -1);
}

int EngineDebugSettings::AddCheatCode(const char* label, int page) {
    // The caller's text may not outlive the entry: keep a copy.
    const char* source = label ? label : "";
    const size_t length = std::strlen(source);
    char* copy = new char[length + 1];
    std::memcpy(copy, source, length + 1);
    m_OwnedLabels.Add(copy);
    const int flag = m_States.Count();
    m_States.Add(0);
    m_Names.Add(copy);
    if (page >= 0 && page < DEBUGPAGE_COUNT) m_Pages[page].m_Entries.Add(flag);
    for (int i = 0; i < m_PendingLabels.Count(); ++i) {
        if (std::strcmp(m_PendingLabels[i], copy) != 0) continue;
        delete[] m_PendingLabels[i];
        m_PendingLabels.Remove(i);
        ToggleState(flag);
        break;
    }
    return flag - DEBUGFLAG_BUILT_IN_COUNT;
}

void EngineDebugSettings::SwitchOnByLabel(const char* label) {
    if (!label || !*label) return;
    for (int flag = 0; flag < m_Names.Count(); ++flag) {
        if (!m_Names[flag] || std::strcmp(m_Names[flag], label) != 0) continue;
        if (GetState(flag) == 0) ToggleState(flag);
        return;
    }
    const size_t length = std::strlen(label);
    char* copy = new char[length + 1];
    std::memcpy(copy, label, length + 1);
    m_PendingLabels.Add(copy);
}
