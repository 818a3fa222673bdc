// rsrctool: list, extract and build resource containers.
//
//   rsrctool list FILE
//   rsrctool extract FILE DIR [-z] [-t]    -z inflate every resource, -t unscramble texts (1024)
//   rsrctool build OUT [-z] [-t] TYPE:ID[:SECTION]=PATH ...
//                                          -z / -t apply to the resources that follow them;
//                                          +z / +t switch them off again
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "RsrcContainer.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: rsrctool list FILE\n"
                 "       rsrctool extract FILE DIR [-z] [-t]\n"
                 "       rsrctool build OUT [-z] [-t] TYPE:ID[:SECTION]=PATH ...\n");
    return 2;
}

bool ParseNumber(const std::string& s, uint16_t* out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str(), &end, 0);
    if (s.empty() || *end != 0 || v > 0xFFFF) return false;
    *out = static_cast<uint16_t>(v);
    return true;
}

int List(const char* path) {
    tools::RsrcContainerReader r;
    std::string error;
    if (!r.Load(path, &error)) {
        std::fprintf(stderr, "rsrctool: %s: %s\n", path, error.c_str());
        return 1;
    }
    std::printf("version 0x%04x, %zu resources\n", r.Version(), r.Entries().size());
    std::printf("%6s %6s %7s %10s %10s  %s\n", "type", "id", "section", "offset", "size", "zlib");
    for (size_t i = 0; i < r.Entries().size(); ++i) {
        const tools::RsrcDirEntry& e = r.Entries()[i];
        tools::Bytes plain;
        const bool z = e.size != 0 && tools::Inflate(r.Raw(i), &plain);
        std::printf("%6u %6u %7u %10u %10u  %s\n", e.type, e.id, e.section, e.offset, e.size,
                    z ? (std::to_string(plain.size()) + " bytes inflated").c_str() : "-");
    }
    return 0;
}

int Extract(int argc, char** argv) {
    if (argc < 4) return Usage();
    bool inflate = false, text = false;
    for (int i = 4; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-z"))
            inflate = true;
        else if (!std::strcmp(argv[i], "-t"))
            text = true;
        else
            return Usage();
    }
    tools::RsrcContainerReader r;
    std::string error;
    if (!r.Load(argv[2], &error)) {
        std::fprintf(stderr, "rsrctool: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[3], ec);
    int status = 0;
    for (size_t i = 0; i < r.Entries().size(); ++i) {
        const tools::RsrcDirEntry& e = r.Entries()[i];
        tools::Bytes data = r.Raw(i);
        if (inflate) {
            tools::Bytes plain;
            if (tools::Inflate(data, &plain)) {
                data = plain;
            } else {
                std::fprintf(stderr, "rsrctool: resource %u:%u:%u is not a zlib stream; kept as stored\n",
                             e.type, e.id, e.section);
                status = 1;
            }
        }
        if (text && e.type == tools::kTextResourceType) tools::ScrambleText(&data);
        const std::string name =
            std::to_string(e.type) + "_" + std::to_string(e.id) + "_" + std::to_string(e.section) + ".bin";
        std::ofstream out(std::filesystem::path(argv[3]) / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!out) {
            std::fprintf(stderr, "rsrctool: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return status;
}

int Build(int argc, char** argv) {
    if (argc < 4) return Usage();
    std::vector<tools::RsrcInput> inputs;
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
            std::fprintf(stderr, "rsrctool: bad resource key %s\n", key.c_str());
            return 2;
        }
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "rsrctool: cannot open %s\n", path.c_str());
            return 1;
        }
        in.data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        in.compress = compress;
        in.text = text;
        inputs.push_back(std::move(in));
    }
    std::string error;
    if (inputs.empty() || !tools::WriteContainer(argv[2], inputs, &error)) {
        std::fprintf(stderr, "rsrctool: %s\n", inputs.empty() ? "no resources" : error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    if (!std::strcmp(argv[1], "list")) return List(argv[2]);
    if (!std::strcmp(argv[1], "extract")) return Extract(argc, argv);
    if (!std::strcmp(argv[1], "build")) return Build(argc, argv);
    return Usage();
}
