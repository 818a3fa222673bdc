#include "Engine/Render/DisplayModes.h"

int DisplayModesEnumerator::AddMode(const DisplayMode& m) {
    int at = 0;
    for (; at < m_Modes.Count(); ++at) {
        const DisplayMode& e = m_Modes[at];
        if (m.bitsPerPixel < e.bitsPerPixel) break;
        if (e.bitsPerPixel == m.bitsPerPixel && e.width >= m.width && e.height >= m.height) break;
    }
    m_Modes.Add(m);
    for (int i = m_Modes.Count() - 1; i > at; --i) m_Modes[i] = m_Modes[i - 1];
    m_Modes[at] = m;
    return at;
}

void DisplayModesEnumerator::GetMode(int index, DisplayMode& out) const {
    if (index < 0 || index >= m_Modes.Count()) return;
    out = m_Modes[index];
}

void DisplayModesEnumerator::GetMode(int index, unsigned int& width, unsigned int& height,
                                     unsigned int& bits) const {
    if (index < 0 || index >= m_Modes.Count()) return;
    width = m_Modes[index].width;
    height = m_Modes[index].height;
    bits = m_Modes[index].bitsPerPixel;
}

int DisplayModesEnumerator::FindClosestMode(const DisplayMode& m) const {
    int best = -1;
    uint32_t bestDistance = 0;
    for (int i = 0; i < m_Modes.Count(); ++i) {
        const DisplayMode& e = m_Modes[i];
        const uint32_t dw = e.width - m.width, dh = e.height - m.height, db = e.bitsPerPixel - m.bitsPerPixel;
        const uint32_t d = dw * dw + dh * dh + db * db;
        if (best == -1 || d <= bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}
