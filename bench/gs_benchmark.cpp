// The GS stand-in against Mesa's llvmpipe (EGL surfaceless), the same two scenes at 640x448:
// fill (full-screen textured, depth-tested, alpha-blended layers) and set-up (many small Gouraud
// triangles). The first pass pins the process to one core for the single-core ratio: llvmpipe
// runs with LP_NUM_THREADS=0 and ours on the calling thread alone, both timed by that thread's CPU
// time. The second pass, unpinned and timed by the wall clock,
// gives our figure with scanline bands on 8 threads against llvmpipe with 8 threads. The fill
// scene's images from both are compared and written as PNG files beside the program.
#include "bench/SurfacelessGl.h"

#include <sched.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Host/Png.h"
#include "tests/ConsoleSdk/Gs/GsTestSupport.h"

using namespace gstest;
using Clock = std::chrono::steady_clock;

// Seconds: the calling thread's CPU time in the one-thread pass (both renderers draw on it, and a
// shared machine's other load then does not count), wall time in the threaded pass.
bool g_cpuTime = false;
double Now() {
    if (g_cpuTime) {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

namespace {

constexpr int kW = 640, kH = 448, kLayers = 8, kTex = 256;
constexpr int kTriangles = 40000;
constexpr uint32_t kTexBlock = 8960;
constexpr uint32_t kZbp = 140;

std::vector<uint32_t> MakeTexture(uint8_t alpha) {
    std::vector<uint32_t> t(kTex * kTex);
    for (int y = 0; y < kTex; ++y)
        for (int x = 0; x < kTex; ++x)
            t[size_t(y) * kTex + size_t(x)] =
                uint32_t(x) | uint32_t(y) << 8 | uint32_t((x ^ y) & 255) << 16 | uint32_t(alpha) << 24;
    return t;
}

struct Tri {
    int x[3], y[3];
    uint8_t r, g, b;
    float z;
};
std::vector<Tri> MakeTriangles() {
    std::vector<Tri> t(kTriangles);
    srand(3);
    for (Tri& tr : t) {
        int x = rand() % (kW - 8), y = rand() % (kH - 8);
        tr.x[0] = x, tr.y[0] = y, tr.x[1] = x + 6, tr.y[1] = y + 1, tr.x[2] = x + 2, tr.y[2] = y + 6;
        tr.r = uint8_t(rand()), tr.g = uint8_t(rand()), tr.b = uint8_t(rand());
        tr.z = float(rand() % 1000) / 1000.0f;
    }
    return t;
}

// ---- Ours ---------------------------------------------------------------------------------------

class Ours {
public:
    Ours() {
        sdk::KernelBoot();
        SetThreaded(false);
        Reset();
        chain_.Ad({{FRAME_1, Frame(0, 10, PSMCT32)},
                   {ZBUF_1, Zbuf(kZbp, PSMZ32)},
                   {SCISSOR_1, Scissor(0, kW - 1, 0, kH - 1)},
                   {XYOFFSET_1, 0},
                   {PRMODECONT, 1},
                   {COLCLAMP, 1}});
        chain_.Send();
        std::vector<uint32_t> tex = MakeTexture(0x40);
        WritePixels(kTexBlock, kTex / 64, PSMCT32, 0, 0, kTex, kTex, tex.data());
    }
    void Clear() {
        chain_.Ad({{TEST_1, TestReg(false, 1, 0, 0, false, false, true, 1)},
                   {PRIM, Prim(kSprite)},
                   {RGBAQ, Rgbaq(0, 0, 0, 0)},
                   {XYZ2, Xyz(0, 0, 0)},
                   {XYZ2, Xyz(kW, kH, 0)}});
        chain_.Send();
        PixelsDrawn();  // cleared before the clock starts, as glFinish does for the peer
    }
    double Fill() {
        Clear();
        for (int i = 0; i < kLayers; ++i) {
            uint32_t z = uint32_t(1000 * (i + 1));
            chain_.Ad({{TEST_1, TestReg(false, 1, 0, 0, false, false, true, 2)},
                       {ALPHA_1, Alpha(0, 1, 0, 1)},
                       {TEX0_1, Tex0(kTexBlock, kTex / 64, PSMCT32, 8, 8, true, 1)},
                       {TEX1_1, 0},
                       {CLAMP_1, 0},
                       {PRIM, Prim(kSprite, false, true, false, true)},
                       {RGBAQ, Rgbaq(128, 128, 128, 128)},
                       {UV, Uv(0, 0)},
                       {XYZ2, Xyz(0, 0, z)},
                       {UV, Uv(kW, kH)},
                       {XYZ2, Xyz(kW, kH, z)}});
        }
        double t0 = Now();
        chain_.Send();
        Sync();
        PixelsDrawn();  // waits for the bands too
        return Now() - t0;
    }
    double Setup(const std::vector<Tri>& tris) {
        Clear();
        chain_.Ad({{TEST_1, TestReg(false, 1, 0, 0, false, false, true, 2)}, {PRIM, Prim(kTriangle, true)}},
                  false);
        chain_.Qw(GifTag(uint32_t(tris.size() * 3), true, 0, 2), 0x51);
        for (const Tri& t : tris)
            for (int v = 0; v < 3; ++v) {
                chain_.Qw(uint64_t(t.r) | uint64_t(t.g) << 32, uint64_t(t.b) | 128ull << 32);
                chain_.Qw(uint64_t(t.x[v] * 16) | uint64_t(t.y[v] * 16) << 32,
                          uint64_t(uint32_t(t.z * 1e6f)));
            }
        double t0 = Now();
        chain_.Send();
        Sync();
        PixelsDrawn();  // waits for the bands too
        return Now() - t0;
    }
    std::vector<uint32_t> Image() {
        std::vector<uint32_t> px(size_t(kW) * kH);
        ReadPixels(0, 10, PSMCT32, 0, 0, kW, kH, px.data());
        return px;
    }

private:
    Chain chain_;
};

// ---- llvmpipe -----------------------------------------------------------------------------------

class Peer {
public:
    bool Open() {
        if (!OpenSurfacelessGl(kW, kH, dpy_, ctx_)) return false;
        renderer_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kW, 0, kH, -1, 1);  // y up; the read-back is flipped
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        std::vector<uint32_t> tex = MakeTexture(0x80);
        glGenTextures(1, &tex_);
        glBindTexture(GL_TEXTURE_2D, tex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTex, kTex, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        return true;
    }
    const char* Renderer() const { return renderer_ ? renderer_ : "?"; }
    void Clear() {
        glClearColor(0, 0, 0, 0);
        glClearDepth(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    double Fill() {
        Clear();
        glFinish();
        double t0 = Now();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_GEQUAL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_2D);
        float su = float(kW) / kTex, sv = float(kH) / kTex;
        for (int i = 0; i < kLayers; ++i) {
            float z = -float(i + 1) / (kLayers + 1);  // ortho maps z = -d to depth (1 + d) / 2
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0), glVertex3f(0, kH, z);
            glTexCoord2f(su, 0), glVertex3f(kW, kH, z);
            glTexCoord2f(su, sv), glVertex3f(kW, 0, z);
            glTexCoord2f(0, sv), glVertex3f(0, 0, z);
            glEnd();
        }
        glFinish();
        double t = Now() - t0;
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        return t;
    }
    double Setup(const std::vector<Tri>& tris) {
        Clear();
        glFinish();
        double t0 = Now();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_GEQUAL);
        glShadeModel(GL_SMOOTH);
        glBegin(GL_TRIANGLES);
        for (const Tri& t : tris)
            for (int v = 0; v < 3; ++v) {
                glColor3ub(t.r, t.g, t.b);
                glVertex3f(float(t.x[v]), float(kH - t.y[v]), -t.z);
            }
        glEnd();
        glFinish();
        return Now() - t0;
    }
    std::vector<uint32_t> Image() {
        std::vector<uint32_t> px(size_t(kW) * kH), out(px.size());
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        for (int y = 0; y < kH; ++y)
            std::memcpy(&out[size_t(y) * kW], &px[size_t(kH - 1 - y) * kW], size_t(kW) * 4);
        return out;
    }
    void Close() {
        if (dpy_ != EGL_NO_DISPLAY) {
            eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (ctx_ != EGL_NO_CONTEXT) eglDestroyContext(dpy_, ctx_);
            eglTerminate(dpy_);
        }
        dpy_ = EGL_NO_DISPLAY;
        ctx_ = EGL_NO_CONTEXT;
    }

private:
    EGLDisplay dpy_ = EGL_NO_DISPLAY;
    EGLContext ctx_ = EGL_NO_CONTEXT;
    GLuint tex_ = 0;
    const char* renderer_ = nullptr;
};

template <class F>
double Best(F f, int runs) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) best = std::min(best, f());
    return best;
}

