#include "Game/GUI/GUIFader.h"

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Render/Display.h"
#include "Engine/Texture/Texture.h"
#include "Game/GUI/Interface.h"

GUIFader::GUIFader() { m_Color.Set(0, 0, 0, 255); }

void GUIFader::Activate(EGUIFaderMode mode, PackedColor colour, float seconds, bool incremental,
                        unsigned int from, unsigned int to) {
    m_bDone = false;
    m_eMode = mode;
    m_bIncremental = incremental;
    m_Color = colour;
    if (incremental && to < from) {
        g_Debug.GetOutput()->Error("GUI Fader going transparent cannot be incremental !\n");
        // Its first draw would divide by zero and later ones wrap the alpha.
        m_bIncremental = false;
    }
    m_fStartLevel = static_cast<float>(from) / 255.0f;
    m_fEndLevel = static_cast<float>(to) / 255.0f;
    m_fDuration = m_fRemaining = m_fPrevRemaining = m_fLastRemaining = seconds;
}

void GUIFader::Draw() {
    m_fRemaining -= g_GameState.GetTimeStep();
    if (m_fRemaining <= 0.0f) {
        m_fRemaining = 0.0f;
        m_bDone = true;
    }
    Texture* white = Interface::GetWhiteTexture();
    if (!white) return;
    auto levelAt = [this](float remaining) {
        if (m_fDuration == 0.0f) return m_fEndLevel;
        return m_fStartLevel + (m_fEndLevel - m_fStartLevel) * (m_fDuration - remaining) / m_fDuration;
    };
    float level = levelAt(m_fRemaining);
    if (m_bIncremental && level != 1.0f) {
        const float prior = levelAt(m_fPrevRemaining);
        level = (level - prior) / (1.0f - prior);
    }
    level = level < 0.0f ? 0.0f : (level > 1.0f ? 1.0f : level);
    m_fLastLevel = level;
    PackedColor colour = m_Color;
    const unsigned int half = static_cast<unsigned int>(level * 255.0f + 0.5f) >> 1;
    colour.a = static_cast<unsigned char>(half == 127 ? 128 : half);
    const PackedColor corners[4] = {colour, colour, colour, colour};
    if (g_pDisplay && white->Width() > 0 && white->Height() > 0) {
        const int W = g_pDisplay->GetWidth(), H = g_pDisplay->GetHeight();
        white->Render(0, 0, 0, 0, white->Width(), white->Height(), nullptr, 0, corners,
                      static_cast<float>(W / white->Width()), static_cast<float>(H / white->Height()));
    }
    m_fPrevRemaining = m_fLastRemaining;
    m_fLastRemaining = m_fRemaining;
    white->Release(0);
}
