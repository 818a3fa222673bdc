#include "Engine/Debug/Output.h"

#include <cstdio>
#include <cstring>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Debug/ObjectDebugOutput.h"
#include "Include/FileIO_PSX2.h"
#include "Include/TL_CriticalSection_PS2.h"

float g_rFontScale = 1.0f;

Output::ScreenCalls Output::s_Screen;

namespace {

// Without a display the console's own picture height stands in for the display's.
constexpr int kDefaultDisplayHeight = 448;
// Messages given to Error are recorded up to this length.
constexpr int kErrorMessageSize = 1024;

class LockGuard {
public:
    explicit LockGuard(TLCriticalSection* lock) : m_pLock(lock) { m_pLock->Enter(); }
    ~LockGuard() { m_pLock->Leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    TLCriticalSection* m_pLock;
};

// The number of newest lines to keep: drops the oldest until count <= limit.
void TrimOldest(DynamicArray<OutputLine, 2>& lines, int limit) {
    const int excess = lines.Count() - limit;
    if (excess <= 0) return;
    for (int i = 0; i < limit; ++i) lines[i] = lines[i + excess];
    for (int i = 0; i < excess; ++i) lines.RemoveLast();
}

}  // namespace

// ---- OutputLine -----------------------------------------------------------------------------------

void OutputLine::Initialize() { std::memset(m_szText, 0, sizeof m_szText); }

void OutputLine::SetText(const char* text) {
    std::strncpy(m_szText, text, kSize - 1);
    m_szText[kSize - 1] = '\0';
}

int OutputLine::Length() const { return static_cast<int>(std::strlen(m_szText)); }

void OutputLine::Render(int x, int y, PackedColor colour, const char* text, float scaleX,
                        float scaleY) const {
    ObjectDebugOutput* out = g_Debug.GetObjectDebugOutput();
    if (out == nullptr) return;
    out->DrawString(text != nullptr ? text : m_szText, x, y, colour, scaleX, scaleY);
}

// ---- TalvoConsole ---------------------------------------------------------------------------------

void TalvoConsole::Intialize(int x, int y) {
    m_iLineLimit = Output::kDefaultLineLimit;
    m_Lines.Clear();
    m_iOriginX = x;
    m_iOriginY = y;
}

// ---- Output ---------------------------------------------------------------------------------------

Output::Output() : m_uFlags(0), m_pLock(new TLCriticalSection), m_eColor(CONSOLE_COLOR_WHITE) {
    m_Consoles[0].Intialize(19, 9);
    m_Consoles[1].Intialize(436, 9);
}

Output::~Output() {
    m_Consoles[0].m_Lines.Clear();
    m_Consoles[1].m_Lines.Clear();
    delete m_pLock;
    m_pLock = nullptr;
}

TalvoConsole* Output::Console(int id) { return (id == 0 || id == 1) ? &m_Consoles[id] : nullptr; }
const TalvoConsole* Output::Console(int id) const { return (id == 0 || id == 1) ? &m_Consoles[id] : nullptr; }

void Output::AddLine(int id, const char* format, va_list args) {
    if (!IsEnabled() && id != 1) return;
    TalvoConsole* console = Console(id);
    if (console == nullptr) return;
    {
        LockGuard guard(m_pLock);
        DynamicArray<OutputLine, 2>& lines = console->m_Lines;
        if (lines.Count() >= console->m_iLineLimit && lines.Count() > 0) lines.Remove(0);
        OutputLine& line = lines[lines.Grow(1)];
        std::vsnprintf(line.m_szText, sizeof line.m_szText, format, args);
    }
    if (HasScreen() && s_Screen.isTextConsole()) {
        s_Screen.clearSurface();
        RenderOutputText(id);
        s_Screen.updateFrame();
    }
}

void Output::PrintStats(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AddLine(1, format, args);
    va_end(args);
}

void Output::PrintToConsoleID(int id, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AddLine(id, format, args);
    va_end(args);
}

void Output::Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AddLine(0, format, args);
    va_end(args);
}

