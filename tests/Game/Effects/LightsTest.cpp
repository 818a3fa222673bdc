// Light objects: their registry rows, the colour of plain and dark lights, the static lights that
// leave only their sources, a dynamic light's switching, following and saved record (an off light
// stays off after a load), and the dynamic spot light's cone, toggling and restored source.
#include <gtest/gtest.h>

#include "Game/Effects/LightsTestSupport.h"
#include "Engine/Math/Frame.h"
#include "Game/Effects/StaticLight.h"
#include "Game/Effects/StaticSpotLight.h"
#include "Shared/DataResource.h"
#include "support/DefinitionTable.h"
#include "support/SaveRoundTrip.h"

namespace lightstest {
namespace {
namespace lightstest_cpp {

using testsupport::ParamRow;

const ParamRow kRows[] = {
    {StaticLightDef::kClassId, 0, "Color", "Color", 'i', 16777215.0f},
    {StaticLightDef::kClassId, 1, "DarkLight", "Dark Light", 'i', 0},
    {StaticLightDef::kClassId, 2, "Radius", "Radius (lu)", 'f', 1.0f},
    {DynamicLightDef::kClassId, 0, "Color", "Color", 'i', 16777215.0f},
    {DynamicLightDef::kClassId, 1, "DarkLight", "Dark Light", 'i', 0},
    {DynamicLightDef::kClassId, 2, "Radius", "Radius (lu)", 'f', 1.0f},
    {DynamicLightDef::kClassId, 3, "StartState", "Start State", 'i', 1},
    {DynamicLightDef::kClassId, 4, "OnMessage", "Turn on when receiving", 'i', 1},
    {DynamicLightDef::kClassId, 5, "OffMessage", "Turn off when receiving", 'i', 2},
    {DynamicLightDef::kClassId, 6, "LightingEffect", "Lighting Effect", '-', 0},
    {StaticSpotLightDef::kClassId, 0, "Color", "Color", 'i', 16777215.0f},
    {StaticSpotLightDef::kClassId, 1, "DarkLight", "Dark Light", 'i', 0},
    {StaticSpotLightDef::kClassId, 2, "StartRadius", "Start Radius(lu)", 'f', 0.0f},
    {StaticSpotLightDef::kClassId, 3, "EndRadius", "End Radius(lu)", 'f', 6.0f},
    {StaticSpotLightDef::kClassId, 4, "Length", "Length(lu)", 'f', 10.0f},
    {DynamicSpotLightDef::kClassId, 0, "Color", "Color", 'i', 16777215.0f},
    {DynamicSpotLightDef::kClassId, 1, "DarkLight", "Dark Light", 'i', 0},
    {DynamicSpotLightDef::kClassId, 2, "StartRadius", "Start Radius(lu)", 'f', 0.0f},
    {DynamicSpotLightDef::kClassId, 3, "EndRadius", "End Radius(lu)", 'f', 6.0f},
    {DynamicSpotLightDef::kClassId, 4, "Length", "Length(lu)", 'f', 10.0f},
    {DynamicSpotLightDef::kClassId, 5, "StartState", "Start State", 'i', 1},
    {DynamicSpotLightDef::kClassId, 6, "OnMessage", "Turn on when receiving", 'i', 1},
    {DynamicSpotLightDef::kClassId, 7, "OffMessage", "Turn off when receiving", 'i', 2},
    {DynamicSpotLightDef::kClassId, 8, "LightingEffect", "Lighting Effect", '-', 0},
};

TEST(LightRegistryTest, EveryParameterHasItsKeyLabelAndDefault) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
    for (unsigned int c : {DynamicLightDef::kClassId, DynamicSpotLightDef::kClassId}) {
        const ObjectDefinition* def = FindObjectDefinition(c);
        EXPECT_STREQ(GetObjParam(def, c == DynamicLightDef::kClassId ? 3 : 5)->pszChoices, "Off,On");
        const ObjParam* effect = GetObjParam(def, c == DynamicLightDef::kClassId ? 6 : 8);
        EXPECT_EQ(effect->uiExtra, LightingEffectDef::kClassId);
    }
}

using LightsTest = LightsFixture;

TEST_F(LightsTest, PlainAndDarkColoursAndTheStaticLightsLeaveOnlyTheirSources) {
    struct Case {
        int dark;
        float r, g, b;
    } cases[] = {{1, -254.0f / 255.0f, -128.0f / 255.0f, 0.0f}, {0, 254.0f / 255.0f, 128.0f / 255.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dark);
        SetParam(Own(kStatic), StaticLightDef::Color, Stored(255, 128, 0));
        SetParam(Own(kStatic), StaticLightDef::DarkLight, c.dark);
        const int before = g_Lights.Size();
        int result = 0;
        Make<StaticLight>(kStatic, VECTOR3D(8192, 1024, 8192), nullptr, &result);
        EXPECT_EQ(result, -9) << "the object asks to be discarded";
        ASSERT_EQ(g_Lights.Size(), before + 1);
        auto* light = static_cast<PointLightSource*>(g_Lights[g_Lights.Size() - 1]);
        EXPECT_EQ(light->GetType(), eLightPoint);
        EXPECT_NEAR(light->GetColor()[0], c.r, 1e-6f);
        EXPECT_NEAR(light->GetColor()[1], c.g, 1e-6f);
        EXPECT_NEAR(light->GetColor()[2], c.b, 1e-6f);
        EXPECT_FLOAT_EQ(light->GetRadius(), 2048.0f);
        EXPECT_EQ(Listed(light), 1);
        EXPECT_EQ(light->GetPosition(), VECTOR3D(8192, 1024, 8192));
    }

    // A spot light of the defaults: length first, then the two radii.
    int result = 0;
    Make<StaticSpotLight>(kStaticSpot, VECTOR3D(4096, 2048, 4096), nullptr, &result);
    EXPECT_EQ(result, -9);
    auto* spot = static_cast<SpotLightSource*>(g_Lights[g_Lights.Size() - 1]);
    EXPECT_EQ(spot->GetType(), eLightSpot);
    EXPECT_FLOAT_EQ(spot->GetLength(), 20480.0f);
    EXPECT_FLOAT_EQ(spot->GetStartRadius(), 0.0f);
    EXPECT_FLOAT_EQ(spot->GetEndRadius(), 12288.0f);
    EXPECT_FLOAT_EQ(spot->GetColor()[0], 254.0f / 255.0f);
    EXPECT_EQ(Listed(spot), 1);
}

TEST_F(LightsTest, ADynamicLightSwitchesOnAndOffByItsMessages) {
    SetParam(Own(kDynamic), DynamicLightDef::StartState, DynamicLight::kOff);
    SetParam(Own(kDynamic), DynamicLightDef::OnMessage, 31);
    SetParam(Own(kDynamic), DynamicLightDef::OffMessage, 32);
    auto* d = Make<DynamicLight>(kDynamic, VECTOR3D(8192, 1024, 8192));
    Object* o = d->GetEngineObject();
    PointLightSource* light = d->GetPointLightSource();
    ASSERT_NE(light, nullptr);
    EXPECT_FALSE(o->IsVisible()) << "a light object is never drawn";
    EXPECT_FALSE(d->IsOn());
    EXPECT_EQ(Listed(light), 0) << "made, then unlinked";
    EXPECT_FALSE(light->ShouldSave()) << "the object saves its light itself";

    struct Step {
        int message;
        bool on;
        unsigned int detect;
    } steps[] = {
        {31, true, Object::kDetectVisible},
        {31, true, Object::kDetectVisible},  // a second on changes nothing
        {32, false, Object::kDetectNever},
        {32, false, Object::kDetectNever},
        {31, true, Object::kDetectVisible},
    };
    for (const Step& s : steps) {
        Send(d, s.message);
        EXPECT_EQ(d->IsOn(), s.on);
        EXPECT_EQ(o->DetectState(), s.detect);
        EXPECT_EQ(Listed(light), s.on ? 1 : 0);
    }
}

TEST_F(LightsTest, ADynamicLightTouchesItsSourceOnlyWhenItMovedAndFollowsItsLink) {
    Object* carrier = Plain(VECTOR3D(6144, 512, 6144));
    Object* lamp = Place(nullptr, VECTOR3D(8192, 1024, 8192), Own(kDynamic), 0.0f);
    lamp->GetLinks().AddLink(carrier);
    items.push_back(std::make_unique<DynamicLight>(lamp));
    auto* d = static_cast<DynamicLight*>(items.back().get());
    lamp->SetQFLObject(d);
    ASSERT_EQ(d->Initialize(nullptr), 0);
    EXPECT_EQ(d->GetFollowed(), carrier);
    EXPECT_EQ(lamp->GetPosition(), VECTOR3D(6144, 512, 6144)) << "the followed object's place";
    auto* light = static_cast<DynamicPointLightSource*>(d->GetPointLightSource());
    EXPECT_EQ(light->GetPosition(), VECTOR3D(6144, 512, 6144));

    // Unmoved: the source is left alone (a radius changed behind its back is not applied).
    light->SetRadius(4096.0f);
    Detects();
    EXPECT_FLOAT_EQ(light->GetLastRadius(), 2048.0f);
    Move(carrier, VECTOR3D(7000, 600, 7100));
    Detects();
    EXPECT_EQ(light->GetPosition(), VECTOR3D(7000, 600, 7100));
    EXPECT_FLOAT_EQ(light->GetLastRadius(), 4096.0f) << "moved: re-applied";
    EXPECT_EQ(light->GetLastPosition(), VECTOR3D(7000, 600, 7100));

    // The followed object gone: the light object goes at its next detect.
    carrier->SetQFLObject(NullQFLObject::Get());
    carrier->Free();
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].get() == carrier) objects.erase(objects.begin() + static_cast<long>(i));
    Detects();
    EXPECT_TRUE(lamp->IsDestroyed());
    EXPECT_EQ(lamp->GetLinks().GetCount(), 0);
}

