#include "Engine/DebugMenu/TimingStats.h"

#include <cstring>

#include "Engine/Core/EngineQFL.h"
#include "Engine/Debug/Debug.h"
#include "Include/Timer.h"

const char* const TimingStats::s_rgszTypeName[kNumResourceTypes] = {
    "Misc        ", "Texture     ",  "  Texture   ", "  Validate  ", "Model       ",
    "Sound       ", "Tamble       ", "Anim        ", "  Header    ", "  Frames    ",
    "  Trans     ", "  Events    ",  "  Validate  ",
};

TimingStats::TimingStats() : m_iNumClasses(0) {
    WriteGuards();
    ResetStats();
}

TimingStats::~TimingStats() {
    m_iNumClasses = 0;
    ResetStats();
    m_dwEntries[ENTRY_GUARD_LOW] = kDeadGuard;
    m_dwEntries[ENTRY_GUARD_HIGH] = kDeadGuard;
    for (auto& figures : m_ClassFigures) figures.Clear();
}

void TimingStats::Initialize() { InitializeForClasses(g_QFLHandler.GetTotalNumberOfObjectDefinitions() + 1); }

void TimingStats::InitializeForClasses(int numClasses) {
    m_iNumClasses = numClasses;
    ResetStats();
}

void TimingStats::WriteGuards() {
    m_dwEntries[ENTRY_GUARD_LOW] = kGuard;
    m_dwEntries[ENTRY_GUARD_HIGH] = kGuard;
}

void TimingStats::ResetStats() {
    if (m_iNumClasses < 1) m_iNumClasses = 1;
    for (auto& figures : m_ClassFigures) {
        figures.Clear();
        figures.Grow(m_iNumClasses);
    }
    std::memset(m_dwEntries, 0, sizeof m_dwEntries);
    WriteGuards();
}

void TimingStats::GuaranteeOneObject() {
    if (m_iNumClasses == 0) m_iNumClasses = 1;
    ResetStats();
}

void TimingStats::ComputeObjTotals() {
    for (int a = 0; a < kNumClassArrays; ++a) {
        uint32_t sum = 0;
        const int n = m_ClassFigures[a].Count() < m_iNumClasses ? m_ClassFigures[a].Count() : m_iNumClasses;
        for (int i = 0; i < n; ++i) sum += m_ClassFigures[a][i];
        m_dwEntries[ENTRY_CLASS_TOTALS + a] = sum;
    }
}

void TimingStats::Add(const TimingStats& other) {
    const_cast<TimingStats&>(other).ComputeObjTotals();
    // Copy first: adding a record to itself doubles it.
    uint32_t theirs[kNumEntries];
    std::memcpy(theirs, other.m_dwEntries, sizeof theirs);
    for (int i = 0; i < kNumEntries; ++i) m_dwEntries[i] += theirs[i];
    WriteGuards();
}

void TimingStats::SetMax(const TimingStats& other) {
    const_cast<TimingStats&>(other).ComputeObjTotals();
    for (int i = 0; i < kNumEntries; ++i)
        if (other.m_dwEntries[i] > m_dwEntries[i]) m_dwEntries[i] = other.m_dwEntries[i];
}

void TimingStats::Divide(int n) {
    // A divisor below 1 leaves the figures as they are.
    if (n >= 1) {
        for (int i = 0; i < kNumEntries; ++i) m_dwEntries[i] /= static_cast<uint32_t>(n);
    }
    WriteGuards();
}

int TimingStats::ClampIndex(int& index) const {
    const int last = m_ClassFigures[0].Count() - 1;
    if (index > last) index = last;
    if (index < 0) index = 0;
    return index;
}

namespace {

// The report's figures in report order: each one takes the next free entry of the block (the
// entries with a fixed meaning are skipped). A time is the ticks spent in its phase.
class EntryCursor {
public:
    explicit EntryCursor(const uint32_t* entries) : m_pEntries(entries) {}
    float Ms() {
        const float frequency = GetTimerFrequency_PS();
        return frequency > 0.0f ? static_cast<float>(Take()) * 1000.0f / frequency : 0.0f;
    }
    int Count() { return static_cast<int>(Take()); }

private:
    uint32_t Take() {
        while (m_iNext == TimingStats::ENTRY_POLYGONS || m_iNext == TimingStats::ENTRY_FRAME_END ||
               m_iNext == TimingStats::ENTRY_FRAME_START)
            ++m_iNext;
        if (m_iNext >= TimingStats::ENTRY_RESOURCE_TICKS) return 0;
        return m_pEntries[m_iNext++];
    }
    const uint32_t* m_pEntries;
    int m_iNext = 2;
};

}  // namespace

