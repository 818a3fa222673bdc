// The sky: the registry rows of skies, sky properties and switchers; the colour blend, the sun's
// direction and the painted gradient with its refusals; the skies each blend shows; skies following
// the camera and their flares; the switcher's blend, hand-over, sky order and records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Model/Model.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Effects/LensFlare.h"
#include "Game/Sky/FogSwitcher.h"
#include "Game/Sky/Sky.h"
#include "Game/Sky/SkyProps.h"
#include "Shared/DataResource.h"
#include "support/DefinitionTable.h"
#include "support/SaveRoundTrip.h"
#include "support/Volume.h"

namespace leveltest {
namespace {
namespace skytest_cpp {

using gametest::F;
using testsupport::ParamRow;
using testsupport::SavedField;
using S = SkySunDef;
using P = SkyPropertiesDef;
using W = FogSkySwitcherDef;

const ParamRow kRows[] = {
    {S::kClassId, S::Follow, "Follow", "Follow Mode", 'i', 0},
    {S::kClassId, S::Offset, "Offset", "Offset", 'f', 1000.0f},
    {S::kClassId, S::ParallaxDist, "ParallaxDist", "Vertical Height Parallax (lu)", 'f', 105.0f},
    {S::kClassId, S::Activated, "Activated", "Activate at start ?", 'i', 1},
    {S::kClassId, S::OnMsg, "OnMsg", "Message To Turn On", 'i', 1},
    {S::kClassId, S::OffMsg, "OffMsg", "Message To Turn Off", 'i', 2},
    {S::kClassId, S::SkyType, "SkyType", "Sky Type", 'i', 0},
    {S::kClassId, S::LensFlare, "LensFlare", "Lens Flare", '-', 0},
    {S::kClassId, S::LensFlareElevation, "LensFlareElevation", "Lens Flare Elevation Angle (0-90)", 'i', 0},
    {S::kClassId, S::LensFlareDirection, "LensFlareDirection", "Lens Flare Direction Angle (0-90)", 'i', 0},
    {P::kClassId, 0, "SunDirection", "Sun Direction (deg.)", 'f', 0.0f},
    {P::kClassId, 1, "SunAscension", "Sun Ascension (deg.)", 'f', 0.0f},
    {P::kClassId, 2, "FogDist", "Fog Distance (lu)", 'f', 30.0f},
    {P::kClassId, 3, "FogRatio", "Fog Start Ratio", 'f', 0.8f},
    {P::kClassId, 4, "HorizonSkyColor", "Horizon Sky/Fog Color", 'i', 0x94ADCD},
    {P::kClassId, 5, "ApexSkyColor", "Apex Sky/Fog Color", 'i', 0x94ADCD},
    {P::kClassId, 6, "GradientStart", "Gradient Start (0.0-1.0)", 'f', 0.15f},
    {P::kClassId, 7, "GradientHeight", "Gradient Height (0.0-1.0)", 'f', 0.15f},
    {P::kClassId, 8, "FogGradientValue", "Fog Gradient Value (0.0-1.0)", 'f', 0.0f},
    {P::kClassId, 9, "AssociatedSkies", "Associated Skies", '-', 0},
    {LevelPropertiesDef::kClassId, 84, "SkyProps", "Sky Properties", '-', 0},
    {W::kClassId, 0, "NewSkyPropsTemplate", "New Sky Properties", '-', 0},
    {W::kClassId, 1, "SwitchTime", "Switch Time (s)", 'f', 5.0f},
    {W::kClassId, 2, "ActivateMsg", "Message to activate the fog switcher", 'i', 1},
    {W::kClassId, 3, "ReverseMsg", "Message to reverse the fog switcher", 'i', 7},
};

TEST(SkyRegistryTest, EveryParameterHasTheTablesKeyLabelAndDefault) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
    EXPECT_EQ(LevelPropertiesDef::SkyProps, 84);
}

PackedColor C(unsigned int word) { return PackedColor(word); }

// Whether an error recorded since the last look holds the text.
bool Said(const char* text) {
    bool found = false;
    for (const std::string& e : ErrorSink::Take()) found = found || e.find(text) != std::string::npos;
    return found;
}

TEST(SkyColorTest, BytesMoveByTheFractionInTwoHundredFiftySixthsFlooredTowardMinusInfinity) {
    struct Case {
        unsigned int from, to;
        float t;
        unsigned int want;
    } cases[] = {
        {0x80102030u, 0x80405060u, 0.0f, 0x80102030u},
        {0x80102030u, 0x80405060u, 1.0f, 0x80405060u},  // a = 256: the whole difference
        {0x80102030u, 0x80405060u, 0.5f, 0x80283848u},
        // (0 - 1) x 128 >> 8 floors to -1: the byte falls from 1 to 0.
        {0x00000001u, 0x00000000u, 0.5f, 0x00000000u},
        // (0 - 3) x 1 >> 8 is -1 as well: a small step down still moves.
        {0x00000003u, 0x00000000u, 1.0f / 256.0f, 0x00000002u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkyProps::BlendColor(C(c.from), C(c.to), c.t).GetPacked(), c.want) << c.t;
}

TEST(SkyColorTest, TheSunDirectionComesFromItsDirectionAndAscension) {
    struct Case {
        float direction, ascension;
        VECTOR3D want;
    } cases[] = {
        {0, 0, VECTOR3D(1, 0, 0)},
        {0, 90, VECTOR3D(0, 1, 0)},
        {90, 0, VECTOR3D(0, 0, -1)},
    };
    SkyProps props;
    for (const Case& c : cases) {
        props.GetActiveParams().fSunDirection = c.direction;
        props.GetActiveParams().fSunAscension = c.ascension;
        const VECTOR3D d = props.GetLightDirection();
        EXPECT_NEAR(d.x, c.want.x, 1e-6f);
        EXPECT_NEAR(d.y, c.want.y, 1e-6f);
        EXPECT_NEAR(d.z, c.want.z, 1e-6f);
    }
}

// Skies, sky templates and a camera on the floor, with the game's one sky state emptied around
// each test.
class SkyTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        g_SkyProps.Destroy();
        g_SkyProps.GetActiveParams() = SkyProps::CycleParams();
        g_SkyProps.SetCurrentTemplate(-1);
        g_SkyProps.SetRepaint(false);
        FogSwitcher::sm_olCurrentSwitcher.ReleaseObject();
        m_iLevelRow = Row(LevelPropertiesDef::kClassId);
        m_Level = g_Templatedb(m_iLevelRow)->GetParams();
        g_GameState.SetLevelParams(&m_Level);
        m_iCameraRow = Row(StaticObjectDef::kClassId);
        camera = Place(Ball(100.0f), VECTOR3D(0, 0, 0), m_iCameraRow, 100.0f);
        g_ObjectManager.SetCameraObject(camera);
        ErrorSink::Take();
    }
    void TearDown() override {
        for (Texture* t : textures) t->Release(0);
        textures.clear();
        ClearGame();
        FogSwitcher::sm_olCurrentSwitcher.ReleaseObject();
        // The sky state goes back to a level's without sky properties: a later test's save
        // writes it.
        g_SkyProps.Destroy();
        g_SkyProps.GetActiveParams() = SkyProps::CycleParams();
        g_SkyProps.SetCurrentTemplate(-1);
        g_SkyProps.SetRepaint(false);
        g_ObjectManager.SetCameraObject(nullptr);
        g_GameState.SetLevelParams(nullptr);
        LevelObjectTest::TearDown();
    }

