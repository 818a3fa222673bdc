// The header a data unit's first resource opens with: the unit's name, a second string, eight bytes
// and a third string. Readers keep the name or pass over it, and go on after the rest.
#pragma once

#include "Shared/DataResource.h"

// Reads the header: the name into `name` (cut to `size` with its terminator; skipped when null).
// 0, or the stream's first error; `nameRead` tells whether the name itself came in whole.
inline int ReadUnitHeader(DataResource& r, char* name = nullptr, unsigned int size = 0,
                          bool* nameRead = nullptr) {
    int e = r.Read(name, size);
    if (nameRead) *nameRead = e == 0;
    if (e == 0) e = r.Read(static_cast<char*>(nullptr), 0);
    if (e == 0) e = r.SkipData(8);
    if (e == 0) e = r.Read(static_cast<char*>(nullptr), 0);
    return e;
}