void Run(const char* label, int threads) {
    // One core for the single-thread pass (the one we are on), all of them for the other.
    static cpu_set_t all;
    static bool saved = sched_getaffinity(0, sizeof all, &all) == 0;
    if (threads == 1) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    } else if (saved) {
        sched_setaffinity(0, sizeof all, &all);
    }
    g_cpuTime = threads == 1;
    std::string lp = std::to_string(threads == 1 ? 0 : threads);
    setenv("LP_NUM_THREADS", lp.c_str(), 1);
    Ours ours;
    SetRasterThreads(threads);
    Peer peer;
    if (!peer.Open()) {
        std::printf("%s: llvmpipe (EGL surfaceless) is not available\n", label);
        return;
    }
    std::vector<Tri> tris = MakeTriangles();
    const double pixels = double(kLayers) * kW * kH;
    double oFill = Best([&] { return ours.Fill(); }, 5), pFill = Best([&] { return peer.Fill(); }, 5);
    double oSet = Best([&] { return ours.Setup(tris); }, 5), pSet = Best([&] { return peer.Setup(tris); }, 5);
    std::printf("%s (%s)\n", label, peer.Renderer());
    std::printf("  fill:   ours %8.1f Mpixel/s   llvmpipe %8.1f Mpixel/s   ratio %.2f\n",
                pixels / oFill / 1e6, pixels / pFill / 1e6, pFill / oFill);
    std::printf("  set-up: ours %8.0f tri/s      llvmpipe %8.0f tri/s      ratio %.2f\n", kTriangles / oSet,
                kTriangles / pSet, pSet / oSet);
    if (threads == 1) {
        ours.Fill();
        peer.Fill();
        std::vector<uint32_t> a = ours.Image(), b = peer.Image();
        uint64_t sum = 0;
        size_t over = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            int worst = 0;
            for (int sh = 0; sh < 24; sh += 8) {
                int d = std::abs(int((a[i] >> sh) & 255) - int((b[i] >> sh) & 255));
                sum += uint64_t(d);
                worst = std::max(worst, d);
            }
            if (worst > 4) ++over;
        }
        std::printf(
            "  fill image vs llvmpipe: mean channel difference %.3f, %.3f%% of pixels off by"
            " more than 4 (tolerance 0.1%%): %s\n",
            double(sum) / double(a.size() * 3), 100.0 * double(over) / double(a.size()),
            over * 1000 <= a.size() ? "match" : "MISMATCH");
        for (auto& p : a) p |= 0xFF000000u;
        for (auto& p : b) p |= 0xFF000000u;
        sdk::host::WritePng("gs_fill_ours.png", a.data(), kW, kH);
        sdk::host::WritePng("gs_fill_llvmpipe.png", b.data(), kW, kH);
    }
    SetRasterThreads(1);
    peer.Close();
}

}  // namespace

int main() {
    Run("one thread", 1);
    Run("8 threads", 8);
    return 0;
}