    // The game state holds a copy of the level's parameters.
    void LevelSky(int row) {
        SetParam(m_iLevelRow, LevelPropertiesDef::SkyProps, row);
        g_GameState.SetLevelParams(&m_Level);
    }
    // The game objects go, the skies leaving the sky list as they do.
    void ClearGame() {
        for (auto& g : game) {
            Object* o = g->GetEngineObject();
            g.reset();
            if (o) o->SetQFLObject(NullQFLObject::Get());
        }
        game.clear();
    }
    // A "Sky Properties" row with the given colours and skies.
    int Props(unsigned int horizon, unsigned int apex, const std::vector<int>& skies = {},
              float fog = 30.0f) {
        const int row = Row(P::kClassId);
        SetParam(row, P::HorizonSkyColor, static_cast<int>(horizon));
        SetParam(row, P::ApexSkyColor, static_cast<int>(apex));
        SetParam(row, P::FogDist, F(fog));
        SetList(row, P::AssociatedSkies, skies);
        return row;
    }
    void SetList(int row, int index, const std::vector<int>& values) {
        TemplateParameters* block = g_Templatedb(row)->GetParams().GetBlock();
        const int count = block->NumParams();
        std::vector<int> kept(block->GetDataPointer(), block->GetDataPointer() + count);
        block->AddParams(static_cast<unsigned int>(count + static_cast<int>(values.size())));
        std::copy(kept.begin(), kept.end(), block->GetDataPointer());
        int* data = block->GetDataPointer();
        data[index] = values.empty() ? 0 : (static_cast<int>(values.size()) << 16) | count;
        std::copy(values.begin(), values.end(), data + count);
    }
    int SkyRow(int type, int follow = Sky::kFollowCamera) {
        const int row = Row(S::kClassId);
        SetParam(row, S::SkyType, type);
        SetParam(row, S::Follow, follow);
        return row;
    }
    Sky* MakeSky(int row, const VECTOR3D& at = VECTOR3D(), float radius = 4096.0f) {
        Sky* s = Put<Sky>(row, at, Ball(radius), radius);
        EXPECT_EQ(s->Initialize(nullptr), 0);
        return s;
    }
    FogSwitcher* MakeSwitcher(int target, float time = 5.0f) {
        const int row = Row(W::kClassId);
        SetParam(row, W::NewSkyPropsTemplate, target);
        SetParam(row, W::SwitchTime, F(time));
        FogSwitcher* s = Put<FogSwitcher>(row, VECTOR3D(50000, 0, 0));
        EXPECT_EQ(s->Initialize(nullptr), 0);
        return s;
    }
    // Frames of `ms` for the switchers that run.
    // (The game clock holds a step to a tenth of a second; tenths add up a hair short of whole
    // seconds, so a blend of n seconds ends in the frame after the 10 n-th.)
    void Frames(std::initializer_list<FogSwitcher*> switchers, int n, unsigned int ms = 100) {
        for (int i = 0; i < n; ++i) {
            Advance(ms);
            for (FogSwitcher* s : switchers)
                if (s->GetEngineObject()->DoesRun()) s->Run();
        }
    }
    std::vector<Object*> List() {
        std::vector<Object*> out;
        for (int i = 0; i < g_SkyProps.GetSkyCount(); ++i) out.push_back(g_SkyProps.GetSky(i));
        return out;
    }

