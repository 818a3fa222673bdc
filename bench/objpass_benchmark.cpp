// The object render pass of the demo level's view, and the GS raster of the same frames against
// Mesa's llvmpipe (EGL surfaceless) drawing the same primitives.
//
// The built game runs the demo level headless and unpaced with "+traceobjectpass", which prints
// the time of each frame's object pass (cull, level of detail, light choice, lighting and the
// building of the chains; the chains are sent and rasterized after it, so the GS is not in it),
// and records its GS packets with --gs-dump. The pass runs on the console's main thread alone.
//
// The dump is then played through the GS stand-in on this thread (unthreaded, no band workers)
// three times, a frame running from one clear of the screen to the next, each timed by this
// thread's CPU time, with every primitive the GS draws recorded. llvmpipe (LP_NUM_THREADS=0)
// draws each frame's primitives as it ends (Gouraud colours, depth test, blending and fog where
// the GS had them, and a checker texture of its own where the GS sampled one), timed the same
// way. Before a ratio is printed the last frame's two pictures must cover the same pixels within
// the tolerance of bench/Coverage.h; both are written beside the program as PNG files.
#include "bench/SurfacelessGl.h"
#include "bench/Coverage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Gs/GsDump.h"
#include "ConsoleSdk/Host/Png.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 150;       // the game's run
constexpr int kSettleFrames = 60;  // loading and the camera settling, left out of the figures

double ThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

// ---- The game's run --------------------------------------------------------------------------------

struct PassTimes {
    std::vector<double> micros;
    std::vector<int> objects;
};

bool RunGame(const fs::path& build, const fs::path& dump, PassTimes& out) {
    const std::string command = "'" + (build / "talvo").string() + "' --disc '" + (build / "disc").string() +
                                "' --headless --unpaced --frames " + std::to_string(kFrames) +
                                " --gs-dump '" + dump.string() +
                                "' -- +traceobjectpass +level '\"Levels/Demo.lvl\"' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    char line[512];
    int frame = 0;
    while (std::fgets(line, sizeof line, p)) {
        unsigned us = 0;
        int objects = 0;
        if (std::sscanf(line, "objectpass %u us %d objects", &us, &objects) != 2) continue;
        if (++frame <= kSettleFrames) continue;
        out.micros.push_back(double(us));
        out.objects.push_back(objects);
    }
    return pclose(p) == 0 && !out.micros.empty();
}

// ---- llvmpipe ----------------------------------------------------------------------------------------

