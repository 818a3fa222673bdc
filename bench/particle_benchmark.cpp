// Particle update and draw for 5,000 live particles a frame (two managers at their cap of 2,500,
// each particle moved by its velocity, gravity and the wind, grown and aged, then projected,
// tested against the view's limits, the guard band and the window and handed over as a sprite)
// against a plain glm loop doing the same arithmetic over flat arrays, in one run. The sprites go
// to a renderer that keeps them, not to the GS: the figure is the particles' own work.
//
// Frames alternate between the two; the ratio is printed only when both handed over the same
// sprites (count and corners within a thousandth of a pixel) on the checked frame.
//
//   particle_benchmark [FRAMES]     (default 2000)
#include <glm/glm.hpp>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/Stats.h"
#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/KernelHost.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/SimEnv.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Math/Frame.h"
#include "Engine/Particle/ParticleManager.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"

namespace {

using benchstats::Mean;
using benchstats::Median;
using benchstats::ThreadSeconds;

constexpr int kPerManager = ParticleManager::kMaxParticles, kParticles = 2 * kPerManager;
constexpr float kStep = 0.03f, kGravity = 980.0f, kGravityRatio = 0.02f, kWindDrag = 0.2f, kGrowth = 0.5f;
const glm::vec3 kWind(0.6f, 0.0f, 0.8f);
constexpr float kWindIntensity = 30.0f;

float Rand(float lo, float hi) { return lo + (hi - lo) * float(std::rand()) / float(RAND_MAX); }

struct Sprite {
    float x0, y0, x1, y1;
};

// The console renderer, its sprites kept instead of sent.
class KeepingRenderer : public RendererPS2 {
public:
    std::vector<Sprite> sprites;
    void DrawSprite(const Vertex_DST1* c) override { sprites.push_back({c[0].x, c[0].y, c[1].x, c[1].y}); }
};

// The reference's particles.
struct Flat {
    std::vector<glm::vec3> position, velocity;
    std::vector<float> size, timer, age;
    std::vector<Sprite> sprites;
};

// One frame of the reference: the same update and projection as the managers'.
void ReferenceFrame(Flat& f, const glm::mat3& m, const glm::vec3& t, const Display& d, const RECT& guard,
                    float farLimit) {
    std::srand(11);
    const glm::vec3 windMove = kWind * kWindIntensity * kStep * kWindDrag;
    const float rx = d.GetScreenRadiusX(), ry = d.GetScreenRadiusY(), cx = d.GetXCenter(),
                cy = d.GetYCenter();
    const float nzx = d.GetNZXView(), width = float(unsigned(d.GetWidth()));
    const float wl = d.GetWindowLeft(), wt = d.GetWindowTop(), wr = d.GetWindowRight(),
                wb = d.GetWindowBottom();
    f.sprites.clear();
    for (size_t i = 0; i < f.position.size(); ++i) {
        f.velocity[i].y -= kGravity * kStep * kGravityRatio;
        f.position[i] += f.velocity[i] * kStep;
        f.position[i] += windMove;
        f.size[i] = std::max(0.0f, f.size[i] + kGrowth * kStep);
        f.timer[i] -= kStep;
        f.age[i] += kStep;
        const glm::vec3 c = m * f.position[i] + t;
        const float depth = -c.z;
        if (depth <= 64.0f || depth >= farLimit) continue;
        const float inv = 1.0f / depth;
        const float sx = cx + c.x * inv * rx, sy = cy - c.y * inv * ry;
        const float s = f.size[i] * rx * nzx * inv;
        if (!(s < width)) continue;
        if (s < 0.4f && float(std::rand()) / float(RAND_MAX) < 1.0f - 2.0f * s) continue;
        const float x0 = sx - s, x1 = sx + s, y0 = sy - s, y1 = sy + s;
        if (x0 <= float(guard.left) || float(guard.right) <= x1 || y0 <= float(guard.top) ||
            float(guard.bottom) <= y1)
            continue;
        if (x1 <= wl || y1 <= wt || wr <= x0 || wb <= y0) continue;
        f.sprites.push_back({x0, y0, x1, y1});
    }
}

bool SameSprites(const std::vector<Sprite>& a, const std::vector<Sprite>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i].x0 - b[i].x0) > 1e-3f || std::fabs(a[i].y0 - b[i].y0) > 1e-3f ||
            std::fabs(a[i].x1 - b[i].x1) > 1e-3f || std::fabs(a[i].y1 - b[i].y1) > 1e-3f)
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (frames < 10) {
        std::fprintf(stderr, "particle_benchmark: at least 10 frames\n");
        return 2;
    }
    sdk::AdoptConsoleThread();  // the engine's calls run as the console's main thread
    sdk::gs::SetThreaded(false);
    sdk::gs::Reset();
    sdk::dma::Reset();
    Display display;
    display.Initialize(false, false);
    if (display.SetMode(DisplayMode{640, 448, 32, 0}) != 0) {
        std::fprintf(stderr, "particle_benchmark: no display mode\n");
        return 1;
    }
    display.SetRenderWindow(0, 0, 640, 448);
    g_pDisplay = &display;
    auto* renderer = new KeepingRenderer();
    g_pRender = renderer;
    renderer->InitDevice(&display);
    g_DebugSettings.SetState(kDebugEnableTexturing, 0);
    g_GameState.SetViewDepth(64.0f, 10.0f);
    SimEnv::Inject(SimEnv{kStep, false, kGravity, VECTOR3D(kWind.x, kWind.y, kWind.z), kWindIntensity});
    Texture* texture = g_Texturedb.CreateUniqueTexture(8, 8, 32, 0, nullptr);
    if (!texture) {
        std::fprintf(stderr, "particle_benchmark: no texture\n");
        return 1;
    }

    // Particles in a box in front of the camera, rising slowly against the gravity they feel.
    std::srand(7);
    ParticleManager managers[2];
    Flat flat;
    for (ParticleManager& m : managers) {
        m.SetGravityRatio(kGravityRatio);
        m.SetWindDrag(kWindDrag);
        m.SetGrowth(kGrowth);
        m.SetFadeTime(1.0f);
        for (int i = 0; i < kPerManager; ++i) {
            const VECTOR3D p(Rand(-2500.0f, 2500.0f), Rand(-1500.0f, 1500.0f), Rand(-9000.0f, -3000.0f));
            const VECTOR3D v(Rand(-20.0f, 20.0f), Rand(0.0f, 40.0f), Rand(-20.0f, 20.0f));
            const float size = Rand(4.0f, 40.0f);
            if (!m.Create(p, v, texture->GetID(), PackedColor(0x80808080u), size, 1e9f,
                          kParticleHasLife | kParticleGravity | kParticleWind)) {
                std::fprintf(stderr, "particle_benchmark: a particle was refused\n");
                return 1;
            }
            flat.position.emplace_back(p.x, p.y, p.z);
            flat.velocity.emplace_back(v.x, v.y, v.z);
            flat.size.push_back(size);
            flat.timer.push_back(1e9f);
            flat.age.push_back(0.0f);
        }
    }
    // The frame the managers draw through: the view's rows scaled as theirs are.
    const Frame view, object;
    SimpleFrame drawing;
    drawing.SetMultiple(view, object);
    glm::mat3 m(1.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[c][r] = drawing.m[r][c] * (r == 0   ? display.GetNZXView()
                                         : r == 1 ? display.GetNZYView()
                                                  : 1.0f);
    const glm::vec3 t(drawing.position.x * display.GetNZXView(), drawing.position.y * display.GetNZYView(),
                      drawing.position.z);
    const float farLimit = g_GameState.GetViewDepth() * 2048.0f * 0.9f;
    const RECT guard = renderer->GetGuardBandRect();

    // Both thin the particles under 0.4 pixel by rand(): each frame starts them from one seed.
    auto ours = [&] {
        std::srand(11);
        renderer->sprites.clear();
        for (ParticleManager& pm : managers) pm.UpdateParticles(view, object, false);
    };
    // The first frame of each, compared.
    ours();
    ReferenceFrame(flat, m, t, display, guard, farLimit);
    const bool same = SameSprites(renderer->sprites, flat.sprites);
    const size_t drawn = renderer->sprites.size();
    std::vector<double> oursTimes, theirs;
    for (int f = 0; f < frames; ++f) {
        double t0 = ThreadSeconds();
        ours();
        oursTimes.push_back(ThreadSeconds() - t0);
        t0 = ThreadSeconds();
        ReferenceFrame(flat, m, t, display, guard, farLimit);
        theirs.push_back(ThreadSeconds() - t0);
    }
    int live = 0;
    for (ParticleManager& pm : managers) live += pm.NumParticles();
    std::printf("%d live particles a frame (%d at the end), %zu drawn on the first frame, %d frames each:\n",
                kParticles, live, drawn, frames);
    std::printf("  ours: %.0f us a frame (median %.0f), %.1f ns a particle\n", 1e6 * Mean(oursTimes),
                1e6 * Median(oursTimes), 1e9 * Mean(oursTimes) / kParticles);
    std::printf("  glm reference: %.0f us a frame (median %.0f), %.1f ns a particle\n", 1e6 * Mean(theirs),
                1e6 * Median(theirs), 1e9 * Mean(theirs) / kParticles);
    if (same && live == kParticles)
        std::printf("  ratio (ours / reference, time): %.2f\n", Mean(oursTimes) / Mean(theirs));
    else
        std::printf("  no ratio: the two did not hand over the same sprites\n");

    for (ParticleManager& pm : managers) pm.Reset();
    texture->Release();
    SimEnv::Restore();
    delete renderer;
    g_pRender = nullptr;
    g_pDisplay = nullptr;
    return 0;
}
