// Helpers of the engine-core tests: a hand-set millisecond clock, the service trace every test of an
// order reads, a game library that records what the engine asks of it, and data units that stay
// pending for as long as a test says.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Core/EngineClock.h"
#include "Engine/Core/EventQueue.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Debug/ServiceTrace.h"

namespace coretest {

inline unsigned int g_uiNow = 0;
inline unsigned int FakeClock() { return g_uiNow; }

// Installs the hand-set clock for the test's lifetime.
class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_uiNow = 0;
        SetMillisecondClock(&FakeClock);
    }
    void TearDown() override {
        g_eqTimedEvents.DeleteAll();
        SetMillisecondClock(nullptr);
    }
    static void SetNow(unsigned int ms) { g_uiNow = ms; }
    static void Advance(unsigned int ms) { g_uiNow += ms; }
};

// The service trace: what the real services recorded since the test started it, together with
// what the test's own stand-ins (library, display, renderer) recorded.
inline std::vector<std::string>& g_log = ServiceTrace::Entries();
inline void Log(const std::string& call) { ServiceTrace::Record(call.c_str()); }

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

// Records the service trace for the test's lifetime.
struct TraceScope {
    TraceScope() { ServiceTrace::Start(); }
    ~TraceScope() {
        ServiceTrace::Stop();
        ServiceTrace::Entries().clear();
    }
};

class FakeQFL : public QFLInterface {
public:
    int startResult = 0;
    int startMode = 1;  // the mode StartGame enters; 0 enters none
    int loadProgressResult = 0;
    int exitAtEventQueue = 0;  // Exit from the event queue of this frame number (1-based)
    int eventQueueCalls = 0;
    std::vector<std::pair<int, float>> progress;  // every LevelLoadProgress, {stage, fraction}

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
    int LevelLoadProgress(EProgressStage stage, float fraction) override {
        Log("qfl.LevelLoadProgress " + std::to_string(stage));
        progress.emplace_back(static_cast<int>(stage), fraction);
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

// A cache whose pending count the test sets, in a slot of the database manager no engine cache uses,
// so that the engine counts data units as pending.
class PendingUnits : public DataCache {
public:
    PendingUnits() : DataCache(0, eDataTypeGroup) {
        m_pPrevious = DatabaseManager::SetDataCache(eDataTypeGroup, this);
    }
    ~PendingUnits() override {
        m_iNumPending = 0;
        DatabaseManager::SetDataCache(eDataTypeGroup, m_pPrevious);
    }
    void Set(int pending) { m_iNumPending = pending; }

private:
    DataCache* m_pPrevious = nullptr;
};

}  // namespace coretest
