// DisplayModesEnumerator: the display modes, ordered by colour depth and, within a depth, before
// the first mode at least as large in both dimensions (sizes compared as unsigned numbers). The
// console driver fills it.
#pragma once

#include <cstdint>

#include "Shared/Dynarray.h"

// The display mode: width, height, bit depth and a fourth word.
struct DisplayMode {
    int iWidth;
    int iHeight;
    int iBitDepth;
    int iReserved;
};

class DisplayModesEnumerator {
public:
    DisplayModesEnumerator() = default;
    // The console driver's list of modes; the word comes from the engine settings.
    explicit DisplayModesEnumerator(unsigned int settingsWord);

    int AddMode(const DisplayMode& mode);
    // Outside the list the outputs are left as they are.
    void GetMode(int index, DisplayMode& out) const;
    void GetMode(int index, unsigned int& width, unsigned int& height, unsigned int& bits) const;
    // Nearest by squared distance; among equals the later entry; -1 for an empty list.
    int FindClosestMode(const DisplayMode& mode) const;
    int NumModes() const { return m_Modes.Count(); }

private:
    DynamicArrayND<DisplayMode, 16> m_Modes;
};
