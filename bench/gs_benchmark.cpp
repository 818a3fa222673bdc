// The GS stand-in against Mesa's llvmpipe (EGL surfaceless), the same scenes at 640x448: fill with
// full-screen sprites and with large triangles (textured, depth-tested, alpha-blended layers; the
// textures sampled nearest, and bilinear once more for triangles), and set-up (many small Gouraud
// triangles). The first pass pins the process to one core: llvmpipe
// runs with LP_NUM_THREADS=0 and ours on the calling thread alone, both timed by that thread's CPU
// time. The second pass, unpinned and timed by the wall clock, gives our figure with scanline bands
// on 8 threads against llvmpipe with 8 threads.
//
// Ours and the peer run in alternating pairs (the first of a pair alternating too) and each figure
// is the median of its runs. Before a ratio is printed, the two pictures must cover the same pixels
// (and the fill scenes show the same colours) within the stated tolerance; otherwise the scene
// reports the mismatch and no ratio. The pictures are written as PNG files beside the program.
#include "bench/SurfacelessGl.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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
// Triangles a GIF tag carries: NLOOP (15 bits) holds 3 vertices each, and the batch's DMA tag
// (QWC, 16 bits) 6 quadwords each.
constexpr int kBatch = 10000;
constexpr int kPairs = 7;
constexpr uint32_t kTexBlock = 8960;
constexpr uint32_t kZbp = 140;
// Vertices sit 3/16 pixel off the grid, so no pixel centre lies on an edge and the two
// rasterizers' tie rules (ours top-left with y down, GL's with y up) never decide coverage.
constexpr int kSub = 3;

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

enum SceneKind { kFillSprites, kFillTriangles, kFillBilinear, kSetup, kScenes };
const char* const kSceneNames[kScenes] = {"fill, sprites", "fill, triangles", "fill, bilinear", "set-up"};

// ---- Ours ---------------------------------------------------------------------------------------

