#include "Game/GUI/Subtitles.h"

#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Render/Display.h"

namespace {
constexpr float kShowTime = 2.5f;
constexpr float kLastLineFill = 0.5f;
constexpr int kBottomMargin = 20;

int DisplayWidth() { return g_pDisplay ? static_cast<int>(g_pDisplay->GetWidth()) : 0; }
int DisplayHeight() { return g_pDisplay ? static_cast<int>(g_pDisplay->GetHeight()) : 0; }
}  // namespace

Subtitles::Subtitles() { ClearAll(); }

void Subtitles::ClearAll() {
    for (char* line : m_aszLines) line[0] = '\0';
    m_iLineCount = 0;
}

void Subtitles::AddLine(const char* text) {
    if (m_iLineCount >= kMaxLines || !text) return;
    std::strncpy(m_aszLines[m_iLineCount], text, kLineSize - 1);
    m_aszLines[m_iLineCount][kLineSize - 1] = '\0';
    ++m_iLineCount;
}

void Subtitles::SetText(char* text, int value) {
    ClearAll();
    m_bSubtitleText = 1;
    m_iValue = value;
    if (text) {
        m_iWrapWidth = DrawFont::BestWrapSize(text, m_eFont, m_iMaxLines, kLastLineFill);
        char* rest = text;
        for (int n = 0; rest && n < m_iMaxLines; ++n) {
            if (n == m_iMaxLines - 1) m_iWrapWidth = DisplayWidth();
            char* next = DrawFont::WordWrap(rest, m_iWrapWidth, m_eFont);
            AddLine(rest);
            rest = next;
        }
    }
    m_iState = eNew;
}

void Subtitles::SetResponses(char* a, char* b, char* c) {
    ClearAll();
    m_bSubtitleText = 0;
    for (const char* text : {a, b, c})
        if (text && text[0]) AddLine(text);
}

void Subtitles::DisplaySubtitles() {
    if (m_iState == eNew) {
        m_iState = eShowing;
        m_fTimer = kShowTime;
    } else if (m_iState == eFading) {
        m_fTimer -= g_GameState.GetTimeStep();
        if (m_fTimer <= 0.0f) {
            m_fTimer = 0.0f;
            m_iState = eDone;
        }
    }
    if (m_iState == eDone || m_iLineCount == 0) return;
    const int h = DrawFont::GetFontHeight(m_eFont);
    int y = DisplayHeight() - h * m_iMaxLines - kBottomMargin;
    if (m_iLineCount == 1) y += h / 2;
    for (int i = 0; i < m_iLineCount; ++i) {
        const int w = DrawFont::GetFontWidth(m_aszLines[i], m_eFont, 0, 0, nullptr);
        if (w <= DisplayWidth())
            DrawFont::DrawText((DisplayWidth() - w) / 2, y, m_aszLines[i], 0, m_eFont, nullptr, nullptr,
                               false);
        y += h;
    }
}
