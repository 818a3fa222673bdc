// The warp effect: the field of a heat map and its bilinear sample (the wraps at the last row and
// column), set-up and its refusals, the shared fields' references, the distortion of a model's
// texture coordinates as the field scrolls, following an object, and the saved record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Effects/WarpEffect.h"
#include "support/SaveRoundTrip.h"

namespace leveltest {
namespace {
namespace warpeffecttest_cpp {

using gametest::F;
using testsupport::SavedField;

constexpr int kSide = WarpEffect::kFieldSide;

unsigned char Texel(int i) { return static_cast<unsigned char>((i * 37 + i / 64 * 11) & 0xFF); }

std::vector<unsigned char> HeatMap() {
    std::vector<unsigned char> texels(kSide * kSide);
    for (int i = 0; i < kSide * kSide; ++i) texels[size_t(i)] = Texel(i);
    return texels;
}

TEST(WarpFieldTest, TheFieldIsTheHeatMapsForwardDifferenceWrappingAtItsLastRowAndTexel) {
    const std::vector<unsigned char> texels = HeatMap();
    std::vector<VECTOR2D> field(WarpEffect::kFieldSize);
    WarpEffect::BuildField(texels.data(), kSide, field.data());
    const auto p = [&](int i) { return static_cast<float>(Texel(i)) / 255.0f; };
    struct Case {
        int i;
        int right;  // the texel after it
        int below;  // the texel under it
    };
    const Case cases[] = {
        {0, 1, 64},      {63, 64, 127},  // a row's last texel is followed by the next row's first
        {100, 101, 164}, {4031, 4032, 4095},
        {4032, 4033, 0}, {4050, 4051, 18},  // the last row's "below" is the first row
        {4095, 0, 63},                      // the very last texel wraps to the first
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(field[size_t(c.i)].x, p(c.right) - p(c.i)) << c.i;
        EXPECT_FLOAT_EQ(field[size_t(c.i)].y, p(c.below) - p(c.i)) << c.i;
    }
    // A padded row reads the same.
    std::vector<unsigned char> padded(kSide * 80, 0xEE);
    for (int i = 0; i < kSide * kSide; ++i) padded[size_t(i / kSide * 80 + i % kSide)] = Texel(i);
    std::vector<VECTOR2D> same(WarpEffect::kFieldSize);
    WarpEffect::BuildField(padded.data(), 80, same.data());
    EXPECT_EQ(std::memcmp(same.data(), field.data(), sizeof(VECTOR2D) * field.size()), 0);
}

TEST(WarpFieldTest, TheSampleBlendsTheLastRowWithTheFirstAndWrapsPastTheFieldsEnd) {
    std::vector<VECTOR2D> field(WarpEffect::kFieldSize);
    for (int i = 0; i < WarpEffect::kFieldSize; ++i)
        field[size_t(i)] = VECTOR2D(static_cast<float>(i % 7), static_cast<float>(i % 5));
    const auto at = [&](int row, int column) { return field[size_t((64 * row + column) % 4096)]; };
    struct Case {
        float c, r;
    };
    const Case cases[] = {{10.25f, 20.5f}, {0.5f, 63.5f}, {63.5f, 63.5f}, {64.0f, 63.75f}, {63.0f, 10.0f}};
    for (const Case& c : cases) {
        const int i = static_cast<int>(c.c), j = static_cast<int>(c.r);
        const float fx = c.c - i, fy = c.r - j;
        const int below = j == 63 ? 0 : j + 1;
        const VECTOR2D a = at(j, i), b = field[size_t((64 * j + i + 1) % 4096)], cc = at(below, i),
                       d = field[size_t((64 * below + i + 1) % 4096)];
        const VECTOR2D g = WarpEffect::Sample(field.data(), c.c, c.r);
        EXPECT_FLOAT_EQ(g.x, (a.x * (1 - fx) + b.x * fx) * (1 - fy) + (cc.x * (1 - fx) + d.x * fx) * fy)
            << c.c;
        EXPECT_FLOAT_EQ(g.y, (a.y * (1 - fy) + cc.y * fy) * (1 - fx) + (b.y * (1 - fy) + d.y * fy) * fx)
            << c.c;
    }
}

class WarpEffectTest : public LevelObjectTest {
protected:
    static constexpr float kStep = 0.0625f;

