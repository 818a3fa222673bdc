// Lit, textured meshes through the whole path (the engine's chains, DMA, VIF1, the VU routines and
// the GS) against Mesa's llvmpipe drawing the same meshes with fixed-function lighting (EGL
// surfaceless). Frames of ours and the peer alternate, so the machine's other load falls on both.
// The peer draws from the same inputs: the same vertices, normals and texture coordinates, each
// mesh's own view frame, and the projection ours takes from the display (centre, radii, the drawing
// offset). Before a ratio is printed, both must have drawn the same triangles and about the same
// fragments, and their pictures must cover the same pixels within the stated tolerance.
//
// Ours on one thread (the GS unthreaded, no band workers) against llvmpipe with LP_NUM_THREADS=0,
// then ours with the GS on 2, 4 and 8 threads of its own, and on 8 against llvmpipe's 8 threads:
// n GS threads are the GS's front end (decoding the GIF's packets, assembling the primitives)
// and n - 1 scanline band threads, the front end drawing alone on 2. One and eight threads then
// alternate, with the peer's frames between ours and then ours alone, for the scaling figures.
// Reports meshes and vertices per second, and on one thread the share of our frame spent building
// the chains (engine), in the VU routines, in the GS behind paths 1 and 2 (the VU stand-in's own
// clocks, on for extra frames of their own), and the rest of the transfers (DMA, VIF1 decoding,
// the GIF chain of clears and texture uploads).
#include "bench/SurfacelessGl.h"
#include "bench/Coverage.h"
#include "bench/DumpPeer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gif.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Host/Png.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Vu/Vu1.h"
#include "Engine/Core/GameState.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Render/VBMeshRenderer.h"
#include "Engine/Render/VURenderer.h"
#include "Engine/Texture/Texture.h"
#include "Engine/World/Object.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kGrid = 15;  // 15 x 15 = 225 vertices, one vertex buffer
constexpr int kVertices = kGrid * kGrid;
constexpr int kStripVertices = (kGrid - 1) * (2 * kGrid + 1);  // rows of 30, each ended by a restart
constexpr int kMeshesX = 20, kMeshesY = 12, kMeshes = kMeshesX * kMeshesY;
constexpr int kFrames = 20;
constexpr float kCell = 4.0f;  // a mesh is 56 units across
constexpr float kDepth = -1600.0f;

// Mesh i's view frame: both sides draw through it.
SimpleFrame MeshView(int i) {
    SimpleFrame view;
    view.SetPosition(VECTOR3D((i % kMeshesX - kMeshesX / 2 + 0.5f) * 62.0f,
                              (i / kMeshesX - kMeshesY / 2 + 0.5f) * 62.0f, kDepth));
    return view;
}

// What a side's check frame drew: triangles handed to the rasterizer, fragments written.
struct Work {
    uint64_t triangles = 0, fragments = 0;
};

// The mesh's vertices in its own space: a gently curved sheet facing +z.
struct Sheet {
    std::vector<VECTOR3D> positions;
    std::vector<Normal> normals;
    std::vector<uint8_t> strip;  // VU places: 1 + vertex
    std::vector<float> uvs;
    std::vector<uint16_t> order;  // the same strips as vertex indices, for the peer

    Sheet() {
        positions.resize(kVertices + 8);
        normals.resize(kVertices + 8);
        for (int y = 0; y < kGrid; ++y)
            for (int x = 0; x < kGrid; ++x) {
                const float fx = (x - kGrid / 2) * kCell, fy = (y - kGrid / 2) * kCell;
                positions[y * kGrid + x] = VECTOR3D(fx, fy, -(fx * fx + fy * fy) * 0.004f);
                VECTOR3D n(fx * 0.008f, fy * 0.008f, 1.0f);
                n = n * (127.0f / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z));
                normals[y * kGrid + x] = Normal{static_cast<signed char>(n.x), static_cast<signed char>(n.y),
                                                static_cast<signed char>(n.z), 0};
            }
        const int blocks = (kStripVertices + 63) / 64;
        strip.assign(static_cast<size_t>(64 * blocks), 0);
        uvs.assign(static_cast<size_t>(128 * blocks), 0.0f);
        int k = 0;
        for (int y = 0; y + 1 < kGrid; ++y) {
            for (int x = 0; x < kGrid; ++x)
                for (int r = 0; r < 2; ++r) {
                    const int v = (y + r) * kGrid + x;
                    strip[k] = static_cast<uint8_t>(1 + v);
                    uvs[2 * k] = static_cast<float>(x) / (kGrid - 1);
                    uvs[2 * k + 1] = static_cast<float>(y + r) / (kGrid - 1);
                    order.push_back(static_cast<uint16_t>(v));
                    ++k;
                }
            strip[k++] = 0;  // restart
        }
    }
};

