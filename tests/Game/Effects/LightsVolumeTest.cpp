// Lights at the volume of a busy level over twenty minutes: 40 dynamic point lights (ten running
// an effect they spawned, ten driven by two placed effects), 10 static and 10 dynamic spot lights,
// switched by messages every three seconds and saved and loaded every two minutes as a level
// load does it (objects freed, the light manager emptied and restored, objects loaded from their
// records): each light keeps its on state and its radius or cone, and each placed effect drives
// the same lights as before.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Game/Effects/LightsTestSupport.h"
#include "Game/Effects/StaticLight.h"
#include "Shared/DataResource.h"

namespace lightstest {
namespace {
namespace lightsvolumetest_cpp {

using gametest::F;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr float kStep = 0.1f;  // the same twenty minutes in fewer frames
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr float kStep = 0.1f;
#else
constexpr float kStep = 1.0f / 30.0f;
#endif
#else
constexpr float kStep = 1.0f / 30.0f;
#endif

constexpr int kPoints = 40, kSpots = 10, kStatics = 10;

class LightsVolumeTest : public LightsFixture {
protected:
    void SetUp() override {
        LightsFixture::SetUp();
        for (int row : {kEffect, kPlacedEffect}) {
            SetParam(Own(row), LightingEffectDef::AutoStart, 1);
            SetParam(Own(row), LightingEffectDef::Looping, 1);
            SetParam(Own(row), LightingEffectDef::ColorWave, static_cast<int>(kWaveRamp));
            SetParam(Own(row), LightingEffectDef::RadiusWave, static_cast<int>(kWaveRamp));
            SetParam(Own(row), LightingEffectDef::EndRadiusWave, static_cast<int>(kWaveRamp));
            SetParam(Own(row), LightingEffectDef::RadiusFrom, F(0.5f));
            SetParam(Own(row), LightingEffectDef::RadiusTo, F(2.0f));
            SetParam(Own(row), LightingEffectDef::EndRadiusFrom, F(0.5f));
            SetParam(Own(row), LightingEffectDef::EndRadiusTo, F(3.0f));
        }
        SetParam(Own(kDynamicWithEffect), DynamicLightDef::LightingEffect, Own(kEffect));
        SetParam(Own(kDynamicSpot), DynamicSpotLightDef::StartRadius, F(0.25f));
        for (int i = 0; i < kStatics; ++i) {
            int result = 0;
            Make<StaticLight>(kStatic, Spot(i, 0), nullptr, &result);
            EXPECT_EQ(result, -9);
        }
        for (int i = 0; i < kPoints; ++i)
            points.push_back(Make<DynamicLight>(i < 10 ? kDynamicWithEffect : kDynamic, Spot(i, 1)));
        for (int i = 0; i < kSpots; ++i) spots.push_back(Make<DynamicSpotLight>(kDynamicSpot, Spot(i, 2)));
        for (int e = 0; e < 2; ++e) placed.push_back(Placed(e));
    }
    // Places over the floor's 32768 world units, in rows.
    static VECTOR3D Spot(int i, int row) {
        return VECTOR3D(1024.0f + 3072.0f * static_cast<float>(i % 10), 1024.0f,
                        2048.0f + 3072.0f * static_cast<float>(row * 3 + i / 10));
    }
    // Placed effect e, linked to lights 10 + 5e to 14 + 5e.
    LightingEffect* Placed(int e, unsigned int detect = Object::kDetectNever, bool load = false) {
        Object* o = Place(nullptr, Spot(e, 9), Own(kPlacedEffect), 0.0f);
        for (int k = 0; k < 5; ++k)
            o->GetLinks().AddLink(points[static_cast<size_t>(10 + 5 * e + k)]->GetEngineObject());
        items.push_back(std::make_unique<LightingEffect>(o));
        auto* effect = static_cast<LightingEffect*>(items.back().get());
        o->SetQFLObject(effect);
        if (load) {
            o->SetDetectState(detect);
            DataResource none(eDataResourceRead, 0, nullptr, 0, false);
            EXPECT_EQ(effect->Load(&none), 0);
        } else {
            EXPECT_EQ(effect->Initialize(nullptr), 0);
        }
        return effect;
    }

    struct Kept {
        bool on;
        float radius;
    };
    // The lights' states, the spot lights' cones and the placed effects' lights.
    std::vector<Kept> PointStates() const {
        std::vector<Kept> out;
        for (DynamicLight* d : points) out.push_back({d->IsOn(), d->GetPointLightSource()->GetRadius()});
        return out;
    }
    std::vector<Kept> SpotStates() const {
        std::vector<Kept> out;
        for (DynamicSpotLight* s : spots) out.push_back({s->IsOn(), s->GetSpotLightSource()->GetLength()});
        return out;
    }
    std::vector<std::vector<int>> EffectLights() {
        std::vector<std::vector<int>> out;
        for (LightingEffect* e : placed) {
            std::vector<int> which;
            for (int k = 0; k < e->NumLights(); ++k)
                for (size_t i = 0; i < points.size(); ++i)
                    if (points[i]->GetEngineObject() == e->GetLight(k)) which.push_back(static_cast<int>(i));
            out.push_back(which);
        }
        return out;
    }

    // A save and a load as a level load does them.
    void SaveAndLoad() {
        std::vector<unsigned char> buffer(1 << 16);
        DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()),
                         false);
        g_Lights.SaveLights(&out);
        std::vector<unsigned int> pointDetect, spotDetect, effectDetect;
        for (DynamicLight* d : points) {
            pointDetect.push_back(d->GetEngineObject()->DetectState());
            ASSERT_EQ(d->Save(&out), 0);
        }
        for (DynamicSpotLight* s : spots) {
            spotDetect.push_back(s->GetEngineObject()->DetectState());
            ASSERT_EQ(s->Save(&out), 0);
        }
        for (LightingEffect* e : placed) effectDetect.push_back(e->GetEngineObject()->DetectState());
        const unsigned int written = out.BytesWritten();

