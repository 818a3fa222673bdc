#include "Engine/DebugMenu/EngineStats.h"

#include <algorithm>
#include <cstdio>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/MemoryMap.h"
#include "Engine/Core/GameState.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcCache.h"
#include "Engine/Data/StringDatabase.h"
#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/DebugMenuReach.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Include/ExceptionHandler.h"
#include "Include/MemAlloc_32Mb.h"
#include "Include/Timer.h"
#include "Include/FileIO_PSX2.h"
#include "Engine/DebugMenu/TimingStats.h"

float g_rLogCacheUsageTime = 0.0f;

namespace {

constexpr uint32_t kProgramImageEnd = static_cast<uint32_t>(sdk::kProgramImageEnd);
constexpr uint32_t kStackSize = 256 * 1024;
constexpr uint32_t kLoaderBufferBytes = 24608;
constexpr uint32_t kRendererDmaBytes = 2654208;
constexpr float kBytesToMB = 9.536743e-7f;
float s_rSplatMarker = 0.0f;

Output* Out() { return g_Debug.GetOutput(); }

DataCache* Cache(EDataType type) { return DatabaseManager::GetDataCache(type); }

uint32_t CacheUse(EDataType type) {
    const DataCache* c = Cache(type);
    return c ? static_cast<uint32_t>(c->GetMemoryUsage()) : 0u;
}
int CacheEntries(EDataType type) {
    const DataCache* c = Cache(type);
    return c ? c->NumEntries() : 0;
}

// The seven caches of the traffic log, in its column order.
const EDataType kLoggedCaches[7] = {eDataTypeModel,    eDataTypeTexture, eDataTypeAnimation, eDataTypeSound,
                                    eDataTypeSequence, eDataTypeString,  eDataTypeVideo};

}  // namespace

namespace {

// The report's first line reads msc, obupd, ren, txt and snd from these entries.
constexpr int kPhaseEntry[] = {2, 3, 5, 6, 7};
// The entries a frame fills. Kept out of the heap: the frame loop runs from the first frame to
// the last, and tests reset the heap between runs.
constexpr int kFilled[] = {TimingStats::ENTRY_POLYGONS,   2, 3, 5, 6, 7, TimingStats::ENTRY_FRAME_END,
                           TimingStats::ENTRY_FRAME_START};

struct FrameTiming {
    uint32_t entries[TimingStats::kNumEntries] = {};
    uint32_t start = 0, last = 0, frames = 0;
    uint64_t gsWaitLastNs = 0;
    uint32_t displayWait = 0, gsWait = 0;  // the frame's, as counted in its phases
    // The display's waits since the last mark, and the GS waits within them.
    uint32_t phaseDisplayWait = 0;
    uint64_t phaseDisplayGsNs = 0;
    uint32_t displayWaitStart = 0;
    uint64_t displayGsStartNs = 0;
    bool open = false, inDisplayWait = false;
};
FrameTiming s_Frame;

// The host's GS draws on threads of its own; when it falls behind, the console's CPU waits for it
// (a full packet ring, a read-back) and that wait is not the program's work.
uint64_t HostGsWaitNs() { return sdk::gs::CpuWaitNs(); }
uint64_t (*s_pGsWaitSource)() = &HostGsWaitNs;

// The time since the last mark, less the waits in it; the waits go to the frame's.
uint32_t TakePhase(uint32_t now) {
    const uint32_t spent = now - s_Frame.last;
    s_Frame.last = now;
    const uint64_t gsNow = s_pGsWaitSource();
    uint64_t gsNs = gsNow > s_Frame.gsWaitLastNs ? gsNow - s_Frame.gsWaitLastNs : 0;
    s_Frame.gsWaitLastNs = gsNow;
    // What the GS made the CPU wait during a display wait is that wait's already.
    gsNs -= std::min(gsNs, s_Frame.phaseDisplayGsNs);
    const uint32_t display = std::min(s_Frame.phaseDisplayWait, spent);
    const uint32_t gs = static_cast<uint32_t>(std::min<uint64_t>(gsNs / 1000, spent - display));
    s_Frame.phaseDisplayWait = 0;
    s_Frame.phaseDisplayGsNs = 0;
    s_Frame.displayWait += display;
    s_Frame.gsWait += gs;
    return spent - display - gs;
}

}  // namespace

void EngineFrameStatsBegin() {
    for (int entry : kFilled) s_Frame.entries[entry] = 0;
    s_Frame.start = s_Frame.last = GetHiResTime_PS();
    s_Frame.entries[TimingStats::ENTRY_FRAME_START] = s_Frame.start;
    s_Frame.gsWaitLastNs = s_pGsWaitSource();
    s_Frame.displayWait = s_Frame.gsWait = s_Frame.phaseDisplayWait = 0;
    s_Frame.phaseDisplayGsNs = 0;
    s_Frame.inDisplayWait = false;
    s_Frame.open = true;
}