TEST_F(LightsTest, ADynamicLightsRecordKeepsItsRadiusAndItsOnState) {
    auto* d = Make<DynamicLight>(kDynamic, VECTOR3D(8192, 1024, 8192));
    Object* followed = Plain(VECTOR3D(0, 0, 0));
    testsupport::ExpectSaveRoundTrip(*d, {testsupport::SavedField::Float("radius", 5120.0f),
                                          testsupport::SavedField::Link("followed", followed),
                                          testsupport::SavedField::Link("effect", nullptr).AsNew()});

    // Saved on with an effect's radius, and saved after an off message.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        auto* saved = Make<DynamicLight>(kDynamic, VECTOR3D(8192, 1024, 8192));
        saved->GetPointLightSource()->SetRadius(3000.0f);
        saved->GetPointLightSource()->SetColor(0.1f, 0.2f, 0.3f);
        if (!on) saved->HandleMessageOff(nullptr);
        std::vector<unsigned char> buffer(64);
        DataResource out(eDataResourceWrite, 0, buffer.data(), 64, false);
        ASSERT_EQ(saved->Save(&out), 0);
        const unsigned int written = out.BytesWritten();

        // The restored object comes back with its engine object's detect state.
        Object* o = Place(nullptr, VECTOR3D(8192, 1024, 8192), Own(kDynamic), 0.0f);
        o->SetDetectState(on ? Object::kDetectVisible : Object::kDetectNever);
        items.push_back(std::make_unique<DynamicLight>(o));
        auto* loaded = static_cast<DynamicLight*>(items.back().get());
        o->SetQFLObject(loaded);
        DataResource in(eDataResourceRead, 0, buffer.data(), written, false);
        ASSERT_EQ(loaded->Load(&in), 0);
        PointLightSource* light = loaded->GetPointLightSource();
        ASSERT_NE(light, nullptr);
        EXPECT_FLOAT_EQ(light->GetRadius(), 3000.0f);
        EXPECT_NEAR(light->GetColor()[0], 254.0f / 255.0f, 1e-6f) << "the template's colour";
        EXPECT_EQ(loaded->IsOn(), on);
        EXPECT_EQ(Listed(light), on ? 1 : 0) << "a light switched off comes back dark";
        EXPECT_FALSE(light->ShouldSave());
    }
}

