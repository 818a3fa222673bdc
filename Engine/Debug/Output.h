// Output: the console object every subsystem reports through. Two on-screen text consoles of a few
// lines each (0 top left for messages, 1 top right for statistics), the development host channel
// (Debug) and the error sink (Error). There is exactly one; it belongs to g_Debug.
#pragma once

#include <cstdarg>

#include "Engine/Math/PackedColor.h"
#include "Shared/Dynarray.h"

class TLCriticalSection;

enum EConsoleColor : int {
    CONSOLE_COLOR_WHITE = 0,
    CONSOLE_COLOR_RED = 1,
    CONSOLE_COLOR_GREEN = 2,
    CONSOLE_COLOR_BLUE = 3,
    CONSOLE_COLOR_DARK_RED = 4,
    CONSOLE_COLOR_DARK_GREEN = 5,
    CONSOLE_COLOR_DARK_BLUE = 6,
};

enum EFontSize : int {
    FONTSIZE_MEDIUM = 0,  // 1.15
    FONTSIZE_LARGE = 1,   // 1.25
    FONTSIZE_HUGE = 2,    // 1.5
    FONTSIZE_NORMAL = 3,  // 1.0
};

// The text scale both consoles share.
extern float g_rFontScale;

// One console line: at most 255 characters and the terminating zero.
struct OutputLine {
    static constexpr int kSize = 256;

    OutputLine() { Initialize(); }
    void Initialize();
    void SetText(const char* text);
    int Length() const;
    // Draws text when it is not null, else the line's own text.
    void Render(int x, int y, PackedColor colour, const char* text, float scaleX, float scaleY) const;

    char m_szText[kSize];
};
static_assert(sizeof(OutputLine) == 256, "a console line is a fixed 256-byte record");

struct TalvoConsole {
    void Intialize(int x, int y);

    int m_iLineLimit;
    DynamicArray<OutputLine, 2> m_Lines;  // oldest first
    int m_iOriginX;
    int m_iOriginY;
};

class Output final {
public:
    enum : unsigned {
        FLAG_ENABLED = 1,
        FLAG_LOWER_CASE = 2,
        FLAG_KILLED = 4,
    };
    static constexpr int kDefaultLineLimit = 3;
    static constexpr int kMaxLineLength = OutputLine::kSize - 1;

    Output();
    ~Output();  // no virtual destructor: its owner destroys it directly

    virtual void PrintStats(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void PrintToConsoleID(int id, const char* format, ...) __attribute__((format(printf, 3, 4)));
    virtual void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Takes the message and drops it for the player; it is kept in the error sink (ErrorSink.h).
    virtual void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void SetLineText(int index, const char* text, int id);
    virtual void SetLines(int lines, int id);
    virtual int GetMaxLines() const;
    virtual void Clear();
    // Both consoles empty at their first places and limits, output off and the font at its first
    // size, as at program start.
    void Reset();
    virtual void SetOrigin(unsigned x, unsigned y, int id);
    virtual void Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Draws console id, or both for -1; 1 when it drew.
    int RenderOutputText(int id);

    // What the consoles ask of the display they are drawn on, which lies above this area: engine
    // start-up hands these in (Display::ConsoleScreen). Without them there is no display.
    struct ScreenCalls {
        bool (*present)() = nullptr;
        bool (*isTextConsole)() = nullptr;  // a display of text alone: each new line redraws it
        bool (*isVisible)() = nullptr;
        int (*height)() = nullptr;
        void (*clearSurface)() = nullptr;
        void (*updateFrame)() = nullptr;
    };
    static void SetScreenCalls(const ScreenCalls& calls) { s_Screen = calls; }

    PackedColor GetConsoleColor() const;
    void SetConsoleColor(EConsoleColor colour) { m_eColor = colour; }
    static void SetFontSize(EFontSize size);

    void Enable(bool on);
    void KillOutput(bool kill);
    void EnableLowerCase(bool on);
    bool IsEnabled() const { return (m_uFlags & FLAG_ENABLED) != 0; }
    bool IsLowerCaseEnabled() const { return (m_uFlags & FLAG_LOWER_CASE) != 0; }
    bool IsOutputKilled() const { return (m_uFlags & FLAG_KILLED) != 0; }

    int NumAvailableLines(int id) const;
    int NumUsedLines(int id) const;
    // The text of line index of console id (oldest first), or null.
    const char* GetLineText(int index, int id) const;
    int GetOriginX(int id) const;
    int GetOriginY(int id) const;

private:
    void AddLine(int id, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
    TalvoConsole* Console(int id);
    const TalvoConsole* Console(int id) const;
    int RenderConsole(int id);
    static bool HasScreen() { return s_Screen.present != nullptr && s_Screen.present(); }

    static ScreenCalls s_Screen;
    unsigned m_uFlags;
    TalvoConsole m_Consoles[2];
    TLCriticalSection* m_pLock;
    EConsoleColor m_eColor;
};