void EngineFrameStatsMark(EngineFramePhase phase) {
    if (!s_Frame.open) return;
    s_Frame.entries[kPhaseEntry[phase]] += TakePhase(GetHiResTime_PS());
}

void EngineFrameStatsDisplayWaitBegin() {
    if (!s_Frame.open) return;
    s_Frame.inDisplayWait = true;
    s_Frame.displayWaitStart = GetHiResTime_PS();
    s_Frame.displayGsStartNs = s_pGsWaitSource();
}

void EngineFrameStatsDisplayWaitEnd() {
    if (!s_Frame.open || !s_Frame.inDisplayWait) return;
    s_Frame.inDisplayWait = false;
    s_Frame.phaseDisplayWait += GetHiResTime_PS() - s_Frame.displayWaitStart;
    const uint64_t gsNow = s_pGsWaitSource();
    if (gsNow > s_Frame.displayGsStartNs) s_Frame.phaseDisplayGsNs += gsNow - s_Frame.displayGsStartNs;
}

void EngineFrameStatsSetGsWaitSource(uint64_t (*source)()) {
    s_pGsWaitSource = source ? source : &HostGsWaitNs;
}

void EngineFrameStatsEnd(int polygons) {
    if (!s_Frame.open) return;
    uint32_t* e = s_Frame.entries;
    const uint32_t now = GetHiResTime_PS();
    const uint32_t elapsed = now - s_Frame.start;
    e[kPhaseEntry[kFramePhaseMisc]] += TakePhase(now);  // what followed the last mark
    s_Frame.open = false;
    const uint32_t cpu = elapsed - s_Frame.displayWait - s_Frame.gsWait;
    e[TimingStats::ENTRY_FRAME_END] = s_Frame.start + cpu;
    e[TimingStats::ENTRY_POLYGONS] = static_cast<uint32_t>(polygons);
    // As TimingStats::Add and SetMax do, over the entries a frame fills.
    uint32_t* sum = tsSum.GetFirstEntry();
    uint32_t* max = tsMax.GetFirstEntry();
    for (int entry : kFilled) {
        sum[entry] += e[entry];
        if (e[entry] > max[entry]) max[entry] = e[entry];
    }
    ++s_Frame.frames;
    if (!g_fLogFrameStats) return;
    char line[220];
    std::snprintf(
        line, sizeof line,
        "framestats %u cpu %u msc %u obupd %u ren %u txt %u snd %u wait %u polys %d gs %u frame %u\n",
        s_Frame.frames, cpu, e[kPhaseEntry[0]], e[kPhaseEntry[1]], e[kPhaseEntry[2]], e[kPhaseEntry[3]],
        e[kPhaseEntry[4]], s_Frame.displayWait, polygons, s_Frame.gsWait, elapsed);
    OutputDebugString(line);
}

uint32_t EngineFrameStatsFrames() { return s_Frame.frames; }

void EngineInitStats() { ServiceTrace::Record("EngineInitStats"); }

void EngineLogStats() {}

int EngineFragmentation(uint32_t largestFree, uint32_t freeBytes) {
    if (freeBytes == 0) return 0;
    return 100 - static_cast<int>(static_cast<uint64_t>(largestFree) * 100u / freeBytes);
}

EngineHeapFigures EngineReadHeapFigures() {
    const MemHeapFigures info = MemAllocReadHeap();
    EngineHeapFigures f;
    f.used = static_cast<uint32_t>(info.allocated) - static_cast<uint32_t>(g_iBytesAllocated);
    f.free = static_cast<uint32_t>(info.free);
    f.largestFree = static_cast<uint32_t>(info.largestFree);
    return f;
}

