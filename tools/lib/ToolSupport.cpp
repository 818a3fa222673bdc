#include "ToolSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#ifndef TALVO_VERSION
#define TALVO_VERSION "0.1.0"
#endif

namespace tools {
namespace fs = std::filesystem;

namespace {

std::string Reason(int error) { return std::strerror(error ? error : EIO); }

// The temporaries open at this moment, for the signal handler: fixed slots of plain characters,
// since a handler may neither allocate nor take a lock.
constexpr int kTemporarySlots = 16;
constexpr size_t kTemporaryPath = 4096;
char g_temporaries[kTemporarySlots][kTemporaryPath];
volatile std::sig_atomic_t g_temporaryUsed[kTemporarySlots];

extern "C" void RemoveTemporariesAndDie(int signal) {
    for (int i = 0; i < kTemporarySlots; ++i)
        if (g_temporaryUsed[i]) ::unlink(g_temporaries[i]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void InstallTemporaryHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndDie;
        sigemptyset(&action.sa_mask);
        // Keep a disposition someone chose to ignore (nohup).
        struct sigaction previous {};
        if (::sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &action, nullptr);
    }
}

}  // namespace

int RegisterTemporary(const std::string& path) {
    InstallTemporaryHandlers();
    if (path.size() >= kTemporaryPath) return -1;
    for (int i = 0; i < kTemporarySlots; ++i) {
        if (g_temporaryUsed[i]) continue;
        std::memcpy(g_temporaries[i], path.c_str(), path.size() + 1);
        g_temporaryUsed[i] = 1;
        return i;
    }
    return -1;
}

void ReleaseTemporary(int slot) {
    if (slot >= 0 && slot < kTemporarySlots) g_temporaryUsed[slot] = 0;
}

bool ReadHostFile(const std::string& path, std::vector<uint8_t>* out, std::string* error, uint64_t limit) {
    out->clear();
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        out->clear();
        return false;
    };
    std::error_code ec;
    if (fs::is_directory(path, ec)) return fail(Reason(EISDIR));
    // A device or a pipe is not measured before it is read (/dev/zero never ends).
    const fs::file_status status = fs::status(path, ec);
    if (!ec && !fs::is_regular_file(status)) return fail("not a regular file");
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(Reason(errno));
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (out->size() + n > limit) {
            std::fclose(f);
            return fail("larger than " + std::to_string(limit) + " bytes");
        }
        out->insert(out->end(), buffer, buffer + n);
    }
    const bool bad = std::ferror(f) != 0;
    const int e = errno;
    std::fclose(f);
    if (bad) return fail(Reason(e));
    return true;
}

bool ReadHostText(const std::string& path, std::string* text, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadHostFile(path, &bytes, error, kMaxTextBytes)) return false;
    text->assign(bytes.begin(), bytes.end());
    return true;
}

bool CheckInputFile(const std::string& path, uint64_t limit, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) return fail(Reason(ec.value()));
    if (fs::is_directory(status)) return fail(Reason(EISDIR));
    if (!fs::is_regular_file(status)) return fail("not a regular file");
    const uint64_t size = fs::file_size(path, ec);
    if (ec) return fail(Reason(ec.value()));
    if (size > limit) return fail("larger than " + std::to_string(limit) + " bytes");
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(Reason(errno));
    std::fclose(f);
    return true;
}

ReplacingFile::~ReplacingFile() { Abandon(); }

bool ReplacingFile::Open(const std::string& path, std::string* error) {
    Abandon();
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    if (path.empty()) return fail("an empty output path");
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) return fail("is a symbolic link; not written through");
    if (fs::is_directory(path, ec)) return fail(Reason(EISDIR));
    // The rename would put a file in place of a device or a pipe (a tool run by root given
    // /dev/zero as its output replaced the device).
    struct stat old {};
    const bool replacing = ::stat(path.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) return fail("is not a regular file; not replaced");
    const fs::path target(path);
    // An output folder that is not there yet is made, as the build makes its own.
    if (target.has_parent_path() && !fs::exists(target.parent_path(), ec)) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) return fail(ec.message());
    }
    // One fixed temporary per target: a run killed outright leaves at most this one file, which
    // the next run removes. Whatever stands there (a leftover, a planted link) is unlinked, never
    // followed, and the new file is made afresh.
    const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".new");
    ::unlink(temp.c_str());
    errno = 0;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return fail(Reason(errno));
    // A rewrite keeps the mode the old file had (a 0600 output stays private).
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) {
        const int e = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(Reason(e));
    }
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        const int e = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(Reason(e));
    }
    m_path = path;
    m_temp = temp.string();
    m_error = 0;
    m_slot = RegisterTemporary(m_temp);
    return true;
}

