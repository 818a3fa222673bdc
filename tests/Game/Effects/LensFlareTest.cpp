// Lens flares through a frame's three passes (detect, update, draw): where a sun flare's elements
// land, when a flare counts as hidden, its fade-in, the glare it asks of the lens filter, the one
// depth test of at most 64 points, tracers' tails, its life, its saved record, and the registry's
// rows of the flare and the warp effect.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Camera/GameCamera.h"
#include "Game/Camera/LensFilterHandler.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Effects/LensFlare.h"
#include "Game/GUI/GUITestSupport.h"
#include "Game/Items/Attachment.h"
#include "support/SaveRoundTrip.h"

namespace leveltest {
namespace {
namespace lensflaretest_cpp {

using gametest::F;
using testsupport::SavedField;

// A display of the console's size whose projection the test sets and whose depth test answers
// every point with `visible`.
class FlareDisplay : public Display {
public:
    FlareDisplay() {
        m_iWidth = 640;
        m_iHeight = 448;
        m_fWindowLeft = 2048.0f - 320.0f;  // the console's full window, in drawing coordinates
        m_fWindowTop = 2048.0f - 224.0f;
        m_fScreenRadiusX = 320.0f;
        m_fNZXView = 1.0f;
    }
    void WorldPointToScreen(VECTOR3D p, VECTOR2D* out) const override {
        *out = perObject ? VECTOR2D(p.x, p.y) : at;
    }
    void RefreshZPixelBuffer(ZBufferOcclusionEntry* entries, int count) override {
        tests.push_back(count);
        for (int i = 0; i < count; ++i) entries[i].result = visible;
    }
    VECTOR2D at{100.0f, 80.0f};
    bool perObject = false;  // the screen point is the object's own x and y
    float visible = 1.0f;
    std::vector<int> tests;
};

class LensFlareTest : public LevelObjectTest {
protected:
    static constexpr float kStep = 0.0625f;

    void SetUp() override {
        LevelObjectTest::SetUp();
        g_GameState.SetTimeStep(kStep);
        g_pDisplay = &display;
        previous = TextureHardware::SetBackend(&backend);
        camera = Put<GameCamera>(Row(CameraDef::kClassId), VECTOR3D(0.0f, 0.0f, 10.0f * 2048.0f));
        g_ObjectManager.SetCameraObject(camera->GetEngineObject());
        filter = camera->GetLensFilterHandler();
        for (int i = 0; i < 4; ++i) {
            Texture* t = g_Texturedb.CreateUniqueTexture(8, 8, 32, Texture::kHardwareValid, nullptr);
            ASSERT_NE(t, nullptr);
            textures.push_back(t);
        }
        LensFlare::m_sFlareList.Clear();
        LensFlare::m_sZlist.Clear();
        LensFlare::m_sFlareList.m_bFilterInUse = 0;
    }
    void TearDown() override {
        LensFlare::m_sFlareList.Clear();
        LensFlare::m_sZlist.Clear();
        g_ObjectManager.SetCameraObject(nullptr);
        for (Texture* t : textures) t->Release(0);
        TextureHardware::SetBackend(previous);
        g_pDisplay = nullptr;
        LevelObjectTest::TearDown();
    }

    void SetList(int row, int index, const std::vector<int>& values) {
        TemplateParameters* block = g_Templatedb(row)->GetParams().GetBlock();
        const int count = block->NumParams();
        std::vector<int> kept(block->GetDataPointer(), block->GetDataPointer() + count);
        block->AddParams(static_cast<unsigned int>(count) + static_cast<unsigned int>(values.size()));
        std::copy(kept.begin(), kept.end(), block->GetDataPointer());
        int* data = block->GetDataPointer();
        data[index] = (static_cast<int>(values.size()) << 16) | count;
        std::copy(values.begin(), values.end(), data + count);
    }
    int Id(int i) const { return static_cast<int>(textures[size_t(i)]->GetID()); }

