// The lens filter and the screen fader: who holds the one tint by priority, how a fader's phases
// run, hold at -1 and move on, how a visibility filter switches its tint, how the tint is drawn, a
// fader's saved record, and the registry's rows of the fader.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Camera/GameCamera.h"
#include "Game/Camera/LensFilterHandler.h"
#include "Game/Camera/ScreenFader.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/GUI/GUITestSupport.h"
#include "support/SaveRoundTrip.h"

namespace leveltest {
namespace {
namespace screenfadertest_cpp {

using gametest::F;
using testsupport::SavedField;

// A display of the console's size whose projection the test sets.
class FaderDisplay : public Display {
public:
    FaderDisplay() {
        m_iWidth = 640;
        m_iHeight = 448;
    }
    void WorldPointToScreen(VECTOR3D, VECTOR2D* out) const override { *out = at; }
    VECTOR2D at{320.0f, 224.0f};
};

class ScreenFaderTest : public LevelObjectTest {
protected:
    static constexpr float kStep = 0.0625f;  // sixteen frames a second: exact in floats

    void SetUp() override {
        LevelObjectTest::SetUp();
        g_GameState.SetTimeStep(kStep);
        camera = Put<GameCamera>(Row(CameraDef::kClassId), VECTOR3D(0.0f, 0.0f, 10.0f * 2048.0f));
        g_ObjectManager.SetCameraObject(camera->GetEngineObject());
        filter = camera->GetLensFilterHandler();
    }
    void TearDown() override {
        // The faders' game objects go with the fixture's after the camera's.
        g_ObjectManager.SetCameraObject(nullptr);
        g_pDisplay = nullptr;
        LevelObjectTest::TearDown();
    }

    int FaderRow(float toColor, float full, float toGame, int immediately, int priority = 0) {
        const int row = Row(ScreenFaderDef::kClassId);
        SetParam(row, ScreenFaderDef::GameToColorTime, F(toColor));
        SetParam(row, ScreenFaderDef::FullColorDuration, F(full));
        SetParam(row, ScreenFaderDef::ColorToGameTime, F(toGame));
        SetParam(row, ScreenFaderDef::ActivateImmediately, immediately);
        SetParam(row, ScreenFaderDef::Priority, priority);
        SetParam(row, ScreenFaderDef::Color, 0x204060);
        SetParam(row, ScreenFaderDef::VisFilter, -1);
        return row;
    }
    ScreenFader* Make(int row) {
        ScreenFader* f = Put<ScreenFader>(row, VECTOR3D());
        EXPECT_EQ(f->Initialize(nullptr), 0);
        return f;
    }
    // One frame: the fader runs while its object does.
    static void Frame(ScreenFader* f) {
        Object* o = f->GetEngineObject();
        if (!o->IsDestroyed() && o->RunState() != Object::kRunNever) f->Run();
    }
    // The object leaves the level: links to it are dead from now on.
    static void Gone(QFLObject* q) {
        Object* o = q->GetEngineObject();
        g_Land.DisassociateObjectFromLayers(o);
        o->SetQFLObject(NullQFLObject::Get());
        o->Free();
    }
    // The engine frees the game object with its object.
    void Free(QFLObject* q) {
        Object* o = q->GetEngineObject();
        for (auto it = game.begin(); it != game.end(); ++it)
            if (it->get() == q) {
                game.erase(it);
                break;
            }
        o->SetQFLObject(NullQFLObject::Get());
    }
    static void Activate(ScreenFader* f) {
        GameMessage m(static_cast<unsigned int>(f->ParamInt(ScreenFaderDef::ActivateMessage, 6)), nullptr);
        g_pMessage->Message(f->GetEngineObject(), f->GetEngineObject(), &m, 12, 7);
    }

