// A block of up to four centred lines near the bottom of the screen: a subtitle wrapped to a
// pleasing width, or a list of up to three responses, one a line.
#pragma once

#include "Game/GUI/DrawFont.h"

class Subtitles {
public:
    static constexpr int kMaxLines = 4;
    static constexpr int kLineSize = 1024;
    enum EState : int {
        eNew = 0,
        eShowing = 1,
        eFading = 2,
        eDone = 3,
    };

    Subtitles();

    void ClearAll();
    void AddLine(const char* text);
    // Wraps the text (cut in place) into at most the maximum lines; the last takes what is left.
    void SetText(char* text, int value);
    void SetResponses(char* a, char* b, char* c);
    void DisplaySubtitles();

    int GetLineCount() const { return m_iLineCount; }
    const char* GetLine(int i) const { return i >= 0 && i < m_iLineCount ? m_aszLines[i] : nullptr; }
    int GetWrapWidth() const { return m_iWrapWidth; }
    int GetValue() const { return m_iValue; }
    bool IsSubtitleText() const { return m_bSubtitleText != 0; }
    int GetState() const { return m_iState; }
    void SetState(int state) { m_iState = state; }
    float GetTimer() const { return m_fTimer; }
    void SetTimer(float seconds) { m_fTimer = seconds; }

private:
    DrawFont::EFonts m_eFont = DrawFont::SmallerFont;
    int m_iWrapWidth = 0;
    int m_iMaxLines = 2;
    float m_fTimer = 0.0f;
    int m_iState = eNew;
    int m_iValue = 0;
    int m_bSubtitleText = 1;
    int m_iLineCount = 0;
    char m_aszLines[kMaxLines][kLineSize];
};