    void SetUp() override {
        LevelObjectTest::SetUp();
        g_GameState.SetTimeStep(kStep);
        heat = MakeHeat(kSide, kSide);
        ASSERT_NE(heat, nullptr);
    }
    void TearDown() override {
        // A texture warp's copy goes while the test still holds its source: a copy of a made model
        // freed in the same flush as its source would take the cache's lock twice.
        for (auto& [object, model] : made)
            if (object->GetModelID() != model->GetID()) object->ChangeModel(model->GetID());
        for (auto& g : game) g.reset();  // the effects give their fields back first
        game.clear();
        for (Texture* t : heats) t->Release(0);
        for (Model* m : models) m->Release(0);
        LevelObjectTest::TearDown();
    }

    Texture* MakeHeat(int w, int h) {
        Texture* t = g_Texturedb.CreateUniqueTexture(static_cast<unsigned>(w), static_cast<unsigned>(h), 8,
                                                     Texture::kHardwareValid, nullptr);
        if (!t) return nullptr;
        unsigned char* texels = nullptr;
        if (t->SoftwareLock(&texels, 0) && texels) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) texels[y * t->Pitch() + x] = Texel(y * 64 + x);
            t->SoftwareUnlock();
        }
        heats.push_back(t);
        return t;
    }
    // A quad of four outline vertices over a 64 x 64 box (x, y) with a vertex at its centre and one
    // at its right edge on the last field row; `polygons` of the fan are kept (4 and one more).
    Model* MakeModel(int polygons = 5, float width = 64.0f) {
        StaticModel* m = g_Modeldb.CreateUniqueStaticModel(nullptr);
        const VECTOR3D v[6] = {VECTOR3D(0, 0, 0),  VECTOR3D(width, 0, 0),      VECTOR3D(width, 64, 0),
                               VECTOR3D(0, 64, 0), VECTOR3D(width / 2, 32, 0), VECTOR3D(width, 63.5f, 0)};
        m->AllocateVertices(6);
        std::memcpy(static_cast<void*>(m->GetVertices()), v, sizeof v);
        m->AllocatePolygons(polygons, true);
        const unsigned short fan[5][3] = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {1, 5, 2}};
        const float u[6] = {0, 1, 1, 0, 0.5f, 1}, vv[6] = {0, 0, 1, 1, 0.5f, 1};
        for (int p = 0; p < polygons; ++p)
            for (int k = 0; k < 3; ++k) {
                m->GetPolygons()[p].m_awVertex[k] = fan[p][k];
                m->GetPolygonUVs()[p].m_afU[k] = u[fan[p][k]];
                m->GetPolygonUVs()[p].m_afV[k] = vv[fan[p][k]];
            }
        m->SetBoundingBox(
            BoundingBox(VECTOR3D(), VECTOR3D(width, 0, 0), VECTOR3D(0, 64, 0), VECTOR3D(0, 0, 1)));
        models.push_back(m);
        return m;
    }
    int WarpRow(int type, Texture* map, float life = 10.0f, int initial = 1) {
        const int row = Row(WarpEffectDef::kClassId);
        SetParam(row, WarpEffectDef::Type, type);
        SetParam(row, WarpEffectDef::HeatTexture, map ? static_cast<int>(map->GetID()) : 0);
        SetParam(row, WarpEffectDef::LifeTime, F(life));
        SetParam(row, WarpEffectDef::InitialState, initial);
        SetParam(row, WarpEffectDef::WarpMagnitude, F(0.25f));
        return row;
    }
    WarpEffect* Make(int row, Model* model, ObjInitParams* params = nullptr) {
        WarpEffect* w = Put<WarpEffect>(row, VECTOR3D(), model);
        made.emplace_back(w->GetEngineObject(), model);
        EXPECT_EQ(w->Initialize(params), 0);
        return w;
    }
    static void Detect(WarpEffect* w) {
        Object* o = w->GetEngineObject();
        if (!o->IsDestroyed() && o->DetectState() != Object::kDetectNever) w->Detect();
    }
    void Free(WarpEffect* w) {
        Object* o = w->GetEngineObject();
        for (auto it = game.begin(); it != game.end(); ++it)
            if (it->get() == w) {
                o->SetQFLObject(NullQFLObject::Get());
                game.erase(it);
                break;
            }
    }
    // The object leaves the level: links to it are dead from now on.
    static void Gone(QFLObject* q) {
        Object* o = q->GetEngineObject();
        g_Land.DisassociateObjectFromLayers(o);
        o->SetQFLObject(NullQFLObject::Get());
        o->Free();
    }
    static int Entries() { return WarpEffect::g_WarpBumpMapManager.Count(); }
    static int References(Texture* t) {
        for (int i = 0; i < WarpEffect::g_WarpBumpMapManager.Count(); ++i)
            if (WarpEffect::g_WarpBumpMapManager[i].id == t->GetID())
                return WarpEffect::g_WarpBumpMapManager[i].references;
        return 0;
    }