    // A sun flare of `elements` textures, one size for all, no fade-in.
    int SunRow(int elements, float life = 0.0f, int fadeIn = 0) {
        const int row = Row(LensFlareDef::kClassId);
        std::vector<int> ids;
        for (int i = 0; i < elements; ++i) ids.push_back(Id(i));
        SetParam(row, LensFlareDef::LifeTime, F(life));
        SetParam(row, LensFlareDef::DoFadeIn, fadeIn);
        SetList(row, LensFlareDef::Textures, ids);
        SetList(row, LensFlareDef::Sizes, {F(1.0f)});
        return row;
    }
    LensFlare* Make(int row, const VECTOR3D& at = VECTOR3D(), ObjInitParams* params = nullptr) {
        LensFlare* f = Put<LensFlare>(row, at);
        EXPECT_EQ(f->Initialize(params), 0);
        return f;
    }
    // One frame: the flares detect, the engine updates them before drawing and the overlay draws.
    void Frame(const std::vector<LensFlare*>& flares) {
        Advance(62);
        g_GameState.SetTimeStep(kStep);
        for (LensFlare* f : flares) {
            Object* o = f->GetEngineObject();
            if (!o->IsDestroyed() && o->DetectState() != Object::kDetectNever) f->Detect();
        }
        LensFlare::UpdateAllFlares();
        backend.draws.clear();
        EXPECT_EQ(LensFlare::DrawFlares(), 0);
    }
    // The object leaves the level: links to it are dead from now on.
    static void Gone(QFLObject* q) {
        Object* o = q->GetEngineObject();
        g_Land.DisassociateObjectFromLayers(o);
        o->SetQFLObject(NullQFLObject::Get());
        o->Free();
    }
    static VECTOR2D Centre(const guitest::Draw& d) { return VECTOR2D((d.x0 + d.x1) / 2, (d.y0 + d.y1) / 2); }