bool ReplacingFile::Write(const void* data, size_t size) {
    if (!m_file || m_error) return false;
    errno = 0;
    if (size != 0 && std::fwrite(data, 1, size, m_file) != size) {
        m_error = errno ? errno : EIO;
        return false;
    }
    return true;
}

bool ReplacingFile::Commit(std::string* error) {
    if (!m_file) {
        if (error) *error = m_path + ": " + Reason(EBADF);
        return false;
    }
    int e = m_error;
    errno = 0;
    if (std::fflush(m_file) != 0 && !e) e = errno ? errno : EIO;
    errno = 0;
    if (std::fclose(m_file) != 0 && !e) e = errno ? errno : EIO;
    m_file = nullptr;
    if (!e) {
        std::error_code ec;
        fs::rename(m_temp, m_path, ec);
        if (ec) e = ec.value();
    }
    ReleaseTemporary(m_slot);
    m_slot = -1;
    if (e) {
        std::error_code ec;
        fs::remove(m_temp, ec);
        m_temp.clear();
        if (error) *error = m_path + ": " + Reason(e);
        return false;
    }
    m_temp.clear();
    return true;
}

void ReplacingFile::Abandon() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    ReleaseTemporary(m_slot);
    m_slot = -1;
    if (!m_temp.empty()) {
        std::error_code ec;
        fs::remove(m_temp, ec);
        m_temp.clear();
    }
}

bool WriteHostFileReplacing(const std::string& path, const void* data, size_t size, std::string* error) {
    ReplacingFile file;
    if (!file.Open(path, error)) return false;
    file.Write(data, size);
    return file.Commit(error);
}

int StandardOptions(int argc, char** argv, const char* tool, const char* usage) {
    // An empty path would name a hidden ".new" file in the current folder, not an output.
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '\0') continue;
        std::fprintf(stderr, "%s: argument %d is empty\n%s", tool, i, usage);
        return 2;
    }
    if (argc < 2) return -1;
    const std::string a = argv[1];
    if (a == "--help" || a == "-h") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (a == "--version") {
        std::printf("%s %s\n", tool, TALVO_VERSION);
        return 0;
    }
    return -1;
}

bool ParseDatabaseId(const char* tool, const char* text, uint64_t* id) {
    if (ParseDecimal(text, 0xFFFF, id) && *id >= 1) return true;
    std::fprintf(stderr, "%s: the database id must be a decimal number from 1 to 65535\n", tool);
    return false;
}

bool NextListLine(std::istream& in, std::string& line, int& number) {
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') return true;
    }
    return false;
}

int ToolArguments(int argc, char** argv, const char* tool, const char* usage, int least, int most) {
    if (const int standard = StandardOptions(argc, argv, tool, usage); standard >= 0) return standard;
    if (argc - 1 < least || argc - 1 > most) {
        std::fputs(usage, stderr);
        return 2;
    }
    return RefuseOptions(argc, argv, 1, tool, usage);
}

int RefuseOptions(int argc, char** argv, int first, const char* tool, const char* usage) {
    for (int i = first; i < argc; ++i) {
        if (argv[i][0] != '-') continue;
        std::fprintf(stderr, "%s: unknown option %s\n%s", tool, argv[i], usage);
        return 2;
    }
    return -1;
}

bool ParseDecimal(const std::string& text, uint64_t max, uint64_t* value) {
    if (text.empty() || text.size() > 19) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max) return false;
    *value = v;
    return true;
}

bool ParseSigned(const std::string& text, int64_t min, int64_t max, int64_t* value) {
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    if (!ParseDecimal(negative ? text.substr(1) : text, uint64_t(INT64_MAX), &magnitude)) return false;
    const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (v < min || v > max) return false;
    *value = v;
    return true;
}

bool ParseTextNumber(const std::string& text, uint64_t max, uint64_t* value) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return ParseDecimal(text, max, value);
    if (text.size() > 18) return false;
    uint64_t v = 0;
    for (size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        v = v * 16 + static_cast<uint64_t>(digit);
    }
    if (v > max) return false;
    *value = v;
    return true;
}

bool ParseFinite(const std::string& text, double* value) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
            return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

bool ParseFinite(const std::string& text, float* value) {
    double v = 0;
    if (!ParseFinite(text, &v) || std::fabs(v) > double(FLT_MAX)) return false;
    *value = static_cast<float>(v);
    return true;
}

}  // namespace tools