        // The level goes: objects first, then the light manager's lights.
        std::vector<Object*> old;
        for (auto& i : items) old.push_back(i->GetEngineObject());
        items.clear();
        for (Object* o : old) {
            o->SetQFLObject(NullQFLObject::Get());
            o->Free();
            for (size_t k = 0; k < objects.size(); ++k)
                if (objects[k].get() == o) {
                    objects.erase(objects.begin() + static_cast<long>(k));
                    break;
                }
        }
        points.clear();
        spots.clear();
        placed.clear();
        // The landscape goes with the level too: its layers keep no light of the old one.
        for (int i = 0; i < g_Lights.Size(); ++i) g_Lights[i]->RemoveFromLayers();
        g_Lights.Reset();

        DataResource in(eDataResourceRead, 0, buffer.data(), written, false);
        g_Lights.RestoreSavedLights(&in);
        for (int i = 0; i < kPoints; ++i) {
            Object* o = Place(nullptr, Spot(i, 1), Own(i < 10 ? kDynamicWithEffect : kDynamic), 0.0f);
            o->SetDetectState(pointDetect[static_cast<size_t>(i)]);
            items.push_back(std::make_unique<DynamicLight>(o));
            points.push_back(static_cast<DynamicLight*>(items.back().get()));
            o->SetQFLObject(points.back());
            ASSERT_EQ(points.back()->Load(&in), 0);
        }
        for (int i = 0; i < kSpots; ++i) {
            Object* o = Place(nullptr, Spot(i, 2), Own(kDynamicSpot), 0.0f);
            o->SetDetectState(spotDetect[static_cast<size_t>(i)]);
            items.push_back(std::make_unique<DynamicSpotLight>(o));
            spots.push_back(static_cast<DynamicSpotLight*>(items.back().get()));
            o->SetQFLObject(spots.back());
            ASSERT_EQ(spots.back()->Load(&in), 0);
            ASSERT_FALSE(o->IsDestroyed()) << "spot " << i << " found its light";
        }
        EXPECT_EQ(in.BytesRemaining(), 0u);
        for (int e = 0; e < 2; ++e) placed.push_back(Placed(e, effectDetect[static_cast<size_t>(e)], true));
    }

    std::vector<DynamicLight*> points;
    std::vector<DynamicSpotLight*> spots;
    std::vector<LightingEffect*> placed;
};

TEST_F(LightsVolumeTest, TwentyMinutesOfSwitchingWithASaveAndALoadEveryTwoMinutes) {
    const int frames = static_cast<int>(20.0f * 60.0f / kStep + 0.5f);
    const int switchEvery = static_cast<int>(3.0f / kStep + 0.5f);
    const int saveEvery = static_cast<int>(120.0f / kStep + 0.5f);
    int switches = 0, loads = 0;
    for (int f = 1; f <= frames; ++f) {
        Detects(1, kStep);
        if (f % switchEvery == 0) {
            // A seventh of the lights at a time, on or off by turns.
            ++switches;
            for (size_t i = static_cast<size_t>(switches % 7); i < points.size(); i += 7)
                Send(points[i], switches % 2 ? 2 : 1);
            for (size_t i = static_cast<size_t>(switches % 3); i < spots.size(); i += 3)
                Send(spots[i], switches % 2 ? 2 : 1);
            Send(placed[static_cast<size_t>(switches % 2)], switches % 4 < 2 ? 1 : 2);
        }
        if (f % saveEvery == 0) {
            const std::vector<Kept> before = PointStates(), spotsBefore = SpotStates();
            const std::vector<std::vector<int>> lists = EffectLights();
            SaveAndLoad();
            if (HasFatalFailure()) return;
            ++loads;
            const std::vector<Kept> after = PointStates(), spotsAfter = SpotStates();
            for (size_t i = 0; i < before.size(); ++i) {
                EXPECT_EQ(after[i].on, before[i].on) << "light " << i << " at load " << loads;
                EXPECT_FLOAT_EQ(after[i].radius, before[i].radius) << "light " << i;
                EXPECT_EQ(Listed(points[i]->GetPointLightSource()), after[i].on ? 1 : 0) << "light " << i;
            }
            for (size_t i = 0; i < spotsBefore.size(); ++i) {
                EXPECT_EQ(spotsAfter[i].on, spotsBefore[i].on) << "spot " << i;
                EXPECT_FLOAT_EQ(spotsAfter[i].radius, spotsBefore[i].radius) << "spot " << i;
                EXPECT_EQ(Listed(spots[i]->GetSpotLightSource()), spotsAfter[i].on ? 1 : 0) << "spot " << i;
            }
            EXPECT_EQ(EffectLights(), lists);
            EXPECT_EQ(g_Lights.Size(), kStatics + kPoints + kSpots);
        }
    }
    EXPECT_EQ(loads, 10);
    // The spawned effects ran again after the loads: each lit light with one changes its radius.
    std::vector<float> radii;
    for (int i = 0; i < 10; ++i)
        radii.push_back(points[static_cast<size_t>(i)]->GetPointLightSource()->GetRadius());
    Detects(3, kStep);
    for (int i = 0; i < 10; ++i) {
        DynamicLight* d = points[static_cast<size_t>(i)];
        if (d->IsOn()) {
            EXPECT_NE(d->GetPointLightSource()->GetRadius(), radii[static_cast<size_t>(i)]) << "light " << i;
        }
    }
}

}  // namespace lightsvolumetest_cpp
}  // namespace
}  // namespace lightstest