    FlareDisplay display;
    guitest::RecordingBackend backend;
    TextureHardware::Backend* previous = nullptr;
    GameCamera* camera = nullptr;
    LensFilterHandler* filter = nullptr;
    std::vector<Texture*> textures;
};

TEST_F(LensFlareTest, ASunFlaresElementsRunFromItsPointThroughTheScreenCentre) {
    LensFlare* f = Make(SunRow(4));
    EXPECT_EQ(f->NumFlares(), 4);
    EXPECT_EQ(f->CenterFlare(), 3);
    Frame({f});
    ASSERT_EQ(backend.draws.size(), 4u);
    const VECTOR2D p = display.at, q(320.0f, 224.0f);
    const VECTOR2D expected[4] = {p - (q - p) / 8.0f, p, p + (q - p) / 2.0f, q};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(backend.draws[size_t(j)].texture, textures[size_t(j)]);
        EXPECT_NEAR(Centre(backend.draws[size_t(j)]).x, expected[j].x, 1.0f) << j;
        EXPECT_NEAR(Centre(backend.draws[size_t(j)]).y, expected[j].y, 1.0f) << j;
    }
    // Looking straight at it: brightness about 1, the template's colour at alpha 254 (halved, raised).
    EXPECT_NEAR(f->GetBrightness(), 1.0f, 0.002f);
    EXPECT_EQ(backend.draws[0].colour.r, 0xFF >> 1);
    EXPECT_EQ(backend.draws[0].colour.g, 0xC8 >> 1);
    EXPECT_EQ(backend.draws[0].colour.a, 128);
    EXPECT_EQ(display.tests, std::vector<int>{1}) << "one depth test a frame";
    EXPECT_EQ(LensFlare::m_sFlareList.Count(), 0);
    EXPECT_EQ(LensFlare::m_sZlist.Count(), 0);
    EXPECT_GE(LensFlare::m_sZlist.Capacity(), 1) << "the lists keep their storage";
}

TEST_F(LensFlareTest, OneElementSitsOnThePointWithTheBrightnessTextureAndTheGlareComesAndGoes) {
    const int row = SunRow(1);
    SetParam(row, LensFlareDef::ScreenBritTxtr, Id(3));
    SetParam(row, LensFlareDef::MaxScreenBrightness, F(0.5f));
    LensFlare* f = Make(row);
    display.visible = 0.75f;
    Frame({f});
    ASSERT_EQ(backend.draws.size(), 2u);
    EXPECT_EQ(backend.draws[1].texture, textures[3]);
    for (const guitest::Draw& d : backend.draws) {
        EXPECT_NEAR(Centre(d).x, display.at.x, 1.0f);
        EXPECT_NEAR(Centre(d).y, display.at.y, 1.0f);
    }
    // The brightness texture's scale: V x brightness x the template's maximum.
    const float scale = 0.75f * f->GetBrightness() * 0.5f;
    EXPECT_NEAR(backend.draws[1].x1 - backend.draws[1].x0, 8.0f * scale, 0.01f);
    // The glare: white, drawn with the sprite flag, 0.4 b^2 with b = V x brightness - 0.2.
    const float b = 0.75f * f->GetBrightness() - 0.2f;
    EXPECT_EQ(filter->GetHolder(), f->GetEngineObject());
    EXPECT_EQ(filter->GetCurrentPriority(), LensFilterHandler::kPriorityLensFlare);
    EXPECT_NEAR(filter->GetAlpha(), 0.4f * b * b, 1e-6f);
    EXPECT_TRUE(filter->GetDrawFlag());
    EXPECT_TRUE(LensFlare::m_sFlareList.m_bFilterInUse);

    // Dim enough (V x brightness at most 0.2): no request, and the filter is let go.
    display.visible = 0.2f;
    Frame({f});
    EXPECT_EQ(filter->GetHolder(), nullptr);
    EXPECT_EQ(filter->GetAlpha(), 0.0f);
    EXPECT_FALSE(LensFlare::m_sFlareList.m_bFilterInUse);
    // A fader's tint above it is not taken.
    Listener* fader = Listen();
    ASSERT_TRUE(filter->VerifyPriority(fader->GetEngineObject(), LensFilterHandler::kPriorityNormal));
    filter->SetAlpha(0.7f);
    display.visible = 1.0f;
    Frame({f});
    EXPECT_EQ(filter->GetHolder(), fader->GetEngineObject());
    EXPECT_EQ(filter->GetAlpha(), 0.7f);
}

TEST_F(LensFlareTest, AFlareOffTheWindowOrTooNearIsHiddenAndLeavesTheList) {
    struct Case {
        VECTOR2D at;
        float cameraZ;
        bool drawn;
    };
    const Case cases[] = {
        {VECTOR2D(100.0f, 80.0f), 20480.0f, true},   {VECTOR2D(0.0f, 80.0f), 20480.0f, false},
        {VECTOR2D(640.0f, 80.0f), 20480.0f, false},  {VECTOR2D(100.0f, 0.0f), 20480.0f, false},
        {VECTOR2D(100.0f, 448.0f), 20480.0f, false}, {VECTOR2D(639.5f, 447.5f), 20480.0f, true},
        {VECTOR2D(100.0f, 80.0f), 32.0f, false},     {VECTOR2D(100.0f, 80.0f), 33.0f, true},
        {VECTOR2D(100.0f, 80.0f), -20480.0f, false},  // behind the camera
    };
    LensFlare* f = Make(SunRow(1));
    for (const Case& c : cases) {
        display.at = c.at;
        camera->GetEngineObject()->SetPosition(VECTOR3D(0.0f, 0.0f, c.cameraZ));
        f->Detect();
        LensFlare::UpdateAllFlares();
        EXPECT_EQ(LensFlare::m_sFlareList.Count(), c.drawn ? 1 : 0)
            << c.at.x << " " << c.at.y << " " << c.cameraZ;
        EXPECT_EQ(f->Obscured(), !c.drawn);
        backend.draws.clear();
        LensFlare::DrawFlares();
        EXPECT_EQ(backend.draws.size(), c.drawn ? 1u : 0u);
    }
}

TEST_F(LensFlareTest, AFlareHiddenOverASecondFadesInAgain) {
    Advance(2000);  // more than a second after the flare's last drawing, at 0
    LensFlare* f = Make(SunRow(1, 0.0f, 1));
    Frame({f});
    EXPECT_EQ(f->GetFade(), kStep) << "first drawn: from 0";
    for (int i = 0; i < 20; ++i) Frame({f});
    EXPECT_EQ(f->GetFade(), 1.0f);
    // Hidden for half a second: it goes on at its fade.
    display.at = VECTOR2D(-5.0f, 80.0f);
    for (int i = 0; i < 8; ++i) Frame({f});
    display.at = VECTOR2D(100.0f, 80.0f);
    Frame({f});
    EXPECT_EQ(f->GetFade(), 1.0f);
    // Hidden for longer than a second: from 0 again.
    display.at = VECTOR2D(-5.0f, 80.0f);
    for (int i = 0; i < 20; ++i) Frame({f});
    display.at = VECTOR2D(100.0f, 80.0f);
    Frame({f});
    EXPECT_EQ(f->GetFade(), kStep);
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_LE(backend.draws[0].colour.a, 8) << "faint as it starts";
}

TEST_F(LensFlareTest, NoMoreThan64PointsGoToTheDepthTestAndTheRestCountAsHidden) {
    display.perObject = true;
    const int row = SunRow(1);
    std::vector<LensFlare*> flares;
    for (int i = 0; i < 70; ++i) flares.push_back(Make(row, VECTOR3D(10.0f + 8.0f * i, 100.0f, 0.0f)));
    Frame(flares);
    ASSERT_EQ(display.tests.size(), 1u);
    EXPECT_EQ(display.tests[0], LensFlare::kMaxOcclusionEntries);
    EXPECT_EQ(backend.draws.size(), 64u);
    int hidden = 0;
    for (LensFlare* f : flares) hidden += f->Obscured();
    EXPECT_EQ(hidden, 6);
}

TEST_F(LensFlareTest, ALifeRunsOutAndAFlareWithoutItsObjectEnds) {
    LensFlare* forever = Make(SunRow(1, 0.0f));
    LensFlare* brief = Make(SunRow(1, 0.25f));
    WeaponEffectParams record;  // a weapon-effect record naming no weapon
    LensFlare* orphan = Make(SunRow(1, 0.0f), VECTOR3D(), &record);
    EXPECT_TRUE(orphan->IsAttached());
    Frame({forever, brief, orphan});
    EXPECT_TRUE(orphan->GetEngineObject()->IsDestroyed()) << "killed at its first update";
    EXPECT_EQ(orphan->GetEngineObject()->DetectState(), static_cast<unsigned int>(Object::kDetectNever));
    for (int i = 0; i < 3; ++i) Frame({forever, brief});
    EXPECT_TRUE(brief->GetEngineObject()->IsDestroyed());
    for (int i = 0; i < 100; ++i) Frame({forever});
    EXPECT_FALSE(forever->GetEngineObject()->IsDestroyed());
    EXPECT_EQ(backend.draws.size(), 1u);
    // Killing a destroyed flare only reports it.
    ErrorSink::Clear();
    brief->KillMe();
    bool reported = false;
    for (const std::string& e : ErrorSink::Take())
        reported |= e.find("Lensflare destruction error!") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(LensFlareTest, AFlareRidesOnItsObjectAtItsOffset) {
    display.perObject = true;
    Listener* torch = Listen(VECTOR3D(200.0f, 150.0f, 0.0f));
    ObjInitParams record;
    record.SetParent(torch->GetEngineObject());
    LensFlare* f = Make(SunRow(1), VECTOR3D(), &record);
    EXPECT_EQ(f->GetAttached(), torch->GetEngineObject());
    f->SetOffset(VECTOR3D(0.0f, 40.0f, 0.0f));
    Frame({f});
    EXPECT_EQ(f->GetEngineObject()->GetPosition().x, 200.0f);
    EXPECT_EQ(f->GetEngineObject()->GetPosition().y, 190.0f);
    EXPECT_EQ(f->GetScreenPosition().x, 200.0f);
    Gone(torch);
    Frame({f});
    EXPECT_TRUE(f->GetEngineObject()->IsDestroyed());
}

TEST_F(LensFlareTest, ATracersTailGrowsWithItsMovesAndItsPointsExpireOneAFrame) {
    display.perObject = true;
    const int row = Row(LensFlareDef::kClassId);
    SetParam(row, LensFlareDef::Type, LensFlare::kTracer);
    SetParam(row, LensFlareDef::LifeTime, F(0.0f));
    SetParam(row, LensFlareDef::FadeTime, F(0.25f));
    SetList(row, LensFlareDef::Textures, {Id(0)});
    SetList(row, LensFlareDef::Sizes, {F(100.0f)});
    LensFlare* f = Make(row, VECTOR3D(100.0f, 100.0f, 0.0f));
    Frame({f});
    EXPECT_NEAR(f->GetScale(), 320.0f / 20480.0f, 1e-7f);
    EXPECT_EQ(f->GetTail().Count(), 1);
    EXPECT_EQ(backend.draws.size(), 1u) << "one point: one sprite";
    for (int i = 0; i < 5; ++i) Frame({f});
    EXPECT_EQ(f->GetTail().Count(), 1) << "a flare that does not move adds no point";
    for (int i = 1; i <= 6; ++i) {
        f->GetEngineObject()->SetPosition(VECTOR3D(100.0f + 20.0f * i, 100.0f, 0.0f));
        Frame({f});
    }
    // A point lives a quarter second, four frames: the fifth point in drops the first.
    EXPECT_EQ(f->GetTail().Count(), 5) << "its oldest points expired, one a frame";
    EXPECT_GT(backend.draws.size(), 1u);
    for (size_t i = 1; i < backend.draws.size(); ++i)
        EXPECT_LE(backend.draws[i].colour.a, backend.draws[i - 1].colour.a) << "fading along the tail";
    // Standing still, the points go one a frame down to the last.
    for (int i = 0; i < 10; ++i) Frame({f});
    EXPECT_EQ(f->GetTail().Count(), 1);
    // Too small on screen: hidden.
    SetList(row, LensFlareDef::Sizes, {F(1.0f)});
    Frame({f});
    EXPECT_TRUE(f->Obscured());
}

TEST_F(LensFlareTest, AFlareComesBackFromItsSavedRecord) {
    Listener* torch = Listen();
    LensFlare* f = Make(SunRow(2));
    testsupport::ExpectSaveRoundTrip(*f, {SavedField::Link("the attached object", torch->GetEngineObject()),
                                          SavedField::Int("attached", 1)});
    EXPECT_EQ(f->GetAttached(), torch->GetEngineObject());
    EXPECT_TRUE(f->IsAttached());
    EXPECT_EQ(f->NumFlares(), 2) << "the load set the flare up from its template";
}

TEST(EffectDefinitionsTest, RowsCarryTheirNamesAndDefaults) {
    struct Case {
        unsigned int classId;
        int index;
        const char* display;
        unsigned int value;
    };
    const Case cases[] = {
        {LensFlareDef::kClassId, LensFlareDef::Type, "Type", 0},
        {LensFlareDef::kClassId, LensFlareDef::LifeTime, "Life Time (0 = immortal) (s)",
         static_cast<unsigned>(F(30.0f))},
        {LensFlareDef::kClassId, LensFlareDef::Textures, "Textures", 0},
        {LensFlareDef::kClassId, LensFlareDef::Sizes, "Flare Sizes (pixels)", 0},
        {LensFlareDef::kClassId, LensFlareDef::CenterIndex, "Center Texture Index", 3},
        {LensFlareDef::kClassId, LensFlareDef::BSphereIndex, "Attach To Bsphere (-1 = none)",
         static_cast<unsigned>(-1)},
        {LensFlareDef::kClassId, LensFlareDef::DoFadeIn, "Do Fade-in?", 1},
        {LensFlareDef::kClassId, LensFlareDef::Color, "Color", 0xFFC896},
        {LensFlareDef::kClassId, LensFlareDef::Fade, "Fade over life time?", 0},
        {LensFlareDef::kClassId, LensFlareDef::GrowSpeed, "Grow Speed (X/Sec)", 0},
        {LensFlareDef::kClassId, LensFlareDef::MaxScreenBrightness, "Max Screen Brightness(0-1)", 0},
        {LensFlareDef::kClassId, LensFlareDef::ScreenBritTxtr, "Screen Brightness Texture", 0},
        {LensFlareDef::kClassId, LensFlareDef::MaxLength, "Max Tail Length (pixels)",
         static_cast<unsigned>(F(150.0f))},
        {LensFlareDef::kClassId, LensFlareDef::MaxDensity, "Max Density (pixels per particle)",
         static_cast<unsigned>(F(10.0f))},
        {LensFlareDef::kClassId, LensFlareDef::FadeTime, "Fade Time (s)", static_cast<unsigned>(F(1.0f))},
        {WarpEffectDef::kClassId, WarpEffectDef::Type, "Type", 0},
        {WarpEffectDef::kClassId, WarpEffectDef::HeatTexture, "Heatmap Texture (8bit)", 0},
        {WarpEffectDef::kClassId, WarpEffectDef::LifeTime, "Life Time (s)", static_cast<unsigned>(F(10.0f))},
        {WarpEffectDef::kClassId, WarpEffectDef::InitScale, "Initial Scale (1.0 = normal)",
         static_cast<unsigned>(F(1.0f))},
        {WarpEffectDef::kClassId, WarpEffectDef::FaceCamera, "Face Camera?", 0},
        {WarpEffectDef::kClassId, WarpEffectDef::InitialState, "Initial State", 1},
        {WarpEffectDef::kClassId, WarpEffectDef::EffectSpeed, "Heatmap Scroll Speed (1.0 - 5.0)",
         static_cast<unsigned>(F(1.0f))},
        {WarpEffectDef::kClassId, WarpEffectDef::WarpMagnitude, "Warp Magnitude (0.1 - 0.4)",
         static_cast<unsigned>(F(0.1f))},
        {WarpEffectDef::kClassId, WarpEffectDef::EnableMessage, "Enable when receiving", 1},
        {WarpEffectDef::kClassId, WarpEffectDef::DisableMessage, "Disable when receiving", 2},
    };
    for (const Case& c : cases) {
        const ObjParam* p = GetObjParam(FindObjectDefinition(c.classId), c.index);
        ASSERT_NE(p, nullptr) << c.display;
        EXPECT_STREQ(p->pszDisplayName, c.display);
        EXPECT_EQ(p->uiDefault, c.value) << c.display;
    }
}

}  // namespace lensflaretest_cpp
}  // namespace
}  // namespace leveltest
