// What every content tool shares: reading and writing host files with messages that name the file
// and the system's reason, outputs replaced whole (written beside, then renamed over), and the
// standard options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Reads a whole host file; false with "PATH: reason" in *error (a directory, a missing file, a
// read error, or more than `limit` bytes).
bool ReadHostFile(const std::string& path, std::vector<uint8_t>* out, std::string* error,
                  uint64_t limit = UINT64_MAX);

// Writes `size` bytes to a new file beside `path`, then renames it over `path`: a failed write
// leaves the old file as it was. Refuses to replace a symbolic link. False with "PATH: reason".
bool WriteHostFileReplacing(const std::string& path, const void* data, size_t size, std::string* error);

// --help (usage to standard output) and --version: the exit status 0 when argv[1] is one of them,
// else -1.
int StandardOptions(int argc, char** argv, const char* tool, const char* usage);

// A decimal number of at most `max`; false for anything else (signs, spaces, other bases).
bool ParseDecimal(const std::string& text, uint64_t max, uint64_t* value);

}  // namespace tools
