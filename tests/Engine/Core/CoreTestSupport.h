// Helpers of the engine-core tests: a hand-set millisecond clock and a recording stand-in for
// the services the game state calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Engine/Core/EngineClock.h"
#include "Engine/Core/EventQueue.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/GameStateServices.h"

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

struct RecordingServices : GameStateServices {
    std::vector<std::string> calls;
    std::vector<std::pair<int, float>> progress;
    unsigned int pending = 0;
    int mode = 0;
    PackedColor lastFog;
    float lastDetailDistance = -1.0f;

    void ClearObjectLists() override { calls.push_back("ClearObjectLists"); }
    void DestroyQueuedObjects() override { calls.push_back("DestroyQueuedObjects"); }
    int GetEngineMode() override { return mode; }
    void EnterEngineMode(int m) override {
        mode = m;
        calls.push_back("EnterEngineMode");
    }
    void UpdateLoadingProgress(EProgressStage stage, float fraction) override {
        progress.emplace_back(static_cast<int>(stage), fraction);
        calls.push_back("UpdateLoadingProgress");
    }
    unsigned int NumPendingDataUnits() override { return pending; }
    void DumpPendingDataUnits() override { calls.push_back("DumpPendingDataUnits"); }
    void FadeStartFader() override { calls.push_back("FadeStartFader"); }
    void PauseAllSounds() override { calls.push_back("PauseAllSounds"); }
    void ResumeAllSounds() override { calls.push_back("ResumeAllSounds"); }
    void UpdateSound() override { calls.push_back("UpdateSound"); }
    void SetFogColor(PackedColor c) override {
        lastFog = c;
        calls.push_back("SetFogColor");
    }
    void SetDetailTextureDropDistance(float d) override { lastDetailDistance = d; }
    void ForceCameraLayerUpdate() override { calls.push_back("ForceCameraLayerUpdate"); }

    int Count(const std::string& name) const {
        int n = 0;
        for (const auto& c : calls) n += c == name;
        return n;
    }
};

}  // namespace coretest
