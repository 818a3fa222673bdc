// TimingStats: one frame's timing figures (timer ticks of the engine's phases, counts of drawn and
// processed items, per-resource-type loading times, per-class object figures), with the arithmetic
// to sum frames, keep maxima and average them, and a report to the development host.
//
// The entry block is framed by two guard words; a guard that no longer reads "tSmT" while the
// record lives shows that something wrote across it.
#pragma once

#include <cstdint>

#include "Shared/Dynarray.h"

class TimingStats {
public:
    static constexpr int kNumEntries = 203;
    static constexpr int kNumClassArrays = 7;
    static constexpr int kNumResourceTypes = 13;
    static constexpr uint32_t kGuard = 0x546D5374;  // "tSmT" in memory
    static constexpr uint32_t kDeadGuard = 0xABADF00D;

    // Entries with a fixed meaning.
    enum : int {
        ENTRY_GUARD_LOW = 0,
        ENTRY_POLYGONS = 1,
        ENTRY_FRAME_END = 4,
        ENTRY_FRAME_START = 117,
        ENTRY_RESOURCE_TICKS = 168,  // 13 entries, in s_rgszTypeName order
        ENTRY_RESOURCE_COUNTS = 181,
        ENTRY_EXTRA = 194,
        ENTRY_CLASS_TOTALS = 195,  // 7 entries, one per per-class array
        ENTRY_GUARD_HIGH = 202,
    };

    static const char* const s_rgszTypeName[kNumResourceTypes];

    TimingStats();
    virtual ~TimingStats();
    TimingStats(const TimingStats&) = delete;
    TimingStats& operator=(const TimingStats&) = delete;

    // Sizes the per-class arrays from the game library's object definitions (plus index 0).
    virtual void Initialize();
    void InitializeForClasses(int numClasses);

    void ResetStats();
    void GuaranteeOneObject();
    void ComputeObjTotals();
    void Add(const TimingStats& other);
    void SetMax(const TimingStats& other);
    void Divide(int n);
    int ClampIndex(int& index) const;

    uint32_t* GetFirstEntry() { return m_dwEntries; }
    const uint32_t* GetFirstEntry() const { return m_dwEntries; }
    int GetNumEntries() const { return kNumEntries; }
    int GetNumClasses() const { return m_iNumClasses; }
    DynamicArrayND<uint32_t, 0>& ClassArray(int which) { return m_ClassFigures[which]; }
    bool GuardsIntact() const {
        return m_dwEntries[ENTRY_GUARD_LOW] == kGuard && m_dwEntries[ENTRY_GUARD_HIGH] == kGuard;
    }

    void Log() const;

private:
    void WriteGuards();
    // Milliseconds between two phase stamps (the later one first).
    float Ms(int later, int earlier) const;

    DynamicArrayND<uint32_t, 0> m_ClassFigures[kNumClassArrays];
    uint32_t m_dwEntries[kNumEntries];
    int m_iNumClasses;
};

// The engine's four records: running average and maximum, and this period's sum and maximum.
extern TimingStats tsTotalAvg;
extern TimingStats tsTotalMax;
extern TimingStats tsSum;
extern TimingStats tsMax;
