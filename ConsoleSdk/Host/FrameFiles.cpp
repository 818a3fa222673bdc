#include "ConsoleSdk/Host/FrameFiles.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Host/Png.h"

namespace sdk::host {
namespace {
std::atomic<bool> g_quit{false};
}

bool QuitRequested() { return g_quit.load(); }
void RequestQuit() { g_quit.store(true); }
void ClearQuitRequest() { g_quit.store(false); }

void FrameFiles::Configure(const std::string& folder, unsigned every) {
    m_folder = folder;
    m_every = every ? every : 1;
    m_seen = m_written = 0;
    if (m_folder.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    gs::EnableFrameCapture(true);
}

bool FrameFiles::Present() {
    if (m_folder.empty()) return false;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!gs::TakeFrame(pixels, &w, &h)) return false;
    ++m_seen;
    if ((m_seen - 1) % m_every != 0) return false;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(m_seen));
    std::string path = (std::filesystem::path(m_folder) / name).string();
    if (!WritePng(path, pixels.data(), w, h)) {
        std::fprintf(stderr, "talvo: cannot write the frame '%s'\n", path.c_str());
        return false;
    }
    ++m_written;
    return true;
}

}  // namespace sdk::host