TEST_F(LightsTest, ASpotLightFollowsItsFirstLinkEveryFrameAndTogglesAndBlends) {
    Object* carrier = Plain(VECTOR3D(6144, 512, 6144));
    ObjInitParams record;
    record.SetParent(carrier);
    SetParam(Own(kDynamicSpot), DynamicSpotLightDef::Color, Stored(200, 100, 0));
    auto* s = Make<DynamicSpotLight>(kDynamicSpot, VECTOR3D(8192, 1024, 8192), &record);
    record.ReleaseParent();
    Object* o = s->GetEngineObject();
    ASSERT_EQ(o->GetLinks().GetCount(), 1) << "the parent became its link";
    DynamicSpotLightSource* light = s->GetSpotLightSource();
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->GetLength(), 20480.0f);
    EXPECT_FLOAT_EQ(light->GetEndRadius(), 12288.0f);
    EXPECT_TRUE(light->ShouldSave()) << "the light manager saves a spot light's source";
    EXPECT_EQ(Listed(light), 1);

    // The whole frame, every frame: a turn of the carrier turns the cone.
    ::Frame turned;
    turned.SetPosition(VECTOR3D(7000, 900, 7000));
    turned.Rotate(0.5f, 0);
    g_Land.PreMove(carrier);
    carrier->SetFrame(turned);
    g_Land.PostMove(carrier);
    Detects();
    EXPECT_EQ(o->GetPosition(), VECTOR3D(7000, 900, 7000));
    EXPECT_NEAR(light->GetDirection().Dot(-turned.GetAxis(2)), 1.0f, 1e-4f)
        << "the cone points down the frame's z axis";

    EXPECT_FALSE(s->ToggleOnOff());
    EXPECT_EQ(Listed(light), 0);
    EXPECT_EQ(o->DetectState(), Object::kDetectNever);
    EXPECT_TRUE(s->ToggleOnOff());
    EXPECT_EQ(Listed(light), 1);

    // Half-way to another template's colour; a template index out of range changes nothing.
    SetParam(Own(kStaticSpot), DynamicSpotLightDef::Color, Stored(0, 0, 255));
    s->Interpolate(Own(kStaticSpot), 0.5f);
    EXPECT_NEAR(light->GetColor()[0], 100.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(light->GetColor()[2], 127.0f / 255.0f, 1e-6f);
    s->Interpolate(-1, 1.0f);
    s->Interpolate(g_Templatedb.Size(), 1.0f);
    EXPECT_NEAR(light->GetColor()[0], 100.0f / 255.0f, 1e-6f);
}

