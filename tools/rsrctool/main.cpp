// rsrctool: list, extract and build resource containers.
//
//   rsrctool list FILE
//   rsrctool extract FILE DIR [-z] [-t] [--max-bytes N]
//                                          -z inflate every resource, -t unscramble texts (1024)
//   rsrctool build OUT [-z] [-t] TYPE:ID[:SECTION]=PATH ...
//                                          -z / -t apply to the resources that follow them;
//                                          +z / +t switch them off again
// Exit status: 0 done, 1 bad input or a failed write (with a message naming the file), 2 a usage
// error.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "RsrcContainer.h"
#include "Shared/TextScramble.h"
#include "ToolSupport.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: rsrctool list FILE\n"
    "       rsrctool extract FILE DIR [-z] [-t] [--max-bytes N]\n"
    "       rsrctool build OUT [-z] [-t] TYPE:ID[:SECTION]=PATH ...\n"
    "       rsrctool --help | --version\n"
    "Numbers are decimal. extract writes at most --max-bytes in all (default 1 GiB) and refuses\n"
    "containers whose resources overlap; list inflates at most 4 GiB in all.\n";

constexpr uint64_t kDefaultExtractBytes = uint64_t(1) << 30;
constexpr uint64_t kListInflateBudget = uint64_t(4) << 30;

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "rsrctool: %s\n", message.c_str());
    return 1;
}

bool ParseNumber(const std::string& s, uint16_t* out) {
    uint64_t v = 0;
    if (!tools::ParseDecimal(s, 0xFFFF, &v)) return false;
    *out = static_cast<uint16_t>(v);
    return true;
}

int List(int argc, char** argv) {
    if (argc != 3) return Usage();
    const char* path = argv[2];
    tools::RsrcContainerReader r;
    std::string error;
    if (!r.Load(path, &error)) return Fail(error);
    std::printf("version 0x%04x, %zu resources\n", r.Version(), r.Entries().size());
    std::printf("%6s %6s %7s %10s %10s  %s\n", "type", "id", "section", "offset", "size", "zlib");
    // Each stored range is measured once; all of them together inflate at most the budget.
    std::map<std::pair<uint32_t, uint32_t>, std::string> measured;
    uint64_t budget = kListInflateBudget;
    for (size_t i = 0; i < r.Entries().size(); ++i) {
        const tools::RsrcDirEntry& e = r.Entries()[i];
        std::string zlib = "-";
        auto known = measured.find({e.offset, e.size});
        if (known != measured.end()) {
            zlib = known->second;
        } else if (e.size != 0) {
            uint64_t size = 0;
            const tools::Bytes raw = r.Raw(i);
            const tools::InflateResult z =
                tools::InflateBounded(raw.data(), raw.size(), budget, nullptr, &size);
            if (z == tools::InflateResult::kOk) {
                zlib = std::to_string(size) + " bytes inflated";
                budget -= size;
            } else if (z == tools::InflateResult::kTooLarge) {
                zlib = "not measured: inflates beyond the listing's 4 GiB";
                budget = 0;
            }
            measured[{e.offset, e.size}] = zlib;
        }
        std::printf("%6u %6u %7u %10u %10u  %s\n", e.type, e.id, e.section, e.offset, e.size, zlib.c_str());
    }
    for (const auto& [a, b] : r.Overlaps()) std::printf("note: resources %zu and %zu overlap\n", a, b);
    return 0;
}

