// Engine statistics and the developer listings. These least forms report nothing yet; the
// developer-tools work builds the figures and listings on them.
#pragma once

void EngineInitStats();
// The basic figures of the frame, on the statistics console.
void EngineDisplayBasicStats();
void EngineDisplayClosingStatistics();

// The developer listings, one a frame while its menu state is on.
void ListDataProfile();
void ListRunningObjects();
void ListAllObjects();
void ListAllLinks();