    int m_iLevelRow = -1, m_iCameraRow = -1;
    ParamClass m_Level{nullptr};
    Object* camera = nullptr;
    std::vector<Texture*> textures;
};

// ---- Painting ----

class SkyPaintTest : public SkyTest {
protected:
    // A procedural sky at the front of the list, its model set up and its texture made.
    Sky* Procedural() {
        Sky* s = MakeSky(SkyRow(Sky::kProcedural));
        EXPECT_EQ(s->InitializeModel(), 3);
        return s;
    }
    static std::vector<unsigned char> Pixel(Texture* t, int i) {
        unsigned char* p = nullptr;
        EXPECT_EQ(t->SoftwareLock(&p, 1), 1);
        const int b = t->BitsPerPixel() / 8;
        std::vector<unsigned char> out(p + i * b, p + i * b + 3);
        t->SoftwareUnlock();
        return out;
    }
    static std::vector<unsigned char> Full(unsigned int word) {
        const PackedColor c(word);
        return {static_cast<unsigned char>(c.r << 1), static_cast<unsigned char>(c.g << 1),
                static_cast<unsigned char>(c.b << 1)};
    }
};

TEST_F(SkyPaintTest, TheGradientRampsBetweenItsRowsAndTheSecondHalfTakesTheHorizon) {
    Sky* sky = Procedural();
    Texture* t = sky->GetSkyTexture();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width(), 64);
    EXPECT_EQ(t->BitsPerPixel(), 24);
    SkyProps::CycleParams& a = g_SkyProps.GetActiveParams();
    a.pcHorizon = C(0x80102040u);
    a.pcApex = C(0x80604020u);
    a.fGradientStart = 0.15f;
    a.fGradientHeight = 0.15f;
    a.fFogGradient = 1.0f;
    EXPECT_EQ(g_SkyProps.PaintSkyAndFog(VECTOR3D()), 1);
    // Start 67, end 134.
    EXPECT_EQ(Pixel(t, 0), Full(0x80102040u));
    EXPECT_EQ(Pixel(t, 66), Full(0x80102040u));
    EXPECT_EQ(Pixel(t, 67), Full(0x80102040u));  // the ramp's first pixel is the horizon itself
    EXPECT_NE(Pixel(t, 68), Full(0x80102040u));
    EXPECT_NE(Pixel(t, 133), Full(0x80604020u));
    EXPECT_EQ(Pixel(t, 134), Full(0x80604020u));
    EXPECT_EQ(Pixel(t, 447), Full(0x80604020u));
    EXPECT_EQ(Pixel(t, 100),
              Full(SkyProps::BlendColor(C(0x80102040u), C(0x80604020u), 33.0f / 67.0f).GetPacked()));
    EXPECT_EQ(Pixel(t, 32 * 64), Full(0x80102040u));
    EXPECT_EQ(Pixel(t, 32 * 64 + 447), Full(0x80102040u));
    // The fog takes the apex at a gradient value of 1.
    EXPECT_EQ(g_GameState.GetFogParams()->pcFogColor.GetPacked(), 0x80604020u);
}

TEST_F(SkyPaintTest, EqualColoursFillTheGradientWhateverItsRows) {
    Sky* sky = Procedural();
    SkyProps::CycleParams& a = g_SkyProps.GetActiveParams();
    a.pcHorizon = a.pcApex = C(0x80305070u);
    a.fGradientStart = 0.9f;
    a.fGradientHeight = 0.9f;
    EXPECT_EQ(g_SkyProps.PaintSkyAndFog(VECTOR3D()), 1);
    for (int i : {0, 200, 447}) EXPECT_EQ(Pixel(sky->GetSkyTexture(), i), Full(0x80305070u)) << i;
    EXPECT_EQ(g_GameState.GetFogParams()->pcFogColor.GetPacked(), 0x80305070u);
}

TEST_F(SkyPaintTest, ATextureTooSmallOrTooShallowOrSharedIsRefusedAndTheFogStillSet) {
    struct Case {
        int side, bits;
        bool unique;
    } cases[] = {{16, 24, true}, {64, 16, true}, {64, 24, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side * 100 + c.bits);
        g_SkyProps.Destroy();
        ClearGame();
        Sky* sky = Procedural();
        Texture* t =
            g_Texturedb.CreateUniqueTexture(static_cast<unsigned>(c.side), static_cast<unsigned>(c.side),
                                            static_cast<unsigned>(c.bits), 0, nullptr);
        ASSERT_NE(t, nullptr);
        textures.push_back(t);
        DataUnitID id = t->GetID();
        if (!c.unique) id = 0x00120001u;  // a database's texture, never painted
        Model* m = sky->GetEngineObject()->GetModel(0);
        m->GetMaterials().SetTexture(0, id);
        m->Release();
        g_SkyProps.GetActiveParams().pcHorizon = C(0x80010203u);
        g_GameState.SetFogColor(C(0));
        ErrorSink::Take();
        EXPECT_EQ(g_SkyProps.PaintSkyAndFog(VECTOR3D()), 0);
        EXPECT_TRUE(Said("Invalid or Non-unique sky texture cannot be written to."));
        EXPECT_EQ(g_GameState.GetFogParams()->pcFogColor.GetPacked(), 0x80010203u);
    }
}

TEST_F(SkyPaintTest, NoPaintWithoutAProceduralSkyFirstOrACamera) {
    MakeSky(SkyRow(Sky::kAlways));
    EXPECT_EQ(g_SkyProps.PaintSkyAndFog(VECTOR3D()), 0);
    g_ObjectManager.SetCameraObject(nullptr);
    Procedural();
    EXPECT_EQ(g_SkyProps.PaintSkyAndFog(VECTOR3D()), 0);
}