class Ours {
public:
    explicit Ours(const std::vector<Tri>& tris) {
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
        BuildFill(fillSprites_, false, false);
        BuildFill(fillTriangles_, true, false);
        BuildFill(fillBilinear_, true, true);
        for (size_t first = 0; first < tris.size(); first += kBatch) {
            auto c = std::make_unique<Chain>(size_t(kBatch) * 6 * 16 + 4096);
            size_t n = std::min(tris.size() - first, size_t(kBatch));
            if (first == 0)
                c->Ad(
                    {{TEST_1, TestReg(false, 1, 0, 0, false, false, true, 2)}, {PRIM, Prim(kTriangle, true)}},
                    false);
            c->Qw(GifTag(uint32_t(n * 3), first + n == tris.size(), 0, 2), 0x51);
            for (size_t i = first; i < first + n; ++i)
                for (int v = 0; v < 3; ++v) {
                    const Tri& t = tris[i];
                    c->Qw(uint64_t(t.r) | uint64_t(t.g) << 32, uint64_t(t.b) | 128ull << 32);
                    c->Qw(uint64_t(t.x[v] * 16 + kSub) | uint64_t(t.y[v] * 16 + kSub) << 32,
                          uint64_t(uint32_t(t.z * 1e6f)));
                }
            c->Build();
            setup_.push_back(std::move(c));
        }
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
    double Draw(SceneKind k) {
        Clear();
        double t0 = Now();
        if (k == kSetup)
            for (auto& c : setup_) c->Kick();
        else
            (k == kFillSprites ? fillSprites_ : k == kFillTriangles ? fillTriangles_ : fillBilinear_).Kick();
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
    void BuildFill(Chain& c, bool triangles, bool bilinear) {
        for (int i = 0; i < kLayers; ++i) {
            uint32_t z = uint32_t(1000 * (i + 1));
            c.Ad({{TEST_1, TestReg(false, 1, 0, 0, false, false, true, 2)},
                  {ALPHA_1, Alpha(0, 1, 0, 1)},
                  {TEX0_1, Tex0(kTexBlock, kTex / 64, PSMCT32, 8, 8, true, 1)},
                  {TEX1_1, bilinear ? (1u << 5) | (1u << 6) : 0},
                  {CLAMP_1, 0}});
            if (!triangles) {
                c.Ad({{PRIM, Prim(kSprite, false, true, false, true)},
                      {RGBAQ, Rgbaq(128, 128, 128, 128)},
                      {UV, Uv(0, 0)},
                      {XYZ2, Xyz(0, 0, z)},
                      {UV, Uv(kW, kH)},
                      {XYZ2, Xyz(kW, kH, z)}});
                continue;
            }
            // Two triangles over the screen, as a strip.
            c.Ad({{PRIM, Prim(kTriangleStrip, false, true, false, true)},
                  {RGBAQ, Rgbaq(128, 128, 128, 128)},
                  {UV, Uv(0, 0)},
                  {XYZ2, Xyz(0, 0, z)},
                  {UV, Uv(kW, 0)},
                  {XYZ2, Xyz(kW, 0, z)},
                  {UV, Uv(0, kH)},
                  {XYZ2, Xyz(0, kH, z)},
                  {UV, Uv(kW, kH)},
                  {XYZ2, Xyz(kW, kH, z)}});
        }
        c.Build();
    }

    // Console memory is the program heap: chains only as large as they need.
    Chain chain_{65536}, fillSprites_{65536}, fillTriangles_{65536}, fillBilinear_{65536};
    std::vector<std::unique_ptr<Chain>> setup_;
};

// ---- llvmpipe -----------------------------------------------------------------------------------

class Peer {
public:
    bool Open(const std::vector<Tri>& tris) {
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
        // Our pixel (x, y) samples at (x, y) with y down, GL's at its centre with y up.
        for (const Tri& t : tris)
            for (int v = 0; v < 3; ++v) {
                setupColours_.insert(setupColours_.end(), {t.r, t.g, t.b});
                setupVerts_.insert(setupVerts_.end(), {float(t.x[v]) + kSub / 16.0f + 0.5f,
                                                       float(kH - t.y[v]) - kSub / 16.0f - 0.5f, -t.z});
            }
        return true;
    }
    const char* Renderer() const { return renderer_ ? renderer_ : "?"; }
    void Clear() {
        glClearColor(0, 0, 0, 0);
        glClearDepth(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    double Draw(SceneKind k) {
        Clear();
        glFinish();
        double t0 = Now();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_GEQUAL);
        if (k == kSetup) {
            glShadeModel(GL_SMOOTH);
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, setupVerts_.data());
            glColorPointer(3, GL_UNSIGNED_BYTE, 0, setupColours_.data());
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(setupVerts_.size() / 3));
            glDisableClientState(GL_COLOR_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
            glFinish();
            return Now() - t0;
        }
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_2D);
        const bool bilinear = k == kFillBilinear;
        const GLint filter = bilinear ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        // Ours filters around (x - 1/2, y - 1/2) in texels at pixel (x, y), GL around the pixel's
        // centre: half a texel back gives GL the same four texels and weights.
        const float s0 = bilinear ? -0.5f / kTex : 0.0f;
        const float su = float(kW) / kTex + s0, sv = float(kH) / kTex + s0;
        for (int i = 0; i < kLayers; ++i) {
            float z = -float(i + 1) / (kLayers + 1);  // ortho maps z = -d to depth (1 + d) / 2
            glBegin(k == kFillSprites ? GL_QUADS : GL_TRIANGLE_STRIP);
            glTexCoord2f(s0, s0), glVertex3f(0, kH, z);
            glTexCoord2f(su, s0), glVertex3f(kW, kH, z);
            if (k == kFillSprites) {
                glTexCoord2f(su, sv), glVertex3f(kW, 0, z);
                glTexCoord2f(s0, sv), glVertex3f(0, 0, z);
            } else {
                glTexCoord2f(s0, sv), glVertex3f(0, 0, z);
                glTexCoord2f(su, sv), glVertex3f(kW, 0, z);
            }
            glEnd();
        }
        glFinish();
        double t = Now() - t0;
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        return t;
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
    std::vector<float> setupVerts_;
    std::vector<uint8_t> setupColours_;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Coverage: a pixel is drawn when its colour is not the clear colour. At most 0.5% of the pixels
// either side drew may differ in coverage; the fill scenes' colours must also agree (channels
// within 4 on all but 0.1% of the pixels).
bool SamePicture(const char* name, SceneKind k, const std::vector<uint32_t>& a,
                 const std::vector<uint32_t>& b) {
    size_t drawnA = 0, drawnB = 0, coverage = 0, over = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        bool da = (a[i] & 0xFFFFFF) != 0, db = (b[i] & 0xFFFFFF) != 0;
        drawnA += da, drawnB += db, coverage += da != db;
        int worst = 0;
        for (int sh = 0; sh < 24; sh += 8)
            worst = std::max(worst, std::abs(int((a[i] >> sh) & 255) - int((b[i] >> sh) & 255)));
        over += worst > 4;
    }
    bool covered = drawnA > 0 && coverage * 200 <= std::max(drawnA, drawnB);
    bool colours = k == kSetup || over * 1000 <= a.size();
    std::printf("    %-16s pixels drawn: ours %zu, llvmpipe %zu, coverage differs on %zu (tolerance 0.5%%)",
                name, drawnA, drawnB, coverage);
    if (k != kSetup) std::printf(", colour off by more than 4 on %zu (tolerance 0.1%%)", over);
    std::printf(": %s\n", covered && colours ? "match" : "MISMATCH");
    return covered && colours;
}

void Run(const char* label, int threads, const std::vector<Tri>& tris) {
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
    Ours ours(tris);
    SetRasterThreads(threads);
    Peer peer;
    if (!peer.Open(tris)) {
        std::printf("%s: llvmpipe (EGL surfaceless) is not available\n", label);
        return;
    }
    std::printf("%s (%s), medians of %d interleaved pairs\n", label, peer.Renderer(), kPairs);
    for (int k = 0; k < kScenes; ++k) {
        SceneKind kind = SceneKind(k);
        ours.Draw(kind);
        peer.Draw(kind);
        bool same = SamePicture(kSceneNames[k], kind, ours.Image(), peer.Image());
        if (threads == 1) {
            std::vector<uint32_t> a = ours.Image(), b = peer.Image();
            for (auto& p : a) p |= 0xFF000000u;
            for (auto& p : b) p |= 0xFF000000u;
            std::string base = std::string("gs_") + (k == kSetup          ? "setup"
                                                     : k == kFillSprites  ? "fill"
                                                     : k == kFillBilinear ? "fillbilinear"
                                                                          : "filltri");
            sdk::host::WritePng((base + "_ours.png").c_str(), a.data(), kW, kH);
            sdk::host::WritePng((base + "_llvmpipe.png").c_str(), b.data(), kW, kH);
        }
        if (!same) {
            std::printf("  %-16s no ratio: the pictures differ\n", kSceneNames[k]);
            continue;
        }
        std::vector<double> o, p;
        for (int i = 0; i < kPairs; ++i) {
            if (i % 2 == 0) {
                o.push_back(ours.Draw(kind));
                p.push_back(peer.Draw(kind));
            } else {
                p.push_back(peer.Draw(kind));
                o.push_back(ours.Draw(kind));
            }
        }
        double om = Median(o), pm = Median(p);
        if (kind == kSetup) {
            std::printf("  %-16s ours %9.0f tri/s      llvmpipe %9.0f tri/s      ratio %.2f\n",
                        kSceneNames[k], kTriangles / om, kTriangles / pm, pm / om);
        } else {
            const double pixels = double(kLayers) * kW * kH;
            std::printf("  %-16s ours %9.1f Mpixel/s  llvmpipe %9.1f Mpixel/s  ratio %.2f\n", kSceneNames[k],
                        pixels / om / 1e6, pixels / pm / 1e6, pm / om);
        }
    }
    SetRasterThreads(1);
    peer.Close();
}

}  // namespace

int main() {
    sdk::KernelBoot();  // before any chain takes console memory
    std::vector<Tri> tris = MakeTriangles();
    // For a profiler: one of our scenes alone, many times, on one thread (or GS_BENCH_THREADS),
    // and the median time of a run.
    if (const char* only = std::getenv("GS_BENCH_PROFILE")) {
        Ours ours(tris);
        const char* threads = std::getenv("GS_BENCH_THREADS");
        SetRasterThreads(threads ? std::atoi(threads) : 1);
        g_cpuTime = !threads || std::atoi(threads) <= 1;  // one thread: its CPU time
        const char* reps = std::getenv("GS_BENCH_REPS");
        const int n = reps ? std::atoi(reps) : 200;
        std::vector<double> times;
        for (int i = 0; i < n; ++i) times.push_back(ours.Draw(SceneKind(std::atoi(only) % kScenes)));
        std::printf("median %.3f ms, least %.3f ms\n", Median(times) * 1e3,
                    *std::min_element(times.begin(), times.end()) * 1e3);
        SetRasterThreads(1);
        return 0;
    }
    Run("one thread", 1, tris);
    Run("8 threads", 8, tris);
    return 0;
}
