#include "ConsoleSdk/Deci2/HostFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "ConsoleSdk/KernelHost.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxOpen = 8;
constexpr char kDevice[] = "host:";

std::mutex g_lock;
std::string g_folder;  // empty: the default
int g_fds[kMaxOpen] = {-1, -1, -1, -1, -1, -1, -1, -1};
// An open file's host path, an exclusive one's temporary (empty otherwise), and whether a write
// failed.
struct Publish {
    std::string temp, target;
    bool failed = false;
};
Publish g_publish[kMaxOpen];
unsigned g_serial = 0;

void Report(const std::string& path, int error) {
    std::fprintf(stderr, "talvo: host file %s: %s\n", path.c_str(), std::strerror(error));
}

int HostFd(int handle) {
    if (handle < 0 || handle >= kMaxOpen) return -1;
    sdk::HostLock lk(g_lock);
    return g_fds[handle];
}

}  // namespace

namespace sdk::host {

std::string DefaultHostFolder() {
    // A relative XDG_DATA_HOME is invalid and ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return (fs::path(xdg) / "talvo" / "screenshots").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : ".") / ".local" / "share" / "talvo" / "screenshots").string();
}

void SetHostFolder(const std::string& folder) {
    sdk::HostLock lk(g_lock);
    g_folder = folder;
}

std::string HostFolder() {
    {
        sdk::HostLock lk(g_lock);
        if (!g_folder.empty()) return g_folder;
    }
    return DefaultHostFolder();
}

bool IsValidHostFileName(const char* name) {
    if (!name || !*name) return false;
    const size_t n = std::strlen(name);
    if (n > kMaxHostFileName) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

}  // namespace sdk::host

int sceOpen(const char* name, int flags, ...) {
    if (!name || std::strncmp(name, kDevice, sizeof kDevice - 1) != 0) return -1;
    const char* file = name + sizeof kDevice - 1;
    if (!sdk::host::IsValidHostFileName(file)) return -1;

    int mode = 0;
    switch (flags & SCE_RDWR) {
        case SCE_RDONLY:
            mode = O_RDONLY;
            break;
        case SCE_WRONLY:
            mode = O_WRONLY;
            break;
        case SCE_RDWR:
            mode = O_RDWR;
            break;
        default:
            return -1;
    }
    if (flags & SCE_CREAT) mode |= O_CREAT;
    if (flags & SCE_TRUNC) mode |= O_TRUNC;

    const fs::path folder = sdk::host::HostFolder();
    std::error_code ec;
    if (flags & SCE_CREAT) fs::create_directories(folder, ec);
    const bool exclusive = (flags & SCE_CREAT) && (flags & SCE_EXCL);
    std::string temp;
    int fd;
    if (exclusive) {
        struct stat st {};
        if (::lstat((folder / file).c_str(), &st) == 0) return kHostFileExists;
        {
            sdk::HostLock lk(g_lock);
            temp = (folder / ("." + std::string(file) + ".part-" + std::to_string(::getpid()) + "-" +
                              std::to_string(++g_serial)))
                       .string();
        }
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    } else {
        fd = ::open((folder / file).c_str(), mode | O_CLOEXEC | O_NOFOLLOW, 0644);
    }
    if (fd < 0) {
        // A file asked for reading that is not there is the caller's answer (a free name, an
        // optional file), not a fault of the host.
        if (errno != ENOENT || (flags & SCE_CREAT)) Report((folder / file).string(), errno);
        return -2;
    }
    sdk::HostLock lk(g_lock);
    for (int i = 0; i < kMaxOpen; ++i)
        if (g_fds[i] < 0) {
            g_fds[i] = fd;
            g_publish[i] = Publish{temp, (folder / file).string(), false};
            return i;
        }
    lk.unlock();
    ::close(fd);
    if (exclusive) ::unlink(temp.c_str());
    return -2;
}

int sceWrite(int handle, const void* data, int count) {
    const int fd = HostFd(handle);
    if (fd < 0 || count < 0 || (count > 0 && !data)) return -1;
    const auto* p = static_cast<const char*>(data);
    int done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int e = n < 0 ? errno : ENOSPC;
            sdk::HostLock lk(g_lock);
            if (!g_publish[handle].failed) Report(g_publish[handle].target, e);
            g_publish[handle].failed = true;
            return done > 0 ? done : -2;
        }
        done += static_cast<int>(n);
    }
    return done;
}

int sceRead(int handle, void* data, int count) {
    const int fd = HostFd(handle);
    if (fd < 0 || count < 0 || (count > 0 && !data)) return -1;
    ssize_t n;
    do n = ::read(fd, data, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    return n < 0 ? -2 : static_cast<int>(n);
}

int sceClose(int handle) {
    if (handle < 0 || handle >= kMaxOpen) return -1;
    int fd;
    Publish publish;
    {
        sdk::HostLock lk(g_lock);
        fd = g_fds[handle];
        g_fds[handle] = -1;
        publish = std::move(g_publish[handle]);
        g_publish[handle] = Publish{};
    }
    if (fd < 0) return -1;
    const bool closed = ::close(fd) == 0;
    if (publish.temp.empty()) return closed ? 0 : -2;
    // link() never replaces: a name another program took since the open stays its own.
    int result = 0;
    if (!closed) {
        Report(publish.target, errno);
        result = -2;
    } else if (publish.failed) {
        result = -2;
    } else if (::link(publish.temp.c_str(), publish.target.c_str()) != 0) {
        result = errno == EEXIST ? kHostFileExists : -2;
        if (result == -2) Report(publish.target, errno);
    }
    ::unlink(publish.temp.c_str());
    return result;
}