// ---- Which skies show ----

TEST_F(SkyTest, ProceduralSkiesGoFirstAndEachBlendShowsItsTemplatesSkies) {
    const int oldRow = SkyRow(Sky::kAlways), newRow = SkyRow(Sky::kAlways), otherRow = SkyRow(Sky::kAlways);
    Sky* oldSky = MakeSky(oldRow);
    Sky* procedural = MakeSky(SkyRow(Sky::kProcedural));
    Sky* newSky = MakeSky(newRow);
    Sky* other = MakeSky(otherRow);
    EXPECT_EQ(List(), (std::vector<Object*>{procedural->GetEngineObject(), oldSky->GetEngineObject(),
                                            newSky->GetEngineObject(), other->GetEngineObject()}));
    const int from = Props(0x80000000u, 0x80000000u, {oldRow});
    const int to = Props(0x80000000u, 0x80000000u, {newRow});
    struct Case {
        float t;
        int previous;
        bool oldOn, newOn;
    } cases[] = {
        {0.03f, from, true, false},
        {0.5f, from, true, true},
        {0.97f, from, false, true},
        {0.5f, -1, false, true},
    };
    for (const Case& c : cases) {
        SkyProps::CycleParams start = g_SkyProps.GetActiveParams();
        g_SkyProps.SetActiveParams(&start, to, c.t, c.previous);
        SCOPED_TRACE(c.t);
        EXPECT_TRUE(procedural->ShouldRender());
        EXPECT_EQ(oldSky->ShouldRender(), c.oldOn);
        EXPECT_EQ(newSky->ShouldRender(), c.newOn);
        EXPECT_FALSE(other->ShouldRender());
    }
}

TEST_F(SkyTest, AMissingTargetChangesNothingAndDeadSkiesLeaveTheList) {
    Sky* a = MakeSky(SkyRow(Sky::kAlways));
    Sky* b = MakeSky(SkyRow(Sky::kAlways));
    g_SkyProps.GetActiveParams().fFogDist = 12.0f;
    SkyProps::CycleParams start = g_SkyProps.GetActiveParams();
    g_SkyProps.SetActiveParams(&start, -1, 1.0f, -1);
    EXPECT_TRUE(Said("Missing Sky template!"));
    EXPECT_FLOAT_EQ(g_SkyProps.GetActiveParams().fFogDist, 12.0f);
    // An object gone without its destructor running leaves a dead link behind.
    Object* gone = a->GetEngineObject();
    a->SetEngineObject(nullptr);
    g_Land.DisassociateObjectFromLayers(gone);
    gone->SetQFLObject(NullQFLObject::Get());
    gone->Free();
    EXPECT_EQ(g_SkyProps.GetSkyCount(), 2);
    g_SkyProps.SetActiveParams(&start, Props(0, 0), 1.0f, -1);
    EXPECT_EQ(List(), (std::vector<Object*>{b->GetEngineObject()}));
}

TEST_F(SkyTest, LevelStartTakesTheLevelsTemplateAndBlendsItsValues) {
    const int row = Props(0x80112233u, 0x80445566u, {}, 20.0f);
    SetParam(row, P::SunDirection, F(45.0f));
    LevelSky(row);
    g_SkyProps.Initialize();
    EXPECT_EQ(g_SkyProps.GetCurrentTemplate(), row);
    EXPECT_FLOAT_EQ(g_SkyProps.GetActiveParams().fSunDirection, 45.0f);
    EXPECT_FLOAT_EQ(g_SkyProps.GetActiveParams().fFogDist, 20.0f);
    EXPECT_EQ(g_SkyProps.GetActiveParams().pcApex.GetPacked(), 0x80445566u);
    LevelSky(-1);
    g_SkyProps.Initialize();
    EXPECT_FLOAT_EQ(g_SkyProps.GetActiveParams().fFogDist, 0.0f);
}

// ---- Following the camera ----

