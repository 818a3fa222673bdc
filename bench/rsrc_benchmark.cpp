// Reading a 64 MB container through RsrcFile (disc file over the I/O processor) against a plain
// host read of the same file; and the compressed stream's reads of 64 MB of game-like values
// against zlib's own inflate of the same compressed bytes. Runs interleave (bench/Interleaved.h).
// Before timing, the container's bytes read through RsrcFile and the stream's values are checked
// against what was written; the timed reads count what they got, and a side that got short
// prints no ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "Include/RsrcFile.h"
#include "RsrcContainer.h"
#include "Shared/DataResource.h"
#include "bench/Ratios.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kTotal = 64u << 20;
constexpr size_t kResource = 256u << 10;
fs::path g_dir;

uint8_t ContainerByte(size_t resource, size_t k) { return static_cast<uint8_t>(k * 31 + resource); }

void MakeContainer() {
    std::vector<tools::RsrcInput> in(kTotal / kResource);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i].type = 1;
        in[i].id = static_cast<uint16_t>(i);
        in[i].data.resize(kResource);
        for (size_t k = 0; k < kResource; ++k) in[i].data[k] = ContainerByte(i, k);
    }
    std::string error;
    tools::WriteContainer((g_dir / "BIG.RSC").string(), in, &error);
}

// Every resource through RsrcFile into `buffer`; the bytes read in all, and whether each
// resource's bytes were the ones written (only when `check`).
size_t ReadContainer(std::vector<unsigned char>& buffer, bool check, bool* right) {
    RsrcFile c("cdrom0:\\BIG.RSC");
    if (c.Open() != 0) return 0;
    size_t total = 0;
    for (int i = 0; i < c.NumResources(); ++i) {
        c.OpenResourceByIndex(static_cast<unsigned int>(i));
        unsigned int n = static_cast<unsigned int>(buffer.size());
        c.ReadData(buffer.data(), &n);
        total += n;
        if (check)
            for (size_t k = 0; k < n; ++k)
                if (buffer[k] != ContainerByte(static_cast<size_t>(i), k)) *right = false;
        c.CloseResource();
    }
    c.Close();
    return total;
}

bool g_rsrcShort = false, g_plainShort = false;

