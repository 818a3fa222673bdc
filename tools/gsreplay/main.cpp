// gsreplay: plays a GS dump (written by sdk::gs::StartDump) through the GS stand-in and writes
// the picture of every vertical blank as a PNG file, printing each frame's hash.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ConsoleSdk/Gs/Gif.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Host/Png.h"
#include "ConsoleSdk/Registers.h"

namespace {

const char kUsage[] =
    "Usage: gsreplay DUMP [OUTPUT-FOLDER]\n"
    "Plays a GS dump and prints the hash of the picture at each vertical blank; with an output\n"
    "folder, also writes each picture there as frame-NNNNNN.png.\n";

bool ReadAll(FILE* f, void* out, size_t n) { return std::fread(out, 1, n, f) == n; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, argc < 2 || argc > 3 ? stderr : stdout);
        return argc < 2 || argc > 3 ? 2 : 0;
    }
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "gsreplay: cannot open '%s'\n", argv[1]);
        return 1;
    }
    std::string out = argc == 3 ? argv[2] : "";
    if (!out.empty()) std::filesystem::create_directories(out);
    char magic[8];
    std::vector<uint8_t> memory(sdk::gs::kLocalMemorySize);
    uint64_t regs[256];
    uint64_t priv[7];
    if (!ReadAll(f, magic, 8) || std::memcmp(magic, "GSDUMP01", 8) != 0 ||
        !ReadAll(f, memory.data(), memory.size()) || !ReadAll(f, regs, sizeof regs) ||
        !ReadAll(f, priv, sizeof priv)) {
        std::fprintf(stderr, "gsreplay: '%s' is not a GS dump\n", argv[1]);
        std::fclose(f);
        return 1;
    }
    sdk::gs::Reset();
    sdk::gs::RestoreState(memory.data(), regs);
    using namespace sdk::hw;
    const uint32_t privAddr[7] = {GS_PMODE,   GS_SMODE2,   GS_DISPFB1, GS_DISPLAY1,
                                  GS_DISPFB2, GS_DISPLAY2, GS_BGCOLOR};
    for (int i = 0; i < 7; ++i) Write64(privAddr[i], priv[i]);

    unsigned frames = 0;
    std::vector<uint8_t> data;
    for (int type; (type = std::fgetc(f)) != EOF;) {
        if (type == 'G') {
            uint8_t h[5];
            if (!ReadAll(f, h, 5)) break;
            uint32_t qwc = uint32_t(h[1]) | uint32_t(h[2]) << 8 | uint32_t(h[3]) << 16 | uint32_t(h[4]) << 24;
            data.resize(size_t(qwc) * 16);
            if (!ReadAll(f, data.data(), data.size())) break;
            if (h[0] == 3)
                sdk::gif::FeedPath3(data.data(), qwc);
            else
                sdk::gif::Path2Write(data.data(), qwc, false);
        } else if (type == 'P') {
            uint8_t r[12];
            if (!ReadAll(f, r, 12)) break;
            uint32_t a = 0;
            uint64_t v = 0;
            for (int i = 0; i < 4; ++i) a |= uint32_t(r[i]) << (8 * i);
            for (int i = 0; i < 8; ++i) v |= uint64_t(r[4 + i]) << (8 * i);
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
                if (!sdk::host::WritePng((std::filesystem::path(out) / name).string(), pic.data(), w, h)) {
                    std::fprintf(stderr, "gsreplay: cannot write into '%s'\n", out.c_str());
                    std::fclose(f);
                    return 1;
                }
            }
        } else {
            std::fprintf(stderr, "gsreplay: damaged record in '%s'\n", argv[1]);
            std::fclose(f);
            return 1;
        }
    }
    std::fclose(f);
    return 0;
}
