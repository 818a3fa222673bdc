// A temporary disc folder and an I/O processor serving it with the resource-server module loaded.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Sif/SifRpc.h"

namespace testsupport {

class TempDisc {
public:
    TempDisc() {
        std::random_device rd;
        m_root = std::filesystem::temp_directory_path() /
                 ("talvo-disc-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_root);
    }
    ~TempDisc() {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    TempDisc(const TempDisc&) = delete;
    TempDisc& operator=(const TempDisc&) = delete;

    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
        std::filesystem::path p = m_root / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void Write(const std::string& relative, const std::string& text) const {
        Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::string Root() const { return m_root.string(); }

private:
    std::filesystem::path m_root;
};

// Bytes whose value tells their position.
inline std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return v;
}

inline void BootIop(const std::string& disc, bool withResourceServer = true) {
    sdk::KernelBoot();
    sdk::iop::SetDiscFolder(disc);
    sdk::iop::Boot();
    sceSifInitRpc(0);
    if (withResourceServer) sceSifLoadModule("cdrom0:\\IOP\\MODULES\\RSRCIOP.IRX;1", 0, nullptr);
}

inline uint32_t Word(const std::vector<uint8_t>& v, size_t at) {
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

// Yields the console CPU until `done` holds; false after five seconds.
template <typename F>
bool RunUntil(F done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        sdk::KernelYield();
    }
    return true;
}

}  // namespace testsupport
