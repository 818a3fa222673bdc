// gsreplay: plays a GS dump (written by sdk::gs::StartDump) through the GS stand-in and writes
// the picture of every vertical blank as a PNG file, printing each frame's hash.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Gs/GsDump.h"
#include "ConsoleSdk/Host/Png.h"
#include "ToolSupport.h"

namespace {

const char kUsage[] =
    "usage: gsreplay DUMP [OUTPUT-FOLDER]\n"
    "       gsreplay --help | --version\n"
    "Plays a GS dump and prints the hash of the picture at each vertical blank; with an output\n"
    "folder, also writes each picture there as frame-NNNNNN.png.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "gsreplay: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int done = tools::ToolArguments(argc, argv, "gsreplay", kUsage, 1, 2); done >= 0) return done;
    const std::string dump = argv[1];
    std::vector<uint8_t> file;
    std::string error;
    if (!tools::ReadHostFile(dump, &file, &error, uint64_t(4) << 30)) return Fail(error);
    const std::string out = argc == 3 ? argv[2] : "";
    if (!out.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(out, ec);
        if (ec) return Fail(out + ": " + ec.message());
        if (!std::filesystem::is_directory(out, ec)) return Fail(out + ": " + std::strerror(ENOTDIR));
    }
    if (!sdk::gs::RestoreDumpStart(file.data(), file.size())) return Fail(dump + ": not a GS dump");
    unsigned frames = 0;
    bool written = true;  // false when a frame file could not be written (`error` says why)
    auto frame = [&] {
        ++frames;
        int w, h;
        std::vector<uint32_t> pic = sdk::gs::ReadDisplay(&w, &h);
        std::printf("frame %u %016llx\n", frames, static_cast<unsigned long long>(sdk::gs::HashPicture(pic)));
        if (out.empty()) return true;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06u.png", frames);
        const std::vector<uint8_t> png = sdk::host::EncodePng(pic.data(), w, h);
        const std::string path = (std::filesystem::path(out) / name).string();
        if (png.empty()) error = path + ": the picture cannot be encoded";
        written = !png.empty() && tools::WriteHostFileReplacing(path, png.data(), png.size(), &error);
        return written;
    };
    size_t at = sdk::gs::kDumpHeaderBytes;
    if (!sdk::gs::PlayDumpRecords(file.data(), file.size(), &at, frame, &error))
        return Fail(written ? dump + ": " + error : error);
    std::fflush(stdout);
    return 0;
}
