#include "ToolSupport.h"

#include <cerrno>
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

}  // namespace

bool ReadHostFile(const std::string& path, std::vector<uint8_t>* out, std::string* error, uint64_t limit) {
    out->clear();
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        out->clear();
        return false;
    };
    std::error_code ec;
    if (fs::is_directory(path, ec)) return fail(Reason(EISDIR));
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

bool WriteHostFileReplacing(const std::string& path, const void* data, size_t size, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) return fail("is a symbolic link; not written through");
    if (fs::is_directory(path, ec)) return fail(Reason(EISDIR));
    std::random_device rd;
    const fs::path target(path);
    const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".new-" +
                                                  std::to_string(rd()) + std::to_string(rd()));
    errno = 0;
    std::FILE* f = std::fopen(temp.c_str(), "wbx");  // a new file, never an existing one
    if (!f) return fail(Reason(errno));
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    int e = ok ? 0 : errno;
    if (std::fflush(f) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok) {
        fs::rename(temp, target, ec);
        if (ec) {
            ok = false;
            e = ec.value();
        }
    }
    if (!ok) {
        fs::remove(temp, ec);
        return fail(Reason(e));
    }
    return true;
}

int StandardOptions(int argc, char** argv, const char* tool, const char* usage) {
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

}  // namespace tools