TEST_F(SkyTest, SkiesFollowTheCameraByTheirMode) {
    struct Case {
        int mode;
        float parallax;
        VECTOR3D cameraAt, want;
    } cases[] = {
        {Sky::kFollowCamera, 105.0f, VECTOR3D(10, 20, 30), VECTOR3D(10, 1020, 30)},
        {Sky::kFollowParallax, 105.0f, VECTOR3D(5, 105 * 2048.0f, 7),
         VECTOR3D(5, 105 * 2048.0f - 4096 + 1000, 7)},
        // No parallax height: the sky follows level instead of dividing by zero.
        {Sky::kFollowParallax, 0.0f, VECTOR3D(5, 2048.0f, 7), VECTOR3D(5, 2048.0f + 1000, 7)},
        {Sky::kHoldPosition, 105.0f, VECTOR3D(10, 20, 30), VECTOR3D(300, 400, 500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const int row = SkyRow(Sky::kAlways, c.mode);
        SetParam(row, S::ParallaxDist, F(c.parallax));
        Sky* sky = MakeSky(row, c.mode == Sky::kHoldPosition ? VECTOR3D(300, 400, 500) : VECTOR3D());
        camera->SetPosition(c.cameraAt);
        sky->Update(VECTOR3D());
        const VECTOR3D at = sky->GetEngineObject()->GetPosition();
        EXPECT_FLOAT_EQ(at.x, c.want.x);
        EXPECT_FLOAT_EQ(at.y, c.want.y);
        EXPECT_FLOAT_EQ(at.z, c.want.z);
    }
}

TEST_F(SkyTest, ASkyWithoutAModelIsDiscarded) {
    const int row = SkyRow(Sky::kAlways);
    Sky* s = Put<Sky>(row, VECTOR3D());
    EXPECT_EQ(s->Initialize(nullptr), -9);
    EXPECT_EQ(g_SkyProps.GetSkyCount(), 0);
}

TEST_F(SkyTest, SwitchingASkyOnSpawnsItsFlareOnceAndOffDestroysIt) {
    const int flareRow = Row(0x10011);
    const int row = SkyRow(Sky::kAlways);
    SetParam(row, S::LensFlare, flareRow);
    SetParam(row, S::Activated, 0);
    Sky* sky = MakeSky(row);
    Object* first = sky->GetFlare();
    ASSERT_NE(first, nullptr);  // switched on at creation
    EXPECT_EQ(first->DetectState(), Object::kDetectAlways);
    sky->SetRender(true);
    sky->MsgOn(nullptr);
    EXPECT_EQ(sky->GetFlare(), first);
    EXPECT_EQ(MadeFrom(flareRow).size(), 1u);
    sky->SetRender(false);
    EXPECT_EQ(sky->GetFlare(), nullptr);
    EXPECT_TRUE(first->IsDestroyed());
    sky->SetRender(true);
    EXPECT_NE(sky->GetFlare(), nullptr);
    EXPECT_NE(sky->GetFlare(), first);
}

// The sky's flare is a lens flare riding on the camera, far off in the sky's direction.
TEST_F(SkyTest, TheSkysFlareRidesOnTheCameraFarOffInItsDirection) {
    struct Case {
        int direction, elevation;
        VECTOR3D want;
    } cases[] = {
        {0, 0, VECTOR3D(200000, 0, 0)},
        {90, 0, VECTOR3D(0, 0, -200000)},
        {0, 90, VECTOR3D(0, 200000, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        const int row = SkyRow(Sky::kAlways);
        SetParam(row, S::LensFlare, Row(0x10011));
        SetParam(row, S::LensFlareDirection, c.direction);
        SetParam(row, S::LensFlareElevation, c.elevation);
        Sky* sky = MakeSky(row);
        LensFlare* flare = LensFlare::Get(sky->GetFlare());
        ASSERT_NE(flare, nullptr);
        EXPECT_TRUE(flare->IsAttached());
        EXPECT_EQ(flare->GetAttached(), camera);
        EXPECT_NEAR(flare->GetOffset().x, c.want.x, 0.5f);
        EXPECT_NEAR(flare->GetOffset().y, c.want.y, 0.5f);
        EXPECT_NEAR(flare->GetOffset().z, c.want.z, 0.5f);
    }
}

TEST_F(SkyTest, ASkyComesBackFromItsSavedRecord) {
    const int flareRow = Row(0x10011);
    const int row = SkyRow(Sky::kProcedural);
    Object* flare = Place(Ball(10.0f), VECTOR3D(1, 2, 3), flareRow, 10.0f);
    Sky fresh(Place(Ball(4096.0f), VECTOR3D(), row, 4096.0f));
    testsupport::ExpectSaveRoundTrip(fresh, {
                                                SavedField::Int("flags", Sky::kOn | Sky::kFlareSetUp),
                                                SavedField::Float("start x", 10.0f),
                                                SavedField::Float("start y", 20.0f),
                                                SavedField::Float("start z", 30.0f),
                                                SavedField::Link("flare", flare),
                                            });
    // The model is set up again after a load.
    EXPECT_FALSE(fresh.GetFlags() & Sky::kModelReady);
}

TEST_F(SkyTest, TheSkyStateComesBackByteForByte) {
    Sky* a = MakeSky(SkyRow(Sky::kAlways));
    Sky* b = MakeSky(SkyRow(Sky::kProcedural));
    SkyProps::CycleParams& p = g_SkyProps.GetActiveParams();
    p = {1.5f, 2.5f, 33.0f, 0.7f, 0.25f, C(0x80102030u), C(0x80405060u), 0.2f, 0.3f};
    std::vector<Object*> table{a->GetEngineObject(), b->GetEngineObject()};
    g_EngineLoadSave.SetObjectPointerTable(table.data(), 2);
    std::vector<unsigned char> buffer(4096);
    DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    ASSERT_EQ(g_SkyProps.Save(&out), 0);
    buffer.resize(out.BytesWritten());
    ASSERT_EQ(buffer.size(), 36u + 4u + 2u * 4u);
    // The first nine words are the parameters as they stand in memory.
    EXPECT_EQ(std::memcmp(buffer.data(), &p, 36), 0);

    SkyProps loaded;
    DataResource in(eDataResourceRead, 0, buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    ASSERT_EQ(loaded.Load(&in), 0);
    EXPECT_EQ(std::memcmp(&loaded.GetActiveParams(), &p, 36), 0);
    EXPECT_TRUE(loaded.NeedsRepaint());
    ASSERT_EQ(loaded.GetSkyCount(), 2);
    EXPECT_EQ(loaded.GetSky(0), b->GetEngineObject());
    EXPECT_EQ(loaded.GetSky(1), a->GetEngineObject());
    // A record cut short is refused.
    DataResource cut(eDataResourceRead, 0, buffer.data(), 20, false);
    SkyProps refused;
    EXPECT_NE(refused.Load(&cut), 0);
    g_EngineLoadSave.SetObjectPointerTable(nullptr, 0);
}

// A level without sky properties saves the unset fog distance (0); its load keeps the view depth
// the level's start left, so that sounds placed in the world still play after it.
TEST_F(SkyTest, ALoadWithoutSkyPropertiesKeepsTheViewDepth) {
    ASSERT_EQ(m_Level.Int(LevelPropertiesDef::SkyProps, -1), -1);
    g_GameState.SetViewDepth(16.0f, 6.0f);
    std::vector<unsigned char> buffer(256);
    DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    ASSERT_EQ(g_SkyProps.Save(&out), 0);
    SkyProps loaded;
    DataResource in(eDataResourceRead, 0, buffer.data(), out.BytesWritten(), false);
    ASSERT_EQ(loaded.Load(&in), 0);
    EXPECT_EQ(g_GameState.GetViewDepth(), 16.0f);
    EXPECT_FLOAT_EQ(g_GameState.GetViewDepthWU2(), (16.0f * 2048.0f) * (16.0f * 2048.0f));
}

// ---- The switcher ----

TEST_F(SkyTest, ASwitchBlendsHalfwayInHalfItsTimeAndStopsOnTheTarget) {
    const int day = Props(0x80000000u, 0x80000000u, {}, 10.0f);
    const int dusk = Props(0x80404040u, 0x80404040u, {}, 30.0f);
    g_SkyProps.SetCurrentTemplate(day);
    g_SkyProps.GetActiveParams() = SkyProps::ReadTemplate(day);
    FogSwitcher* s = MakeSwitcher(dusk);
    EXPECT_FALSE(s->GetEngineObject()->DoesRun());
    s->Activate(nullptr);
    EXPECT_EQ(g_SkyProps.GetCurrentTemplate(), dusk);
    Frames({s}, 25);
    EXPECT_NEAR(g_SkyProps.GetActiveParams().fFogDist, 20.0f, 1e-3f);
    const PackedColor half = g_SkyProps.GetActiveParams().pcHorizon;
    EXPECT_NEAR(half.r, 0x20, 1);
    EXPECT_NEAR(half.b, 0x20, 1);
    EXPECT_TRUE(g_SkyProps.NeedsRepaint());
    Frames({s}, 25);
    EXPECT_TRUE(s->GetEngineObject()->DoesRun());
    Frames({s}, 1);
    EXPECT_FLOAT_EQ(g_SkyProps.GetActiveParams().fFogDist, 30.0f);
    EXPECT_EQ(g_SkyProps.GetActiveParams().pcHorizon.GetPacked(), 0x80404040u);
    EXPECT_FALSE(s->GetEngineObject()->DoesRun());
    EXPECT_EQ(s->GetPreviousTemplate(), day);
    // Back again, from where the sky stands.
    s->Reverse(nullptr);
    EXPECT_EQ(g_SkyProps.GetCurrentTemplate(), day);
    Frames({s}, 51);
    EXPECT_FLOAT_EQ(g_SkyProps.GetActiveParams().fFogDist, 10.0f);
}

TEST_F(SkyTest, AReverseBeforeAnyActivateAndMessagesDuringABlendAreIgnored) {
    const int day = Props(0, 0, {}, 10.0f), dusk = Props(0, 0, {}, 30.0f);
    g_SkyProps.SetCurrentTemplate(day);
    FogSwitcher* s = MakeSwitcher(dusk);
    s->Reverse(nullptr);
    EXPECT_TRUE(s->IsCurrent());
    EXPECT_FALSE(s->GetEngineObject()->DoesRun());
    EXPECT_EQ(g_SkyProps.GetCurrentTemplate(), day);
    s->Activate(nullptr);
    Frames({s}, 10);
    const float elapsed = s->GetElapsed();
    s->Activate(nullptr);
    s->Reverse(nullptr);
    EXPECT_FLOAT_EQ(s->GetElapsed(), elapsed);
    EXPECT_EQ(g_SkyProps.GetCurrentTemplate(), dusk);
}

TEST_F(SkyTest, ASecondSwitcherTakesOverAndTheFirstForgetsItsWayBack) {
    const int day = Props(0, 0, {}, 10.0f), dusk = Props(0, 0, {}, 30.0f), night = Props(0, 0, {}, 50.0f);
    g_SkyProps.SetCurrentTemplate(day);
    g_SkyProps.GetActiveParams() = SkyProps::ReadTemplate(day);
    FogSwitcher* a = MakeSwitcher(dusk);
    FogSwitcher* b = MakeSwitcher(night);
    a->Activate(nullptr);
    Frames({a, b}, 25);
    b->Activate(nullptr);
    EXPECT_NEAR(b->GetStartParams().fFogDist, 20.0f, 1e-3f);
    Frames({a, b}, 1);
    EXPECT_FALSE(a->GetEngineObject()->DoesRun());
    EXPECT_EQ(a->GetPreviousTemplate(), -1);
    Frames({a, b}, 60);
    EXPECT_FLOAT_EQ(g_SkyProps.GetActiveParams().fFogDist, 50.0f);
    // A message to A, even one it ignores, makes it current again: B stops where it stands.
    b->Reverse(nullptr);
    Frames({a, b}, 8);
    const float stood = g_SkyProps.GetActiveParams().fFogDist;
    a->Reverse(nullptr);
    EXPECT_FALSE(a->GetEngineObject()->DoesRun());
    Frames({a, b}, 1);
    EXPECT_FALSE(b->GetEngineObject()->DoesRun());
    EXPECT_EQ(b->GetPreviousTemplate(), -1);
    Frames({a, b}, 60);
    EXPECT_GT(g_SkyProps.GetActiveParams().fFogDist, 20.0f);
    EXPECT_FLOAT_EQ(g_SkyProps.GetActiveParams().fFogDist, stood);
}

TEST_F(SkyTest, AFinishedSwitcherKeepsItsWayBackAfterAnotherHasRun) {
    const int day = Props(0, 0, {}, 10.0f), dusk = Props(0, 0, {}, 30.0f), night = Props(0, 0, {}, 50.0f);
    g_SkyProps.SetCurrentTemplate(day);
    FogSwitcher* a = MakeSwitcher(dusk, 1.0f);
    FogSwitcher* b = MakeSwitcher(night, 1.0f);
    a->Activate(nullptr);
    Frames({a, b}, 12);
    b->Activate(nullptr);
    Frames({a, b}, 12);
    EXPECT_EQ(a->GetPreviousTemplate(), day);
    a->Reverse(nullptr);
    Frames({a, b}, 12);
    EXPECT_EQ(g_SkyProps.GetCurrentTemplate(), day);
    EXPECT_FLOAT_EQ(g_SkyProps.GetActiveParams().fFogDist, 10.0f);
}

TEST_F(SkyTest, ASwitchPutsTheTemplatesSkiesAfterTheProceduralOnesInItsOrder) {
    const int x = SkyRow(Sky::kAlways), y = SkyRow(Sky::kAlways), z = SkyRow(Sky::kAlways);
    Sky* p = MakeSky(SkyRow(Sky::kProcedural));
    Sky* sx = MakeSky(x);
    Sky* sy = MakeSky(y);
    Sky* sz = MakeSky(z);
    EXPECT_EQ(List(), (std::vector<Object*>{p->GetEngineObject(), sx->GetEngineObject(),
                                            sy->GetEngineObject(), sz->GetEngineObject()}));
    g_SkyProps.SetCurrentTemplate(Props(0, 0, {z, x}));
    FogSwitcher::SetupSkyOrder();
    EXPECT_EQ(List(), (std::vector<Object*>{p->GetEngineObject(), sz->GetEngineObject(),
                                            sx->GetEngineObject(), sy->GetEngineObject()}));
    // An index beyond the templates leaves the order alone.
    g_SkyProps.SetCurrentTemplate(g_Templatedb.Size() + 5);
    FogSwitcher::SetupSkyOrder();
    EXPECT_EQ(g_SkyProps.GetSky(1), sz->GetEngineObject());
}

TEST_F(SkyTest, ASwitcherSavedMidBlendDrivesTheSkyAgainAfterItsLoad) {
    const int day = Props(0, 0, {}, 10.0f), dusk = Props(0, 0, {}, 30.0f);
    g_SkyProps.SetCurrentTemplate(day);
    FogSwitcher* fresh = MakeSwitcher(dusk);
    testsupport::ExpectSaveRoundTrip(*fresh, {
                                                 SavedField::Float("elapsed", 2.5f),
                                                 SavedField::Int("is current", 1),
                                             });
    EXPECT_TRUE(fresh->IsCurrent());
    EXPECT_EQ(g_SkyProps.GetCurrentTemplate(), dusk);
    EXPECT_EQ(fresh->GetPreviousTemplate(), day);
    // Loaded running, as the engine restores a blending switcher: the blend goes on to its end.
    fresh->GetEngineObject()->SetRunState(Object::kRunAlways);
    EXPECT_EQ(fresh->RestoreMethod(), QFLObject::kRestoreFull);
    Frames({fresh}, 30);
    EXPECT_FLOAT_EQ(g_SkyProps.GetActiveParams().fFogDist, 30.0f);
    EXPECT_EQ(fresh->RestoreMethod(), QFLObject::kRestoreAsLevel);
}

// Twenty minutes of four sky templates switched by six switchers, cut short by one another and
// reversed at random: every blend that runs to its end leaves the template's values (within
// 1/256) and its skies on, and a save and load every two minutes gives the blended sky back byte
// for byte with each switcher where it stood.
TEST_F(SkyTest, TwentyMinutesOfSwitchesCutShortAndReversedEndOnTheirTargets) {
    std::vector<int> skyRows;
    for (int i = 0; i < 8; ++i) skyRows.push_back(SkyRow(Sky::kAlways));
    std::vector<Sky*> skies{MakeSky(SkyRow(Sky::kProcedural))};
    for (int row : skyRows) skies.push_back(MakeSky(row));
    const unsigned int horizons[] = {0x80506070u, 0x80402010u, 0x80101030u, 0x80707060u};
    const unsigned int apexes[] = {0x80203070u, 0x80201008u, 0x80000010u, 0x80606070u};
    std::vector<int> templates;
    for (int k = 0; k < 4; ++k) {
        const int row = Props(horizons[k], apexes[k], {skyRows[size_t(2 * k)], skyRows[size_t(2 * k + 1)]},
                              20.0f + 10.0f * float(k));
        SetParam(row, P::SunDirection, F(30.0f * float(k)));
        SetParam(row, P::SunAscension, F(10.0f + 15.0f * float(k)));
        SetParam(row, P::FogGradientValue, F(0.25f * float(k)));
        SetParam(row, P::GradientStart, F(0.1f + 0.05f * float(k)));
        templates.push_back(row);
    }
    g_SkyProps.SetCurrentTemplate(templates[0]);
    g_SkyProps.SetActiveParams(&g_SkyProps.GetActiveParams(), templates[0], 1.0f, -1);
    std::vector<FogSwitcher*> switchers;
    for (int k = 0; k < 6; ++k)
        switchers.push_back(MakeSwitcher(templates[size_t((k + 1) % 4)], 1.0f + float(k)));
    std::vector<Object*> table;
    for (Sky* sky : skies) table.push_back(sky->GetEngineObject());
    for (FogSwitcher* w : switchers) table.push_back(w->GetEngineObject());

    const auto expectOnTarget = [&](int frame) {
        const int target = g_SkyProps.GetCurrentTemplate();
        const SkyProps::CycleParams want = SkyProps::ReadTemplate(target);
        const SkyProps::CycleParams& got = g_SkyProps.GetActiveParams();
        const float gotFloats[] = {got.fSunDirection, got.fSunAscension,  got.fFogDist,       got.fFogRatio,
                                   got.fFogGradient,  got.fGradientStart, got.fGradientHeight};
        const float wantFloats[] = {want.fSunDirection,  want.fSunAscension, want.fFogDist,
                                    want.fFogRatio,      want.fFogGradient,  want.fGradientStart,
                                    want.fGradientHeight};
        for (int i = 0; i < 7; ++i)
            ASSERT_NEAR(gotFloats[i], wantFloats[i], 1.0f / 256.0f) << "frame " << frame;
        ASSERT_EQ(got.pcHorizon.GetPacked(), want.pcHorizon.GetPacked()) << "frame " << frame;
        ASSERT_EQ(got.pcApex.GetPacked(), want.pcApex.GetPacked()) << "frame " << frame;
        const size_t k = size_t(std::find(templates.begin(), templates.end(), target) - templates.begin());
        for (size_t i = 0; i < skies.size(); ++i)
            ASSERT_EQ(skies[i]->ShouldRender(), i == 0 || i == 2 * k + 1 || i == 2 * k + 2)
                << "sky " << i << " after the blend to template " << k << ", frame " << frame;
    };

    std::mt19937 random(20261230u);
    int ended = 0, cut = 0, loads = 0;
    const int frames = testsupport::VolumeTurns(20 * 60 * 10);
    for (int frame = 1; frame <= frames; ++frame) {
        if (random() % 30 == 0) {
            FogSwitcher* w = switchers[random() % switchers.size()];
            if (random() % 3 == 0)
                w->Reverse(nullptr);
            else
                w->Activate(nullptr);
        }
        std::vector<bool> ran;
        for (FogSwitcher* w : switchers) ran.push_back(w->GetEngineObject()->DoesRun());
        Frames({switchers[0], switchers[1], switchers[2], switchers[3], switchers[4], switchers[5]}, 1);
        for (size_t k = 0; k < switchers.size(); ++k) {
            if (!ran[k] || switchers[k]->GetEngineObject()->DoesRun()) continue;
            if (switchers[k]->IsCurrent()) {
                ASSERT_NO_FATAL_FAILURE(expectOnTarget(frame));
                ++ended;
            } else {
                ++cut;
            }
        }
        if (frame % (2 * 60 * 10) != 0) continue;
        // The sky state and every switcher saved, then loaded in their places.
        g_EngineLoadSave.SetObjectPointerTable(table.data(), static_cast<int>(table.size()));
        std::vector<unsigned char> buffer(1 << 14);
        DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()),
                         false);
        ASSERT_EQ(g_SkyProps.Save(&out), 0);
        for (FogSwitcher* w : switchers) ASSERT_EQ(w->Save(&out), 0);
        buffer.resize(out.BytesWritten());
        const SkyProps::CycleParams before = g_SkyProps.GetActiveParams();
        const int current = g_SkyProps.GetCurrentTemplate();
        std::vector<Object*> order = List();
        std::vector<bool> running;
        for (FogSwitcher* w : switchers) running.push_back(w->GetEngineObject()->DoesRun());
        g_SkyProps.Destroy();
        g_SkyProps.GetActiveParams() = SkyProps::CycleParams();
        FogSwitcher::sm_olCurrentSwitcher.ReleaseObject();
        DataResource in(eDataResourceRead, 0, buffer.data(), static_cast<unsigned int>(buffer.size()), false);
        ASSERT_EQ(g_SkyProps.Load(&in), 0);
        for (size_t k = 0; k < switchers.size(); ++k) {
            // As the engine restores it: running when it was saved running.
            switchers[k]->GetEngineObject()->SetRunState(running[k] ? Object::kRunAlways : Object::kRunNever);
            ASSERT_EQ(switchers[k]->Load(&in), 0);
        }
        ASSERT_EQ(in.BytesRead(), buffer.size());
        g_EngineLoadSave.SetObjectPointerTable(nullptr, 0);
        // The current template is not saved: the running switcher's target, as the level had it.
        g_SkyProps.SetCurrentTemplate(current);
        ASSERT_EQ(std::memcmp(&g_SkyProps.GetActiveParams(), &before, sizeof before), 0) << "frame " << frame;
        ASSERT_EQ(List(), order);
        ++loads;
    }
    EXPECT_GT(ended, frames / 300);
    EXPECT_GT(cut, 0);
    EXPECT_EQ(loads, frames / (2 * 60 * 10));
}

}  // namespace skytest_cpp
}  // namespace
}  // namespace leveltest
