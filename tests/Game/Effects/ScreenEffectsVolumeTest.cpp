// Ten minutes of a busy frame at 30 frames a second: 100 lens flares (64 of them on screen at
// once, moving on and off it), 40 heat hazes made and destroyed in waves over 3 heat maps, and 20
// screen faders of the three priorities competing for the lens filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Camera/GameCamera.h"
#include "Game/Camera/LensFilterHandler.h"
#include "Game/Camera/ScreenFader.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Effects/LensFlare.h"
#include "Game/Effects/WarpEffect.h"
#include "Game/GUI/GUITestSupport.h"

namespace leveltest {
namespace {
namespace screeneffectsvolumetest_cpp {

using gametest::F;

class VolumeDisplay : public Display {
public:
    VolumeDisplay() {
        m_iWidth = 640;
        m_iHeight = 448;
        m_fWindowLeft = 2048.0f - 320.0f;
        m_fWindowTop = 2048.0f - 224.0f;
        m_fScreenRadiusX = 320.0f;
        m_fNZXView = 1.0f;
    }
    void WorldPointToScreen(VECTOR3D p, VECTOR2D* out) const override { *out = VECTOR2D(p.x, p.y); }
    void RefreshZPixelBuffer(ZBufferOcclusionEntry* entries, int count) override {
        largest = std::max(largest, count);
        last = count;
        for (int i = 0; i < count; ++i) entries[i].result = (i % 4) / 4.0f + 0.25f;
    }
    int largest = 0, last = 0;
};

class ScreenEffectsVolumeTest : public LevelObjectTest {
protected:
    static constexpr float kStep = 1.0f / 30.0f;
    void SetUp() override {
        LevelObjectTest::SetUp();
        g_GameState.SetTimeStep(kStep);
        g_pDisplay = &display;
        previous = TextureHardware::SetBackend(&backend);
        camera = Put<GameCamera>(Row(CameraDef::kClassId), VECTOR3D(0.0f, 0.0f, 10.0f * 2048.0f));
        g_ObjectManager.SetCameraObject(camera->GetEngineObject());
        sprite = g_Texturedb.CreateUniqueTexture(8, 8, 32, Texture::kHardwareValid, nullptr);
        for (int m = 0; m < 3; ++m) {
            Texture* t = g_Texturedb.CreateUniqueTexture(64, 64, 8, Texture::kHardwareValid, nullptr);
            unsigned char* texels = nullptr;
            if (t->SoftwareLock(&texels, 0) && texels) {
                for (int i = 0; i < 64 * 64; ++i) texels[i / 64 * t->Pitch() + i % 64] = (i * (m + 3)) & 0xFF;
                t->SoftwareUnlock();
            }
            heats.push_back(t);
        }
        sheet = g_Modeldb.CreateUniqueStaticModel(nullptr);
        sheet->AllocateVertices(5);
        const VECTOR3D v[5] = {VECTOR3D(0, 0, 0), VECTOR3D(64, 0, 0), VECTOR3D(64, 64, 0), VECTOR3D(0, 64, 0),
                               VECTOR3D(32, 32, 0)};
        std::memcpy(static_cast<void*>(sheet->GetVertices()), v, sizeof v);
        sheet->AllocatePolygons(4, true);
        const unsigned short fan[4][3] = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
        for (int p = 0; p < 4; ++p)
            for (int k = 0; k < 3; ++k) {
                sheet->GetPolygons()[p].m_awVertex[k] = fan[p][k];
                sheet->GetPolygonUVs()[p].m_afU[k] = v[fan[p][k]].x / 64.0f;
                sheet->GetPolygonUVs()[p].m_afV[k] = v[fan[p][k]].y / 64.0f;
            }
        sheet->SetBoundingBox(
            BoundingBox(VECTOR3D(), VECTOR3D(64, 0, 0), VECTOR3D(0, 64, 0), VECTOR3D(0, 0, 1)));
        LensFlare::m_sFlareList.Clear();
        LensFlare::m_sZlist.Clear();
    }
    void TearDown() override {
        // The hazes' copies go while the test holds their source (see the warp effect's tests).
        for (auto& [object, model] : copies)
            if (object->GetModelID() != model->GetID()) object->ChangeModel(model->GetID());
        for (auto& g : game) g.reset();
        game.clear();
        LensFlare::m_sFlareList.Clear();
        LensFlare::m_sZlist.Clear();
        g_ObjectManager.SetCameraObject(nullptr);
        for (Texture* t : heats) t->Release(0);
        sprite->Release(0);
        sheet->Release(0);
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
    // The engine frees the game object with its object.
    void Free(QFLObject* q) {
        Object* o = q->GetEngineObject();
        for (auto it = game.begin(); it != game.end(); ++it)
            if (it->get() == q) {
                o->SetQFLObject(NullQFLObject::Get());
                game.erase(it);
                break;
            }
        g_ObjectManager.RemoveFromDestroyQueue(o);
        g_Land.DisassociateObjectFromLayers(o);
        o->Free();
    }

    VolumeDisplay display;
    guitest::RecordingBackend backend;
    TextureHardware::Backend* previous = nullptr;
    GameCamera* camera = nullptr;
    Texture* sprite = nullptr;
    std::vector<Texture*> heats;
    StaticModel* sheet = nullptr;
    std::vector<std::pair<Object*, Model*>> copies;
};

TEST_F(ScreenEffectsVolumeTest, TenMinutesOfFlaresHazesAndFaders) {
    std::srand(90);
    const int flareRow = Row(LensFlareDef::kClassId);
    SetParam(flareRow, LensFlareDef::LifeTime, F(0.0f));
    SetList(flareRow, LensFlareDef::Textures, {static_cast<int>(sprite->GetID())});
    SetList(flareRow, LensFlareDef::Sizes, {F(1.0f)});
    SetParam(flareRow, LensFlareDef::MaxScreenBrightness, F(0.5f));
    std::vector<LensFlare*> flares;
    for (int i = 0; i < 100; ++i) {
        LensFlare* f = Put<LensFlare>(flareRow, VECTOR3D());
        f->Initialize(nullptr);
        flares.push_back(f);
    }
    int warpRows[3];
    for (int m = 0; m < 3; ++m) {
        warpRows[m] = Row(WarpEffectDef::kClassId);
        SetParam(warpRows[m], WarpEffectDef::Type, WarpEffect::kWarpTexture);
        SetParam(warpRows[m], WarpEffectDef::HeatTexture, static_cast<int>(heats[size_t(m)]->GetID()));
    }
    int faderRows[3];
    for (int p = 0; p < 3; ++p) {
        faderRows[p] = Row(ScreenFaderDef::kClassId);
        SetParam(faderRows[p], ScreenFaderDef::GameToColorTime, F(0.5f + p));
        SetParam(faderRows[p], ScreenFaderDef::FullColorDuration, F(1.0f + 0.5f * p));
        SetParam(faderRows[p], ScreenFaderDef::ColorToGameTime, F(0.5f));
        SetParam(faderRows[p], ScreenFaderDef::Priority, p);
        SetParam(faderRows[p], ScreenFaderDef::VisFilter, -1);
    }
    std::vector<WarpEffect*> warps;
    std::vector<ScreenFader*> faders;
    LensFilterHandler* filter = camera->GetLensFilterHandler();
    constexpr int kFrames = 10 * 60 * 30;
    for (int frame = 0; frame < kFrames; ++frame) {
        // Every second the flares take new places: 64 on screen, the rest beyond its left edge.
        if (frame % 30 == 0) {
            std::vector<int> order(100);
            for (int i = 0; i < 100; ++i) order[size_t(i)] = i;
            for (int i = 99; i > 0; --i) std::swap(order[size_t(i)], order[size_t(std::rand() % (i + 1))]);
            for (int k = 0; k < 100; ++k) {
                const float x = k < 64 ? 20.0f + 9.0f * static_cast<float>(k) : -50.0f;
                flares[size_t(order[size_t(k)])]->GetEngineObject()->SetPosition(
                    VECTOR3D(x, 100.0f + k, 0.0f));
            }
        }
        // Every 20 seconds the hazes go and a new wave of 40 comes, each on one of the three maps.
        if (frame % 600 == 0) {
            for (auto& [object, model] : copies)
                if (object->GetModelID() != model->GetID()) object->ChangeModel(model->GetID());
            copies.clear();
            for (WarpEffect* w : warps) Free(w);
            warps.clear();
            EXPECT_EQ(WarpEffect::g_WarpBumpMapManager.Count(), 0) << "frame " << frame;
            for (int i = 0; i < 40; ++i) {
                WarpEffect* w = Put<WarpEffect>(warpRows[std::rand() % 3], VECTOR3D(), sheet);
                copies.emplace_back(w->GetEngineObject(), sheet);
                w->Initialize(nullptr);
                warps.push_back(w);
            }
        }
        // A fader that has gone is followed by a new one of any priority.
        while (faders.size() < 20) {
            ScreenFader* f = Put<ScreenFader>(faderRows[std::rand() % 3], VECTOR3D());
            f->Initialize(nullptr);
            faders.push_back(f);
        }

        Advance(33);
        g_GameState.SetTimeStep(kStep);
        for (ScreenFader* f : faders)
            if (!f->GetEngineObject()->IsDestroyed()) f->Run();
        // The frame's end frees the faders that finished. One that held the filter lets it go only
        // now: a fader of its priority waiting for it takes it at the next frame.
        const bool holderGoes = filter->GetHolder() && filter->GetHolder()->IsDestroyed();
        for (size_t i = 0; i < faders.size();)
            if (faders[i]->GetEngineObject()->IsDestroyed()) {
                Free(faders[i]);
                faders.erase(faders.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        for (WarpEffect* w : warps) w->Detect();
        for (LensFlare* f : flares) f->Detect();
        LensFlare::UpdateAllFlares();
        ASSERT_LE(LensFlare::m_sZlist.Count(), LensFlare::kMaxOcclusionEntries) << "frame " << frame;
        backend.draws.clear();
        LensFlare::DrawFlares();
        ASSERT_EQ(display.last, 64) << "frame " << frame;

        // Every fader at full colour asked for the filter this frame: it is held, at no lower a
        // priority than the highest of them.
        int highest = 0;
        for (ScreenFader* f : faders)
            if (f->GetState() == ScreenFader::kFullColor) highest = std::max(highest, f->GetPriority());
        if (highest > 0 && !holderGoes) {
            ASSERT_GE(filter->GetCurrentPriority(), highest) << "frame " << frame;
            ASSERT_NE(filter->GetHolder(), nullptr) << "frame " << frame;
            ASSERT_EQ(ScreenFader::Get(filter->GetHolder())->GetPriority(), filter->GetCurrentPriority());
        }
        for (WarpEffect* w : warps)
            ASSERT_TRUE(w->GetFlags() & WarpEffect::kInitialised) << "frame " << frame;
        int references = 0;
        for (int e = 0; e < WarpEffect::g_WarpBumpMapManager.Count(); ++e)
            references += WarpEffect::g_WarpBumpMapManager[e].references;
        ASSERT_EQ(references, 40) << "frame " << frame;
    }
    EXPECT_EQ(display.largest, LensFlare::kMaxOcclusionEntries);
    for (auto& [object, model] : copies)
        if (object->GetModelID() != model->GetID()) object->ChangeModel(model->GetID());
    for (WarpEffect* w : warps) Free(w);
    EXPECT_EQ(WarpEffect::g_WarpBumpMapManager.Count(), 0) << "every field went with its last effect";
}

}  // namespace screeneffectsvolumetest_cpp
}  // namespace
}  // namespace leveltest
