#include "Engine/DebugMenu/PerformanceTests.h"

#include <cstdio>

#include "Engine/DebugMenu/DebugMenuReach.h"
#include "Engine/DebugMenu/EngineStats.h"
#include "Engine/Math/Frame.h"
#include "Include/FileIO_PSX2.h"
#include "Include/Timer.h"

namespace {

constexpr int kSteps = 180;
constexpr float kStepAngle = 0.034906577f;  // 2 degrees
constexpr int kUpdateCalls = 20000;

// The whole part and the thousandths of a rate, truncated.
void Split(double rate, int& whole, int& thousandths) {
    whole = static_cast<int>(rate);
    thousandths = static_cast<int>((rate - whole) * 1000.0);
}

}  // namespace

void FormatRenderingReport(char* buffer, int size, unsigned elapsedMs, int polygons) {
    const double elapsed = static_cast<double>(elapsedMs);
    int fpsWhole = 0, fpsFraction = 0, polysPerSecond = 0;
    if (elapsedMs > 0) {
        Split(180000.0 / elapsed, fpsWhole, fpsFraction);
        polysPerSecond = static_cast<int>(static_cast<double>(polygons) * 1000.0 / elapsed);
    }
    std::snprintf(buffer, static_cast<size_t>(size),
                  "Time: %d.%03d  Polygons: %d  FPS: %d.%03d  Polys/Sec: %d\n",
                  static_cast<int>(elapsedMs / 1000), static_cast<int>(elapsedMs % 1000), polygons, fpsWhole,
                  fpsFraction, polysPerSecond);
}

void FormatUpdateReport(char* buffer, int size, unsigned elapsedMs) {
    int whole = 0, fraction = 0;
    if (elapsedMs > 0) Split(20000000.0 / static_cast<double>(elapsedMs), whole, fraction);
    std::snprintf(buffer, static_cast<size_t>(size), "Time: %d.%03d  Calls per sec: %d.%03d\n",
                  static_cast<int>(elapsedMs / 1000), static_cast<int>(elapsedMs % 1000), whole, fraction);
}

void DoRenderingPerformanceTest(const SimpleFrame& frame, bool present) {
    if (!debugmenu::WorldViewShown()) return;
    Frame working;
    static_cast<SimpleFrame&>(working) = frame;
    g_EngineStats.m_TestRendering.Initialize();
    const unsigned start = GetMilliseconds_PS();
    for (int i = 0; i < kSteps; ++i) {
        working.Rotate(kStepAngle, VECTOR3D(0.0f, 1.0f, 0.0f));
        debugmenu::RenderFrameFrom(working, present);
    }
    const unsigned elapsed = GetMilliseconds_PS() - start;
    char text[160];
    FormatRenderingReport(text, sizeof text, elapsed, g_EngineStats.m_TestRendering.m_iCounters[0]);
    OutputDebugString(text);
}

void DoUpdateFuncPerformanceTest() {
    if (!debugmenu::GameRunning()) return;
    debugmenu::UpdateTarget target = debugmenu::FindUpdateTarget();
    if (!target.valid) return;  // the loop needs a live object
    const unsigned start = GetMilliseconds_PS();
    for (int i = 0; i < kUpdateCalls; ++i) debugmenu::RunUpdateOnce(target);
    const unsigned elapsed = GetMilliseconds_PS() - start;
    char text[128];
    FormatUpdateReport(text, sizeof text, elapsed);
    OutputDebugString(text);
}

namespace debugmenu {

// The cache analysis's loading pass: the rendering test at the camera position with the identity
// orientation, presented.
void CacheTestLoadingPass() {
    SimpleFrame frame;
    frame.SetPosition(CameraPosition());
    DoRenderingPerformanceTest(frame, true);
}

}  // namespace debugmenu
