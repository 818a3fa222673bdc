// Lighting effects: their registry rows, the curves' mapping onto a point and a spot light, a
// one-pass curve that stops and plays again after a reset, a looping one, the reports of missing
// curves, the messages of a placed and of a spawned effect, the effect a dynamic light spawns and
// runs, and a placed effect that drives its lights again after a load.
#include <gtest/gtest.h>

#include "Game/Effects/LightsTestSupport.h"
#include "Engine/Debug/ErrorSink.h"
#include "Shared/DataResource.h"
#include "support/DefinitionTable.h"

namespace lightstest {
namespace {
namespace lightingeffecttest_cpp {

using gametest::F;
using testsupport::ParamRow;
using D = LightingEffectDef;

constexpr unsigned int kClass = D::kClassId;
const ParamRow kRows[] = {
    {kClass, 0, "AutoStart", "Start when created", 'i', 0},
    {kClass, 1, "Looping", "Looping", 'i', 0},
    {kClass, 2, "MsgOn", "Message to Turn On ", 'i', 1},
    {kClass, 3, "MsgOff", "Message to Turn Off", 'i', 2},
    {kClass, 4, "MsgDestroy", "Message to Destroy", 'i', 12},
    {kClass, 5, "MsgReset", "Message to Reset", 'i', 10},
    {kClass, 6, "FromColor", "From Color", 'i', 16777215.0f},
    {kClass, 7, "ToColor", "To Color", 'i', 16777215.0f},
    {kClass, 8, "ColorWave", "Color Waveform", '-', 0},
    {kClass, 9, "RadiusFrom", "From Radius", 'f', 0.0f},
    {kClass, 10, "RadiusTo", "To Radius", 'f', 1.0f},
    {kClass, 11, "RadiusWave", "Radius Waveform", '-', 0},
    {kClass, 12, "EndRadiusFrom", "From End Radius", 'f', 0.0f},
    {kClass, 13, "EndRadiusTo", "To End Radius", 'f', 1.0f},
    {kClass, 14, "EndRadiusWave", "End Radius Waveform", '-', 0},
};

TEST(LightingEffectRegistryTest, EveryParameterHasItsKeyLabelAndDefault) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
}

class LightingEffectTest : public LightsFixture {
protected:
    void SetUp() override {
        LightsFixture::SetUp();
        SetParam(Own(kDynamicSpot), DynamicSpotLightDef::StartRadius, F(0.125f));
        point = Make<DynamicLight>(kDynamic, VECTOR3D(8192, 1024, 8192));
        spot = Make<DynamicSpotLight>(kDynamicSpot, VECTOR3D(10240, 1024, 8192));
        plain = Plain(VECTOR3D(9000, 0, 9000));
    }
    void Waves(DataUnitID colour, DataUnitID radius, DataUnitID endRadius) {
        SetParam(Own(kEffect), D::ColorWave, static_cast<int>(colour));
        SetParam(Own(kEffect), D::RadiusWave, static_cast<int>(radius));
        SetParam(Own(kEffect), D::EndRadiusWave, static_cast<int>(endRadius));
    }
    // A placed effect linked to the point light, a plain object and the spot light.
    LightingEffect* Placed() {
        Object* o = Place(nullptr, VECTOR3D(9000, 1024, 9000), Own(kEffect), 0.0f);
        for (QFLObject* linked : {static_cast<QFLObject*>(point), static_cast<QFLObject*>(nullptr),
                                  static_cast<QFLObject*>(spot)})
            o->GetLinks().AddLink(linked ? linked->GetEngineObject() : plain);
        items.push_back(std::make_unique<LightingEffect>(o));
        auto* e = static_cast<LightingEffect*>(items.back().get());
        o->SetQFLObject(e);
        EXPECT_EQ(e->Initialize(nullptr), 0);
        return e;
    }
    float PointRed() const { return point->GetPointLightSource()->GetColor()[0]; }
    float PointRadius() const { return point->GetPointLightSource()->GetRadius(); }