// ---- Ours ---------------------------------------------------------------------------------------

const Sheet* s_pSheet = nullptr;

class Ours {
public:
    Ours() : sheet(*s_pSheet) {
        sdk::gs::SetThreaded(false);
        sdk::gs::SetRasterThreads(1);  // one core: no band workers
        sdk::gs::Reset();
        sdk::dma::Reset();
        sdk::vu1::Reset();
        display.Initialize(false, false);
        display.SetMode(DisplayMode{640, 448, 32, 0});
        g_pDisplay = &display;
        renderer = new RendererPS2();
        g_pRender = renderer;
        renderer->InitDevice(&display);
        g_VBMeshObjectAccess.lightingMode = [](const Object*) { return eModelLightingVertex; };
        g_VBMeshObjectAccess.vertexNormals = [](const Object*) -> const Normal* {
            return s_pSheet->normals.data();
        };

        texture = new Texture(0);
        texture->Create(32, 32, 32, 0x40, nullptr);
        unsigned char* pixels = nullptr;
        texture->SoftwareLock(&pixels, 2);
        for (int i = 0; i < 32 * 32; ++i) {
            const uint32_t c = (((i % 32) / 8 + (i / 256)) & 1) ? 0x80F0F0F0u : 0x80603010u;
            std::memcpy(pixels + 4 * i, &c, 4);
        }
        texture->SoftwareUnlock();
        texture->SetupGSRegisters();
        texture->SetState(eDataUnitValid);
        table[0] = texture;
        lookup.ppTextures = table;

        vb = {VertexBufferEntry{0, kVertices}};
        ref = {VBReference{0, 0}};
        group.iMaterial = 0;
        group.iNumVBRefs = 1;
        group.pVBRefs = ref.data();
        group.iNumStripVerts = kStripVertices;
        group.pStripIndices = const_cast<uint8_t*>(sheet.strip.data());
        group.pUVs = const_cast<float*>(sheet.uvs.data());
        mesh.pVertexBuffers = vb.data();
        mesh.iNumRenderGroups = 1;
        mesh.pRenderGroups = &group;

        fog.fFogStart = 100000.0f;
        fog.fFogEnd = 200000.0f;
        fog.fFogBand = 100000.0f;
        fog.fOneOverFogBand = 1.0f / 100000.0f;
        lights = ActiveLightList{};
        lights.afAmbient[0] = lights.afAmbient[1] = lights.afAmbient[2] = 0.2f;
        lights.iCount = 2;
        lights.aLights[0].iType = 1;
        lights.aLights[0].vVector = VECTOR3D(0.3f, -0.3f, -0.9f);
        lights.aLights[1].iType = 2;
        lights.aLights[1].vVector = VECTOR3D(0.0f, 0.0f, 200.0f);
        lights.aLights[1].fA = 400.0f;
        for (int l = 0; l < 2; ++l)
            for (float& c : lights.aLights[l].afColor) c = 0.6f;
        g_DebugSettings.SetState(kDebugEnableTexturing, 1);
        g_DebugSettings.SetState(kDebugLoopedMode, 0);  // frame mode: the whole frame goes at its end
    }
    ~Ours() {
        g_pRender = nullptr;
        g_pDisplay = nullptr;
    }

    // One frame (of `meshes` meshes); adds the time spent building the chains and sending them.
    void Frame(double& build, double& send, int meshes = kMeshes) {
        const auto t0 = Clock::now();
        renderer->EnableEraseBackground(true);
        renderer->RenderBegin();
        RenderState state(RS_NOBLEND);
        state.m_dwStates = static_cast<ERenderStates>(state.m_dwStates & ~RS_FOG);
        for (int i = 0; i < meshes; ++i) {
            const SimpleFrame view = MeshView(i);
            g_VBMeshRenderer.RenderVBMesh(&mesh, view, &fog, i < kMeshes / 4, false, lights,
                                          sheet.positions.data(), false, &lookup, &object, kVertices, state,
                                          0);
        }
        const auto t1 = Clock::now();
        if (getenv("MESH_BENCH_DEBUG"))
            std::fprintf(stderr, "vu overflow %d gif overflow %u countdown %d looped %d cursor %u\n",
                         g_vurVURenderer.AnyChainOverflowed(), renderer->CurrentChain().m_dwOverflowed,
                         renderer->LoopedCountdown(), g_DebugSettings.GetState(kDebugLoopedMode),
                         (g_vurVURenderer.CurrentSet().m_pCommandChain->m_dwCursor -
                          g_vurVURenderer.CurrentSet().m_pCommandChain->m_dwBase) /
                             16);
        renderer->RenderEnd();
        sdk::gs::Sync();
        const auto t2 = Clock::now();
        build += std::chrono::duration<double>(t1 - t0).count();
        send += std::chrono::duration<double>(t2 - t1).count();
    }