void TimingStats::Log() const {
    Output* out = g_Debug.GetOutput();
    if (!out) return;
    const float frequency = GetTimerFrequency_PS();
    const uint32_t frameTicks = m_dwEntries[ENTRY_FRAME_END] - m_dwEntries[ENTRY_FRAME_START];
    const float frameSeconds = frequency > 0.0f ? static_cast<float>(frameTicks) / frequency : 0.0f;
    const float fps = frameSeconds > 0.0f ? 1.0f / frameSeconds : 0.0f;
    const int polys = static_cast<int>(m_dwEntries[ENTRY_POLYGONS]);
    out->Debug("fps = %1.2f, MtriHz = %1.2f, polys = %d", fps,
               static_cast<float>(m_dwEntries[ENTRY_POLYGONS]) * fps * 0.000001f, polys);

    EntryCursor c(m_dwEntries);
    const float frameMs = frameSeconds * 1000.0f;
    {
        float a = c.Ms(), b = c.Ms(), d = c.Ms(), e = c.Ms(), f = c.Ms();
        out->Debug("engine: %1.2f { msc %1.2f obupd %1.2f ren %1.2f txt %1.2f snd %1.2f }", frameMs, a, b, d,
                   e, f);
    }
    {
        float v[8];
        for (float& x : v) x = c.Ms();
        out->Debug(
            "obupd: %1.2f {ani %1.2f {upd %1.2f atch %1.2f obj %1.2f {skin %1.2f skel %1.2f cloth %1.2f}} ",
            v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    }
    {
        float v[6];
        for (float& x : v) x = c.Ms();
        out->Debug("  msc %1.2f clod %1.2f runal %1.2f runvi %1.2f detal %1.2f detvi %1.2f }", v[0], v[1],
                   v[2], v[3], v[4], v[5]);
    }
    {
        float v[8];
        for (float& x : v) x = c.Ms();
        out->Debug("eren: %1.2f {msc %1.2f beg %1.2f bak %1.2f rnz %1.2f alf %1.2f ovr %1.2f gui %1.2f}",
                   v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    }
    {
        float lrnz = c.Ms();
        float sg = c.Ms();
        int sg1 = c.Count(), sg2 = c.Count(), sg3 = c.Count();
        float vg = c.Ms();
        int vg1 = c.Count(), vg2 = c.Count(), vg3 = c.Count();
        float rv = c.Ms();
        int rv1 = c.Count(), rv2 = c.Count(), rv3 = c.Count();
        float obj = c.Ms(), lay = c.Ms(), wat = c.Ms(), shd = c.Ms(), msc = c.Ms();
        out->Debug(
            "lrnz: %1.2f { sg %1.2f(%d, %d, %d) vg %1.2f(%d, %d, %d) rv %1.2f(%d, %d, %d) obj %1.2f lay "
            "%1.2f wat "
            "%1.2f shd %1.2f msc %1.2f }",
            lrnz, sg, sg1, sg2, sg3, vg, vg1, vg2, vg3, rv, rv1, rv2, rv3, obj, lay, wat, shd, msc);
    }
    {
        float oren = c.Ms(), lro = c.Ms();
        int lroShown = c.Count(), lroCulled = c.Count();
        float all = c.Ms();
        int objects = c.Count(), vbs = c.Count(), verts = c.Count();
        out->Debug("oren: %1.2f {lro %1.2f(%d -%d-) all %1.2f", oren, lro, lroShown, lroCulled, all);
        out->Debug("\tobj %d vb %d verts %d }", objects, vbs, verts);
    }
    {
        float mang = c.Ms(), lock = c.Ms(), select = c.Ms(), dma = c.Ms();
        int up = c.Count(), flush = c.Count(), down = c.Count(), use = c.Count();
        out->Debug("tex : mang %1.2f { lck %1.2f sel %1.2f }", mang, lock, select);
        out->Debug("\tdma %1.2f up %dkb flush %dkb down %dkb use %dkb", dma, up, flush, down, use);
    }
    {
        float vb = c.Ms();
        int mem = c.Count(), lay = c.Count();
        float layMs = c.Ms();
        int verts = c.Count();
        float setp = c.Ms(), dma = c.Ms(), idl = c.Ms();
        out->Debug("vb: %1.2f { mem %d } { lay %d %1.2f %d verts } setp %1.2f dma %1.2f, idl %1.2f", vb, mem,
                   lay, layMs, verts, setp, dma, idl);
    }
    {
        float v[6];
        for (float& x : v) x = c.Ms();
        out->Debug("vu: %1.2f %1.2f { ini %1.2f msh %1.2f lit %1.2f end %1.2f }", v[0], v[1], v[2], v[3],
                   v[4], v[5]);
    }
    {
        float v[6];
        for (float& x : v) x = c.Ms();
        out->Debug("alfa: %1.2f { srt %1.2f obj %1.2f wat %1.2f ply %1.2f prt %1.2f }", v[0], v[1], v[2],
                   v[3], v[4], v[5]);
    }
    {
        int casters = c.Count();
        float shdw = c.Ms(), misc = c.Ms();
        int rastCount = c.Count();
        float rast = c.Ms(), ren = c.Ms();
        out->Debug("shdw: %d %1.2f { misc %1.2f rast(%d) %1.2f ren %1.2f }", casters, shdw, misc, rastCount,
                   rast, ren);
    }
    {
        float rd = c.Ms(), run = c.Ms(), det = c.Ms(), coll = c.Ms(), doc = c.Ms(), lblw = c.Ms(),
              mul = c.Ms();
        float so = c.Ms();
        int soCount = c.Count();
        float lin = c.Ms();
        out->Debug(
            "run&det: %1.2f (%1.2f,%1.2f) { coll %1.2f { doc %1.2f } lblw %1.2f mul %1.2f so %1.2f(%d) lin "
            "%1.2f }",
            rd, run, det, coll, doc, lblw, mul, so, soCount, lin);
    }
    out->Debug("data handling by resource type :");
    for (int t = 0; t < kNumResourceTypes; ++t) {
        const float ms = frequency > 0.0f
                             ? static_cast<float>(m_dwEntries[ENTRY_RESOURCE_TICKS + t]) * 1000.0f / frequency
                             : 0.0f;
        out->Debug("\t%15s : %1.2f (count = %d)", s_rgszTypeName[t], ms,
                   static_cast<int>(m_dwEntries[ENTRY_RESOURCE_COUNTS + t]));
    }
    {
        float core = c.Ms(), vu = c.Ms(), msc = c.Ms(), idl = c.Ms(), vuIdle = c.Ms(), gsIdle = c.Ms();
        int sema = c.Count();
        float mem = c.Ms();
        out->Debug("PS2 tot: core %1.2f vu %1.2f msc %1.2f idl %1.2f { vu %1.2f gs %1.2f } sema %d mem %1.2f",
                   core, vu, msc, idl, vuIdle, gsIdle, sema, mem);
    }
    {
        float v[6];
        for (float& x : v) x = c.Ms();
        out->Debug("\tgs %1.2f { set %1.2f draw %1.2f tex %1.2f spr %1.2f beg %1.2f } ", v[0], v[1], v[2],
                   v[3], v[4], v[5]);
    }
    {
        float aniId = c.Ms();
        int aniIdCount = c.Count(), actorUpdates = c.Count(), channelUpdates = c.Count();
        const float perActor =
            actorUpdates > 0 ? static_cast<float>(channelUpdates) / static_cast<float>(actorUpdates) : 0.0f;
        out->Debug("temp: ani-id %1.2f (%d) a-upd %d chupd %d (%1.1f/a) ", aniId, aniIdCount, actorUpdates,
                   channelUpdates, perActor);
    }
    {
        // Millions of polygons a second from this frame's counts.
        float obj = static_cast<float>(c.Count()) * fps * 0.000001f;
        float lay = static_cast<float>(c.Count()) * fps * 0.000001f;
        float part = static_cast<float>(c.Count()) * fps * 0.000001f;
        int renderStates = c.Count(), gsPackets = c.Count();
        out->Debug("temp: mthz: obj: %1.3f lay: %1.3f part: %1.3f k/s renst: %d gsp: %d", obj, lay, part,
                   renderStates, gsPackets);
    }
    {
        float v[5];
        for (float& x : v) x = c.Ms();
        int nay = c.Count(), noml = c.Count();
        out->Debug("splat build: %1.3f { msc %1.3f vrt %1.3f rgr %1.3f alf %1.3f } nay: %d { noml: %d }",
                   v[0], v[1], v[2], v[3], v[4], nay, noml);
    }
}

TimingStats tsTotalAvg;
TimingStats tsTotalMax;
TimingStats tsSum;
TimingStats tsMax;
