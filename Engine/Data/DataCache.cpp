#include "Engine/Data/DataCache.h"

// No units are kept yet, so there is nothing to list.
void DataCache::DebugDumpPending() const {}