    uint64_t VuErrors() const { return sdk::vu1::GetStats().vuErrors; }

    // One frame untimed, counting the triangles the GS was given and the pixels it wrote beyond
    // those of a frame with the clear alone.
    Work Check() {
        double b = 0, s = 0;
        uint64_t before = sdk::gs::PixelsDrawn();
        Frame(b, s, 0);
        const uint64_t clear = sdk::gs::PixelsDrawn() - before;
        std::atomic<uint64_t> triangles{0};
        sdk::gs::SetPrimitiveRecorder(
            [](const sdk::gs::RecordedPrimitive& p, void* user) {
                if (p.kind >= 3 && p.kind <= 5)
                    static_cast<std::atomic<uint64_t>*>(user)->fetch_add(1, std::memory_order_relaxed);
            },
            &triangles);
        before = sdk::gs::PixelsDrawn();
        Frame(b, s);
        Work w;
        w.fragments = sdk::gs::PixelsDrawn() - before - clear;
        sdk::gs::SetPrimitiveRecorder(nullptr, nullptr);
        w.triangles = triangles.load();
        return w;
    }
    // The frame just drawn: the buffer FRAME_1 still points at.
    std::vector<uint32_t> Image() { return dumppeer::Picture(sdk::gs::RegisterValue(sdk::gs::FRAME_1)); }

    const Sheet& sheet;
    Display display;
    RendererPS2* renderer = nullptr;
    Texture* texture = nullptr;
    Texture* table[1] = {};
    MaterialLookup lookup;
    VBMesh mesh;
    PolygonRenderGroup group;
    std::vector<VertexBufferEntry> vb;
    std::vector<VBReference> ref;
    FogParams fog{};
    ActiveLightList lights{};
    Object object;
};

// ---- llvmpipe --------------------------------------------------------------------------------------

