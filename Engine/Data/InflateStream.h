// The program's one shared inflate stream (zstrmInflate), set up by EngineInit with zlib's
// allocation going through the program heap, and ended by EngineClose.
#pragma once

struct z_stream_s;

extern z_stream_s zstrmInflate;

// 0, or zlib's code of the failure.
int InitializeInflateStream();
void EndInflateStream();

// Makes the next InitializeInflateStream fail with this code (0: none), as zlib does when it finds
// no memory; for tests.
void FailNextInflateStreamInit(int code);
