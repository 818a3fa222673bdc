// Reads the bytes as a database descriptor, as the database manager does: put on the disc and
// opened through the disc's file server.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "ConsoleTurn.h"
#include "Engine/Data/DatabaseDescriptor.h"
#include "Include/FileIO_PSX2.h"

namespace {
std::string g_File;  // the descriptor on the host folder that stands for the disc
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();  // the file's read buffer lives on the console heap
    char folder[] = "/tmp/talvo-descriptor-fuzz-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    static const std::string disc = folder;
    std::atexit([] { std::filesystem::remove_all(disc); });
    g_File = disc + "/FUZZ.db";
    sdk::iop::SetDiscFolder(disc);
    sdk::iop::Boot();
    sceSifInitRpc(0);
    // The resource module brings the disc's file server.
    if (sceSifLoadModule("cdrom0:\\IOP\\MODULES\\RSRCIOP.IRX;1", 0, nullptr) < 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(g_File.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        std::abort();
    }
    fuzz::ConsoleTurn turn;
    File file;
    if (!file.Open("cdrom0:\\FUZZ.db", FILETYPE_READ)) std::abort();  // the file is there
    int id = 0;
    ReadDatabaseDescriptor(file, &id);
    file.Close();
    return 0;
}
