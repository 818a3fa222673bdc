// StringCommand: one command of a command line, its word and its arguments. The command line is cut
// into commands by TalvoEngineInterface::ParseCommandLine; the engine's own handler,
// EngineProcessStringCommand, knows the switches "dedicated", "setup" and "no_except".
#pragma once

#include "Shared/Dynarray.h"

class StringCommand {
public:
    static constexpr int kCommandSize = 32;

    StringCommand();
    ~StringCommand();
    StringCommand(const StringCommand&) = delete;
    StringCommand& operator=(const StringCommand&) = delete;

    // Copies at most 31 characters (the smaller of length and 31).
    void SetCommand(const char* text, int length);
    void AddArgument(const char* text, int length);

    const char* GetCommand() const { return m_szCommand; }
    int NumArguments() const { return m_Arguments.Count(); }
    const char* GetArgument(int index) const { return m_Arguments[index]; }

private:
    char m_szCommand[kCommandSize];
    DynamicArray<char*, 1> m_Arguments;  // each its own heap string
};

// True when the command was one of the engine's switches.
bool EngineProcessStringCommand(const StringCommand* command);