    GameCamera* camera = nullptr;
    LensFilterHandler* filter = nullptr;
};

// ---- The request rule ----

TEST_F(ScreenFaderTest, TheFilterGoesToTheHighestPriorityAsking) {
    Listener* a = Listen();
    Listener* b = Listen();
    Listener* c = Listen();
    Object* oa = a->GetEngineObject();
    Object* ob = b->GetEngineObject();
    Object* oc = c->GetEngineObject();
    struct Step {
        Object* requester;
        int priority;
        bool granted;
        Object* holder;
        int current;
    };
    const Step steps[] = {
        {oa, 5, true, oa, 5},   // free: a "Normal" fader takes it
        {ob, 5, false, oa, 5},  // a second "Normal" one cannot take it from the first
        {oa, 5, true, oa, 5},   // the holder renews
        {ob, 8, true, ob, 8},   // "Death" takes it from "Normal"
        {oa, 5, false, ob, 8},
        {ob, 2, true, ob, 2},  // the holder may ask for less
        {oc, 3, true, oc, 3},
        {nullptr, 10, true, nullptr, 10},  // a request without an object holds with none
        {oa, 9, false, nullptr, 10},       // with no holder, at least the priority that stays
        {oa, 10, true, oa, 10},
        {oc, 11, true, oc, 11},
        {oa, 11, false, oc, 11},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(filter->VerifyPriority(s.requester, s.priority), s.granted) << s.priority;
        EXPECT_EQ(filter->GetHolder(), s.holder) << s.priority;
        EXPECT_EQ(filter->GetCurrentPriority(), s.current) << s.priority;
    }
    // Switching off: another object's call changes nothing; the holder's frees it.
    filter->SetAlpha(0.5f);
    filter->DisableFilter(ob);
    EXPECT_EQ(filter->GetHolder(), oc);
    EXPECT_EQ(filter->GetAlpha(), 0.5f);
    filter->DisableFilter(oc);
    EXPECT_EQ(filter->GetHolder(), nullptr);
    EXPECT_EQ(filter->GetCurrentPriority(), 0);
    EXPECT_EQ(filter->GetAlpha(), 0.0f);
}

TEST_F(ScreenFaderTest, AHolderGoneWithoutReleasingKeepsItsPriorityUntilTheFilterIsSwitchedOff) {
    Listener* gone = Listen();
    Listener* other = Listen();
    ASSERT_TRUE(filter->VerifyPriority(gone->GetEngineObject(), 8));
    Gone(gone);
    EXPECT_FALSE(filter->VerifyPriority(other->GetEngineObject(), 5));
    EXPECT_FALSE(filter->VerifyPriority(other->GetEngineObject(), 7));
    filter->DisableFilter(nullptr);
    EXPECT_TRUE(filter->VerifyPriority(other->GetEngineObject(), 5));
    // With no holder, the priority that stays is enough.
    Listener* third = Listen();
    ASSERT_TRUE(filter->VerifyPriority(third->GetEngineObject(), 8));
    Gone(third);
    EXPECT_TRUE(filter->VerifyPriority(other->GetEngineObject(), 8));
}

// ---- Phases ----

TEST_F(ScreenFaderTest, WithTheDefaultsAFaderFadesInHoldsAndGoes) {
    const int row = FaderRow(1.0f, 2.0f, 1.0f, 1);
    ScreenFader* f = Make(row);
    EXPECT_EQ(f->GetState(), ScreenFader::kGameToColor);
    EXPECT_EQ(f->GetTime(), 1.0f) << "the activation's own run leaves the phase whole";
    EXPECT_EQ(f->GetEngineObject()->RunState(), Object::kRunAlways);
    EXPECT_EQ(f->GetPriority(), 5);
    std::vector<float> alphas;
    int frames = 0;
    while (!f->GetEngineObject()->IsDestroyed() && frames < 200) {
        Frame(f);
        ++frames;
        alphas.push_back(filter->GetAlpha());
        if (frames == 8) {
            EXPECT_EQ(filter->GetAlpha(), 0.5f);
        }
        if (frames == 16) {
            EXPECT_EQ(f->GetState(), ScreenFader::kFullColor) << "full colour after 1 s";
            EXPECT_EQ(filter->GetAlpha(), 1.0f);
            EXPECT_EQ(filter->GetHolder(), f->GetEngineObject());
        }
        if (frames == 47) {
            EXPECT_EQ(f->GetState(), ScreenFader::kFullColor);
        }
        if (frames == 48) {
            EXPECT_EQ(f->GetState(), ScreenFader::kColorToGame) << "held 2 s";
        }
        if (frames == 56) {
            EXPECT_EQ(filter->GetAlpha(), 0.5f);
        }
    }
    EXPECT_EQ(frames, 64) << "gone after one more second";
    // The tint is the template's colour word as it is stored, opaque.
    EXPECT_EQ(filter->GetColor(), PackedColor(0x80204060u));
    EXPECT_FALSE(filter->IsPositional());
    for (size_t i = 1; i < 16; ++i) EXPECT_GT(alphas[i], alphas[i - 1]) << i;
}

TEST_F(ScreenFaderTest, APhaseHeldAtMinusOneWaitsForTheNextActivation) {
    // The level's start fader: held black from the start, faded back at the second activation.
    ScreenFader* start = Make(FaderRow(-1.0f, 0.0f, 1.0f, 1));
    for (int i = 0; i < 30; ++i) Frame(start);
    EXPECT_EQ(start->GetState(), ScreenFader::kGameToColor);
    EXPECT_EQ(start->GetTime(), -1.0f);
    EXPECT_EQ(filter->GetAlpha(), 1.0f);
    Activate(start);
    EXPECT_EQ(start->GetState(), ScreenFader::kColorToGame) << "no full colour: straight back";
    for (int i = 0; i < 8; ++i) Frame(start);
    EXPECT_EQ(filter->GetAlpha(), 0.5f);
    Activate(start);
    EXPECT_EQ(start->GetState(), ScreenFader::kColorToGame) << "a running phase ignores activations";
    for (int i = 0; i < 8; ++i) Frame(start);
    EXPECT_TRUE(start->GetEngineObject()->IsDestroyed());
    Free(start);
    EXPECT_EQ(filter->GetHolder(), nullptr) << "the freed holder let go";

    // Full colour held until the activation message comes again.
    ScreenFader* hold = Make(FaderRow(0.5f, -1.0f, 0.5f, 0));
    EXPECT_EQ(hold->GetState(), ScreenFader::kWaiting);
    Activate(hold);
    for (int i = 0; i < 100; ++i) Frame(hold);
    EXPECT_EQ(hold->GetState(), ScreenFader::kFullColor);
    EXPECT_EQ(filter->GetAlpha(), 1.0f);
    Activate(hold);
    EXPECT_EQ(hold->GetState(), ScreenFader::kColorToGame);
    for (int i = 0; i < 8 && !hold->GetEngineObject()->IsDestroyed(); ++i) Frame(hold);
    EXPECT_TRUE(hold->GetEngineObject()->IsDestroyed());
    Free(hold);

    // The way back held: a further activation ends the fader as the end of that phase would.
    ScreenFader* back = Make(FaderRow(0.0f, 0.0f, -1.0f, 1));
    for (int i = 0; i < 4; ++i) Frame(back);
    EXPECT_EQ(back->GetState(), ScreenFader::kColorToGame);
    EXPECT_EQ(back->GetTime(), -1.0f);
    EXPECT_EQ(filter->GetAlpha(), 1.0f);
    Activate(back);
    EXPECT_TRUE(back->GetEngineObject()->IsDestroyed());
}

TEST_F(ScreenFaderTest, APriorFaderOfHigherPriorityKeepsTheTintAndTheDestructorFreesIt) {
    ScreenFader* death = Make(FaderRow(0.5f, 10.0f, 0.5f, 1, 1));
    ScreenFader* normal = Make(FaderRow(0.5f, 10.0f, 0.5f, 1, 0));
    EXPECT_EQ(death->GetPriority(), 8);
    for (int i = 0; i < 4; ++i) {
        Frame(death);
        Frame(normal);
    }
    EXPECT_EQ(filter->GetHolder(), death->GetEngineObject());
    EXPECT_EQ(filter->GetAlpha(), 0.5f) << "the death fader's alpha, not the other's";
    Free(death);
    EXPECT_EQ(filter->GetHolder(), nullptr);
    EXPECT_EQ(filter->GetCurrentPriority(), 0);
    Frame(normal);
    EXPECT_EQ(filter->GetHolder(), normal->GetEngineObject());
}

TEST_F(ScreenFaderTest, AFaderOutOfItsFiltersSightLetsTheTintGoAndTakesItBackWhenSeen) {
    FaderDisplay display;
    g_pDisplay = &display;
    Listener* hero = Listen(VECTOR3D(0.0f, 0.0f, 60.0f * 2048.0f));
    g_ObjectManager.SetPlayerObject(hero->GetEngineObject());
    const int vis = Row(VisiblityMessageFilterDef::kClassId);
    SetParam(vis, VisiblityMessageFilterDef::Destroy, 0);
    const int row = FaderRow(0.5f, 10.0f, 0.5f, 0);
    SetParam(row, ScreenFaderDef::VisFilter, vis);
    ScreenFader* f = Make(row);
    ASSERT_NE(f->GetVisFilter(), nullptr);
    EXPECT_EQ(MadeFrom(vis).size(), 1u);
    Activate(f);
    for (int i = 0; i < 8; ++i) Frame(f);
    EXPECT_TRUE(f->IsVisible());
    EXPECT_EQ(filter->GetHolder(), f->GetEngineObject());
    EXPECT_EQ(filter->GetAlpha(), 1.0f);

    display.at = VECTOR2D(2.0f, 2.0f);  // off the filter's centred zone
    Frame(f);
    EXPECT_FALSE(f->IsVisible());
    EXPECT_EQ(filter->GetHolder(), nullptr);
    EXPECT_EQ(filter->GetAlpha(), 0.0f);
    display.at = VECTOR2D(320.0f, 224.0f);
    Frame(f);
    EXPECT_TRUE(f->IsVisible());
    EXPECT_EQ(filter->GetHolder(), f->GetEngineObject());
    EXPECT_EQ(filter->GetAlpha(), 1.0f);

    // Its filter object goes with it.
    Object* made = f->GetVisFilter();
    Free(f);
    EXPECT_TRUE(made->IsDestroyed());

    // No filter template: always seen.
    ScreenFader* plain = Make(FaderRow(0.5f, 10.0f, 0.5f, 1));
    EXPECT_EQ(plain->GetVisFilter(), nullptr);
    for (int i = 0; i < 8; ++i) Frame(plain);
    EXPECT_TRUE(plain->IsVisible());
    g_ObjectManager.SetPlayerObject(nullptr);
}

TEST_F(ScreenFaderTest, WithoutACameraAFaderTintsNothingAndStillRuns) {
    g_ObjectManager.SetCameraObject(nullptr);
    ScreenFader* f = Make(FaderRow(0.5f, 0.5f, 0.5f, 1));
    for (int i = 0; i < 8; ++i) Frame(f);
    EXPECT_EQ(f->GetState(), ScreenFader::kFullColor);
    g_ObjectManager.SetCameraObject(camera->GetEngineObject());
    EXPECT_EQ(filter->GetHolder(), nullptr);
    EXPECT_EQ(filter->GetAlpha(), 0.0f);
}

TEST_F(ScreenFaderTest, AFaderComesBackFromItsSavedRecord) {
    ScreenFader* f = Make(FaderRow(0.5f, 4.0f, 0.5f, 0, 2));
    testsupport::ExpectSaveRoundTrip(
        *f, {SavedField::Int("the state", ScreenFader::kFullColor), SavedField::Float("the time", 2.5f),
             SavedField::Int("the priority", 8)});
    EXPECT_EQ(f->GetState(), ScreenFader::kFullColor);
    EXPECT_EQ(filter->GetAlpha(), 1.0f) << "a loaded fader tints at once";
    EXPECT_EQ(f->RestoreMethod(), QFLObject::kRestoreFull);
    EXPECT_EQ(Make(FaderRow(0.5f, 4.0f, 0.5f, 0))->RestoreMethod(), QFLObject::kRestoreLeaveOut)
        << "never activated";
    EXPECT_EQ(Make(FaderRow(0.5f, 4.0f, 0.5f, 1))->RestoreMethod(), QFLObject::kRestoreLeaveOut)
        << "activated at its start";
}

// ---- The death filter and the timed flash ----

TEST_F(ScreenFaderTest, TheDeathFilterDarkensOverHalfItsTimeAndTheFlashRisesHoldsAndFalls) {
    Listener* hero = Listen();
    filter->UpdateDeath(hero->GetEngineObject(), 0.5f, 2.0f);
    EXPECT_EQ(filter->GetCurrentPriority(), LensFilterHandler::kPriorityDeath);
    EXPECT_EQ(filter->GetAlpha(), 0.5f);
    PackedColor black;
    black.Set(0, 0, 0, 255);
    EXPECT_EQ(filter->GetColor(), black);
    filter->UpdateDeath(hero->GetEngineObject(), 1.0f, 2.0f);
    EXPECT_EQ(filter->GetHolder(), nullptr) << "alpha 0 switches the filter off";

    filter->StartTimedFlash(0.8f, 1.0f);  // 16 frames
    std::vector<float> alphas;
    for (int i = 0; i < 17; ++i) {
        filter->Update();
        alphas.push_back(filter->GetAlpha());
    }
    EXPECT_EQ(alphas[3], 0.8f * 0.5f) << "rising over the first half";
    EXPECT_EQ(alphas[7], 0.8f) << "held through the third quarter";
    EXPECT_EQ(alphas[11], 0.8f);
    EXPECT_EQ(alphas[13], 0.8f * 0.5f) << "falling over the last quarter";
    EXPECT_EQ(alphas[15], 0.0f);
    EXPECT_FALSE(filter->IsTimedFlash());
}

TEST_F(ScreenFaderTest, APositionalTintFollowsTheViewOfItsPlace) {
    // The camera at z = 10 lu looks along its negative z axis: a place straight behind it, in
    // front, beside it, and in front but past the fade distances.
    struct Case {
        VECTOR3D at;
        float inner, outer;
        float alpha;
    };
    const float lu = 2048.0f;
    const Case cases[] = {
        {VECTOR3D(0, 0, 0), 40 * lu, 80 * lu, 0.8f},                // in front, head on
        {VECTOR3D(0, 0, 20 * lu), 40 * lu, 80 * lu, 0.0f},          // behind the camera
        {VECTOR3D(10 * lu, 0, 10 * lu), 40 * lu, 80 * lu, 0.0f},    // beside it
        {VECTOR3D(0, 0, -50 * lu), 40 * lu, 80 * lu, 0.8f * 0.5f},  // halfway through the fade
        {VECTOR3D(0, 0, -90 * lu), 40 * lu, 80 * lu, 0.0f},         // past it
    };
    for (const Case& c : cases) {
        filter->SetAlpha(0.8f);
        filter->SetPositional(true);
        filter->SetPosition(c.at, c.inner, c.outer, 2);
        EXPECT_NEAR(filter->GetLensFilterAlpha(), c.alpha, 1e-5f) << c.at.x << " " << c.at.z;
    }
    filter->SetPosition(camera->GetEngineObject()->GetPosition(), 1.0f, 2.0f, 2);
    EXPECT_EQ(filter->GetLensFilterAlpha(), 0.8f) << "at the camera itself";
    filter->SetPositional(false);
}

// ---- Drawing ----

class LensFilterDrawTest : public ScreenFaderTest {
protected:
    void SetUp() override {
        ScreenFaderTest::SetUp();
        g_pDisplay = &display;
        previous = TextureHardware::SetBackend(&backend);
        Interface::ResetUITemplateIndex();
        white = g_Texturedb.CreateUniqueTexture(8, 8, 32, Texture::kHardwareValid, nullptr);
        ASSERT_NE(white, nullptr);
        ui = Row(UserInterfacePropertiesDef::kClassId);
        SetParam(ui, UserInterfacePropertiesDef::WhiteTexture, static_cast<int>(white->GetID()));
    }
    void TearDown() override {
        Interface::UnlockWhiteTexture();
        Interface::ResetUITemplateIndex();
        if (white) white->Release(0);
        TextureHardware::SetBackend(previous);
        ScreenFaderTest::TearDown();
    }
    FaderDisplay display;
    guitest::RecordingBackend backend;
    Texture* white = nullptr;
    int ui = -1;
    TextureHardware::Backend* previous = nullptr;
};

TEST_F(LensFilterDrawTest, TheTintCoversTheScreenOnceOrTwiceWhenOpaque) {
    PackedColor tint;
    tint.Set(200, 100, 50, 255);
    struct Case {
        float alpha;
        size_t quads;
        unsigned char alphaByte;
    };
    const Case cases[] = {
        {0.04f, 0, 0},     // too faint to draw
        {0.05f, 1, 6},     // (unsigned)(12.75 + 0.5) = 13, halved
        {0.5f, 1, 64},     // 128 halved
        {0.998f, 1, 128},  // 254: 127 is raised, but the quad is laid once
        {0.999f, 2, 128},  // rounds to 255: opaque, laid twice
        {1.0f, 2, 128},
    };
    for (const Case& c : cases) {
        backend.draws.clear();
        filter->SetColor(tint);
        filter->SetAlpha(c.alpha);
        EXPECT_EQ(filter->DrawFilter(), 0);
        ASSERT_EQ(backend.draws.size(), c.quads) << c.alpha;
        for (const guitest::Draw& d : backend.draws) {
            EXPECT_EQ(d.texture, white);
            EXPECT_EQ(d.x0, 0.0f);
            EXPECT_EQ(d.y0, 0.0f);
            EXPECT_EQ(d.x1, 640.0f);
            EXPECT_EQ(d.y1, 448.0f);
            EXPECT_EQ(d.colour.r, tint.r);
            EXPECT_EQ(d.colour.b, tint.b);
            EXPECT_EQ(d.colour.a, c.alphaByte) << c.alpha;
        }
    }
    g_ObjectManager.SetCameraObject(nullptr);
    EXPECT_EQ(filter->DrawFilter(), -9);
    g_ObjectManager.SetCameraObject(camera->GetEngineObject());
    g_pDisplay = nullptr;
    EXPECT_EQ(filter->DrawFilter(), -8);
    g_pDisplay = &display;
    // No white texture: nothing drawn, no failure.
    Interface::UnlockWhiteTexture();
    SetParam(ui, UserInterfacePropertiesDef::WhiteTexture, 0);
    Interface::ResetUITemplateIndex();
    backend.draws.clear();
    EXPECT_EQ(filter->DrawFilter(), 0);
    EXPECT_TRUE(backend.draws.empty());
}

// ---- The registry's rows ----

TEST(ScreenFaderDefinitionsTest, RowsCarryTheirNamesAndDefaults) {
    using D = ScreenFaderDef;
    struct Case {
        int index;
        const char* display;
        unsigned int value;
    };
    const Case cases[] = {
        {D::GameToColorTime, "Game To Color Time (s)", static_cast<unsigned>(F(1.0f))},
        {D::FullColorDuration, "Full Color Duration", static_cast<unsigned>(F(2.0f))},
        {D::ColorToGameTime, "Color To Game Time (s)", static_cast<unsigned>(F(1.0f))},
        {D::ActivateImmediately, "Activate Immediately?", 1},
        {D::Color, "Color", 0xFFFFFF},
        {D::Priority, "Priority Level", 0},
        {D::VisFilterMsg, "Message To Use To Test Visibility", 0x11},
        {D::DestroyMessage, "Destroy when receiving", 0xC},
        {D::ActivateMessage, "Activate when receiving", 6},
    };
    for (const Case& c : cases) {
        const ObjParam* p = GetObjParam(FindObjectDefinition(D::kClassId), c.index);
        ASSERT_NE(p, nullptr) << c.index;
        EXPECT_STREQ(p->pszDisplayName, c.display);
        EXPECT_EQ(p->uiDefault, c.value) << c.display;
    }
    const ObjParam* vis = GetObjParam(FindObjectDefinition(D::kClassId), D::VisFilter);
    ASSERT_NE(vis, nullptr);
    EXPECT_STREQ(vis->pszDisplayName, "Visibility Filter Object To Use");
}

}  // namespace screenfadertest_cpp
}  // namespace
}  // namespace leveltest