    DynamicLight* point = nullptr;
    DynamicSpotLight* spot = nullptr;
    Object* plain = nullptr;
};

TEST_F(LightingEffectTest, TheCurvesMapFromMinusOneToPlusOneOntoEachLight) {
    SetParam(Own(kEffect), D::AutoStart, 1);
    SetParam(Own(kEffect), D::FromColor, Stored(0, 100, 0));
    SetParam(Own(kEffect), D::ToColor, Stored(200, 0, 0));
    SetParam(Own(kEffect), D::RadiusFrom, F(1.0f));
    SetParam(Own(kEffect), D::RadiusTo, F(3.0f));
    SetParam(Own(kEffect), D::EndRadiusFrom, F(2.0f));
    SetParam(Own(kEffect), D::EndRadiusTo, F(4.0f));
    struct Case {
        DataUnitID wave;
        float red, green, radius, endRadius;
    } cases[] = {
        {kWaveLow, 0.0f, 100.0f / 255.0f, 2048.0f, 4096.0f},
        {kWaveMid, 100.0f / 255.0f, 50.0f / 255.0f, 4096.0f, 6144.0f},
        {kWaveHigh, 200.0f / 255.0f, 0.0f, 6144.0f, 8192.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wave);
        Waves(c.wave, c.wave, c.wave);
        LightingEffect* e = Placed();
        EXPECT_EQ(e->NumLights(), 2) << "the plain object is left out";
        EXPECT_EQ(e->GetEngineObject()->DetectState(), Object::kDetectVisible);
        Detects();
        EXPECT_NEAR(PointRed(), c.red, 1e-5f);
        EXPECT_NEAR(point->GetPointLightSource()->GetColor()[1], c.green, 1e-5f);
        EXPECT_NEAR(spot->GetSpotLightSource()->GetColor()[0], c.red, 1e-5f);
        EXPECT_FLOAT_EQ(PointRadius(), c.radius);
        EXPECT_FLOAT_EQ(static_cast<DynamicPointLightSource*>(point->GetPointLightSource())->GetLastRadius(),
                        c.radius)
            << "a radius change is applied to the landscape";
        EXPECT_FLOAT_EQ(spot->GetSpotLightSource()->GetLength(), c.radius);
        EXPECT_FLOAT_EQ(spot->GetSpotLightSource()->GetEndRadius(), c.endRadius);
        e->GetEngineObject()->SetDetectState(Object::kDetectNever);
    }

    // An end radius below the start radius keeps 0.1 above it; a dark light driven turns bright.
    SetParam(Own(kEffect), D::EndRadiusFrom, F(0.0f));
    SetParam(Own(kEffect), D::EndRadiusTo, F(0.0f));
    SetParam(Own(kDynamic), DynamicLightDef::DarkLight, 1);
    auto* dark = Make<DynamicLight>(kDynamic, VECTOR3D(8192, 1024, 6000));
    EXPECT_LT(dark->GetPointLightSource()->GetColor()[0], 0.0f);
    Waves(kWaveHigh, kWaveHigh, kWaveLow);
    Object* o = Place(nullptr, VECTOR3D(9000, 1024, 9000), Own(kEffect), 0.0f);
    o->GetLinks().AddLink(dark->GetEngineObject());
    o->GetLinks().AddLink(spot->GetEngineObject());
    items.push_back(std::make_unique<LightingEffect>(o));
    ASSERT_EQ(items.back()->Initialize(nullptr), 0);
    o->SetQFLObject(items.back().get());
    Detects();
    EXPECT_NEAR(dark->GetPointLightSource()->GetColor()[0], 200.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(spot->GetSpotLightSource()->GetEndRadius(), 256.1f, 1e-3f);
}

TEST_F(LightingEffectTest, AOnePassCurveStopsAndKeepsItsLastValuesUntilAReset) {
    SetParam(Own(kEffect), D::AutoStart, 1);
    Waves(kWaveRamp, kWaveRamp, kWaveRamp);
    LightingEffect* e = Placed();
    ErrorSink::Take();
    // Elapsed 0.5, 1.0, 1.5: the ramp -1 + t gives fractions 0.25, 0.5, 0.75 of "To Radius" 1.
    for (float f : {0.25f, 0.5f, 0.75f}) {
        Detects(1, 0.5f);
        EXPECT_NEAR(PointRadius(), f * 2048.0f, 0.5f);
        EXPECT_NEAR(PointRed(), f * 254.0f / 255.0f, 1e-4f);
    }
    Detects(3, 0.5f);  // elapsed 2.0 and on
    EXPECT_NEAR(e->GetElapsed(), 3.0f, 1e-5f);
    EXPECT_NEAR(PointRadius(), 0.75f * 2048.0f, 0.5f) << "the last values stay";
    Send(e, 10);
    EXPECT_EQ(e->GetElapsed(), 0.0f);
    Detects(1, 0.5f);
    EXPECT_NEAR(PointRadius(), 0.25f * 2048.0f, 0.5f) << "played again";
    EXPECT_TRUE(ErrorSink::Take().empty());

    // Looping, elapsed 5.5 samples the two-second curve at 1.5 s.
    SetParam(Own(kEffect), D::Looping, 1);
    Send(e, 10);
    Detects(11, 0.5f);
    EXPECT_NEAR(PointRadius(), 0.75f * 2048.0f, 0.5f);
}

TEST_F(LightingEffectTest, EachMissingCurveIsReportedAtEveryUpdateAndTheOthersStillApply) {
    SetParam(Own(kEffect), D::AutoStart, 1);
    Waves(static_cast<DataUnitID>(-1), kWaveHigh, static_cast<DataUnitID>(-1));
    Placed();
    ErrorSink::Take();
    for (int frame = 0; frame < 2; ++frame) {
        Detects();
        const std::vector<std::string> said = ErrorSink::Take();
        int colour = 0, radius = 0, end = 0;
        for (const std::string& s : said) {
            colour += s.find("Lighting Effect has invalid color wave!") != std::string::npos;
            radius += s.find("Lighting Effect has invalid radius wave!") != std::string::npos;
            end += s.find("Lighting Effect has invalid end radius wave!") != std::string::npos;
        }
        EXPECT_EQ(colour, 1);
        EXPECT_EQ(radius, 0);
        EXPECT_EQ(end, 1);
        EXPECT_FLOAT_EQ(PointRadius(), 2048.0f);
    }
}

TEST_F(LightingEffectTest, MessagesSwitchAPlacedEffectsDetectionAndDestroyIt) {
    Waves(kWaveHigh, kWaveHigh, kWaveHigh);
    LightingEffect* e = Placed();
    Object* o = e->GetEngineObject();
    EXPECT_FALSE(o->IsVisible());
    EXPECT_FALSE(e->IsRunning());
    EXPECT_EQ(o->DetectState(), Object::kDetectNever) << "not started when made";
    Send(e, 1);
    EXPECT_TRUE(e->IsRunning());
    EXPECT_EQ(o->DetectState(), Object::kDetectVisible);
    Send(e, 2);
    EXPECT_FALSE(e->IsRunning());
    EXPECT_EQ(o->DetectState(), Object::kDetectNever);
    EXPECT_EQ(e->RestoreMethod(), QFLObject::kRestoreAsLevel) << "never run";
    e->Update();
    EXPECT_EQ(e->RestoreMethod(), QFLObject::kRestoreFull);
    Send(e, 12);
    EXPECT_TRUE(o->IsDestroyed());
}

TEST_F(LightingEffectTest, ALightSwitchedOffStaysDarkWhileAPlacedEffectDrivesIt) {
    SetParam(Own(kEffect), D::AutoStart, 1);
    Waves(kWaveRamp, kWaveRamp, kWaveRamp);
    Placed();
    point->HandleMessageOff(nullptr);
    spot->HandleMessageOff(nullptr);
    Detects(3, 0.25f);
    EXPECT_EQ(Listed(point->GetPointLightSource()), 0);
    EXPECT_EQ(Listed(spot->GetSpotLightSource()), 0);
    EXPECT_NEAR(PointRadius(), 0.375f * 2048.0f, 0.5f) << "its size follows the curve all the same";
    point->HandleMessageOn(nullptr);
    spot->HandleMessageOn(nullptr);
    Detects(1, 0.25f);
    EXPECT_EQ(Listed(point->GetPointLightSource()), 1);
    EXPECT_EQ(Listed(spot->GetSpotLightSource()), 1);
}

TEST_F(LightingEffectTest, ALightRunsTheEffectItSpawnedWhileItIsOnAndTakesItAlong) {
    Waves(kWaveHigh, kWaveHigh, kWaveHigh);
    SetParam(Own(kEffect), D::RadiusTo, F(2.0f));
    SetParam(Own(kDynamic), DynamicLightDef::LightingEffect, Own(kEffect));
    auto* d = Make<DynamicLight>(kDynamic, VECTOR3D(6000, 1024, 6000));
    Object* made = d->GetEffect();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->WillNeverBeSaved());
    auto* e = dynamic_cast<LightingEffect*>(made->GetQFLObject());
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->IsSpawnedByLight());
    ASSERT_EQ(e->NumLights(), 1);
    EXPECT_EQ(e->GetLight(0), d->GetEngineObject());

