#include "Engine/Data/InflateStream.h"

#include <zlib.h>

#include "Engine/Debug/ServiceTrace.h"
#include "Include/ThreadSafe.h"

z_stream zstrmInflate;

namespace {
int s_iNextFailure = 0;
}  // namespace

int InitializeInflateStream() {
    ServiceTrace::Record("InitializeInflateStream");
    if (const int failure = s_iNextFailure) {
        s_iNextFailure = 0;
        return failure;
    }
    zstrmInflate = z_stream{};
    zstrmInflate.zalloc = &ZlibAlloc;
    zstrmInflate.zfree = &ZlibFree;
    return inflateInit(&zstrmInflate);
}

void EndInflateStream() {
    ServiceTrace::Record("EndInflateStream");
    if (zstrmInflate.state) inflateEnd(&zstrmInflate);
    zstrmInflate = z_stream{};
}

void FailNextInflateStreamInit(int code) { s_iNextFailure = code; }
