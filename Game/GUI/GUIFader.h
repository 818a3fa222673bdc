// The full-screen colour fade the GUI manager draws over everything: from one opacity of a colour
// to another over a time, at the game's time step.
#pragma once

#include "Engine/Math/PackedColor.h"

// Every fade passes 2; drawing does not depend on the mode.
enum EGUIFaderMode : int {
    eGUIFaderDefault = 2,
};

class GUIFader {
public:
    GUIFader();

    // From and to are opacities 0 ... 255. An incremental fade draws only what the previous
    // frame's picture lacks; one going transparent cannot be, and runs as a plain fade.
    void Activate(EGUIFaderMode mode, PackedColor colour, float seconds, bool incremental, unsigned int from,
                  unsigned int to);
    // Advances and draws the fade; once a frame while not done.
    void Draw();
    bool IsDone() const { return m_bDone; }
    bool IsIncremental() const { return m_bIncremental; }
    EGUIFaderMode GetMode() const { return m_eMode; }
    // The opacity of the last draw, 0 ... 1.
    float GetLastLevel() const { return m_fLastLevel; }

private:
    bool m_bDone = false;
    EGUIFaderMode m_eMode = eGUIFaderDefault;
    bool m_bIncremental = false;
    PackedColor m_Color;
    float m_fStartLevel = 0.0f;
    float m_fEndLevel = 0.0f;
    float m_fDuration = 0.0f;
    float m_fRemaining = 0.0f;
    float m_fPrevRemaining = 0.0f;
    float m_fLastRemaining = 0.0f;
    float m_fLastLevel = 0.0f;
};
