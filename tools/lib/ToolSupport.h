// What every content tool shares: reading and writing host files with messages that name the file
// and the system's reason, outputs replaced whole (written beside, then renamed over), the
// standard options and the readers of numbers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

namespace tools {

// Little-endian fields appended to a file image.
inline void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutF32(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(out, bits);
}

// Text inputs (lists, tables, glyphs, samples) are read whole; none is near this size.
constexpr uint64_t kMaxTextBytes = uint64_t(256) << 20;

// Reads a whole host file; false with "PATH: reason" in *error (a directory, a missing file, a
// read error, or more than `limit` bytes).
bool ReadHostFile(const std::string& path, std::vector<uint8_t>* out, std::string* error,
                  uint64_t limit = UINT64_MAX);
// The same for a text input of at most kMaxTextBytes.
bool ReadHostText(const std::string& path, std::string* text, std::string* error);
// False with "PATH: reason" unless `path` is a regular file of at most `limit` bytes (for inputs
// a library opens itself).
bool CheckInputFile(const std::string& path, uint64_t limit, std::string* error);

// An output written to a new file beside `path` (".NAME.new", made afresh, never followed) and
// renamed over it by Commit: until then, and when anything fails or a signal ends the tool, the
// old file stays as it was and the new one is removed; the new file keeps the old one's mode.
// Refuses an empty path and to replace a symbolic link, a folder or anything but a plain file.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    bool Open(const std::string& path, std::string* error);
    // False once any write failed; the reason is kept for Commit.
    bool Write(const void* data, size_t size);
    bool Failed() const { return m_error != 0; }
    // Flushes, closes and renames; false with "PATH: reason".
    bool Commit(std::string* error);
    void Abandon();

private:
    std::string m_path, m_temp;
    std::FILE* m_file = nullptr;
    int m_error = 0;
    int m_slot = -1;
};

// A temporary that SIGTERM, SIGINT or SIGHUP remove before the tool dies (the handlers are
// installed with the first one); -1 when no slot is free. ReleaseTemporary(-1) does nothing.
int RegisterTemporary(const std::string& path);
void ReleaseTemporary(int slot);

// Writes `size` bytes to a new file beside `path`, then renames it over `path`: a failed write
// leaves the old file as it was. Refuses to replace a symbolic link. False with "PATH: reason".
bool WriteHostFileReplacing(const std::string& path, const void* data, size_t size, std::string* error);
inline bool WriteHostFileReplacing(const std::string& path, const std::string& text, std::string* error) {
    return WriteHostFileReplacing(path, text.data(), text.size(), error);
}

// The command line every tool starts with: --help or --version (StandardOptions, status 0), then
// from `least` to `most` arguments after the tool's name (else the usage on standard error, status
// 2), then no argument from the first on that starts with '-' (RefuseOptions). The exit status
// when the command line ends the tool, else -1.
constexpr int kAnyCount = 1 << 30;
int ToolArguments(int argc, char** argv, const char* tool, const char* usage, int least, int most);
// --help (usage to standard output) and --version: the exit status 0 when argv[1] is one of them;
// an empty argument anywhere is a usage error (status 2, the usage on standard error); else -1.
int StandardOptions(int argc, char** argv, const char* tool, const char* usage);
// Exit status 2 with "TOOL: unknown option ARG" and the usage when an argument from `first` on
// starts with '-' (a path that does: ./-name), else -1.
int RefuseOptions(int argc, char** argv, int first, const char* tool, const char* usage);

// A decimal number of at most `max`; false for anything else (signs, spaces, other bases).
bool ParseDecimal(const std::string& text, uint64_t max, uint64_t* value);
// A database id argument (1 to 65535); otherwise "TOOL: the database id must be ..." on standard
// error and false.
bool ParseDatabaseId(const char* tool, const char* text, uint64_t* id);

// The next line of a list file that says something: blank lines and '#' comments are skipped and
// a Windows line end is dropped. `number` counts every line read, for messages.
bool NextListLine(std::istream& in, std::string& line, int& number);
// A decimal number with an optional '-', from `min` to `max`.
bool ParseSigned(const std::string& text, int64_t min, int64_t max, int64_t* value);
// A number of a text form: decimal (a leading zero is still decimal), or hexadecimal written
// with "0x"; at most `max`.
bool ParseTextNumber(const std::string& text, uint64_t max, uint64_t* value);
// A finite decimal number (optionally signed, with a fraction and exponent); never nan, inf or
// a hexadecimal float.
bool ParseFinite(const std::string& text, double* value);
bool ParseFinite(const std::string& text, float* value);  // also within the range of a float

}  // namespace tools
