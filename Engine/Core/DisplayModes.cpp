#include "Engine/Core/DisplayModes.h"

namespace {

uint32_t W(const DisplayMode& m) { return static_cast<uint32_t>(m.iWidth); }
uint32_t H(const DisplayMode& m) { return static_cast<uint32_t>(m.iHeight); }
uint32_t B(const DisplayMode& m) { return static_cast<uint32_t>(m.iBitDepth); }

}  // namespace

int DisplayModesEnumerator::AddMode(const DisplayMode& m) {
    int at = 0;
    for (; at < m_Modes.Count(); ++at) {
        const DisplayMode& e = m_Modes[at];
        if (B(m) < B(e)) break;
        if (B(e) == B(m) && W(e) >= W(m) && H(e) >= H(m)) break;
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
    width = W(m_Modes[index]);
    height = H(m_Modes[index]);
    bits = B(m_Modes[index]);
}

int DisplayModesEnumerator::FindClosestMode(const DisplayMode& m) const {
    int best = -1;
    uint32_t bestDistance = 0;
    for (int i = 0; i < m_Modes.Count(); ++i) {
        const DisplayMode& e = m_Modes[i];
        const uint32_t dw = W(e) - W(m), dh = H(e) - H(m), db = B(e) - B(m);
        const uint32_t d = dw * dw + dh * dh + db * db;
        if (best == -1 || d <= bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}