int Extract(int argc, char** argv) {
    if (argc < 4) return Usage();
    bool inflate = false, text = false;
    uint64_t budget = kDefaultExtractBytes;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-z") {
            inflate = true;
        } else if (arg == "-t") {
            text = true;
        } else if (arg == "--max-bytes" && i + 1 < argc) {
            if (!tools::ParseDecimal(argv[++i], UINT64_MAX, &budget)) return Usage();
        } else {
            return Usage();
        }
    }
    const std::string source = argv[2];
    tools::RsrcContainerReader r;
    std::string error;
    if (!r.Load(source, &error)) return Fail(error);
    const auto overlaps = r.Overlaps();
    if (!overlaps.empty())
        return Fail(source + ": resources " + std::to_string(overlaps[0].first) + " and " +
                    std::to_string(overlaps[0].second) + " overlap; not extracted");
    const fs::path dir = argv[3];
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Fail(dir.string() + ": " + ec.message());
    int status = 0;
    std::set<std::string> names;
    for (size_t i = 0; i < r.Entries().size(); ++i) {
        const tools::RsrcDirEntry& e = r.Entries()[i];
        const bool unscramble = text && e.type == tools::kTextResourceType;
        // Every entry keeps its own file, also when entries share a key.
        const std::string key =
            std::to_string(e.type) + "_" + std::to_string(e.id) + "_" + std::to_string(e.section);
        std::string name = key + ".bin";
        for (int n = 2; names.count(name); ++n) name = key + "-" + std::to_string(n) + ".bin";
        names.insert(name);
        const std::string path = (dir / name).string();
        tools::Bytes data = r.Raw(i);
        tools::ReplacingFile out;
        if (!out.Open(path, &error)) return Fail(error);
        if (inflate && !data.empty()) {
            // Inflated straight into the file, a piece at a time: a bomb never reaches memory.
            uint32_t state = kTextScrambleStart;
            uint64_t size = 0;
            const tools::InflateResult z = tools::InflateBounded(
                data.data(), data.size(), budget,
                [&](uint8_t* piece, size_t n) {
                    if (unscramble) ScrambleTextPiece(&state, piece, n);
                    return out.Write(piece, n);
                },
                &size);
            if (z == tools::InflateResult::kTooLarge)
                return Fail(source + ": resource " + std::to_string(i) +
                            " inflates beyond what this extract may write (--max-bytes)");
            if (z == tools::InflateResult::kOk) {
                budget -= size;
                if (!out.Commit(&error)) return Fail(error);
                continue;
            }
            if (out.Failed() && !out.Commit(&error)) return Fail(error);  // a failed write, with its reason
            std::fprintf(stderr, "rsrctool: %s: resource %u:%u:%u is not a zlib stream; kept as stored\n",
                         source.c_str(), e.type, e.id, e.section);
            status = 1;
            if (!out.Open(path, &error)) return Fail(error);
        }
        if (data.size() > budget)
            return Fail(source + ": the resources need more than this extract may write (--max-bytes)");
        budget -= data.size();
        if (unscramble) tools::ScrambleText(&data);
        out.Write(data.data(), data.size());
        if (!out.Commit(&error)) return Fail(error);
    }
    return status;
}

int Build(int argc, char** argv) {
    if (argc < 4) return Usage();
    struct Item {
        tools::RsrcInput input;
        std::string path;
    };
    std::vector<Item> items;
    bool compress = false, text = false;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-z" || arg == "+z") {
            compress = arg[0] == '-';
            continue;
        }
        if (arg == "-t" || arg == "+t") {
            text = arg[0] == '-';
            continue;
        }
        const size_t eq = arg.find('=');
        if (eq == std::string::npos) return Usage();
        const std::string key = arg.substr(0, eq), path = arg.substr(eq + 1);
        tools::RsrcInput in;
        const size_t c1 = key.find(':');
        const size_t c2 = c1 == std::string::npos ? c1 : key.find(':', c1 + 1);
        if (c1 == std::string::npos || !ParseNumber(key.substr(0, c1), &in.type) ||
            !ParseNumber(key.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1),
                         &in.id) ||
            (c2 != std::string::npos && !ParseNumber(key.substr(c2 + 1), &in.section))) {
            std::fprintf(stderr,
                         "rsrctool: bad resource key %s (decimal TYPE:ID[:SECTION], each 0 to 65535)\n",
                         key.c_str());
            return 2;
        }
        in.compress = compress;
        in.text = text;
        items.push_back({std::move(in), path});
    }
    if (items.empty()) return Usage();
    if (items.size() > tools::kMaxResources)
        return Fail(std::string(argv[2]) + ": more than 65,535 resources");
    // Stored sizes of the plain inputs are known before reading: refuse what the format cannot hold
    // without reading gigabytes first.
    std::vector<uint64_t> sizes;
    for (const Item& item : items) {
        std::error_code ec;
        const uint64_t size = fs::file_size(item.path, ec);
        sizes.push_back(ec || item.input.compress ? 0 : size);
    }
    std::vector<uint32_t> offsets;
    uint32_t dirOffset = 0;
    std::string error;
    if (!tools::PlanContainer(sizes, &offsets, &dirOffset, &error))
        return Fail(std::string(argv[2]) + ": " + error);
    std::vector<tools::RsrcInput> inputs;
    for (Item& item : items) {
        if (!tools::ReadHostFile(item.path, &item.input.data, &error, tools::kMaxContainerBytes))
            return Fail(error);
        inputs.push_back(std::move(item.input));
    }
    if (!tools::WriteContainer(argv[2], inputs, &error)) return Fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int standard = tools::StandardOptions(argc, argv, "rsrctool", kUsage);
    if (standard >= 0) return standard;
    if (argc < 3) return Usage();
    if (!std::strcmp(argv[1], "list")) return List(argc, argv);
    if (!std::strcmp(argv[1], "extract")) return Extract(argc, argv);
    if (!std::strcmp(argv[1], "build")) return Build(argc, argv);
    return Usage();
}
