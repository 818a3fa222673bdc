#include "Engine/Render/RenderTestSupport.h"
#include "Engine/Texture/MaterialTable.h"
#include "Engine/Texture/TextureMatrix.h"
#include "TextureTestSupport.h"

TEST(TextureDataBase, LookUpsUniqueTexturesAndProperties) {
    EXPECT_EQ(g_Texturedb.GetTextureFromId(0x00050000), nullptr);
    Texture* t = g_Texturedb.CreateUniqueTexture(32, 32, 32, 0x400001, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsValid());
    EXPECT_TRUE(t->IsUnique());
    EXPECT_EQ(t->GetReferenceCount(), 1);
    EXPECT_EQ(t->Width(), 32);
    const DataUnitID id = t->GetID();
    t->Release();
    EXPECT_FALSE(g_Texturedb.DoesExist(id)) << "a run-time texture leaves with its last reference";
    const int pending = g_Texturedb.NumPending();
    EXPECT_EQ(g_Texturedb.CreateUniqueTexture(32, 32, 32, 0xC0000000u, nullptr), nullptr);
    EXPECT_EQ(g_Texturedb.NumPending(), pending) << "the refused unit is counted out";

    auto* p = static_cast<ProcTxTransSet*>(g_Texturedb.CreateTextureProperty(7, eTexPropProcTxTransSet));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(g_Texturedb.GetTextureProperty(7, eTexPropProcTxTransSet), p);
    EXPECT_EQ(p->GetDefaultWeight(), 1.0f);
    EXPECT_EQ(p->GetBaseTiling(), 1);
    EXPECT_EQ(p->GetSplatFadeDistance(), 1.0f);
    EXPECT_EQ(p->GetNoiseFadeDistance(), 0.0f);
    EXPECT_EQ(g_Texturedb.GetTextureProperty(7, eTexPropProcWaterTx), nullptr);
    EXPECT_EQ(g_Texturedb.CreateTextureProperty(7, static_cast<ETextureProperty>(5)), nullptr);
    g_Texturedb.FreeTextureProperties();
    EXPECT_EQ(g_Texturedb.NumProperties(), 0);
}

TEST(TextureDataBase, RecycleLooksOnlyWhenTheCacheIsFull) {
    TextureDataBase db(0);
    Texture probe(0x50001);
    EXPECT_EQ(db.Recycle(&probe, 4096), nullptr) << "no limit";
    db.SetMemoryLimit(1 << 20);
    EXPECT_EQ(db.Recycle(&probe, 4096), nullptr) << "room left";
}

TEST(TextureDataBase, AdjustTemplateIndexDropsRemovedTemplates) {
    std::vector<Texture*> made;
    for (int index : {9, 10, 14, 15, 20}) {
        Texture* t = g_Texturedb.CreateUniqueTexture(8, 8, 32, 0, nullptr);
        t->SetClassTemplate(index);
        made.push_back(t);
    }
    g_Texturedb.AdjustTemplateIndex(10, -5);
    const int expected[] = {9, -1, -1, 10, 15};
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i]->GetClassTemplate(), expected[i]) << i;
        made[i]->Release();
    }
}

namespace {

// Textures of a material table, made at run time with the animation flags of their slots.
struct AnimTable {
    MaterialTable table;
    std::vector<Texture*> textures;
    explicit AnimTable(std::initializer_list<unsigned int> flags) {
        for (unsigned int f : flags) {
            Texture* t = g_Texturedb.CreateUniqueTexture(8, 8, 32, f, nullptr);
            textures.push_back(t);
            table.AddTextureNoDuplicates(t->GetID());
        }
    }
    ~AnimTable() {
        for (Texture* t : textures) t->Release();
    }
    DataUnitID Id(int i) const { return textures[static_cast<size_t>(i)]->GetID(); }
};

constexpr unsigned int kNext = Texture::kNextAnimFrame;
constexpr unsigned int Rate(int r) { return static_cast<unsigned int>(r) << 8; }

}  // namespace