void Output::Error(const char* format, ...) {
    char message[kErrorMessageSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    ErrorSink::Record(message);
}

void Output::Debug(const char* format, ...) {
    if (IsOutputKilled()) return;
    // Each caller formats in storage of its own: no lock. The line and its end go out in one
    // write, so that a level load's messages cost one system call each and no other thread's
    // text lands between a line and its end.
    char text[OutputLine::kSize + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, OutputLine::kSize, format, args);
    va_end(args);
    const size_t length = std::strlen(text);
    text[length] = '\n';
    text[length + 1] = '\0';
    OutputDebugString(text);
}

void Output::SetLineText(int index, const char* text, int id) {
    TalvoConsole* console = Console(id);
    if (console == nullptr) return;
    LockGuard guard(m_pLock);
    if (index < 0 || index >= console->m_Lines.Count()) return;
    OutputLine& line = console->m_Lines[index];
    line.Initialize();
    line.SetText(text);
}

void Output::SetLines(int lines, int id) {
    if (lines <= 0) return;
    TalvoConsole* console = Console(id);
    if (console == nullptr) return;
    LockGuard guard(m_pLock);
    const int maxLines = GetMaxLines();
    console->m_iLineLimit = lines > maxLines ? maxLines : lines;
    TrimOldest(console->m_Lines, console->m_iLineLimit);
}

int Output::GetMaxLines() const {
    const unsigned height = static_cast<unsigned>(HasScreen() ? s_Screen.height() : kDefaultDisplayHeight);
    const unsigned pitch =
        static_cast<unsigned>(static_cast<float>(ObjectDebugOutput::GetFontHeight()) * g_rFontScale + 0.5f);
    return static_cast<int>(height / pitch) - 1;
}

void Output::Clear() {
    LockGuard guard(m_pLock);
    m_Consoles[0].m_Lines.Clear();
}

void Output::Reset() {
    LockGuard guard(m_pLock);
    m_uFlags = 0;
    m_eColor = CONSOLE_COLOR_WHITE;
    g_rFontScale = 1.0f;
    m_Consoles[0].Intialize(19, 9);
    m_Consoles[1].Intialize(436, 9);
}

void Output::SetOrigin(unsigned x, unsigned y, int id) {
    TalvoConsole* console = Console(id);
    if (console == nullptr) return;
    LockGuard guard(m_pLock);
    console->m_iOriginX = static_cast<int>(x);
    console->m_iOriginY = static_cast<int>(y);
}

int Output::RenderOutputText(int id) {
    if (id == -1) {
        const int first = RenderConsole(0);
        const int second = RenderConsole(1);
        return (first && second) ? 1 : 0;
    }
    return RenderConsole(id);
}

int Output::RenderConsole(int id) {
    TalvoConsole* console = Console(id);
    if (console == nullptr) return 0;
    LockGuard guard(m_pLock);
    bool shown;
    if (id == 1) {
        const EngineDebugSettings* settings = g_Debug.GetDebugSettings();
        shown = settings != nullptr && Debug::GetMenuCalls().statsConsoleShown &&
                Debug::GetMenuCalls().statsConsoleShown(settings);
    } else {
        shown = IsEnabled();
    }
    if (!shown || console->m_Lines.Count() == 0 || !HasScreen() || !s_Screen.isVisible()) return 0;

    const PackedColor colour = GetConsoleColor();
    const float pitch = static_cast<float>(ObjectDebugOutput::GetFontHeight());
    for (int i = 0; i < console->m_Lines.Count(); ++i) {
        const int y = static_cast<int>(static_cast<float>(console->m_iOriginY) +
                                       static_cast<float>(i) * pitch * g_rFontScale);
        console->m_Lines[i].Render(console->m_iOriginX, y, colour, nullptr, g_rFontScale, g_rFontScale);
    }
    return 1;
}

PackedColor Output::GetConsoleColor() const {
    PackedColor colour;
    switch (m_eColor) {
        case CONSOLE_COLOR_RED:
            colour.Set(255, 0, 0, 255);
            break;
        case CONSOLE_COLOR_GREEN:
            colour.Set(0, 255, 0, 255);
            break;
        case CONSOLE_COLOR_BLUE:
            colour.Set(0, 0, 255, 255);
            break;
        case CONSOLE_COLOR_DARK_RED:
            colour.Set(127, 0, 0, 255);
            break;
        case CONSOLE_COLOR_DARK_GREEN:
            colour.Set(0, 127, 0, 255);
            break;
        case CONSOLE_COLOR_DARK_BLUE:
            colour.Set(0, 0, 127, 255);
            break;
        default:
            colour.Set(255, 255, 255, 255);
            break;
    }
    return colour;
}

void Output::SetFontSize(EFontSize size) {
    switch (size) {
        case FONTSIZE_MEDIUM:
            g_rFontScale = 1.15f;
            break;
        case FONTSIZE_LARGE:
            g_rFontScale = 1.25f;
            break;
        case FONTSIZE_HUGE:
            g_rFontScale = 1.5f;
            break;
        case FONTSIZE_NORMAL:
            g_rFontScale = 1.0f;
            break;
        default:
            break;
    }
}

void Output::Enable(bool on) {
    m_uFlags &= ~FLAG_ENABLED;
    if (on) {
        m_uFlags |= FLAG_ENABLED;
        KillOutput(false);
    }
}

void Output::KillOutput(bool kill) {
    m_uFlags &= ~FLAG_KILLED;
    if (kill) {
        m_uFlags &= ~FLAG_ENABLED;
        m_uFlags |= FLAG_KILLED;
    }
}

void Output::EnableLowerCase(bool on) {
    if (on) {
        m_uFlags |= FLAG_LOWER_CASE;
    } else {
        m_uFlags &= ~FLAG_LOWER_CASE;
    }
}

int Output::NumAvailableLines(int id) const {
    const TalvoConsole* console = Console(id);
    return console ? console->m_iLineLimit : 0;
}

int Output::NumUsedLines(int id) const {
    const TalvoConsole* console = Console(id);
    return console ? console->m_Lines.Count() : 0;
}

const char* Output::GetLineText(int index, int id) const {
    const TalvoConsole* console = Console(id);
    if (console == nullptr || index < 0 || index >= console->m_Lines.Count()) return nullptr;
    return console->m_Lines[index].m_szText;
}

int Output::GetOriginX(int id) const {
    const TalvoConsole* console = Console(id);
    return console ? console->m_iOriginX : 0;
}

int Output::GetOriginY(int id) const {
    const TalvoConsole* console = Console(id);
    return console ? console->m_iOriginY : 0;
}