class Peer {
public:
    bool Open(const Display& display) {
        if (!OpenSurfacelessGl(640, 448, dpy_, ctx_)) return false;
        renderer_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        Project(display);
        std::vector<uint32_t> tex(32 * 32);
        for (int i = 0; i < 32 * 32; ++i)
            tex[i] = (((i % 32) / 8 + (i / 256)) & 1) ? 0xFFF0F0F0u : 0xFF603010u;
        GLuint t;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_LIGHT1);
        const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f}, colour[4] = {0.6f, 0.6f, 0.6f, 1.0f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
        glLightfv(GL_LIGHT1, GL_DIFFUSE, colour);
        glLightf(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, 1.0f / (0.05f * 400.0f * 400.0f));
        glEnable(GL_COLOR_MATERIAL);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        return true;
    }
    const char* Renderer() const { return renderer_ ? renderer_ : "?"; }
    // Ours projects a point (x, y, z) of a mesh's view space to the drawing-space pixel
    // (centre + radius * (x, y) / -z), with the display's centre and radii as the renderer hands
    // them to the VU routines, and the GS's drawing offset puts screen pixel (0, 0) at XYOFFSET.
    // The same mapping as a GL projection: our pixel (x, y) samples at (x, y), GL's at its centre,
    // with y up; depth from 1 to 100,000 units as GL wants it.
    void Project(const Display& display) {
        const uint64_t offset = sdk::gs::RegisterValue(sdk::gs::XYOFFSET_1);
        const double ox = double(offset & 0xFFFF) / 16.0, oy = double((offset >> 32) & 0xFFFF) / 16.0;
        const double cx = display.GetXCenter() - ox + 0.5, cy = display.GetYCenter() - oy + 0.5;
        const double rx = display.GetScreenRadiusX(), ry = -display.GetScreenRadiusY();
        const double n = 1.0, f = 100000.0;
        // Column-major: clip = P * (x, y, z, 1), w = -z.
        const double p[16] = {2.0 * rx / 640.0,
                              0,
                              0,
                              0,
                              0,
                              -2.0 * ry / 448.0,
                              0,
                              0,
                              1.0 - 2.0 * cx / 640.0,
                              2.0 * cy / 448.0 - 1.0,
                              -(f + n) / (f - n),
                              -1.0,
                              0,
                              0,
                              -2.0 * f * n / (f - n),
                              0};
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(p);
        glMatrixMode(GL_MODELVIEW);
    }
    // A mesh's view frame as GL's model-view matrix: view space = m * p + position.
    static void LoadView(const SimpleFrame& v) {
        const float m[16] = {v.m[0][0], v.m[1][0], v.m[2][0], 0, v.m[0][1],    v.m[1][1],    v.m[2][1],    0,
                             v.m[0][2], v.m[1][2], v.m[2][2], 0, v.position.x, v.position.y, v.position.z, 1};
        glLoadMatrixf(m);
    }

    double Frame(const Sheet& s) {
        // Unindexed copies of the strips (one triangle strip per row), as the VU path sends them.
        if (strips_.empty()) {
            for (uint16_t v : s.order) {
                strips_.push_back(s.positions[v].x);
                strips_.push_back(s.positions[v].y);
                strips_.push_back(s.positions[v].z);
                normals_.push_back(s.normals[v].x / 127.0f);
                normals_.push_back(s.normals[v].y / 127.0f);
                normals_.push_back(s.normals[v].z / 127.0f);
            }
            for (size_t k = 0, i = 0; k < s.order.size(); ++i) {
                if (s.strip[i] == 0) continue;
                uvs_.push_back(s.uvs[2 * i]);
                uvs_.push_back(s.uvs[2 * i + 1]);
                ++k;
            }
        }
        const auto t0 = Clock::now();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glVertexPointer(3, GL_FLOAT, 0, strips_.data());
        glNormalPointer(GL_FLOAT, 0, normals_.data());
        glTexCoordPointer(2, GL_FLOAT, 0, uvs_.data());
        const float dir[4] = {-0.3f, 0.3f, 0.9f, 0.0f};
        for (int i = 0; i < kMeshes; ++i) {
            glLoadIdentity();
            glLightfv(GL_LIGHT0, GL_POSITION, dir);
            LoadView(MeshView(i));
            const float point[4] = {0.0f, 0.0f, 200.0f, 1.0f};
            glLightfv(GL_LIGHT1, GL_POSITION, point);
            for (int row = 0; row + 1 < kGrid; ++row)
                glDrawArrays(GL_TRIANGLE_STRIP, row * 2 * kGrid, 2 * kGrid);
        }
        glFinish();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }

    // One frame untimed, counting the triangles GL assembled and the fragments that passed.
    Work Check(const Sheet& s) {
        GLuint q[2];
        glGenQueries(2, q);
        glBeginQuery(GL_PRIMITIVES_GENERATED, q[0]);
        glBeginQuery(GL_SAMPLES_PASSED, q[1]);
        Frame(s);
        glEndQuery(GL_SAMPLES_PASSED);
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint64 triangles = 0, fragments = 0;
        glGetQueryObjectui64v(q[0], GL_QUERY_RESULT, &triangles);
        glGetQueryObjectui64v(q[1], GL_QUERY_RESULT, &fragments);
        glDeleteQueries(2, q);
        return Work{triangles, fragments};
    }

    std::vector<uint32_t> Image() { return ReadGlPicture(640, 448); }
    void Close() { CloseSurfacelessGl(dpy_, ctx_); }

private:
    EGLDisplay dpy_ = EGL_NO_DISPLAY;
    EGLContext ctx_ = EGL_NO_CONTEXT;
    const char* renderer_ = nullptr;
    std::vector<float> strips_, normals_, uvs_;
};

}  // namespace