class Peer {
public:
    bool Open() {
        if (!OpenSurfacelessGl(640, 448, dpy_, ctx_)) return false;
        renderer_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        // Vertices come in normalised device coordinates: no matrices.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        std::vector<uint32_t> tex(64 * 64);
        for (int i = 0; i < 64 * 64; ++i)
            tex[size_t(i)] = (((i % 64) / 8 + (i / 512)) & 1) ? 0xFFF0F0F0u : 0xFF806040u;
        GLuint t;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthFunc(GL_GEQUAL);  // the GS keeps the greater depth
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_FOG_COORD_ARRAY);
        // The GS's fog: the vertex's value from 255 (none) down to 0 (all fog colour, black here).
        glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, 255.0f);
        glFogf(GL_FOG_END, 0.0f);
        const float black[4] = {0, 0, 0, 0};
        glFogfv(GL_FOG_COLOR, black);
        return true;
    }
    const char* Renderer() const { return renderer_ ? renderer_ : "?"; }

    // The frame's primitives as triangles in runs of one state, built once.
    void Prepare(const std::vector<sdk::gs::RecordedPrimitive>& primitives) {
        runs_.clear();
        xyz_.clear(), rgba_.clear(), st_.clear(), fog_.clear();
        auto add = [&](const sdk::gs::RecordedVertex& v, const sdk::gs::RecordedVertex& colour) {
            xyz_.push_back(v.x / 320.0f - 1.0f);
            xyz_.push_back(1.0f - v.y / 224.0f);
            xyz_.push_back(float(double(v.z) / 4294967295.0 * 2.0 - 1.0));
            for (uint8_t c : {colour.r, colour.g, colour.b, colour.a})
                rgba_.push_back(uint8_t(std::min(255, 2 * int(c))));
            const float q = v.q != 0.0f ? v.q : 1.0f;
            st_.push_back(v.s / q);
            st_.push_back(v.t / q);
            fog_.push_back(float(v.fog));
        };
        for (const sdk::gs::RecordedPrimitive& p : primitives) {
            const int state =
                (p.textured ? 1 : 0) | (p.depthTested ? 2 : 0) | (p.blended ? 4 : 0) | (p.fogged ? 8 : 0);
            if (runs_.empty() || runs_.back().state != state)
                runs_.push_back(Run{state, int(xyz_.size() / 3), 0});
            const int before = int(xyz_.size() / 3);
            if (p.kind == 6 && p.count == 2) {  // a sprite: two triangles, the second corner's colour
                const sdk::gs::RecordedVertex &a = p.v[0], &b = p.v[1];
                sdk::gs::RecordedVertex c[4] = {a, b, a, b};
                c[1].x = b.x, c[1].y = a.y, c[1].s = b.s, c[1].t = a.t;
                c[2].x = a.x, c[2].y = b.y, c[2].s = a.s, c[2].t = b.t;
                c[0].z = c[1].z = c[2].z = c[3].z = b.z;
                for (int k : {0, 1, 2, 1, 3, 2}) add(c[k], b);
            } else if (p.kind >= 3 && p.kind <= 5 && p.count == 3) {
                for (int k = 0; k < 3; ++k) add(p.v[k], p.gouraud ? p.v[k] : p.v[2]);
            }
            runs_.back().count += int(xyz_.size() / 3) - before;
        }
    }

    double Draw() {
        const double t0 = ThreadSeconds();
        glClearColor(0, 0, 0, 0);
        glClearDepth(0.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glVertexPointer(3, GL_FLOAT, 0, xyz_.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba_.data());
        glTexCoordPointer(2, GL_FLOAT, 0, st_.data());
        glFogCoordPointer(GL_FLOAT, 0, fog_.data());
        auto set = [](GLenum what, bool on) { on ? glEnable(what) : glDisable(what); };
        for (const Run& r : runs_) {
            set(GL_TEXTURE_2D, r.state & 1);
            set(GL_DEPTH_TEST, r.state & 2);
            set(GL_BLEND, r.state & 4);
            set(GL_FOG, r.state & 8);
            if (r.count > 0) glDrawArrays(GL_TRIANGLES, r.first, r.count);
        }
        glFinish();
        return ThreadSeconds() - t0;
    }

    size_t Triangles() const { return xyz_.size() / 9; }

    std::vector<uint32_t> Image() {
        std::vector<uint32_t> px(size_t(640) * 448), out(px.size());
        glReadPixels(0, 0, 640, 448, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        for (int y = 0; y < 448; ++y)
            std::memcpy(&out[size_t(y) * 640], &px[size_t(447 - y) * 640], size_t(640) * 4);
        return out;
    }

    void Close() {
        if (dpy_ != EGL_NO_DISPLAY) {
            eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (ctx_ != EGL_NO_CONTEXT) eglDestroyContext(dpy_, ctx_);
            eglTerminate(dpy_);
        }
        dpy_ = EGL_NO_DISPLAY;
    }

private:
    struct Run {
        int state, first, count;
    };
    EGLDisplay dpy_ = EGL_NO_DISPLAY;
    EGLContext ctx_ = EGL_NO_CONTEXT;
    const char* renderer_ = nullptr;
    std::vector<Run> runs_;
    std::vector<float> xyz_, st_, fog_;
    std::vector<uint8_t> rgba_;
};

// The picture in a frame buffer (a FRAME register's value), 32-bit.
std::vector<uint32_t> Picture(uint64_t frame) {
    std::vector<uint32_t> px(size_t(640) * 448);
    sdk::gs::ReadPixels(uint32_t(frame & 511) * 32, uint32_t(frame >> 16) & 63, uint32_t(frame >> 24) & 63, 0,
                        0, 640, 448, px.data());
    return px;
}

// Frames of the dump, each from one clear of the screen to the next (the renderer's clear
// starts with a sprite at the screen's corner); the peer draws each one as it ends, outside the
// time of ours. This runs inside the GS's drawing, so it calls nothing of the GS.
struct Player {
    Peer& peer;
    int frames = 0;
    double start = 0;
    std::vector<sdk::gs::RecordedPrimitive> current;
    std::vector<double> ours, theirs;
    double triangles = 0;

    void FrameStarts() {
        const double now = ThreadSeconds();
        if (frames++ > kSettleFrames && !current.empty()) {
            ours.push_back(now - start);
            peer.Prepare(current);
            triangles += double(peer.Triangles());
            theirs.push_back(peer.Draw());
        }
        current.clear();
        start = ThreadSeconds();
    }
};

void Record(const sdk::gs::RecordedPrimitive& p, void* user) {
    auto* player = static_cast<Player*>(user);
    if (p.kind == 6 && p.v[0].x == 0.0f && p.v[0].y == 0.0f) player->FrameStarts();
    player->current.push_back(p);
}

// The dump's bytes, mapped: the program's own allocations come from the console's heap, which a
// dump of many frames outgrows.
struct Mapped {
    const uint8_t* data = nullptr;
    size_t size = 0;
    explicit Mapped(const fs::path& path) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) return;
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            void* p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) data = static_cast<const uint8_t*>(p), size = size_t(st.st_size);
        }
        close(fd);
    }
    ~Mapped() {
        if (data) munmap(const_cast<uint8_t*>(data), size);
    }
};

}  // namespace

