// Output: the console object every subsystem reports through (two on-screen consoles, the
// development host channel and the error sink). There is exactly one; it belongs to g_Debug.
#pragma once

class Output final {
public:
    Output();
    ~Output();  // no virtual destructor: its owner destroys it directly

    virtual void PrintStats(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void PrintToConsoleID(int id, const char* format, ...) __attribute__((format(printf, 3, 4)));
    virtual void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void SetLineText(int index, const char* text, int id);
    virtual void SetLines(int lines, int id);
    virtual int GetMaxLines() const;
    virtual void Clear();
    virtual void SetOrigin(unsigned x, unsigned y, int id);
    virtual void Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
