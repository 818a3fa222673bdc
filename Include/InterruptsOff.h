// Interrupts off for the life of a scope (a count update); restores the previous state on exit.
#pragma once

#include "ConsoleSdk/Kernel.h"

class InterruptsOff {
public:
    InterruptsOff() : m_iWasEnabled(DIntr()) {}
    ~InterruptsOff() {
        if (m_iWasEnabled) EIntr();
    }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;

private:
    int m_iWasEnabled;
};
