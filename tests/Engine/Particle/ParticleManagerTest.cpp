// Particles: the store and its caps, ageing, fading and dying, the alpha byte, callbacks and their
// records, the active-system list, object and simple systems, drawing thresholds, and ten minutes
// of game time with fifty systems emitting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Core/SimEnv.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Math/Camera.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/Particle/ParticleSystemSimple.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"

namespace {
namespace particlemanagertest_cpp {

// Counts the sprites drawn; quads go to the console renderer's polygon path.
class SpriteRenderer : public RendererPS2 {
public:
    int sprites = 0, runs = 0, runSprites = 0;
    std::vector<Vertex_DST1> last;
    void DrawSprite(const Vertex_DST1* c) override {
        ++sprites;
        last.assign(c, c + 2);
    }
    void SpriteRun_Start() override { ++runs; }
    void SpriteRun_Add(const Vertex_DST1* c) override {
        ++runSprites;
        last.assign(c, c + 2);
    }
};

// A record an effect attaches: the particle's serial number, checked against the particle.
struct Tag : ParticleCustomData {
    int serial;
    static std::vector<int> deaths;
    static int killSerial;
    bool Update(Particle& p, Object*) {
        EXPECT_EQ(serial, static_cast<int>(p.position.x)) << "records stay beside their particles";
        return serial == killSerial;
    }
    bool Death(Particle& p, Object*) {
        EXPECT_EQ(serial, static_cast<int>(p.position.x));
        deaths.push_back(serial);
        return false;
    }
};
std::vector<int> Tag::deaths;
int Tag::killSerial = -1;

ParticleCallback UpdateOf() { return static_cast<ParticleCallback>(&Tag::Update); }
ParticleCallback DeathOf() { return static_cast<ParticleCallback>(&Tag::Death); }

class ParticleTest : public testing::Test {
protected:
    void SetUp() override {
        Env(0.1f);
        std::srand(1);
        Texture* t = g_Texturedb.CreateUniqueTexture(8, 8, 32, 0, nullptr);
        ASSERT_NE(t, nullptr);
        tex = t->GetID();
        held = t;
    }
    void TearDown() override {
        g_Particles.Reset();
        ParticleSystemInterface::FreeActiveList();
        systems.clear();
        simples.clear();
        if (held) held->Release();
        SimEnv::Restore();
        g_pRender = nullptr;
        g_pDisplay = nullptr;
    }
    static void Env(float step, bool paused = false, float gravity = 0.0f, VECTOR3D wind = VECTOR3D(),
                    float intensity = 0.0f) {
        SimEnv::Inject(SimEnv{step, paused, gravity, wind, intensity});
    }
    ParticleSystem* System() {
        systems.push_back(std::make_unique<ParticleSystem>(nullptr));
        return systems.back().get();
    }
    ParticleSystemSimple* Simple() {
        simples.push_back(std::make_unique<ParticleSystemSimple>());
        return simples.back().get();
    }
    bool Make(ParticleManager& m, float x, float life, unsigned int flags,
              ParticleCustomData** custom = nullptr) {
        return m.Create(VECTOR3D(x, 0.0f, 0.0f), VECTOR3D(), tex, PackedColor(0x40404040u), 10.0f, life,
                        flags, custom);
    }
    static void Update(ParticleManager& m) { m.UpdateParticles(Frame(), Frame(), true); }
    // A renderer and display looking down -z from the origin.
    void Draw() {
        display.SetRenderWindow(0, 0, 640, 448);
        g_pDisplay = &display;
        g_pRender = &renderer;
        g_DebugSettings.SetState(kDebugEnableTexturing, 0);
        renderer.UpdateWorldViewSF();
    }

