#include "Engine/Core/StringCommand.h"

#include <cstring>

#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/EngineFlags.h"
#include "Include/ExceptionHandler.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Debug/EngineCounters.h"

StringCommand::StringCommand() : m_szCommand{} {}

StringCommand::~StringCommand() {
    for (char* argument : m_Arguments) delete[] argument;
}

void StringCommand::SetCommand(const char* text, int length) {
    int n = length < kCommandSize - 1 ? length : kCommandSize - 1;
    if (n < 0) n = 0;
    std::memcpy(m_szCommand, text, static_cast<size_t>(n));
    m_szCommand[n] = 0;
}

void StringCommand::AddArgument(const char* text, int length) {
    char* argument = new char[static_cast<size_t>(length) + 1];
    std::memcpy(argument, text, static_cast<size_t>(length));
    argument[length] = 0;
    m_Arguments.Add(argument);
}

namespace {

bool IsBreak(char c) { return c == ' ' || c == '+' || c == '/' || c == '-' || c == '"'; }

}  // namespace

// Every token is introduced by the character in front of it: "+", "-" or "/" start a command, a
// double quote a quoted token, anything else a plain one. The first character of the text is
// always an introducer.
void TalvoEngineInterface::ParseCommandLine(const char* text, StringCommandHandler handler) {
    if (!text) return;
    StringCommand* current = nullptr;
    const char* p = text;
    while (*p) {
        const char introducer = *p;
        const char* start = p + 1;
        const char* end = start;
        const bool quoted = introducer == '"';
        if (quoted) {
            while (*end && *end != '"') ++end;
        } else {
            while (*end && !IsBreak(*end)) ++end;
        }
        const int n = static_cast<int>(end - start);
        if (n > 0) {
            if (introducer == '+' || introducer == '-' || introducer == '/') {
                if (current) {
                    handler(current);
                    delete current;
                }
                current = new StringCommand();
                current->SetCommand(start, n);
            } else if (current) {
                current->AddArgument(start, n);
            } else {
                // A token before any command names the game library; cut to the name buffer.
                int copy = n < kQFLFileSize - 1 ? n : kQFLFileSize - 1;
                std::memcpy(g_tszQFLFile, start, static_cast<size_t>(copy));
                g_tszQFLFile[copy] = 0;
            }
        }
        p = start + n;
        // Pass the closing quote, but never the end of the text.
        if (quoted && *p) ++p;
    }
    if (current) {
        handler(current);
        delete current;
    }
}

bool EngineProcessStringCommand(const StringCommand* command) {
    Output* output = g_Debug.GetOutput();
    output->Debug("\nCommand: %s\n", command->GetCommand());
    for (int i = 0; i < command->NumArguments(); ++i)
        output->Debug("Arg%d: %s\n", i + 1, command->GetArgument(i));

    char lower[257];
    const char* word = command->GetCommand();
    int i = 0;
    for (; word[i] && i < 256; ++i) {
        char c = word[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    lower[i] = 0;
    if (std::strcmp(lower, "dedicated") == 0) {
        g_fInitEnableConsoleMode = 1;
        return true;
    }
    if (std::strcmp(lower, "framestats") == 0) {
        g_fLogFrameStats = 1;
        return true;
    }
    if (std::strcmp(lower, "setup") == 0) {
        g_fInitForceOptions = 1;
        return true;
    }
    // Developer-menu entries by label, switched on from the start: +devflag "Display Messages".
    if (std::strcmp(lower, "devflag") == 0) {
        for (int a = 0; a < command->NumArguments(); ++a)
            g_pDebugFlags->SwitchOnByLabel(command->GetArgument(a));
        return true;
    }
    if (std::strcmp(word, "no_except") == 0) {
        g_fDisableExceptionHandling = 1;
        return true;
    }
    return false;
}