void EngineDisplayBasicStats() {
    ServiceTrace::Record("EngineDisplayBasicStats");
    Output* out = Out();
    if (!out) return;
    out->SetLines(10, 1);
    out->PrintStats("BLD: %s", g_szBuildVersion ? g_szBuildVersion : "");
    const float t = g_GameState.GetElapsedTime();
    const int hours = static_cast<int>(t * 0.00027777778f);
    const int minutes = static_cast<int>(t * 0.016666668f) - hours * 60;
    const int seconds = static_cast<int>(t) - hours * 3600 - minutes * 60;
    out->PrintStats("ET : %dh %02dm %02ds", hours, minutes, seconds);
    out->PrintStats("FPS: %5.2f", static_cast<double>(g_GameState.GetFrameRate()));
    const RenderingStats& r = g_EngineStats.m_FrameRendering;
    out->PrintStats("PLY: %dK/%dK", (r.m_iCounters[3] + 500) / 1000, (r.m_iCounters[0] + 500) / 1000);
    out->PrintStats("TEX: %dkb/%dkb", debugmenu::TextureDownloadKB(), debugmenu::TexturesUsedKB());
    out->PrintStats("SND: %d/%d %d(%dkb)", g_Sounddb.NumAudibleSounds(), g_Sounddb.NumPlayingSounds(),
                    g_Sounddb.NumEntries(), EngineKB(static_cast<uint32_t>(g_Sounddb.GetMemoryUsage())));
    const VECTOR3D camera = debugmenu::CameraPosition();
    out->PrintStats("XYZ: %d,%d,%d", static_cast<int>(camera.x * 0.00048828125f),
                    static_cast<int>(camera.y * 0.00048828125f), static_cast<int>(camera.z * 0.00048828125f));
    const EngineHeapFigures heap = EngineReadHeapFigures();
    const uint32_t total = kProgramImageEnd + kStackSize + heap.used;
    out->PrintStats("TMU: %5.2f %5.2f(%d%%)", static_cast<double>(static_cast<float>(total) * kBytesToMB),
                    static_cast<double>(static_cast<float>(heap.free) * kBytesToMB),
                    EngineFragmentation(heap.largestFree, heap.free));

    char status[] = "T M A S Q X W L @   ";
    const EDataType letters[8] = {eDataTypeTexture,  eDataTypeModel,  eDataTypeAnimation, eDataTypeSound,
                                  eDataTypeSequence, eDataTypeString, eDataTypeWaveform,  eDataTypeLighting};
    for (int i = 0; i < 8; ++i) {
        const DataCache* c = Cache(letters[i]);
        if (!c || c->NumPending() <= 0) status[i * 2] = ' ';
    }
    if (debugmenu::SplatsBuiltThisFrame()) s_rSplatMarker = 0.5f;
    if (s_rSplatMarker <= 0.0f) status[16] = ' ';
    s_rSplatMarker -= g_GameState.GetTimeStep();
    out->PrintStats("IOP: %s", status);
}

void EngineDisplayMemoryUsage() {
    Output* out = Out();
    if (!out) return;
    const EngineHeapFigures heap = EngineReadHeapFigures();
    out->Debug("%-35s %6d KB", "Our executable + kernel:", EngineKB(kProgramImageEnd));
    out->Debug("%-35s %6d KB", "Stack size:", EngineKB(kStackSize));
    out->Debug("%-35s %6d KB (%6d avail %d)", "Heap allocated:", EngineKB(heap.used), EngineKB(heap.free),
               EngineFragmentation(heap.largestFree, heap.free));
    out->Debug("%-35s %6d KB", "Total:", EngineKB(heap.used + kProgramImageEnd + kStackSize));
    out->Debug(">>> Current memory usage:");
    const uint32_t textures = CacheUse(eDataTypeTexture);
    const DataCache* texCache = Cache(eDataTypeTexture);
    out->Debug("%-35s %6d KB  %d(%d)", "Textures:", EngineKB(textures), CacheEntries(eDataTypeTexture),
               texCache ? texCache->NumUnique() : 0);
    const uint32_t models = CacheUse(eDataTypeModel);
    out->Debug("%-35s %6d KB", "Models:", EngineKB(models));
    const uint32_t anims = CacheUse(eDataTypeAnimation);
    out->Debug("%-35s %6d KB  %d", "Animations:", EngineKB(anims), CacheEntries(eDataTypeAnimation));
    const uint32_t layers = static_cast<uint32_t>(g_pLand->MemoryUsage());
    out->Debug("%-35s %6d KB", "Layers:", EngineKB(layers));
    const uint32_t sounds = static_cast<uint32_t>(g_Sounddb.GetMemoryUsage());
    out->Debug("%-35s %6d KB (%d buffers)", "Sounds:", EngineKB(sounds), g_Sounddb.NumEntries());
    const uint32_t sequences = CacheUse(eDataTypeSequence);
    out->Debug("%-35s %6d KB (%d sequences)", "TAMBLE:", EngineKB(sequences),
               CacheEntries(eDataTypeSequence));
    const uint32_t strings = static_cast<uint32_t>(g_Stringdb.GetMemoryUsage());
    out->Debug("%-35s %6d KB (%d strings)", "Strings:", EngineKB(strings), g_Stringdb.NumEntries());
    const uint32_t objects = 0;
    out->Debug("%-35s %6d KB", "Objects & Data:", EngineKB(objects));
    const uint32_t rsrc = g_pRsrcCache ? g_pRsrcCache->GetMemoryUsage() : 0u;
    out->Debug("%-35s %6d KB", "Resource Cache:", EngineKB(rsrc));
    out->Debug("%-35s %6d KB", "Resource Loader Buffers:", 24);
    out->Debug("%-35s %6d KB", "PS2 Renderer DMA Buffers:", 2592);
    const uint32_t counted = textures + models + anims + layers + sounds + sequences + strings + objects +
                             rsrc + kLoaderBufferBytes + kRendererDmaBytes;
    out->Debug("%-35s %6d KB", "--> Total Counted Memory Usage:", EngineKB(counted));
    out->Debug("%-35s %6d KB", "--> Unaccounted for:", EngineKB(heap.used - counted));
    out->Debug("\n");
}

