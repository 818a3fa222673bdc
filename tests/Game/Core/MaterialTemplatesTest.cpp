#include "Game/Core/MaterialTemplates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Engine/Texture/TextureDataBase.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "support/GameObjectTestSupport.h"

namespace {
namespace materialtemplatestest_cpp {

using gametest::F;

using Water = WaterMaterialDef;
using Bump = WaveBumpDef;
using TextureSet = LandscapeTextureSetDef;
constexpr unsigned int kStandardMaterial = StandardMaterialDef::kClassId;
constexpr unsigned int kWaterMaterial = Water::kClassId;
constexpr unsigned int kTextureSet = TextureSet::kClassId;
constexpr unsigned int kWaveBump = Bump::kClassId;
constexpr unsigned int kLevelProperties = LevelPropertiesDef::kClassId;

// The parameters the material properties read, with the labels and defaults the registry gives.
struct ParamRow {
    unsigned int classId;
    int index;
    const char* key;
    const char* label;
    float value;  // the default, as a float or an integer
    bool isInt;
};
const ParamRow kParams[] = {
    {kWaterMaterial, Water::XAxisAmplitude, "XAxisAmplitude", "X-Axis Wave Amplitude (lu)", 0.075f, false},
    {kWaterMaterial, Water::XAxisRevTime, "XAxisRevTime", "X-Axis Wave Speed (seconds/period)", 7.0f, false},
    {kWaterMaterial, Water::XAxisNumPeriods, "XAxisNumPeriods", "X-Axis Number of periods per layer width", 1,
     true},
    {kWaterMaterial, Water::ZAxisAmplitude, "ZAxisAmplitude", "Z-Axis Wave Amplitude (lu)", 0.05f, false},
    {kWaterMaterial, Water::ZAxisRevTime, "ZAxisRevTime", "Z-Axis Wave Speed (seconds/period)", 6.0f, false},
    {kWaterMaterial, Water::ZAxisNumPeriods, "ZAxisNumPeriods", "Z-Axis Number of periods per layer width", 2,
     true},
    {kWaterMaterial, Water::AlphaCenter, "AlphaCenter", "Alpha value at center of texture (1.0 = Opaque)",
     0.2f, false},
    {kWaterMaterial, Water::AlphaEdge, "AlphaEdge", "Alpha value at edge of texture (1.0 = Opaque)", 0.9f,
     false},
    {kWaveBump, Bump::Angle, "Angle", "Angle of Propagation (in degrees)", 45.0f, false},
    {kWaveBump, Bump::Speed, "Speed", "Speed (seconds/period)", 16.0f, false},
    {kWaveBump, Bump::PeriodStretch, "PeriodStretch", "Axis stretch multiplier", 1.0f, false},
    {kWaveBump, Bump::Amplitude, "Amplitude", "Amplitude multiplier", 0.053f, false},
    {kTextureSet, TextureSet::BaseTiling, "BaseTiling", "Base Tiling Size", 1, true},
    {kTextureSet, TextureSet::DefaultWeight, "DefaultWeight", "Weight", 1.0f, false},
    {kTextureSet, TextureSet::SplatFadeDistance, "SplatFadeDistance", "Splat Fade Distance (lu)", 1.0f,
     false},
    {kTextureSet, TextureSet::NoiseFadeDistance, "NoiseFadeDistance", "Noise Fade Distance (lu)", 0.0f,
     false},
};

TEST(MaterialParameters, RegistryRowsMatchTheMaterialProperties) {
    for (const ParamRow& r : kParams) {
        SCOPED_TRACE(r.key);
        const ObjParam* p = GetObjParam(FindObjectDefinition(r.classId), r.index);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->pszKey, r.key);
        EXPECT_STREQ(p->pszDisplayName, r.label);
        if (r.isInt) {
            EXPECT_EQ(static_cast<int>(p->uiDefault), static_cast<int>(r.value));
        } else {
            float f;
            std::memcpy(&f, &p->uiDefault, sizeof f);
            EXPECT_EQ(f, r.value);
        }
    }
    const ObjParam* bumps = GetObjParam(FindObjectDefinition(kWaterMaterial), Water::WaveBumps);
    ASSERT_NE(bumps, nullptr);
    EXPECT_STREQ(bumps->pszKey, "WaveBumps");
    EXPECT_TRUE(bumps->IsList());
    EXPECT_EQ(bumps->uiExtra, kWaveBump);
}

// A water property's wave fields, in the template's order.
struct Waves {
    float xAmplitude, xTime;
    int xPeriods;
    float zAmplitude, zTime;
    int zPeriods;
    float alphaCenter, alphaEdge;
};
void ExpectWaves(const ProcWaterTx& w, const Waves& e) {
    EXPECT_EQ(w.m_fXAxisAmplitude, e.xAmplitude);
    EXPECT_EQ(w.m_fXAxisRevTime, e.xTime);
    EXPECT_EQ(w.m_iXAxisNumPeriods, e.xPeriods);
    EXPECT_EQ(w.m_fZAxisAmplitude, e.zAmplitude);
    EXPECT_EQ(w.m_fZAxisRevTime, e.zTime);
    EXPECT_EQ(w.m_iZAxisNumPeriods, e.zPeriods);
    EXPECT_EQ(w.m_fAlphaCenter, e.alphaCenter);
    EXPECT_EQ(w.m_fAlphaEdge, e.alphaEdge);
}

class MaterialTemplatesTest : public gametest::GameObjectTest {
protected:
    void SetUp() override {
        GameObjectTest::SetUp();
        m_iStandard = Row(kStandardMaterial);
    }
    // A row with an identifier of its own, so that the level and the properties can name it.
    int Row(unsigned int classId, const std::vector<int>& values = {}) {
        const int index = GameObjectTest::Row(classId, values);
        g_Templatedb(index)->SetTemplateId(static_cast<DataUnitID>(m_Databases.back()) << 16 | 1u);
        return index;
    }
    void TearDown() override {
        for (Texture* t : m_Textures) t->Release();
        g_Texturedb.FreeTextureProperties();
        g_GameState.SetLevelParams(nullptr);
        GameObjectTest::TearDown();
    }
    // A level whose default material is the given row.
    void Level(int defaultMaterial) {
        const int level = Row(kLevelProperties);
        SetParam(level, LevelPropertiesDef::DefaultMat,
                 static_cast<int>(g_Templatedb.GetIDFromTemplate(defaultMaterial)));
        g_GameState.SetLevelParams(&g_Templatedb(level)->GetParams());
    }
    Texture* MakeTexture(int material) {
        Texture* t = g_Texturedb.CreateUniqueTexture(8, 8, 32, 0, nullptr);
        t->SetClassTemplate(material);
        m_Textures.push_back(t);
        return t;
    }
    int m_iStandard = -1;
    std::vector<Texture*> m_Textures;
};

TEST_F(MaterialTemplatesTest, TexturesOfOneWaterMaterialShareOneRecordAndSkipMissingBumps) {
    const int bump = Row(kWaveBump, {0x50123, F(90.0f), F(8.0f), F(4.0f), F(0.5f)});
    // The water row's own values, then its bump list: a missing template, then the bump.
    std::vector<int> values(Water::kNumParams, 0);
    const float floats[] = {0.25f, 3.0f, 0, 0.125f, 5.0f, 0, 0.4f, 0.6f};
    for (int i = 0; i < 8; ++i) values[size_t(Water::XAxisAmplitude + i)] = F(floats[i]);
    values[Water::XAxisNumPeriods] = 3;
    values[Water::ZAxisNumPeriods] = 4;
    values[Water::WaveBumps] = Water::kNumParams | (2 << 16);
    values.push_back(-1);
    values.push_back(bump);
    const int water = Row(kWaterMaterial, values);
    Level(m_iStandard);

    Texture* a = MakeTexture(water);
    Texture* b = MakeTexture(water);
    AttachTextureProperty(a);
    AttachTextureProperty(b);
    auto* w = static_cast<ProcWaterTx*>(a->GetPropertyClass());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Type(), eTexPropProcWaterTx);
    EXPECT_EQ(b->GetPropertyClass(), w) << "one record per material";
    EXPECT_EQ(w->GetKey(), static_cast<int>(g_Templatedb.GetIDFromTemplate(water)));
    ExpectWaves(*w, {0.25f, 3.0f, 3, 0.125f, 5.0f, 4, 0.4f, 0.6f});
    ASSERT_EQ(w->m_daBumps.Count(), 1) << "the missing entry is skipped, the second texture adds none";
    const WaveBump& r = w->m_daBumps[0];
    EXPECT_EQ(r.m_Waveform, 0x50123u);
    EXPECT_EQ(r.m_fSpeed, 8.0f);
    EXPECT_EQ(r.m_fInvStretch, 0.25f);
    EXPECT_NEAR(r.m_fCos, 0.0f, 1e-6f);
    EXPECT_NEAR(r.m_fSin, 1.0f, 1e-6f);
    EXPECT_EQ(r.m_fAmplitude, 0.5f);
    EXPECT_EQ(g_Texturedb.NumProperties(), 1);
}