void BM_RsrcFileReadAll(benchmark::State& state) {
    std::vector<unsigned char> buffer(kResource);
    for (auto _ : state) {
        if (ReadContainer(buffer, false, nullptr) != kTotal) g_rsrcShort = true;
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

void BM_PlainReadAll(benchmark::State& state) {
    std::vector<unsigned char> buffer(32768);
    for (auto _ : state) {
        std::FILE* f = std::fopen((g_dir / "BIG.RSC").c_str(), "rb");
        size_t total = 0, got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) total += got;
        std::fclose(f);
        if (total < kTotal) g_plainShort = true;
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

// Game-like values: small counters, flags, positions and ids, repeated with variation.
DataResource* g_stream = nullptr;
std::vector<unsigned char> g_compressed;

void MakeStream() {
    g_stream = new DataResource(eDataResourceWrite);
    g_stream->CreateResource(1, 0);
    unsigned seed = 7;
    for (size_t i = 0; i < kTotal / 16; ++i) {
        seed = seed * 1103515245u + 12345u;
        g_stream->Write(static_cast<int>(i & 1023));
        g_stream->Write(static_cast<float>((seed >> 20) & 0xFF) * 0.25f);
        g_stream->Write(static_cast<int>(0x10000 + ((seed >> 8) & 63)));
        g_stream->Write((seed & 0x300) != 0);
    }
    g_stream->CloseResource();
    DataResource chain(eDataResourceWrite, 0, 64u << 20, false);
    g_stream->SaveBuffersToDataResource(&chain);
    // The same compressed bytes, for zlib alone.
    unsigned int size = 0, offset = 0, block = 0;
    g_stream->GetChainEntry(1, &size, &offset, &block);
    const unsigned char* p = chain.Lock();
    int entries = 0;
    unsigned int n = 4;
    chain.ReadData(&entries, &n);
    chain.SkipData(16u * static_cast<unsigned int>(entries) + 4);
    while (chain.BytesRemaining() > chain.Size() - chain.BytesWritten()) {
        unsigned int used = 0;
        chain.Read(&used);
        unsigned int take = used;
        const unsigned char* bytes = chain.ReadData(&take);
        g_compressed.insert(g_compressed.end(), bytes, bytes + take);
    }
    benchmark::DoNotOptimize(p);
    g_compressed.resize(size);
    g_stream->SetMode(eDataResourceRead);
}

// Both sides do the same work: the stream's typed reads give back every value written, and zlib
// alone inflates the same compressed bytes to the same 64 MB.
// The whole stream inflated through `out` a piece at a time, as the peer side reads it; the bytes
// it gave, or 0 when the stream did not end whole.
uLong InflateAll(std::vector<unsigned char>& out) {
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = g_compressed.data();
    zs.avail_in = static_cast<uInt>(g_compressed.size());
    int r;
    do {
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        r = inflate(&zs, Z_NO_FLUSH);
    } while (r == Z_OK);
    const uLong total = r == Z_STREAM_END ? zs.total_out : 0;
    inflateEnd(&zs);
    return total;
}

bool ContainerRight() {
    std::vector<unsigned char> buffer(kResource);
    bool right = true;
    return ReadContainer(buffer, true, &right) == kTotal && right;
}

bool SameWork() {
    g_stream->LoadResource(1);
    unsigned seed = 7;
    for (size_t i = 0; i < kTotal / 16; ++i) {
        seed = seed * 1103515245u + 12345u;
        int a = 0, c = 0;
        float f = 0;
        bool b = false;
        if (g_stream->Read(&a) || g_stream->Read(&f) || g_stream->Read(&c) || g_stream->Read(&b))
            return false;
        if (a != static_cast<int>(i & 1023) || f != static_cast<float>((seed >> 20) & 0xFF) * 0.25f ||
            c != static_cast<int>(0x10000 + ((seed >> 8) & 63)) || b != ((seed & 0x300) != 0))
            return false;
    }
    std::vector<unsigned char> out(8192);
    return InflateAll(out) == kTotal;
}

void BM_CompressedStreamRead(benchmark::State& state) {
    for (auto _ : state) {
        g_stream->LoadResource(1);
        int i;
        float f;
        bool b;
        for (size_t k = 0; k < kTotal / 16; ++k) {
            g_stream->Read(&i);
            g_stream->Read(&f);
            g_stream->Read(&i);
            g_stream->Read(&b);
        }
        benchmark::DoNotOptimize(i);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

void BM_CompressedStreamReadData(benchmark::State& state) {
    std::vector<unsigned char> out(4096);
    for (auto _ : state) {
        g_stream->LoadResource(1);
        for (size_t k = 0; k < kTotal / out.size(); ++k) {
            unsigned int n = static_cast<unsigned int>(out.size());
            g_stream->ReadData(out.data(), &n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

void BM_ZlibInflate(benchmark::State& state) {
    std::vector<unsigned char> out(8192);
    for (auto _ : state) {
        benchmark::DoNotOptimize(InflateAll(out));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

}  // namespace

BENCHMARK(BM_RsrcFileReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressedStreamRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressedStreamReadData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    sdk::KernelBoot();
    {
        sdk::HostMemoryScope host;  // the benchmark's own big buffers come from the host
        g_dir = fs::temp_directory_path() / ("talvo-rsrc-bench-" + std::to_string(getpid()));
        fs::create_directories(g_dir);
        MakeContainer();
        MakeStream();
    }
    sdk::iop::SetDiscFolder(g_dir.string());
    sdk::iop::Boot();
    sceSifInitRpc(0);
    sceSifLoadModule("cdrom0:\\IOP\\MODULES\\RSRCIOP.IRX;1", 0, nullptr);
    sdk::AdoptConsoleThread();  // reads through RsrcFile as the console's main thread
    const bool container = ContainerRight(), stream = SameWork();
    if (!container) std::printf("RsrcFile does not give back the container's bytes\n");
    if (!stream) std::printf("the compressed stream and zlib do not give the same bytes\n");
    benchratios::RunWithRatios(
        argc, argv,
        {{"RsrcFile read speed / plain read speed (plain time / RsrcFile time)", "BM_PlainReadAll",
          "BM_RsrcFileReadAll", [&] { return container && !g_rsrcShort && !g_plainShort; }},
         {"compressed stream typed reads speed / zlib inflate speed", "BM_ZlibInflate",
          "BM_CompressedStreamRead", [&] { return stream; }},
         {"compressed stream ReadData speed / zlib inflate speed", "BM_ZlibInflate",
          "BM_CompressedStreamReadData", [&] { return stream; }}});
    delete g_stream;
    sdk::iop::Shutdown();
    fs::remove_all(g_dir);
    return 0;
}