int main(int, char** argv) {
    // The program lies in the build's bench folder; the game and its disc one folder up.
    const fs::path build = fs::weakly_canonical(fs::absolute(argv[0])).parent_path().parent_path();
    const fs::path dump =
        fs::temp_directory_path() / ("objpass_benchmark-" + std::to_string(getpid()) + ".gsd");
    PassTimes pass;
    const bool ran = RunGame(build, dump, pass);
    Mapped file(dump);
    fs::remove(dump);  // the mapping stays
    if (!ran || !file.data) {
        std::printf("the game's run failed (is %s built?)\n", (build / "talvo").c_str());
        return 1;
    }
    std::printf("demo level, %d headless frames, the first %d left out\n", kFrames, kSettleFrames);
    std::printf("object render pass: %.1f us a frame (median %.1f, %zu frames, %.0f objects in view)\n",
                Mean(pass.micros), Median(pass.micros), pass.micros.size(),
                Mean(std::vector<double>(pass.objects.begin(), pass.objects.end())));

    setenv("LP_NUM_THREADS", "0", 1);
    Peer peer;
    if (!peer.Open()) {
        std::printf("llvmpipe (EGL surfaceless) is not available\n");
        return 0;
    }
    // The dump is played three times; the pictures of the last frame are compared.
    sdk::gs::SetThreaded(false);
    sdk::gs::SetRasterThreads(1);
    Player player{peer};
    for (int round = 0; round < 3; ++round) {
        if (!sdk::gs::RestoreDumpStart(file.data, file.size)) {
            std::printf("not a GS dump\n");
            return 1;
        }
        player.frames = 0;
        player.current.clear();
        sdk::gs::SetPrimitiveRecorder(&Record, &player);
        size_t at = sdk::gs::kDumpHeaderBytes;
        std::string error;
        const bool ok = sdk::gs::PlayDumpRecords(
            file.data, file.size, &at, [] { return true; }, &error);
        sdk::gs::SetPrimitiveRecorder(nullptr, nullptr);
        if (!ok) {
            std::printf("the dump could not be played: %s\n", error.c_str());
            return 1;
        }
    }
    // The last frame, unfinished in the dump's end, is complete on both sides for the comparison.
    const std::vector<uint32_t> lastOurs = Picture(sdk::gs::RegisterValue(sdk::gs::FRAME_1));
    peer.Prepare(player.current);
    peer.Draw();
    const std::vector<uint32_t> lastTheirs = peer.Image();
    {
        std::vector<uint32_t> a = lastOurs, b = lastTheirs;
        for (uint32_t& px : a) px |= 0xFF000000u;
        for (uint32_t& px : b) px |= 0xFF000000u;
        sdk::host::WritePng("objpass_ours.png", a.data(), 640, 448);
        sdk::host::WritePng("objpass_llvmpipe.png", b.data(), 640, 448);
    }
    const std::vector<double>& ours = player.ours;
    const std::vector<double>& theirs = player.theirs;
    if (ours.empty()) {
        std::printf("the dump has no frames after the first %d\n", kSettleFrames);
        return 1;
    }
    std::printf(
        "GS raster, one thread, %zu frames: ours %.0f us a frame (median %.0f), llvmpipe %.0f us (median "
        "%.0f), %.0f triangles a frame (%s)\n",
        ours.size() / 3, 1e6 * Mean(ours), 1e6 * Median(ours), 1e6 * Mean(theirs), 1e6 * Median(theirs),
        player.triangles / double(theirs.size()), peer.Renderer());
    if (SameCoverage(lastOurs, lastTheirs))
        std::printf("  ratio (ours / llvmpipe, frames a second): %.2f\n", Mean(theirs) / Mean(ours));
    else
        std::printf("  no ratio: the pictures differ\n");
    peer.Close();
    return 0;
}
