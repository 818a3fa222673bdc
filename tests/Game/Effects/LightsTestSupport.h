// The light tests' floor: rows of the four light classes, the lighting effect and a plain object
// to follow, lights made on the collide tests' floor (whose one layer sees itself), test curves in
// the waveform database, and detect passes that run only what the engine would run.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Data/Waveform.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Light/LightManager.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Game/Effects/DynamicLight.h"
#include "Game/Effects/DynamicSpotLight.h"
#include "Game/Effects/LightingEffect.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"

namespace lightstest {

// Test curves by identifier: two seconds at 10 samples a second of one channel.
enum : unsigned int {
    kWaveLow = 0x00110F01,   // -1 throughout
    kWaveMid = 0x00110F02,   // 0 throughout
    kWaveHigh = 0x00110F03,  // +1 throughout
    kWaveRamp = 0x00110F04,  // -1 at 0 s rising by 0.1 a sample: -1 + t
};

class TestCurve : public Waveform {
public:
    explicit TestCurve(DataUnitID id) : Waveform(id) {
        std::vector<float> s;
        for (int i = 0; i < 20; ++i) {
            switch (id) {
                case kWaveLow:
                    s.push_back(-1.0f);
                    break;
                case kWaveHigh:
                    s.push_back(1.0f);
                    break;
                case kWaveRamp:
                    s.push_back(-1.0f + 0.1f * static_cast<float>(i));
                    break;
                default:
                    s.push_back(0.0f);
                    break;
            }
        }
        SetSamples(1, 10, eWaveformFloat, s.data(), static_cast<unsigned int>(s.size() * sizeof(float)));
    }
    int Load() override {
        ResourceLoadCompleted();
        return 0;
    }
};

inline DataUnitHeap<TestCurve, 16>& TestCurveHeap() {
    static DataUnitHeap<TestCurve, 16> heap;
    return heap;
}

// A designer colour in the form the template database stores it.
inline int Stored(unsigned int r, unsigned int g, unsigned int b) {
    return static_cast<int>((r >> 1) | (g >> 1) << 8 | (b >> 1) << 16 | 0x80u << 24);
}

enum { kStatic, kDynamic, kStaticSpot, kDynamicSpot, kEffect, kPlain, kDynamicWithEffect, kPlacedEffect };

class LightsFixture : public itemtest::ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5D, {StaticLightDef::kClassId, DynamicLightDef::kClassId, StaticSpotLightDef::kClassId,
                          DynamicSpotLightDef::kClassId, LightingEffectDef::kClassId,
                          StaticObjectDef::kClassId, DynamicLightDef::kClassId, LightingEffectDef::kClassId});
        m_Previous =
            RegisterDataUnitClass(eDataTypeWaveform, MakeDataUnitClass<TestCurve, 16, &TestCurveHeap>());
        // White lights, as a loaded template holds them.
        for (int row : {kStatic, kDynamic, kStaticSpot, kDynamicSpot, kDynamicWithEffect})
            SetParam(Own(row), DynamicLightDef::Color, Stored(255, 255, 255));
        for (int row : {kEffect, kPlacedEffect}) {
            SetParam(Own(row), LightingEffectDef::FromColor, Stored(0, 0, 0));
            SetParam(Own(row), LightingEffectDef::ToColor, Stored(255, 255, 255));
        }
    }
    void TearDown() override {
        items.clear();
        g_Lights.Reset();
        g_Waveformdb.FlushAll(true, 0);
        RegisterDataUnitClass(eDataTypeWaveform, m_Previous);
        ItemFixture::TearDown();
    }

    // A light or effect object of the row, made and initialised (with `params` when given).
    template <class T>
    T* Make(int row, const VECTOR3D& at, const ObjInitParams* params = nullptr, int* result = nullptr) {
        Object* o = Place(nullptr, at, Own(row), 0.0f);
        items.push_back(std::make_unique<T>(o));
        T* made = static_cast<T*>(items.back().get());
        o->SetQFLObject(made);
        const int r = made->Initialize(params);
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, 0);
        return made;
    }
    Object* Plain(const VECTOR3D& at) { return Place(nullptr, at, Own(kPlain), 0.0f); }

    // How many times the floor's layer lists the light.
    static int Listed(const LightSource* light) {
        const Layer* l = g_Land.GetLayer(0);
        int n = 0;
        for (int i = 0; i < l->NumVisibleLights(); ++i) n += l->VisibleLight(i) == light;
        return n;
    }
    // One detect pass of `step` seconds over the test's objects whose detect state lets them run.
    void Detects(int n = 1, float step = 0.1f) {
        for (int f = 0; f < n; ++f) {
            g_GameState.SetTimeStep(step);
            for (auto& i : items) {
                Object* o = i->GetEngineObject();
                if (!o->IsDestroyed() && o->DetectState() != Object::kDetectNever) i->Detect();
            }
        }
    }
    static void Send(QFLObject* to, int number) {
        g_pMessage->SendMessage(nullptr, to->GetEngineObject(), number, nullptr);
    }

private:
    DataUnitClass m_Previous;
};

}  // namespace lightstest
