// The calls the engine's services took, in order, recorded only while a test asks for it (Start),
// so that a test of an order reads what the real services did. Off, a record costs one test.
#pragma once

#include <string>
#include <vector>

namespace ServiceTrace {

// Empties the trace and records from now on; Stop ends recording and keeps what was recorded.
void Start();
void Stop();
bool IsOn();

void Record(const char* call);
// "<name> <value>": a call told apart by its argument.
void Record(const char* call, int value);
void Record(const char* call, const char* argument);
void Record(const char* call, int first, int second);

// The trace, oldest first, for a test to read or empty while no other thread records.
std::vector<std::string>& Entries();

}  // namespace ServiceTrace
