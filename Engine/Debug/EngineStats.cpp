#include "Engine/Debug/EngineStats.h"

void EngineInitStats() {}
void EngineDisplayBasicStats() {}
void EngineDisplayClosingStatistics() {}

void ListDataProfile() {}
void ListRunningObjects() {}
void ListAllObjects() {}
void ListAllLinks() {}
