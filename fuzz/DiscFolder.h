// For fuzz targets that read their input from the disc through the disc's file server, as the engine
// reads its files: a host folder stands for the disc, removed at exit, and each input is written to
// one file on it before the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Sif/SifRpc.h"

namespace fuzz {

class DiscFolder {
public:
    // Makes the folder, boots the I/O processor over it and loads the resource module, which brings
    // the disc's file server. `file` is the name the input takes on the disc's root.
    DiscFolder(const char* tag, const char* file) {
        std::string pattern = std::string("/tmp/talvo-") + tag + "-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        static std::string s_folder;  // one disc a process; removed when it ends
        s_folder = pattern;
        std::atexit([] { std::filesystem::remove_all(s_folder); });
        m_hostFile = s_folder + "/" + file;
        sdk::iop::SetDiscFolder(s_folder);
        sdk::iop::Boot();
        sceSifInitRpc(0);
        if (sceSifLoadModule("cdrom0:\\IOP\\MODULES\\RSRCIOP.IRX;1", 0, nullptr) < 0) std::abort();
    }

    // Puts the input's bytes in the file, replacing the last input's.
    void Write(const uint8_t* data, size_t size) const {
        FILE* f = std::fopen(m_hostFile.c_str(), "wb");
        if (!f) std::abort();
        if (size && std::fwrite(data, 1, size, f) != size) std::abort();
        std::fclose(f);
    }

private:
    std::string m_hostFile;
};

}  // namespace fuzz