    Detects();
    EXPECT_FLOAT_EQ(d->GetPointLightSource()->GetRadius(), 4096.0f) << "run from the light's detect";
    const unsigned int detect = made->DetectState();
    Send(e, 2);
    EXPECT_EQ(made->DetectState(), detect) << "a spawned effect's messages leave its detection";
    d->HandleMessageOff(nullptr);
    d->GetPointLightSource()->SetRadius(100.0f);
    Detects();
    EXPECT_FLOAT_EQ(d->GetPointLightSource()->GetRadius(), 100.0f) << "an off light runs no effect";

    // The light's destruction takes its effect along.
    for (auto& i : items)
        if (i.get() == d) i.reset();
    EXPECT_TRUE(made->IsDestroyed());
}

TEST_F(LightingEffectTest, APlacedEffectDrivesItsLinkedLightsAgainAfterALoad) {
    Waves(kWaveHigh, kWaveHigh, kWaveHigh);
    SetParam(Own(kEffect), D::RadiusTo, F(2.0f));
    Object* o = Place(nullptr, VECTOR3D(9000, 1024, 9000), Own(kEffect), 0.0f);
    o->GetLinks().AddLink(point->GetEngineObject());
    o->GetLinks().AddLink(plain);
    o->GetLinks().AddLink(spot->GetEngineObject());
    o->SetDetectState(Object::kDetectVisible);  // as the engine object's record restores it
    items.push_back(std::make_unique<LightingEffect>(o));
    auto* e = static_cast<LightingEffect*>(items.back().get());
    o->SetQFLObject(e);
    std::vector<unsigned char> none(4);
    DataResource in(eDataResourceRead, 0, none.data(), 0, false);
    ASSERT_EQ(e->Load(&in), 0);
    EXPECT_EQ(e->NumLights(), 2);
    EXPECT_TRUE(e->IsRunning());
    Detects();
    EXPECT_FLOAT_EQ(PointRadius(), 4096.0f);
    EXPECT_FLOAT_EQ(spot->GetSpotLightSource()->GetLength(), 4096.0f);
}

}  // namespace lightingeffecttest_cpp
}  // namespace
}  // namespace lightstest
