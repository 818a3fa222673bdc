#include "Engine/Debug/Output.h"

// Minimal console until the on-screen console is built: everything is taken and dropped.
Output::Output() {}
Output::~Output() {}
void Output::PrintStats(const char*, ...) {}
void Output::PrintToConsoleID(int, const char*, ...) {}
void Output::Print(const char*, ...) {}
void Output::Error(const char*, ...) {}
void Output::SetLineText(int, const char*, int) {}
void Output::SetLines(int, int) {}
int Output::GetMaxLines() const { return 43; }
void Output::Clear() {}
void Output::SetOrigin(unsigned, unsigned, int) {}
void Output::Debug(const char*, ...) {}
