// A GS dump's frames drawn twice: by the GS stand-in as the dump is played, and by Mesa's
// llvmpipe from the primitives the GS recorded. A frame runs from one clear of the screen to the
// next (the renderer's clear starts with a sprite at the screen's corner); the peer draws each one
// as it ends, outside the time of ours.
#pragma once

#include "bench/Stats.h"
#include "bench/SurfacelessGl.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Gs/GsDump.h"

namespace dumppeer {

using benchstats::ThreadSeconds;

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

    std::vector<uint32_t> Image() { return ReadGlPicture(640, 448); }

    void Close() { CloseSurfacelessGl(dpy_, ctx_); }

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

// The picture in a frame buffer (a FRAME register's value), as RGBA8: a 16-bit buffer's RGB5A1
// widened.
inline std::vector<uint32_t> Picture(uint64_t frame) {
    std::vector<uint32_t> px(size_t(640) * 448);
    const uint32_t psm = uint32_t(frame >> 24) & 63;
    sdk::gs::ReadPixels(uint32_t(frame & 511) * 32, uint32_t(frame >> 16) & 63, psm, 0, 0, 640, 448,
                        px.data());
    if (psm != sdk::gs::PSMCT32)
        for (uint32_t& p : px) p = (p & 31) << 3 | ((p >> 5) & 31) << 11 | ((p >> 10) & 31) << 19;
    return px;
}

// Frames of the dump, each from one clear of the screen to the next (the renderer's clear
// starts with a sprite at the screen's corner); the peer draws each one as it ends, outside the
// time of ours. This runs inside the GS's drawing, so it calls nothing of the GS.
struct Player {
    Peer& peer;
    int settle = 0;  // frames left out of the figures
    int frames = 0;
    double start = 0;
    std::vector<sdk::gs::RecordedPrimitive> current;
    std::vector<double> ours, theirs;
    double triangles = 0;

    void FrameStarts() {
        const double now = ThreadSeconds();
        if (frames++ > settle && !current.empty()) {
            ours.push_back(now - start);
            peer.Prepare(current);
            triangles += double(peer.Triangles());
            theirs.push_back(peer.Draw());
        }
        current.clear();
        start = ThreadSeconds();
    }
};

inline void Record(const sdk::gs::RecordedPrimitive& p, void* user) {
    auto* player = static_cast<Player*>(user);
    if (p.kind == 6 && p.v[0].x == 0.0f && p.v[0].y == 0.0f) player->FrameStarts();
    player->current.push_back(p);
}

// The dump's bytes, mapped: the program's own allocations come from the console's heap, which a
// dump of many frames outgrows.
struct Mapped {
    const uint8_t* data = nullptr;
    size_t size = 0;
    explicit Mapped(const std::filesystem::path& path) {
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

// Plays the whole dump `rounds` times on this thread, unthreaded and with one raster thread, the
// player recording its frames.
inline bool PlayRounds(const Mapped& file, Player& player, int rounds, std::string* error) {
    sdk::gs::SetThreaded(false);
    sdk::gs::SetRasterThreads(1);
    for (int round = 0; round < rounds; ++round) {
        if (!sdk::gs::RestoreDumpStart(file.data, file.size)) {
            *error = "not a GS dump";
            return false;
        }
        player.frames = 0;
        player.current.clear();
        sdk::gs::SetPrimitiveRecorder(&Record, &player);
        size_t at = sdk::gs::kDumpHeaderBytes;
        const bool ok = sdk::gs::PlayDumpRecords(
            file.data, file.size, &at, [] { return true; }, error);
        sdk::gs::SetPrimitiveRecorder(nullptr, nullptr);
        if (!ok) return false;
    }
    return true;
}

}  // namespace dumppeer
