// Two developer measurements reported to the development host: the rendering test turns the camera
// once around its point in 2-degree steps and draws the world from each step; the update-function
// test runs one game object's update 20,000 times.
#pragma once

class SimpleFrame;

void DoRenderingPerformanceTest(const SimpleFrame& frame, bool present);
void DoUpdateFuncPerformanceTest();

// The report lines, from the measured figures (a run under one millisecond reports rates of 0).
void FormatRenderingReport(char* buffer, int size, unsigned elapsedMs, int polygons);
void FormatUpdateReport(char* buffer, int size, unsigned elapsedMs);