TEST_F(MaterialTemplatesTest, RegistryDefaultsFillAWaterMaterialAndATextureSet) {
    const int water = Row(kWaterMaterial);
    const int set = Row(kTextureSet, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,       0,       0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, F(0.5f), F(3.0f), F(1.5f)});
    Level(m_iStandard);
    Texture* t = MakeTexture(water);
    AttachTextureProperty(t);
    auto* w = static_cast<ProcWaterTx*>(t->GetPropertyClass());
    ASSERT_NE(w, nullptr);
    ExpectWaves(*w, {0.075f, 7.0f, 1, 0.05f, 6.0f, 2, 0.2f, 0.9f});
    EXPECT_EQ(w->m_daBumps.Count(), 0);

    Texture* s = MakeTexture(set);
    AttachTextureProperty(s);
    auto* p = static_cast<ProcTxTransSet*>(s->GetPropertyClass());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Type(), eTexPropProcTxTransSet);
    EXPECT_EQ(p->GetBaseTiling(), 2);
    EXPECT_EQ(p->GetDefaultWeight(), 0.5f);
    EXPECT_EQ(p->GetSplatFadeDistance(), 3.0f * 2048.0f) << "level units to world units";
    EXPECT_EQ(p->GetNoiseFadeDistance(), 1.5f * 2048.0f);
}

TEST_F(MaterialTemplatesTest, TheLevelDefaultStandsInForTexturesThatNameNone) {
    Texture* none = MakeTexture(-1);
    AttachTextureProperty(none);
    EXPECT_EQ(none->GetPropertyClass(), nullptr) << "no level parameters yet";
    Level(m_iStandard);
    AttachTextureProperty(none);
    EXPECT_EQ(none->GetPropertyClass(), nullptr) << "a standard material gives no property";
    EXPECT_EQ(GetClassTemplateFromTexture(none->GetID()), g_Templatedb(m_iStandard));

    const int water = Row(kWaterMaterial);
    Texture* own = MakeTexture(water);
    EXPECT_EQ(GetClassTemplateFromTexture(own->GetID()), g_Templatedb(water));
    own->SetState(eDataUnitPending);
    EXPECT_EQ(GetClassTemplateFromTexture(own->GetID()), g_Templatedb(m_iStandard))
        << "a texture still loading reports the level's default";
    own->SetState(eDataUnitValid);
    Level(water);
    AttachTextureProperty(none);
    EXPECT_NE(dynamic_cast<ProcWaterTx*>(none->GetPropertyClass()), nullptr);
}

}  // namespace materialtemplatestest_cpp
}  // namespace