void EngineDoCacheTests(bool flushOnly) {
    const EDataType four[4] = {eDataTypeTexture, eDataTypeModel, eDataTypeAnimation, eDataTypeLighting};
    unsigned limits[4];
    int previous[4], flushed[4];
    for (int i = 0; i < 4; ++i) {
        DataCache* c = Cache(four[i]);
        limits[i] = c ? c->GetMemoryLimit() : 0u;
        previous[i] = c ? c->GetMemoryUsage() : 0;
    }
    const EDataType flushedTypes[7] = {eDataTypeTexture,  eDataTypeModel,  eDataTypeAnimation,
                                       eDataTypeLighting, eDataTypeString, eDataTypeSequence,
                                       eDataTypeWaveform};
    for (EDataType type : flushedTypes)
        if (DataCache* c = Cache(type)) c->Flush(2147483647u);
    for (int i = 0; i < 4; ++i) flushed[i] = static_cast<int>(CacheUse(four[i]));

    Output* out = Out();
    if (!out) return;
    out->Enable(true);
    out->KillOutput(false);
    out->Clear();
    out->SetLines(6, 0);
    auto kb = [](int bytes) { return EngineKB(static_cast<uint32_t>(bytes)); };
    out->Print("-------------- CACHE USE ANALYSIS: ----------------");
    out->Print("           Texture     Model   Animation   Lighting");
    out->Print("Previous: % 5d KB  % 5d KB    % 5d KB   % 5d KB", kb(previous[0]), kb(previous[1]),
               kb(previous[2]), kb(previous[3]));
    out->Print("FlushedTo:% 5d KB  % 5d KB    % 5d KB   % 5d KB", kb(flushed[0]), kb(flushed[1]),
               kb(flushed[2]), kb(flushed[3]));
    if (flushOnly) return;

    out->KillOutput(true);
    for (EDataType type : four) {
        if (DataCache* c = Cache(type)) {
            c->SetMemoryLimit(0);
            c->ForceWaitForPending(true);
        }
    }
    // The loading pass: everything visible around the camera is pulled in.
    debugmenu::CacheTestLoadingPass();
    int required[4];
    for (int i = 0; i < 4; ++i) {
        required[i] = static_cast<int>(CacheUse(four[i]));
        if (DataCache* c = Cache(four[i])) c->ForceWaitForPending(false);
    }
    out->Enable(true);
    out->Print("Loaded:   % 5d KB  % 5d KB    % 5d KB   % 5d KB", kb(required[0] - flushed[0]),
               kb(required[1] - flushed[1]), kb(required[2] - flushed[2]), kb(required[3] - flushed[3]));
    out->Print("Required: % 5d KB  % 5d KB    % 5d KB   % 5d KB", kb(required[0]), kb(required[1]),
               kb(required[2]), kb(required[3]));
    for (int i = 0; i < 4; ++i)
        if (DataCache* c = Cache(four[i])) c->SetMemoryLimit(limits[i]);
}

void EngineStartLogCacheUsageStats() {
    if (Output* out = Out()) out->Debug("MODEL TEXTURE ANIMATION SOUND SEQUENCE STRING MOVIE\n");
    g_rLogCacheUsageTime = g_GameState.GetGameTimer();
}

void EngineLogCacheUsageStats() {
    const float now = g_GameState.GetGameTimer();
    if (now - g_rLogCacheUsageTime <= 10.0f) return;
    unsigned added[7] = {}, flushed[7] = {};
    for (int i = 0; i < 7; ++i) {
        if (DataCache* c = Cache(kLoggedCaches[i])) {
            added[i] = c->Debug_GetAddBytes();
            flushed[i] = c->Debug_GetFlushBytes();
        }
    }
    if (Output* out = Out())
        out->Debug("ADD: %d %d %d %d %d %d %d FLUSH: %d %d %d %d %d %d %d\n", added[0], added[1], added[2],
                   added[3], added[4], added[5], added[6], flushed[0], flushed[1], flushed[2], flushed[3],
                   flushed[4], flushed[5], flushed[6]);
    g_rLogCacheUsageTime = now;
    for (EDataType type : kLoggedCaches)
        if (DataCache* c = Cache(type)) c->Debug_ResetStatistics();
}

void EngineDisplayClosingStatistics() {
    ServiceTrace::Record("EngineDisplayClosingStatistics");
    if (Output* out = Out()) out->Debug("EngineClose");
}