    Texture* heat = nullptr;
    std::vector<Texture*> heats;
    std::vector<Model*> models;
    std::vector<std::pair<Object*, Model*>> made;
};

TEST_F(WarpEffectTest, EffectsOfOneHeatMapShareItsFieldUntilTheLastGoes) {
    const int row = WarpRow(WarpEffect::kWarpFramebuffer, heat);
    WarpEffect* a = Make(row, MakeModel());
    WarpEffect* b = Make(row, MakeModel());
    EXPECT_FALSE(a->GetEngineObject()->IsVisible()) << "made hidden";
    Detect(a);
    Detect(b);
    ASSERT_TRUE(a->GetFlags() & WarpEffect::kInitialised);
    EXPECT_EQ(a->GetField(), b->GetField());
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(References(heat), 2);
    // A picture warp: its callback is slot 3, it draws held back with the frame copy, and it needs
    // no more detecting while it follows nothing.
    Object* o = a->GetEngineObject();
    EXPECT_EQ(o->GetCallBackManager().Get(eCallBackUV), static_cast<CallBack*>(a));
    EXPECT_TRUE(o->IsFrameBufferWarp());
    EXPECT_TRUE(o->IsVisible());
    EXPECT_EQ(o->DetectState(), static_cast<unsigned int>(Object::kDetectNever));
    GameMessage off(2, nullptr), on(1, nullptr);
    g_pMessage->Message(nullptr, o, &off, 12, 7);
    EXPECT_FALSE(o->IsVisible());
    g_pMessage->Message(nullptr, o, &on, 12, 7);
    EXPECT_TRUE(o->IsVisible());
    EXPECT_EQ(o->DetectState(), static_cast<unsigned int>(Object::kDetectNever)) << "only shown again";

    Free(a);
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(References(heat), 1);
    Free(b);
    EXPECT_EQ(Entries(), 0);
    EXPECT_EQ(WarpEffect::g_WarpBumpMapManager.Capacity(), 0) << "the list's memory went with it";

    // A second heat map makes a second entry.
    Texture* other = MakeHeat(kSide, kSide);
    Detect(Make(row, MakeModel()));
    Detect(Make(WarpRow(WarpEffect::kWarpFramebuffer, other), MakeModel()));
    EXPECT_EQ(Entries(), 2);
}

TEST_F(WarpEffectTest, ATextureWarpMovesItsInnerTexelsByTheScrollingFieldFromTheSourceEachTime) {
    Model* source = MakeModel();
    WarpEffect* w = Make(WarpRow(WarpEffect::kWarpTexture, heat), source);
    Detect(w);
    ASSERT_TRUE(w->GetFlags() & WarpEffect::kInitialised);
    Model* own = w->GetEngineObject()->GetModel();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, source) << "a copy of its own";
    EXPECT_EQ(w->GetScroll(), 4.0f) << "speed 1: 64 rows a second";
    const POLYGONUV* uvs = own->GetPolygonUVs();
    const POLYGONUV* from = source->GetPolygonUVs();
    for (int p = 0; p < 5; ++p)
        for (int k = 0; k < 3; ++k) {
            const int v = own->GetPolygons()[p].m_awVertex[k];
            const VECTOR3D at = own->GetVertices()[v];
            if (v < 4) {
                EXPECT_EQ(uvs[p].m_afU[k], from[p].m_afU[k]) << "the outline stays";
                continue;
            }
            float r = at.y - 4.0f;
            if (r < 0) r += 64;
            const VECTOR2D g = WarpEffect::Sample(w->GetField(), at.x, r);
            EXPECT_FLOAT_EQ(uvs[p].m_afU[k], from[p].m_afU[k] + g.x * 0.25f) << p << " " << k;
            EXPECT_FLOAT_EQ(uvs[p].m_afV[k], from[p].m_afV[k] + g.y * 0.25f) << p << " " << k;
        }
    // Each pass starts again from the source: nothing adds up. After a second the scroll is 0.
    for (int i = 0; i < 15; ++i) Detect(w);
    EXPECT_EQ(w->GetScroll(), 0.0f) << "jumps back rather than wrapping";
    const VECTOR2D g = WarpEffect::Sample(w->GetField(), 32.0f, 32.0f);
    EXPECT_FLOAT_EQ(uvs[0].m_afU[2], 0.5f + g.x * 0.25f);
    own->Release(0);
}

