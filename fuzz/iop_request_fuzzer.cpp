// Requests to the I/O processor's file server as the main CPU sends them: each record of the input
// is one call (a function byte, a length byte, then that many bytes of request), served in order
// against a small disc folder, with reads landing in console main memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConsoleSdk/Iop/IopFileServer.h"
#include "ConsoleSdk/MemoryMap.h"

namespace {

std::string g_disc;

void Put(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sdk::MapConsoleMemory();
    const std::filesystem::path disc =
        std::filesystem::temp_directory_path() / ("talvo-fuzz-disc-" + std::to_string(std::rand()));
    // A data file with a version, a plain file, and a link that leads out of the disc.
    const unsigned char versioned[] = {'V', 'R', 'S', 'C', 1, 1, 16, 0,  0, 0, 1, 0, 7, 0, 0,
                                       0,   2,   4,   0,   0, 0, 0,  12, 0, 0, 0, 4, 0, 0, 0};
    Put(disc / "DATA" / "A.SDU", std::string(reinterpret_cast<const char*>(versioned), sizeof versioned));
    Put(disc / "README.TXT", "plain text on the disc\n");
    std::error_code ec;
    std::filesystem::create_symlink("/etc/hostname", disc / "OUT.TXT", ec);
    g_disc = disc.string();
    sdk::iop::SetDiscFolder(g_disc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sdk::iop::FileServer& server = sdk::iop::TheFileServer();
    std::vector<uint8_t> answer;
    size_t at = 0;
    for (int calls = 0; calls < 32 && at + 2 <= size; ++calls) {
        const unsigned int function = data[at] % 6;
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const std::vector<uint8_t> request(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        answer.clear();
        server.Serve(function, request.data(), request.size(), answer);
    }
    server.CloseAll();
    std::string host;
    sdk::iop::MapDiscPath(g_disc, std::string(reinterpret_cast<const char*>(data), size).c_str(), host);
    return 0;
}