TEST(MaterialAnim, ALoopingRunShowsEachFrameAndRestarts) {
    AnimTable a({Rate(4), kNext, kNext, 0});
    MaterialAnimTable anim;
    anim.Initialize(&a.table);
    std::vector<DataUnitID> shown;
    for (int i = 0; i < 6; ++i) {
        anim.Animate(0.25f);
        shown.push_back(anim.GetTextureId(0));
    }
    ASSERT_EQ(anim.NumSequences(), 1);
    EXPECT_EQ(anim.GetSequence(0)->m_iLast, 2);
    EXPECT_FLOAT_EQ(anim.GetSequence(0)->m_fPeriod, 0.25f);
    const std::vector<DataUnitID> expected = {a.Id(1), a.Id(2), a.Id(0), a.Id(1), a.Id(2), a.Id(0)};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(anim.GetTextureId(3), a.Id(3));
    EXPECT_EQ(a.table.GetTextureId(0), a.Id(0)) << "the model's table is untouched";
    anim.Free();
}

TEST(MaterialAnim, PlayOnceRunsStopAndTwoRunsKeepTheirRates) {
    AnimTable a({Rate(10), kNext, kNext});
    MaterialAnimTable once;
    once.Initialize(&a.table);
    once.GetSequence(0)->m_dwMode = TxAnimSequence::kPlayOnce;
    for (int i = 0; i < 5; ++i) once.Animate(0.1f);
    EXPECT_EQ(once.GetTextureId(0), a.Id(2));
    EXPECT_TRUE(once.GetSequence(0)->HasEnded());
    once.Free();

    AnimTable b({Rate(2), kNext, Rate(5), kNext});
    MaterialAnimTable two;
    two.Initialize(&b.table);
    ASSERT_TRUE(two.SequencesBuilt(true));
    ASSERT_EQ(two.NumSequences(), 2);
    EXPECT_EQ(two.GetSequence(0)->m_iFirst, 0);
    EXPECT_EQ(two.GetSequence(0)->m_iLast, 1);
    EXPECT_FLOAT_EQ(two.GetSequence(0)->m_fPeriod, 0.5f);
    EXPECT_EQ(two.GetSequence(1)->m_iFirst, 2);
    EXPECT_FLOAT_EQ(two.GetSequence(1)->m_fPeriod, 0.2f);
    two.Free();

    AnimTable still({Rate(3), 0});
    MaterialAnimTable none;
    none.Initialize(&still.table);
    none.Animate(1.0f);
    EXPECT_FALSE(none.DoesAnimate());
    EXPECT_EQ(none.GetMaterialTable(), &still.table) << "no private copy";
    none.Free();
}

TEST(MaterialTable, SlotsLookUpsAndTextureMatrix) {
    MaterialTable t;
    t.Allocate(3);
    t.SetTexture(2, 0x50009);
    t.AddTextureNoDuplicates(0x50003);
    EXPECT_EQ(t.AddTextureNoDuplicates(0x50003), 3);
    EXPECT_EQ(t.Size(), 4);
    EXPECT_EQ(t.GetMaterialByTextureId(0x50009), 2);
    EXPECT_EQ(t.GetMaterialByTextureId(0x50077), -1);
    EXPECT_EQ(t.GetTexture(-1), nullptr);
    EXPECT_EQ(t.GetTexture(4), nullptr);
    EXPECT_TRUE(MaterialTable().Prefetch(0) == 3);
    TextureMatrix m{{1, 0, 0, 0.5f, 0, 0, 1, 0}};
    VertexUV uv;
    m.ComputeVertexUV(VECTOR3D(2, 7, 3), &uv);
    EXPECT_FLOAT_EQ(uv.u, 2.5f);
    EXPECT_FLOAT_EQ(uv.v, 3.0f);
    EXPECT_FLOAT_EQ(m.ComputeU(VECTOR3D(-4, 1, 1)), -3.5f);
    EXPECT_FLOAT_EQ(m.ComputeV(VECTOR3D(-4, 1, 1)), 1.0f);
    // The renderer's texture stage keeps the same matrix type, by pointer.
    StateRecordingRenderer r;
    r.HW_SetTextureMatrix(&m, 1);
    EXPECT_EQ(r.GetTextureMatrix_txMat(), &m);
    EXPECT_EQ(r.GetTextureMatrix_Stage(), 1);
}