    DataUnitID tex = 0;
    Texture* held = nullptr;
    std::vector<std::unique_ptr<ParticleSystem>> systems;
    std::vector<std::unique_ptr<ParticleSystemSimple>> simples;
    Display display;
    SpriteRenderer renderer;
    ~ParticleTest() override { renderer.FreeAlphaArrays(); }
};

TEST_F(ParticleTest, TheCapRefusalsAndTheStore) {
    ParticleManager m;
    for (int i = 0; i < 2499; ++i) ASSERT_TRUE(Make(m, 1.0f, 0.0f, 0));
    ASSERT_TRUE(Make(m, 2.0f, 0.05f, kParticleHasLife | kParticleDieAtLifeEnd));
    EXPECT_FALSE(Make(m, 3.0f, 0.0f, 0)) << "the 2501st";
    EXPECT_EQ(m.NumParticles(), 2500);
    Update(m);
    EXPECT_EQ(m.NumParticles(), 2499);
    EXPECT_TRUE(Make(m, 3.0f, 0.0f, 0));
    // Refusals leave nothing behind: no texture, an unknown one.
    EXPECT_FALSE(m.Create(VECTOR3D(), VECTOR3D(), 0, PackedColor(), 1.0f, 1.0f, 0));
    EXPECT_FALSE(m.Create(VECTOR3D(), VECTOR3D(), 0x7777, PackedColor(), 1.0f, 1.0f, 0));
    EXPECT_EQ(m.NumParticles(), 2500);
    EXPECT_EQ(m.GetParticle(0)->colour.a, 0x80) << "made opaque";
    // 2500 records fill 20 chunks; emptied down to 100, one spare chunk at most stays.
    EXPECT_EQ(m.GetAllocatedMemoryUsage(), 20 * 128 * static_cast<int>(sizeof(Particle)));
    ParticleManager few;
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(Make(few, static_cast<float>(i), i < 200 ? 0.05f : 0.0f,
                         i < 200 ? (kParticleHasLife | kParticleDieAtLifeEnd) : 0u));
    Update(few);
    EXPECT_EQ(few.NumParticles(), 100);
    EXPECT_EQ(few.GetAllocatedMemoryUsage(), 2 * 128 * static_cast<int>(sizeof(Particle)));
    // The survivors are the lasting ones, each once, whatever moved into the gaps.
    std::map<int, int> seen;
    for (int i = 0; i < few.NumParticles(); ++i) ++seen[static_cast<int>(few.GetParticle(i)->position.x)];
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(seen.begin()->first, 200);
    // An empty global store gives back all its chunks at the next update.
    few.Reset();
    EXPECT_EQ(few.GetAllocatedMemoryUsage(), 0);
}

TEST_F(ParticleTest, AlphaByteIsHalfScaleWith127RoundedUp) {
    const struct {
        float a;
        int stored;
    } cases[] = {{255.0f, 128}, {254.0f, 128}, {253.0f, 126}, {10.9f, 5}, {0.0f, 0}};
    for (const auto& c : cases) {
        PackedColor col(0x10203040u);
        WriteParticleAlpha(col, c.a);
        EXPECT_EQ(col.a, c.stored) << c.a;
        EXPECT_EQ(col.r, 0x40);
    }
}

TEST_F(ParticleTest, LifeFadeAndDeath) {
    struct Case {
        const char* what;
        unsigned int flags;
        float fadeIn;
        int diesAfter;  // updates of 0.1 s; 0: lives on
    };
    const Case cases[] = {
        {"life then fade", kParticleHasLife, 0.0f, 30},  // 20 of life, then alpha 255 t/1s falls to 5 or less
        {"life, no fade", kParticleHasLife | kParticleDieAtLifeEnd, 0.0f, 20},
        {"lasting", 0, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleManager m;
        m.SetFadeTime(1.0f);
        ASSERT_TRUE(Make(m, 0.0f, 2.0f, c.flags));
        int n = 0;
        while (m.NumParticles() > 0 && n < 100) {
            const int alphaBefore = m.GetParticle(0)->colour.a;
            const bool living = (m.GetParticle(0)->flags & kParticleHasLife) != 0;
            Update(m);
            ++n;
            if (living) {
                EXPECT_EQ(alphaBefore, 0x80) << "opaque while the life runs";
            }
        }
        if (c.diesAfter) {
            EXPECT_NEAR(n, c.diesAfter, 1);
        } else {
            EXPECT_EQ(m.NumParticles(), 1);
            EXPECT_EQ(m.GetParticle(0)->age, 0.0f) << "no life, no fade: no ageing";
        }
    }
    // Fade-in time 0: opaque after the first update; then the life runs.
    ParticleManager in;
    ASSERT_TRUE(Make(in, 0.0f, 2.0f, kParticleFadingIn | kParticleHasLife));
    Update(in);
    EXPECT_EQ(in.GetParticle(0)->colour.a, 0x80);
    EXPECT_EQ(in.GetParticle(0)->flags & kParticleFadingIn, 0u);
    // A one-second fade-in writes a small alpha first.
    in.SetFadeInTime(1.0f);
    ASSERT_TRUE(Make(in, 0.0f, 2.0f, kParticleFadingIn));
    Update(in);
    EXPECT_EQ(in.GetLastParticle()->colour.a, 12);  // 0.1 x 255 = 25.5, halved
    // Negative growth stops the size at 0 and the particle stays.
    ParticleManager shrink;
    shrink.SetGrowth(-500.0f);
    ASSERT_TRUE(Make(shrink, 0.0f, 0.0f, 0));
    for (int i = 0; i < 5; ++i) Update(shrink);
    EXPECT_EQ(shrink.GetParticle(0)->size, 0.0f);
    EXPECT_EQ(shrink.NumParticles(), 1);
    shrink.SetFadeTime(0.0f);
    EXPECT_EQ(shrink.GetFadeTime(), 0.0f);
}

TEST_F(ParticleTest, MotionGravityWindAndPause) {
    ParticleManager m;
    m.SetGravityRatio(0.5f);
    m.SetWindDrag(0.2f);
    ASSERT_TRUE(m.Create(VECTOR3D(), VECTOR3D(10.0f, 0.0f, 0.0f), tex, PackedColor(), 1.0f, 0.0f,
                         kParticleGravity | kParticleWind));
    ASSERT_TRUE(
        m.Create(VECTOR3D(), VECTOR3D(10.0f, 0.0f, 0.0f), tex, PackedColor(), 1.0f, 0.0f, kParticleStill));
    Env(0.1f, false, 100.0f, VECTOR3D(0.0f, 0.0f, 1.0f), 50.0f);
    Update(m);
    const Particle& p = *m.GetParticle(0);
    EXPECT_FLOAT_EQ(p.velocity.y, -5.0f);
    EXPECT_FLOAT_EQ(p.position.x, 1.0f);
    EXPECT_FLOAT_EQ(p.position.y, -0.5f);
    EXPECT_FLOAT_EQ(p.position.z, 1.0f) << "wind 50 x 0.1 s x 0.2";
    EXPECT_EQ(m.GetParticle(1)->position.x, 0.0f) << "a still particle stays";
    Env(0.1f, true);
    Update(m);
    EXPECT_FLOAT_EQ(m.GetParticle(0)->position.x, 1.0f) << "paused: not moved";
}

TEST_F(ParticleTest, CallbacksAndTheirRecords) {
    ParticleSystem* s = System();
    ASSERT_TRUE(s->SetCallbacks(static_cast<int>(sizeof(Tag)), UpdateOf(), DeathOf()));
    Tag::deaths.clear();
    Tag::killSerial = 3;
    for (int i = 0; i < 8; ++i) {
        ParticleCustomData* custom = nullptr;
        ASSERT_TRUE(Make(*s, static_cast<float>(i), i == 5 ? 0.05f : 0.0f,
                         i == 5 ? (kParticleHasLife | kParticleDieAtLifeEnd) : 0u, &custom));
        ASSERT_NE(custom, nullptr);
        static_cast<Tag*>(custom)->serial = i;
    }
    EXPECT_FALSE(s->SetCallbacks(4, nullptr, nullptr)) << "refused while it holds particles";
    s->RenderParticles(SimpleFrame());
    EXPECT_EQ(s->NumParticles(), 6);
    EXPECT_EQ(Tag::deaths, (std::vector<int>{3, 5}));
    Tag::killSerial = -1;
    s->RenderParticles(SimpleFrame());
    s->FreeParticles();
    EXPECT_EQ(Tag::deaths.size(), 8u);
    // A death callback alone still gets records beside its particles.
    ParticleSystem* d = System();
    ASSERT_TRUE(d->SetCallbacks(static_cast<int>(sizeof(Tag)), nullptr, DeathOf()));
    ParticleCustomData* custom = nullptr;
    ASSERT_TRUE(Make(*d, 7.0f, 0.0f, 0, &custom));
    ASSERT_NE(custom, nullptr);
    static_cast<Tag*>(custom)->serial = 7;
    Tag::deaths.clear();
    d->DestroyParticles();
    EXPECT_EQ(Tag::deaths, std::vector<int>{7});
    // Without callbacks success still says so, with no record.
    ParticleSystem* plain = System();
    custom = reinterpret_cast<ParticleCustomData*>(1);
    EXPECT_TRUE(Make(*plain, 1.0f, 0.0f, 0, &custom));
    EXPECT_EQ(custom, nullptr);
    // The global manager takes no callbacks.
    EXPECT_FALSE(g_Particles.SetCallbacks(4, UpdateOf(), DeathOf()));
    EXPECT_EQ(g_Particles.GetUpdateCallback(), nullptr);
    EXPECT_EQ(g_Particles.GetDeathCallback(), nullptr);
}

TEST_F(ParticleTest, TheActiveList) {
    ParticleSystem* a = System();
    ParticleSystem* b = System();
    ParticleSystem* c = System();
    a->AddToActiveList();
    a->AddToActiveList();
    EXPECT_EQ(ParticleSystemInterface::GetNumActiveSystems(), 1);
    b->AddToActiveList();
    c->AddToActiveList();
    c->RemoveFromActiveList();  // the last: nothing moves
    EXPECT_EQ(a->GetActiveIndex(), 0);
    EXPECT_EQ(b->GetActiveIndex(), 1);
    c->AddToActiveList();
    a->RemoveFromActiveList();  // the first of three: the third takes its place
    EXPECT_EQ(c->GetActiveIndex(), 0);
    EXPECT_EQ(ParticleSystemInterface::GetActiveSystem(0), c);
    EXPECT_EQ(a->GetActiveIndex(), -1);
    // The sweep: marked this pass survives, marked last pass only loses particles and entry,
    // unlisted is left alone.
    ASSERT_TRUE(Make(*a, 1.0f, 0.0f, 0));
    ASSERT_TRUE(Make(*b, 1.0f, 0.0f, 0));
    ASSERT_TRUE(Make(*c, 1.0f, 0.0f, 0));
    b->MarkInVisSet();
    g_GameState.IncrementUniqueCollisionNumber();
    c->MarkInVisSet();
    ParticleSystemInterface::FreeNonVisSetSystems();
    EXPECT_EQ(ParticleSystemInterface::GetNumActiveSystems(), 1);
    EXPECT_EQ(c->GetActiveIndex(), 0);
    EXPECT_EQ(c->NumParticles(), 1);
    EXPECT_EQ(b->GetActiveIndex(), -1);
    EXPECT_EQ(b->NumParticles(), 0);
    EXPECT_EQ(a->NumParticles(), 1) << "not listed: untouched";
    // Destroying a listed system unlists it.
    systems.pop_back();
    EXPECT_EQ(ParticleSystemInterface::GetNumActiveSystems(), 0);
}

TEST_F(ParticleTest, ObjectSystemCreationGateAndBox) {
    ParticleSystem* s = System();
    s->SetTexture(tex);
    s->SetFlags(kParticleHasLife);
    int made = 0;
    while (s->ShouldCreateParticles() && made < 100) {
        ASSERT_TRUE(s->CreateMinimal(VECTOR3D(static_cast<float>(made), 0.0f, 0.0f), VECTOR3D(),
                                     PackedColor(), 1.0f, 5.0f));
        ++made;
    }
    EXPECT_EQ(made, 11) << "the gate closes once it holds 10";
    EXPECT_EQ(s->GetParticle(0)->flags, kParticleHasLife);
    EXPECT_TRUE(s->IsVisible(SimpleFrame())) << "no display: seen";
    EXPECT_TRUE(s->ShouldCreateParticles());
    EXPECT_EQ(s->GetBox().min.x, -20480.0f * 11);
    // Full at 1500: refused, the box left alone.
    ParticleSystem* full = System();
    full->SetTexture(tex);
    for (int i = 0; i < 1500; ++i)
        ASSERT_TRUE(full->CreateMinimal(VECTOR3D(), VECTOR3D(), PackedColor(), 1.0f, 1.0f));
    const AlignedBoundingBox box = full->GetBox();
    EXPECT_FALSE(full->CreateMinimal(VECTOR3D(1e6f, 0.0f, 0.0f), VECTOR3D(), PackedColor(), 1.0f, 1.0f));
    EXPECT_TRUE(full->GetBox().Equals(box, 0.0f));
    EXPECT_FALSE(full->ShouldCreateParticles());
}

TEST_F(ParticleTest, ParticleDrawingThresholds) {
    Draw();
    ParticleManager m;
    const SimpleFrame& view = renderer.GetWorldViewSF();
    const float far = 1e6f;
    struct Case {
        const char* what;
        float depth, size;
        bool drawn;
    };
    const Case cases[] = {
        {"at the near limit", 64.0f, 1.0f, false},
        {"just past it", 64.01f, 1.0f, true},
        {"beyond the far limit", 2e6f, 1000.0f, false},
        {"wider than the screen", 100.0f, 1000.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(
            m.Create(VECTOR3D(0.0f, 0.0f, -c.depth), VECTOR3D(), tex, PackedColor(), c.size, 0.0f, 0));
        const int before = renderer.sprites;
        EXPECT_EQ(
            m.GetLastParticle()->Render(view, far, 1.0f, true, false, RenderState(kParticleStates), 0.0f), 0);
        EXPECT_EQ(renderer.sprites - before, c.drawn ? 1 : 0);
    }
    // A tenth of a pixel wide: drawn on about a fifth of the frames.
    Particle* tiny = m.GetParticle(0);
    const float pixelsPerUnit = std::fabs(display.GetScreenRadiusX() * display.GetNZXView()) / 1000.0f;
    tiny->position = VECTOR3D(0.0f, 0.0f, -1000.0f);
    tiny->size = 0.1f / pixelsPerUnit;
    int drawn = 0;
    for (int i = 0; i < 4000; ++i) {
        const int before = renderer.sprites;
        tiny->Render(view, far, 1.0f, true, false, RenderState(kParticleStates), 0.0f);
        drawn += renderer.sprites - before;
    }
    EXPECT_NEAR(drawn / 4000.0, 0.2, 0.03);
    // A spinning quad with spin 0 goes through the polygon path.
    tiny->size = 5.0f;
    tiny->flags = 0x40000;
    EXPECT_EQ(tiny->Render(view, far, 1.0f, true, false, RenderState(kParticleStates), 0.0f), 0);
}

TEST_F(ParticleTest, SimpleSystemGateBoxFadesAndCap) {
    ParticleSystemSimple* s = Simple();
    EXPECT_EQ(s->GetColor().GetPacked(), 0x807F7F7Fu);
    s->SetSize(2.0f);
    for (int i = 0; i < 9; ++i) s->AddParticle(VECTOR3D(), VECTOR3D(), 1.0f);
    EXPECT_TRUE(s->IsVisible(SimpleFrame())) << "fewer than 10: always seen";
    int allowed = 0;
    while (s->ShouldCreateParticles() && allowed < 50) {
        s->AddParticle(VECTOR3D(), VECTOR3D(1.0f, 0.0f, 0.0f), 1.0f);
        ++allowed;
    }
    EXPECT_EQ(allowed, 2);
    EXPECT_FALSE(s->ShouldCreateParticles()) << "10 or more and neither drawn nor seen";
    EXPECT_EQ(ParticleSystemInterface::GetNumActiveSystems(), 1);
    // The box: first particle +- size, then each end point over 2 life + fade (1) + fade-in.
    EXPECT_FLOAT_EQ(s->GetBox().min.x, -2.0f);
    const float reach = 2.0f + 1.0f + 1.0f / 999999.0f;
    EXPECT_NEAR(s->GetBox().max.x, reach + 2.0f, 1e-4f);
    s->FreeParticles();
    EXPECT_EQ(s->GetNumParticles(), 0);
    EXPECT_NEAR(s->GetBox().max.x, reach + 2.0f, 1e-4f) << "never shrinks";
    for (int i = 0; i < 1200; ++i) s->AddParticle(VECTOR3D(), VECTOR3D(), 1.0f);
    EXPECT_EQ(s->GetNumParticles(), 1000);
    EXPECT_GE(s->GetMemoryUsage(), 1000 * static_cast<int>(sizeof(ParticleSystemSimple::SimpleParticle)));
}

TEST_F(ParticleTest, SimpleSystemDrawsFadesAndMoves) {
    Draw();
    ParticleSystemSimple* s = Simple();
    s->SetTexture(tex);
    s->SetSize(20.0f);
    s->SetFlag(ParticleSystemSimple::kNoFog, true);
    s->SetFadeInTime(0.0f);
    s->SetFadeTime(0.5f);
    s->AddParticle(VECTOR3D(0.0f, 0.0f, -1000.0f), VECTOR3D(0.0f, 10.0f, 0.0f), 0.3f);
    s->AddParticle(VECTOR3D(50.0f, 0.0f, -1000.0f), VECTOR3D(), 5.0f);
    s->SetParticleAlpha(1, -50);
    EXPECT_EQ(s->RenderParticles(SimpleFrame()), 0);
    EXPECT_EQ(renderer.runs, 1);
    EXPECT_EQ(renderer.runSprites, 2);
    EXPECT_EQ(s->GetParticle(0).alpha, 255) << "fade-in 0: at the fog alpha at once";
    EXPECT_EQ(s->GetParticle(1).alpha, 255);
    EXPECT_FLOAT_EQ(s->GetParticle(0).position.y, 1.0f);
    // Paused: nothing moves or fades, the wind still adds to the velocities.
    Env(0.1f, true, 0.0f, VECTOR3D(1.0f, 0.0f, 0.0f), 2.0f);
    s->SetWindDrag(0.5f);
    s->RenderParticles(SimpleFrame());
    EXPECT_FLOAT_EQ(s->GetParticle(0).position.y, 1.0f);
    EXPECT_FLOAT_EQ(s->GetParticle(0).velocity.x, 1.0f);
    // Life 0.3 runs out, then 255 falls by 51 a step to below 6.
    Env(0.1f);
    s->SetWindDrag(0.0f);
    int frames = 0;
    while (s->GetNumParticles() == 2 && frames < 50) {
        s->RenderParticles(SimpleFrame());
        ++frames;
    }
    EXPECT_NEAR(frames, 8, 1);
    // A missing texture draws and updates nothing.
    s->SetTexture(0x7777);
    EXPECT_EQ(s->RenderParticles(SimpleFrame()), -5);
}

TEST_F(ParticleTest, TenMinutesOfFiftySystemsHoldTheirCaps) {
    std::vector<ParticleSystem*> all;
    for (int i = 0; i < 50; ++i) {
        ParticleSystem* s = System();
        s->SetTexture(tex);
        s->SetFlags(kParticleHasLife | kParticleGravity | (i % 3 == 0 ? kParticleDieAtLifeEnd : 0u));
        s->SetFadeTime(0.5f);
        all.push_back(s);
    }
    g_Particles.SetFadeTime(1.0f);
    Env(0.1f, false, 200.0f, VECTOR3D(1.0f, 0.0f, 0.0f), 5.0f);
    int peakGlobal = 0, peakSystem = 0;
    for (int frame = 0; frame < 6000; ++frame) {
        for (int i = 0; i < 50; ++i) {
            ParticleSystem* s = all[static_cast<size_t>(i)];
            // System 0 emits far faster than it can lose particles and meets its cap.
            const int burst = i == 0 ? 40 : 2;
            for (int k = 0; k < burst; ++k)
                if (s->ShouldCreateParticles())
                    s->CreateMinimal(VECTOR3D(static_cast<float>(i), 0.0f, 0.0f),
                                     VECTOR3D(static_cast<float>(std::rand() % 100), 300.0f, 0.0f),
                                     PackedColor(), 2.0f, i == 0 ? 600.0f : 1.5f);
            s->RenderParticles(SimpleFrame());
            if (s->NumParticles() > peakSystem) peakSystem = s->NumParticles();
        }
        for (int k = 0; k < 100; ++k) Make(g_Particles, 0.0f, 3.0f, kParticleHasLife);
        Update(g_Particles);
        if (g_Particles.NumParticles() > peakGlobal) peakGlobal = g_Particles.NumParticles();
    }
    EXPECT_EQ(peakSystem, 1500);
    EXPECT_EQ(peakGlobal, 2500);
    for (size_t i = 1; i < all.size(); ++i) {
        EXPECT_LT(all[i]->NumParticles(), 40) << i;
        EXPECT_GT(all[i]->NumParticles(), 0) << i;
    }
}

}  // namespace particlemanagertest_cpp
}  // namespace
