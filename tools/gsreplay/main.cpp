// gsreplay: plays a GS dump (written by sdk::gs::StartDump) through the GS stand-in and writes
// the picture of every vertical blank as a PNG file, printing each frame's hash.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ConsoleSdk/Gs/Gif.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Host/Png.h"
#include "ConsoleSdk/Registers.h"
#include "ToolSupport.h"

namespace {

const char kUsage[] =
    "usage: gsreplay DUMP [OUTPUT-FOLDER]\n"
    "       gsreplay --help | --version\n"
    "Plays a GS dump and prints the hash of the picture at each vertical blank; with an output\n"
    "folder, also writes each picture there as frame-NNNNNN.png.\n";

// A dump records writes of the GS's privileged registers only; any other address (a DMA
// channel's, say) would make the stand-in act on memory a replay does not have.
constexpr uint32_t kPrivilegedBegin = sdk::hw::GS_PMODE;
constexpr uint32_t kPrivilegedEnd = sdk::hw::GS_PMODE + 0x2000;

int Fail(const std::string& message) {
    std::fprintf(stderr, "gsreplay: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int standard = tools::StandardOptions(argc, argv, "gsreplay", kUsage);
    if (standard >= 0) return standard;
    if (argc < 2 || argc > 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const int option = tools::RefuseOptions(argc, argv, 1, "gsreplay", kUsage);
    if (option >= 0) return option;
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
    size_t at = 0;
    auto take = [&](size_t n) -> const uint8_t* {
        if (file.size() - at < n) return nullptr;
        const uint8_t* p = file.data() + at;
        at += n;
        return p;
    };
    auto damaged = [&](const std::string& what) {
        return Fail(dump + ": " + what + " at byte " + std::to_string(at));
    };
    const uint8_t* magic = take(8);
    const uint8_t* memory = take(sdk::gs::kLocalMemorySize);
    const uint8_t* regBytes = take(256 * 8);
    const uint8_t* privBytes = take(7 * 8);
    if (!magic || std::memcmp(magic, "GSDUMP01", 8) != 0 || !privBytes) return Fail(dump + ": not a GS dump");
    uint64_t regs[256];
    uint64_t priv[7];
    std::memcpy(regs, regBytes, sizeof regs);
    std::memcpy(priv, privBytes, sizeof priv);
    sdk::gs::Reset();
    sdk::gs::RestoreState(memory, regs);
    using namespace sdk::hw;
    const uint32_t privAddr[7] = {GS_PMODE,   GS_SMODE2,   GS_DISPFB1, GS_DISPLAY1,
                                  GS_DISPFB2, GS_DISPLAY2, GS_BGCOLOR};
    for (int i = 0; i < 7; ++i) Write64(privAddr[i], priv[i]);

    unsigned frames = 0;
    std::vector<uint8_t> data;
    while (at < file.size()) {
        const uint8_t type = file[at++];
        if (type == 'G') {
            const uint8_t* h = take(5);
            if (!h) return damaged("a cut packet record");
            const uint32_t qwc =
                uint32_t(h[1]) | uint32_t(h[2]) << 8 | uint32_t(h[3]) << 16 | uint32_t(h[4]) << 24;
            // The quadwords must be in the file before anything is made for them.
            if (qwc > (file.size() - at) / 16)
                return damaged("a packet of " + std::to_string(qwc) +
                               " quadwords, more than the file holds,");
            data.assign(file.begin() + static_cast<long>(at),
                        file.begin() + static_cast<long>(at + size_t(qwc) * 16));
            at += size_t(qwc) * 16;
            if (h[0] == 3)
                sdk::gif::FeedPath3(data.data(), qwc);
            else
                sdk::gif::Path2Write(data.data(), qwc, false);
        } else if (type == 'P') {
            const uint8_t* r = take(12);
            if (!r) return damaged("a cut register record");
            uint32_t a = 0;
            uint64_t v = 0;
            for (int i = 0; i < 4; ++i) a |= uint32_t(r[i]) << (8 * i);
            for (int i = 0; i < 8; ++i) v |= uint64_t(r[4 + i]) << (8 * i);
            if (a < kPrivilegedBegin || a >= kPrivilegedEnd) {
                char text[64];
                std::snprintf(text, sizeof text, "a write of address 0x%08x, not a GS register,", a);
                at -= 12;
                return damaged(text);
            }
            Write64(a, v);
        } else if (type == 'V') {
            ++frames;
            int w, h;
            std::vector<uint32_t> pic = sdk::gs::ReadDisplay(&w, &h);
            std::printf("frame %u %016llx\n", frames,
                        static_cast<unsigned long long>(sdk::gs::HashPicture(pic)));
            if (!out.empty()) {
                char name[32];
                std::snprintf(name, sizeof name, "frame-%06u.png", frames);
                const std::vector<uint8_t> png = sdk::host::EncodePng(pic.data(), w, h);
                const std::string path = (std::filesystem::path(out) / name).string();
                if (png.empty()) return Fail(path + ": the picture cannot be encoded");
                if (!tools::WriteHostFileReplacing(path, png.data(), png.size(), &error)) return Fail(error);
            }
        } else {
            --at;
            return damaged("an unknown record");
        }
    }
    std::fflush(stdout);
    return 0;
}