TEST_F(WarpEffectTest, ModelsAndHeatMapsItCannotUseAreRefused) {
    struct Case {
        const char* what;
        int polygons;
        float width;
    };
    const Case models[] = {{"three polygons", 3, 64.0f}, {"a box of no width", 5, 0.0f}};
    for (const Case& c : models) {
        ErrorSink::Clear();
        WarpEffect* w = Make(WarpRow(WarpEffect::kWarpFramebuffer, heat), MakeModel(c.polygons, c.width));
        EXPECT_EQ(w->PendingInitialize(), 1) << c.what;
        EXPECT_FALSE(w->GetFlags() & WarpEffect::kInitialised) << c.what;
        EXPECT_FALSE(w->GetEngineObject()->IsDestroyed()) << "tried again at the next detect";
        bool said = false;
        for (const std::string& e : ErrorSink::Take())
            said |= e.find("WarpEffect model not marked 'CAN BE UNIQUE'") != std::string::npos;
        EXPECT_TRUE(said) << c.what;
    }
    ErrorSink::Clear();
    WarpEffect* small = Make(WarpRow(WarpEffect::kWarpFramebuffer, MakeHeat(32, 32)), MakeModel());
    EXPECT_EQ(small->PendingInitialize(), 1);
    EXPECT_TRUE(small->GetEngineObject()->IsDestroyed());
    EXPECT_FALSE(small->GetFlags() & WarpEffect::kInitialised);
    bool said = false;
    for (const std::string& e : ErrorSink::Take())
        said |= e.find("Heat texture for WarpEffect invalid") != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_EQ(Entries(), 0);
}

TEST_F(WarpEffectTest, AFollowingEffectMovesWithItsObjectForItsLife) {
    Listener* vent = Listen(VECTOR3D(500.0f, 60.0f, 700.0f));
    ObjInitParams record;
    record.SetParent(vent->GetEngineObject());
    WarpEffect* forever = Make(WarpRow(WarpEffect::kWarpFramebuffer, heat, 0.0f), MakeModel(), &record);
    WarpEffect* brief = Make(WarpRow(WarpEffect::kWarpFramebuffer, heat, 0.25f), MakeModel(), &record);
    EXPECT_TRUE(forever->GetFlags() & WarpEffect::kFollowing);
    for (int i = 0; i < 5; ++i) {
        Detect(forever);
        Detect(brief);
    }
    EXPECT_TRUE(brief->GetEngineObject()->IsDestroyed());
    EXPECT_EQ(forever->GetEngineObject()->GetPosition().x, 500.0f);
    EXPECT_EQ(forever->GetEngineObject()->GetPosition().z, 700.0f);
    EXPECT_NE(forever->GetEngineObject()->DetectState(), static_cast<unsigned int>(Object::kDetectNever));
    for (int i = 0; i < 200; ++i) Detect(forever);
    EXPECT_FALSE(forever->GetEngineObject()->IsDestroyed()) << "no life limit";
    Gone(vent);
    Detect(forever);
    EXPECT_TRUE(forever->GetEngineObject()->IsDestroyed());
}

TEST_F(WarpEffectTest, AWarpComesBackFromItsSavedRecordAndIsSetUpAgain) {
    Listener* vent = Listen();
    WarpEffect* w = Make(WarpRow(WarpEffect::kWarpTexture, heat), MakeModel());
    Detect(w);
    ASSERT_EQ(References(heat), 1);
    testsupport::ExpectSaveRoundTrip(
        *w,
        {SavedField::Link("the watched object", vent->GetEngineObject()), SavedField::Float("the life", 3.5f),
         SavedField::Int("the flags", static_cast<int>(WarpEffect::kEnabled | WarpEffect::kFollowing))});
    EXPECT_EQ(w->GetWatched(), vent->GetEngineObject());
    EXPECT_TRUE(w->GetFlags() & WarpEffect::kFollowing) << "its watched object is there";
    EXPECT_FALSE(w->GetFlags() & WarpEffect::kInitialised);
    EXPECT_EQ(References(heat), 0) << "the old reference went back";
    EXPECT_EQ(w->RestoreMethod(), QFLObject::kRestoreFull);
    Detect(w);
    EXPECT_TRUE(w->GetFlags() & WarpEffect::kInitialised);
    EXPECT_EQ(References(heat), 1);
    Gone(vent);
    EXPECT_EQ(w->RestoreMethod(), QFLObject::kRestoreAsLevel);
}

}  // namespace warpeffecttest_cpp
}  // namespace
}  // namespace leveltest
