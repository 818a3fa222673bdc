#include "ConsoleSdk/Host/FrameFiles.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Host/Png.h"

namespace sdk::host {
namespace {
std::atomic<bool> g_quit{false};
std::atomic<bool> g_failed{false};
}  // namespace

bool QuitRequested() { return g_quit.load(); }
void RequestQuit() { g_quit.store(true); }
void ClearQuitRequest() { g_quit.store(false); }

void ReportRunFailure() { g_failed.store(true); }
bool RunFailed() { return g_failed.load(); }
void ClearRunFailure() { g_failed.store(false); }

FrameFiles::~FrameFiles() {
    if (Enabled()) gs::EnableFrameQueue(false);
}

bool FrameFiles::Configure(const std::string& folder, unsigned every, std::string* error) {
    m_folder = folder;
    m_every = every ? every : 1;
    m_seen = m_written = 0;
    m_failed = false;
    if (m_folder.empty()) return true;
    auto refuse = [&](const std::string& why) {
        if (error) *error = "cannot write frames into '" + folder + "': " + why;
        m_folder.clear();
        return false;
    };
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    if (ec) return refuse(ec.message());
    if (!std::filesystem::is_directory(m_folder, ec)) return refuse("not a folder");
    // A folder that takes no file fails here, once, rather than at every frame.
    if (access(m_folder.c_str(), W_OK | X_OK) != 0) return refuse(std::strerror(errno));
    gs::EnableFrameQueue(true);
    return true;
}

bool FrameFiles::Present() {
    if (m_folder.empty()) return false;
    bool wrote = false;
    std::vector<uint32_t> pixels;
    uint64_t number = 0;
    while (!m_failed && gs::TakeQueuedFrame(pixels, &number)) {
        m_seen = number;
        if ((number - 1) % m_every != 0) continue;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(number));
        std::string path = (std::filesystem::path(m_folder) / name).string();
        std::string why;
        if (!WritePng(path, pixels.data(), gs::kDisplayWidth, gs::kDisplayHeight, &why)) {
            std::fprintf(stderr, "talvo: cannot write the frame '%s': %s\n", path.c_str(), why.c_str());
            m_failed = true;
            ReportRunFailure();
            RequestQuit();
            gs::EnableFrameQueue(false);
            break;
        }
        ++m_written;
        wrote = true;
    }
    return wrote;
}

void FrameFiles::Close() {
    if (m_folder.empty()) return;
    gs::WaitForLastFlip();
    Present();
    gs::EnableFrameQueue(false);
    m_folder.clear();
}

}  // namespace sdk::host