int main() {
    sdk::KernelBoot();
    sdk::AdoptConsoleThread();
    static Sheet sheet;
    s_pSheet = &sheet;
    Ours ours;
    double build = 0, send = 0;
    ours.Frame(build, send);  // warm-up: texture upload, routine lists
    const double meshes = double(kMeshes) * kFrames, verts = meshes * kVertices;
    std::printf("scene: %d meshes of %d vertices (%d strip vertices), 2 lights, textured, %d frames\n",
                kMeshes, kVertices, kStripVertices, kFrames);
    double oneThread = 0;
    // MESH_BENCH_THREADS=n: that many threads alone, without the peer and the timed shares (for a
    // profiler).
    const char* only = std::getenv("MESH_BENCH_THREADS");
    // After 1, 2, 4 and 8 threads, one thread and eight alternate for four more passes each
    // (MESH_BENCH_PAIRS more on a noisy machine), against the peer and then alone: the figures
    // are the ratios of their medians, so that the machine's load between two passes does not
    // decide them.
    const char* pairsEnv = std::getenv("MESH_BENCH_PAIRS");
    const int pairs = pairsEnv ? std::clamp(std::atoi(pairsEnv), 1, 64) : 4;
    std::vector<int> kPasses = {1, 2, 4, 8};
    for (int i = 0; i < pairs; ++i) kPasses.insert(kPasses.end(), {1, 8});
    std::vector<double> totals[9], peerTotals[9];
    // Both sides' check frames: the same triangles, fragments within 1% (the two rasterizers' edge
    // rules differ), the same pixels covered.
    auto compare = [&](Peer& peer, bool write) {
        const Work wo = ours.Check();
        std::vector<uint32_t> a = ours.Image();
        const Work wp = peer.Check(sheet);
        std::vector<uint32_t> b = peer.Image();
        if (write) {
            std::vector<uint32_t> pa = a, pb = b;
            for (auto& px : pa) px |= 0xFF000000u;
            for (auto& px : pb) px |= 0xFF000000u;
            sdk::host::WritePng("mesh_ours.png", pa.data(), 640, 448);
            sdk::host::WritePng("mesh_llvmpipe.png", pb.data(), 640, 448);
        }
        const uint64_t most = std::max(wo.fragments, wp.fragments);
        const uint64_t apart =
            wo.fragments > wp.fragments ? wo.fragments - wp.fragments : wp.fragments - wo.fragments;
        const bool same = wo.triangles == wp.triangles && wo.fragments > 0 && apart * 100 <= most;
        std::printf("  triangles: ours %llu, llvmpipe %llu; fragments: ours %llu, llvmpipe %llu: %s\n",
                    static_cast<unsigned long long>(wo.triangles),
                    static_cast<unsigned long long>(wp.triangles),
                    static_cast<unsigned long long>(wo.fragments),
                    static_cast<unsigned long long>(wp.fragments), same ? "match" : "MISMATCH");
        return SameCoverage(a, b) && same;
    };
    bool sameWork = true;  // every peered pass did the same work as ours
    for (size_t pass = 0; pass < kPasses.size(); ++pass) {
        const int threads = kPasses[pass];
        const bool again = pass >= 4;
        if (only && (again || threads != std::atoi(only))) continue;
        sdk::gs::SetThreaded(threads > 1);
        sdk::gs::SetRasterThreads(threads > 2 ? threads - 1 : 1);
        const bool peered = !only && (threads == 1 || threads == 8);
        Peer peer;
        if (peered) {
            setenv("LP_NUM_THREADS", threads == 1 ? "0" : "8", 1);
            if (!peer.Open(ours.display)) {
                std::printf("llvmpipe (EGL surfaceless) is not available\n");
                return 0;
            }
            peer.Frame(sheet);
        }
        ours.Frame(build, send);
        build = send = 0;
        double p = 0;
        const sdk::gs::ThreadTimes gsBefore = sdk::gs::Times();
        for (int f = 0; f < kFrames; ++f) {
            ours.Frame(build, send);
            if (peered) p += peer.Frame(sheet);
        }
        const sdk::gs::ThreadTimes gsAfter = sdk::gs::Times();
        const double total = build + send;
        totals[threads].push_back(total);
        if (peered) peerTotals[threads].push_back(p);
        if (again) {
            std::printf("%d thread%s again: ours %9.0f meshes/s, llvmpipe %9.0f meshes/s\n", threads,
                        threads == 1 ? "" : "s", meshes / total, meshes / p);
            sameWork &= compare(peer, false);
            peer.Close();
            continue;
        }
        if (threads == 1) oneThread = total;
        std::printf("%d thread%s:\n", threads, threads == 1 ? "" : "s");
        std::printf("  ours:     %9.0f meshes/s  %11.0f vertices/s  (VU errors %llu)", meshes / total,
                    verts / total, static_cast<unsigned long long>(ours.VuErrors()));
        if (threads > 1) std::printf("  %.2fx one thread", oneThread / total);
        std::printf("\n");
        if (threads > 1)
            std::printf("  GS front end busy %4.1f%%, the console thread waiting for it %4.1f%%\n",
                        100e-9 * double(gsAfter.busyNs - gsBefore.busyNs) / total,
                        100e-9 * double(gsAfter.stallNs - gsBefore.stallNs) / total);
        if (threads == 1 && !only) {
            // The shares from frames of their own with the VU stand-in's clocks on: their reads
            // would slow the frames measured above, and the medians below use those.
            double tBuild = 0, tSend = 0;
            sdk::vu1::SetTiming(true);
            const sdk::vu1::Stats before = sdk::vu1::GetStats();
            for (int f = 0; f < kFrames; ++f) ours.Frame(tBuild, tSend);
            const sdk::vu1::Stats after = sdk::vu1::GetStats();
            sdk::vu1::SetTiming(false);
            const double timed = tBuild + tSend;
            const double vu = double(after.vuNanos - before.vuNanos) * 1e-9;
            const double gs =
                double(after.path1Nanos - before.path1Nanos + after.path2Nanos - before.path2Nanos) * 1e-9;
            std::printf(
                "  engine %4.1f%%   VU routines %4.1f%%   GS (paths 1, 2) %4.1f%%   DMA, VIF1, path 3 "
                "%4.1f%%\n",
                100 * tBuild / timed, 100 * vu / timed, 100 * gs / timed, 100 * (tSend - vu - gs) / timed);
        }
        if (!peered) continue;
        std::printf("  llvmpipe: %9.0f meshes/s  %11.0f vertices/s  (%s)\n", meshes / p, verts / p,
                    peer.Renderer());
        const bool same = compare(peer, threads == 1);
        sameWork &= same;
        if (same)
            std::printf("  ratio (ours / llvmpipe): %.2f\n", p / total);
        else
            std::printf("  no ratio: the two did not draw the same\n");
        peer.Close();
    }
    // Ours alone, 1 and 8 threads alternating as many times again: in the passes above each of
    // our frames follows one of the peer's, which leaves our threads idle most of the time, and on
    // a virtual machine threads that run part of the time run slower. The scaling of our own path
    // is the ratio of these passes; both are printed. Every pass must draw the first one's picture,
    // or the two counts are not of the same work.
    std::vector<double> alone[9];
    std::vector<uint32_t> firstPicture;
    bool samePictures = true;
    if (!only)
        for (int i = 0; i < pairs; ++i)
            for (int threads : {1, 8}) {
                sdk::gs::SetThreaded(threads > 1);
                sdk::gs::SetRasterThreads(threads > 2 ? threads - 1 : 1);
                ours.Frame(build, send);
                build = send = 0;
                for (int f = 0; f < kFrames; ++f) ours.Frame(build, send);
                alone[threads].push_back(build + send);
                std::vector<uint32_t> picture = ours.Image();
                if (firstPicture.empty())
                    firstPicture = std::move(picture);
                else
                    samePictures &= picture == firstPicture;
            }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    if (!alone[8].empty()) {
        const double one = median(alone[1]), eight = median(alone[8]);
        std::printf("ours alone, 1 and 8 threads alternating, medians of %zu passes each:\n",
                    alone[1].size());
        if (samePictures)
            std::printf("  ours:     %9.0f meshes/s on 1 thread, %9.0f on 8: %.2fx one thread\n",
                        meshes / one, meshes / eight, one / eight);
        else
            std::printf("  no scaling figure: one and eight threads drew different pictures\n");
    }
    if (!only && !totals[8].empty() && totals[1].size() == totals[8].size()) {
        const double one = median(totals[1]), eight = median(totals[8]);
        std::printf(
            "1 and 8 threads alternating, each of our frames after one of llvmpipe's, medians of %zu "
            "passes each:\n",
            totals[1].size());
        std::printf("  ours:     %9.0f meshes/s on 1 thread, %9.0f on 8: %.2fx one thread\n", meshes / one,
                    meshes / eight, one / eight);
        std::printf("  llvmpipe: %9.0f meshes/s on 1 thread, %9.0f on 8\n", meshes / median(peerTotals[1]),
                    meshes / median(peerTotals[8]));
        if (sameWork)
            std::printf("  ratio (ours / llvmpipe): %.2f on 1 thread, %.2f on 8\n",
                        median(peerTotals[1]) / one, median(peerTotals[8]) / eight);
        else
            std::printf("  no ratio against llvmpipe: the two did not draw the same in a pass\n");
    }
    sdk::gs::SetThreaded(false);
    sdk::gs::SetRasterThreads(1);
    return 0;
}
