#include "ConsoleSdk/Deci2/HostFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
    const int fd = ::open((folder / file).c_str(), mode | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return -2;
    sdk::HostLock lk(g_lock);
    for (int i = 0; i < kMaxOpen; ++i)
        if (g_fds[i] < 0) {
            g_fds[i] = fd;
            return i;
        }
    lk.unlock();
    ::close(fd);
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
        if (n <= 0) return done > 0 ? done : -2;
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
    {
        sdk::HostLock lk(g_lock);
        fd = g_fds[handle];
        g_fds[handle] = -1;
    }
    if (fd < 0) return -1;
    return ::close(fd) == 0 ? 0 : -2;
}