TEST_F(LightsTest, ASpotLightTakesItsRestoredSourceOrGoes) {
    auto* s = Make<DynamicSpotLight>(kDynamicSpot, VECTOR3D(8192, 1024, 8192));
    ::Frame there;
    LightSource* other = g_Lights.CreateDynamicSpotLight(there, 4096.0f, 256.0f, 2048.0f);
    testsupport::ExpectSaveRoundTrip(*s, {testsupport::SavedField::Int("light id", other->GetId())});
    EXPECT_EQ(s->GetSpotLightSource(), other);

    struct Case {
        bool known;
        unsigned int detect;
    } cases[] = {
        {true, Object::kDetectVisible}, {true, Object::kDetectNever}, {false, Object::kDetectVisible}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detect);
        // A source as the light manager restores it: linked into the layers.
        ::Frame at;
        at.SetPosition(VECTOR3D(8192, 1024, 8192));
        LightSource* source = g_Lights.CreateDynamicSpotLight(at, 4096.0f, 256.0f, 2048.0f);
        source->AddToLayers();
        Object* o = Place(nullptr, VECTOR3D(8192, 1024, 8192), Own(kDynamicSpot), 0.0f);
        o->SetDetectState(c.detect);
        items.push_back(std::make_unique<DynamicSpotLight>(o));
        auto* loaded = static_cast<DynamicSpotLight*>(items.back().get());
        o->SetQFLObject(loaded);
        std::vector<unsigned char> buffer(4);
        DataResource out(eDataResourceWrite, 0, buffer.data(), 4, false);
        out.Write(c.known ? source->GetId() : source->GetId() + 1000);
        DataResource in(eDataResourceRead, 0, buffer.data(), 4, false);
        ASSERT_EQ(loaded->Load(&in), 0);
        EXPECT_EQ(o->IsDestroyed(), !c.known);
        if (!c.known) continue;
        EXPECT_EQ(loaded->GetSpotLightSource(), source);
        EXPECT_EQ(loaded->IsOn(), c.detect == Object::kDetectVisible);
        EXPECT_EQ(Listed(source), loaded->IsOn() ? 1 : 0) << "a light switched off comes back dark";
    }
}

}  // namespace lightstest_cpp
}  // namespace
}  // namespace lightstest
