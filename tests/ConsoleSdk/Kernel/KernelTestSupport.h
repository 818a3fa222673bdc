// What the kernel suites share: semaphores and threads made in one call, an interrupt raised from
// a chip's thread, and a log of what ran in which order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ConsoleSdk/KernelHost.h"

namespace kerneltest {

inline int MakeSema(int init, int max = 1) {
    SemaParam p{};
    p.initCount = init;
    p.maxCount = max;
    return CreateSema(&p);
}

inline int StartAt(int priority, void (*entry)(void*), void* arg = nullptr, int stackSize = 8192) {
    ThreadParam tp{};
    tp.entry = entry;
    tp.stackSize = stackSize;
    tp.initPriority = priority;
    int id = CreateThread(&tp);
    EXPECT_GT(id, 0);
    EXPECT_EQ(StartThread(id, arg), id);
    return id;
}

// Raises an interrupt from a chip (a host thread outside the CPU token).
inline void RaiseFromChip(void (*handler)(void*), void* arg) {
    std::thread chip([&] {
        sdk::MarkHostThread();
        sdk::RaiseInterrupt(handler, arg);
    });
    chip.join();
}

inline std::vector<std::string>* g_log;
inline void Log(const char* s) { g_log->push_back(s); }

}  // namespace kerneltest
