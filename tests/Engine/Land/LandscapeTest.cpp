// The landscape record, its layer resource (as the level tool writes it) and its faults.
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/DebugMenu/EngineStats.h"
#include "Engine/Land/LandTestSupport.h"
#include "support/IopTestSupport.h"

namespace landtest {
namespace {
namespace landscapetest_cpp {

using LandscapeCore = LandTest;

TEST_F(LandscapeCore, SizeIsRefusedFrom1025On) {
    EXPECT_EQ(land.SetSize(1024, 1024), 0);
    EXPECT_EQ(land.SetSize(1025, 10), 1);
    EXPECT_EQ(land.SetSize(10, 1025), 1);
    EXPECT_EQ(land.Width(), 1024u);
    EXPECT_EQ(land.Height(), 1024u);
    EXPECT_FLOAT_EQ(land.WorldWidth(), 1024.0f * 2048.0f);
}

TEST_F(LandscapeCore, LayersComeFromChunksOf64InReverseOrder) {
    for (int i = 0; i < 65; ++i) ASSERT_EQ(land.AddLayer(2, 2, VECTOR3D(0, 0, 0)), 0);
    EXPECT_EQ(land.LayerChunkCount(), 2);
    // Within a chunk the last constructed record comes off the free list first.
    EXPECT_EQ(land.GetLayer(1), land.GetLayer(0) - 1);
    EXPECT_EQ(land.GetLayer(-1), nullptr);
    EXPECT_EQ(land.GetLayer(65), nullptr);
    const Layer* l = land.GetLayer(0);
    EXPECT_EQ(l->Type(), eLayerFloor);
    EXPECT_FLOAT_EQ(l->GetGlobalLighting().m_vAmbient.x, 0.4375f);
    EXPECT_FLOAT_EQ(l->GetGlobalLighting().m_vDirection.y, 0.5773503f);
}

TEST_F(LandscapeCore, IdLookupTakesTheLowerIndexAndMovesKeepOrder) {
    for (int i = 0; i < 5; ++i) {
        land.AddLayer(1, 1, VECTOR3D(0, 0, 0));
        land.GetLayer(i)->SetID(i == 3 ? 1 : 10 + i);  // A B C D E; D shares id 1 with none
    }
    land.GetLayer(4)->SetID(1);
    EXPECT_EQ(land.GetLayerIndexFromId(1), 3);
    EXPECT_EQ(land.GetLayerIndexFromId(99), -1);
    Layer* abcde[5];
    for (int i = 0; i < 5; ++i) abcde[i] = land.GetLayer(i);
    land.MoveLayerBefore(3, 1);  // A D B C E
    const Layer* want1[5] = {abcde[0], abcde[3], abcde[1], abcde[2], abcde[4]};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(land.GetLayer(i), want1[i]) << i;
    land.MoveLayerBefore(1, 3);  // from A D B C E: A B D C E
    const Layer* want2[5] = {abcde[0], abcde[1], abcde[3], abcde[2], abcde[4]};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(land.GetLayer(i), want2[i]) << i;
    land.DeleteLayer(0);
    EXPECT_EQ(land.NumLayers(), 4);
    EXPECT_EQ(land.GetLayer(0), abcde[1]);
}

TEST_F(LandscapeCore, WorldRectTruncatesTowardZero) {
    RECT r;
    GetWorldRect(AlignedBoundingBox(VECTOR3D(-100, 0, 0), VECTOR3D(1023, 0, 1024)), r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 1);
}

TEST_F(LandscapeCore, LayerHeightEncodingAndBoxes) {
    land.AddLayer(2, 2, VECTOR3D(-3000, 100, 0));
    Layer* l = land.GetLayer(0);
    l->SetOrigin(-3000, 100, 0);
    EXPECT_EQ(l->GetXOrigin(), -1);
    l->m_daVertHeights[0] = 0x8000;
    EXPECT_FLOAT_EQ(l->VertHeight(0, 0), 100.0f);
    l->m_daVertHeights[0] = 0;
    EXPECT_FLOAT_EQ(l->VertHeight(0, 0), 100.0f - 65536.0f);
    l->m_daVertHeights[0] = 0xFFFF;
    EXPECT_FLOAT_EQ(l->VertHeight(0, 0), 100.0f + 65534.0f);
    l->SetVertHeight(0, 0, 103.9f);
    EXPECT_EQ(l->VertHeightInternal(0, 0), 0x8001);
    l->SetType(eLayerCeiling);
    for (int i = 0; i < 9; ++i) l->m_daVertHeights[i] = static_cast<uint16_t>(0x8000 + 4950);  // y 10000
    l->UpdateBoundingBox();
    EXPECT_FLOAT_EQ(l->GetABBForCull().min.y, 0.0f);
    EXPECT_FLOAT_EQ(l->GetABBForCull().max.y, 10000.0f + 2048.0f);
    l->SetType(eLayerFloor);
    l->UpdateBoundingBox();
    EXPECT_FLOAT_EQ(l->GetABBForCull().max.y, 10000.0f + 2048.0f + 4000000.0f);
    EXPECT_TRUE(l->HaveLayerLinksChanged() == false);
    l->SetLayerLinksChanged();
    EXPECT_TRUE(l->HaveLayerLinksChanged());
    EXPECT_FALSE(l->HaveLayerLinksChanged());
    // Without colours a vertex is opaque white: half intensity in red, green and blue, alpha 0x80.
    EXPECT_EQ(l->VertColor(nullptr, 0, 0).GetPacked(), 0x807F7F7Fu);
}

TEST_F(LandscapeCore, ProceduralVertexStateIsComputedWhenFirstAskedFor) {
    LandTextureSlot moving, water;
    moving.m_dwFlags = 0x4;
    water.m_dwFlags = 0x10;
    land.SetTextureSlot(3, moving);
    land.SetTextureSlot(5, water);
    // Per layer: the flag of vertex (1, 1), then whether the layer has procedural vertices and
    // whether bit 20 (a slot with 0x10) is set. A vertex with 0x100 has no slot.
    const struct {
        uint16_t flag;
        bool procedural, bit20;
    } cases[] = {{0, false, false}, {3, true, false}, {0x100 | 3, false, false}, {5, true, true}};
    for (const auto& c : cases) {
        ASSERT_EQ(land.AddLayer(2, 2, VECTOR3D(0, 0, 0)), 0);
        Layer* l = land.GetLayer(land.NumLayers() - 1);
        l->SetVertFlag(1, 1, c.flag);
        EXPECT_EQ(l->HasProceduralVerts(), c.procedural) << c.flag;
        EXPECT_EQ((l->GetFlags() & 0x100000) != 0, c.bit20) << c.flag;
        // Computed once: a later change of the vertex is not seen.
        l->SetVertFlag(1, 1, 3);
        EXPECT_EQ(l->HasProceduralVerts(), c.procedural) << c.flag;
    }
}

// ---- the resource, as the writer makes it ---------------------------------------------------

using LayerResource = LandTest;

TEST_F(LayerResource, TwoLayersRoundTripWithOneTextureTable) {
    json a = Flat(7, 2, 3, 4, 2, 500.0f);
    a["texture"] = 4242;
    json b = Flat(9, 4, 3, 2, 2, 900.0f, "ceiling");
    b["texture"] = 4242;
    b["uniformNormal"] = true;
    b["lighting"] = {
        {"azimuth", 0}, {"elevation", 90}, {"colour", {255, 0, 0}}, {"ambient", {0, 0, 255}}, {"word", 77}};
    ASSERT_EQ(Load(land, json{{"layers", {a, b}}, {"compress", true}}), 0) << land.GetReadError().message;
    ASSERT_EQ(land.NumLayers(), 2);
    const Layer* la = land.GetLayer(0);
    const Layer* lb = land.GetLayer(1);
    EXPECT_EQ(la->GetID(), 7);
    EXPECT_EQ(la->Width(), 4);
    EXPECT_EQ(la->GetXOrigin(), 2);
    EXPECT_FLOAT_EQ(la->GetOrigin().z, 3 * 2048.0f);
    EXPECT_TRUE(la->IsFlat());
    EXPECT_EQ(la->m_daVertHeights.Count(), 1);
    EXPECT_FLOAT_EQ(la->VertHeight(3, 1), 500.0f);
    EXPECT_EQ(lb->Type(), eLayerCeiling);
    EXPECT_TRUE(lb->AreNormalsUniform());
    EXPECT_EQ(lb->GetGlobalLighting().m_dwWord, 77u);
    EXPECT_FLOAT_EQ(lb->GetGlobalLighting().m_vColor.x, 1.0f);
    EXPECT_FLOAT_EQ(lb->GetGlobalLighting().m_vAmbient.z, 1.0f);
    EXPECT_NEAR(lb->GetGlobalLighting().m_vDirection.y, 1.0f, 1e-6f);
    // One table for the landscape: both layers' elements name entry 0.
    EXPECT_EQ(land.GetLandMaterials().Size(), 1);
    EXPECT_EQ(lb->Elem(1, 1)->m_wTexture, 0);
    EXPECT_EQ(land.ElemTexture(1, VECTOR3D(4.5f * 2048, 0, 3.5f * 2048)), 4242u);
    // Visibility sets list every layer; each layer's own position is its index.
    EXPECT_EQ(lb->GetVisSetIndex(), 1);
    EXPECT_EQ(la->FirstOverlap(), 0);
    EXPECT_EQ(la->LastOverlap(), 1);
    EXPECT_FLOAT_EQ(land.GetABB().max.y, 900.0f);
}

TEST_F(LayerResource, HeightMapVertexWordsAndTexturesDecode) {
    const testsupport::TempDisc folder;  // one per run: parallel runs must not share it
    const std::filesystem::path dir = folder.Root();
    tools::GrayImage hm{3, 3, {0, 100, 200, 300, 65534, 500, 600, 700, 800}};
    tools::GrayImage tex{2, 2, {0, 1, 2, 1}};
    std::string e;
    ASSERT_TRUE(tools::WriteGrayPng(dir / "h.png", hm, 16, &e)) << e;
    ASSERT_TRUE(tools::WriteGrayPng(dir / "t.png", tex, 8, &e)) << e;
    json l{{"id", 1},
           {"origin", {0, 0}},
           {"size", {2, 2}},
           {"base", 1000},
           {"heightmap", "h.png"},
           {"heightScale", 65535},
           {"textures", {{"image", "t.png"}, {"ids", {55, -1, 66}}}},
           {"vertexFlags", 0x234},
           {"diagonal", "none"}};
    ASSERT_EQ(Load(land, Resource(json{{"layers", {l}}, {"compress", false}}, dir)), 0)
        << land.GetReadError().message;
    const Layer* L = land.GetLayer(0);
    EXPECT_FALSE(L->IsFlat());
    // World height = base + sample, stored in 2-unit steps.
    EXPECT_FLOAT_EQ(L->VertHeight(1, 1), 1000.0f + 65534.0f);
    EXPECT_FLOAT_EQ(L->VertHeight(1, 0), 1100.0f);
    EXPECT_FLOAT_EQ(L->VertHeight(2, 2), 1800.0f);
    // Quadrant bits ride in bits 12-15: the middle vertex has all four elements, a corner one.
    EXPECT_EQ(L->VertFlag(1, 1), 0xF234);
    EXPECT_EQ(L->VertFlag(0, 0), 0x8234);
    EXPECT_EQ(L->VertFlag(2, 2), 0x1234);
    // A negative id keeps its low 16 bits and sets 0x30; ids are numbered by first use.
    EXPECT_EQ(L->Elem(0, 0)->m_wTexture, 0);
    EXPECT_EQ(L->Elem(1, 0)->m_wTexture, 0xFFFF);
    EXPECT_EQ(L->Elem(1, 0)->m_wFlags & 0x30, 0x30);
    EXPECT_EQ(L->Elem(0, 1)->m_wTexture, 1);
    EXPECT_EQ(land.ElemTexture(0, VECTOR3D(3000, 0, 100)), 0u);  // index 0xFFFF
}

// Hand-made resources for what the writer never produces.
Bytes Header(uint32_t id, uint32_t w, uint32_t h, uint32_t fileFlags, std::vector<int32_t> vis) {
    Bytes b;
    b.U32(id).U32(w).U32(h).U32(0).U32(0).U32(0).F32(0.0f).U16(0).U32(fileFlags);
    b.F32(0).F32(0).U32(0).U32(0).U32(0).U32(static_cast<uint32_t>(vis.size()));
    for (int32_t v : vis) b.U32(static_cast<uint32_t>(v));
    b.U32(0);  // no splats
    const uint32_t normals = (fileFlags & 4) ? 1 : (w + 1) * (h + 1);
    for (uint32_t i = 0; i < normals; ++i) b.U32(0x7F007F00);
    b.U32(0);  // lighting id
    return b;
}

void Block(Bytes& b, uint32_t w, uint32_t h, const std::vector<uint32_t>& words, uint16_t height,
           int32_t texture) {
    Bytes raw;
    for (uint32_t v = 0; v < (w + 1) * (h + 1); ++v) raw.U32(v < words.size() ? words[v] : 0).U16(height);
    for (uint32_t e = 0; e < w * h; ++e) {
        raw.U16(0).U32(static_cast<uint32_t>(texture));
        for (int k = 0; k < 16; ++k) raw.b.push_back(0);
    }
    b.U32(static_cast<uint32_t>(raw.b.size()));
    b.b.insert(b.b.end(), raw.b.begin(), raw.b.end());
}

TEST_F(LayerResource, VertexWordsAndUniformForms) {
    Bytes r;
    r.U32(1);
    Bytes h = Header(3, 1, 1, 0x4 | 0x10, {5 - 5});
    r.b.insert(r.b.end(), h.b.begin(), h.b.end());
    r.U32(0);
    Block(r, 1, 1, {0xA0234, 0xFFFFFFFF, 0xF000, 0x0}, 0x8000, -1);
    ASSERT_EQ(Load(land, r.b), 0) << land.GetReadError().message;
    const Layer* L = land.GetLayer(0);
    EXPECT_EQ(L->VertFlag(0, 0), 0xA234);
    EXPECT_EQ(L->VertFlag(1, 0), 0xFFFF);
    EXPECT_EQ(L->VertFlag(0, 1), 0);
    EXPECT_FALSE(L->UniformVertFlags());
    EXPECT_TRUE(L->IsFlat());
    EXPECT_TRUE(L->AreNormalsUniform());
    EXPECT_EQ(L->Elem(0, 0)->m_wTexture, 0xFFFF);
    EXPECT_EQ(L->GetVisSetIndex(), 0);
}

TEST_F(LayerResource, NoLayersAndEdgeOnlyNeighboursDoNotOverlap) {
    Bytes empty;
    empty.U32(0).U32(0);
    EXPECT_EQ(Load(land, empty.b), 0);
    EXPECT_EQ(land.NumLayers(), 0);
    // Two layers sharing only an edge.
    json a = Flat(1, 0, 0, 2, 2, 0), b = Flat(2, 2, 0, 2, 2, 0);
    a["visible"] = {2, 1};  // the own index is not first in the file
    ASSERT_EQ(Load(land, json{{"layers", {a, b}}}), 0);
    const Layer* la = land.GetLayer(0);
    EXPECT_EQ(la->FirstOverlap(), 0);
    EXPECT_EQ(la->LastOverlap(), 0);
}

// ---- faults: everything from the file is checked before it is used -------------------------

std::vector<uint8_t> SmallResource(bool compress) {
    json a = Flat(1, 0, 0, 3, 2, 100.0f);
    a["splat"] = {{"base", 9000}, {"size", 128}, {"texels", {0, 128, 0, 128}}};
    json b = Flat(2, 1, 1, 2, 2, 300.0f, "water");
    return Resource(json{{"layers", {a, b}}, {"compress", compress}});
}

TEST_F(LayerResource, EveryCutShortResourceIsRefusedWithACode) {
    for (bool compress : {false, true}) {
        const std::vector<uint8_t> whole = SmallResource(compress);
        ASSERT_EQ(Load(land, whole), 0);
        land.Reset();
        EXPECT_EQ(Load(land, std::vector<uint8_t>{}), 0);  // an empty resource: no layers
        EXPECT_EQ(land.NumLayers(), 0);
        for (size_t n = 1; n < whole.size(); ++n) {
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
            const int r = Load(land, cut);
            ASSERT_LT(r, 0) << n << " of " << whole.size();
            EXPECT_EQ(land.GetReadError().code, r);
            EXPECT_NE(land.GetReadError().message[0], 0);
            EXPECT_EQ(land.NumLayers(), 0);  // nothing of a refused resource stays
        }
    }
}

TEST_F(LayerResource, LyingFieldsAreRefused) {
    struct Case {
        const char* what;
        void (*edit)(Bytes&);
        int code;
    };
    const Case cases[] = {
        {"layer count beyond the resource", [](Bytes& b) { b.b[0] = 0xFF, b.b[1] = 0xFF; },
         kLandReadTruncated},
        {"width 1025", [](Bytes& b) { b.b[8] = 0x01, b.b[9] = 0x04; }, kLandReadBadSize},
        {"width 0", [](Bytes& b) { b.b[8] = 0; }, kLandReadBadSize},
        {"visibility index beyond the layers", [](Bytes& b) { b.b[62] = 2; }, kLandReadBadIndex},
        {"negative visibility index", [](Bytes& b) { b.b[65] = 0x80; }, kLandReadBadIndex},
        {"raw block longer than the layer's buffer",
         [](Bytes& b) {
             const size_t at = b.b.size() - (4 * 6 + 22 + 4);
             b.b[at] = 0x00, b.b[at + 1] = 0x10;  // 4096 bytes for a 1 x 1 layer
             b.b.resize(b.b.size() + 4096);
         },
         kLandReadBadBlock},
        {"raw block shorter than its records",
         [](Bytes& b) {
             const size_t at = b.b.size() - (4 * 6 + 22 + 4);
             b.b[at] = 10;
         },
         kLandReadBadBlock},
    };
    for (const Case& c : cases) {
        Bytes r;
        r.U32(1);
        Bytes h = Header(3, 1, 1, 0, {0});
        r.b.insert(r.b.end(), h.b.begin(), h.b.end());
        r.U32(0);
        Block(r, 1, 1, {}, 0x8000, 5);
        ASSERT_EQ(Load(land, r.b), 0) << c.what;
        land.Reset();
        c.edit(r);
        EXPECT_EQ(Load(land, r.b), c.code) << c.what << ": " << land.GetReadError().message;
        EXPECT_EQ(land.NumLayers(), 0);
    }
}

TEST_F(LayerResource, CompressedBlockThatIsNotItsLayerIsRefused) {
    json a = Flat(1, 0, 0, 2, 2, 0);
    std::vector<uint8_t> r = Resource(json{{"layers", {a}}, {"compress", true}});
    ASSERT_EQ(Load(land, r), 0);
    land.Reset();
    r[r.size() - 3] ^= 0x55;  // the stream's checksum no longer matches
    EXPECT_EQ(Load(land, r), kLandReadBadBlock);
    EXPECT_NE(std::strstr(land.GetReadError().message, "layer 0"), nullptr);
}

TEST_F(LayerResource, SplatHintsAreReadAndCheckedAgainstTheirLayer) {
    json a = Flat(1, 0, 0, 14, 12, 0);
    a["splat"] = {{"base", 9000}, {"size", 256}, {"texels", {1, 2, 3, 4}}};
    std::vector<uint8_t> r = Resource(json{{"layers", {a}}, {"compress", false}});
    ASSERT_EQ(Load(land, r), 0) << land.GetReadError().message;
    Layer* L = land.GetLayer(0);
    EXPECT_EQ(L->GetSplatBaseTextureID(), 9000u);
    EXPECT_EQ(L->GetSplatBaseTexels().right, 2);
    EXPECT_EQ(L->GetSplatBaseTexels().top, 3);
    ASSERT_EQ(L->GetSplatHints().Count(), 4);
    const LayerSplatHint& h = L->GetSplatHints()[3];
    EXPECT_EQ(h.m_rcElems.left, 7);
    EXPECT_EQ(h.m_rcElems.top, 6);
    EXPECT_EQ(h.m_nTextureIDs, 1);
    EXPECT_EQ(h.m_aTextureIDs[0], 101u);
    EXPECT_EQ(h.m_EVHints.m_iWidth, 8);
    // A plane whose size does not match its rectangle is refused.
    land.Reset();
    const size_t hints = 4 + 7 * 4 + 2 + 4 + 8 + 12 + 4 + 4 + 4 + 20 + 4;  // first hint's left field
    r[hints + 4 * 5 + 4] = 9;                                              // first hint's plane width
    EXPECT_EQ(Load(land, r), kLandReadBadHint);
}

TEST_F(LayerResource, FreedAndReusedForASecondLevelLeavesNothingBehind) {
    const std::vector<uint8_t> r = SmallResource(true);
    ASSERT_EQ(Load(land, r), 0);
    land.Reset();
    Layer::FreeLinkNodeHeap();
    const uint32_t before = EngineReadHeapFigures().used;
    for (int level = 0; level < 3; ++level) {
        ASSERT_EQ(Load(land, r), 0);
        Object o;
        o.SetPosition(VECTOR3D(1000, 200, 1000));
        land.AssociateObjectToLayers(&o, -1);
        EXPECT_EQ(o.GetLayerIndex(), 0);
        land.DisassociateObjectFromLayers(&o);
        land.Reset();
        Layer::FreeLinkNodeHeap();
        EXPECT_EQ(EngineReadHeapFigures().used, before) << level;
        EXPECT_EQ(land.NumLayers(), 0);
    }
}

}  // namespace landscapetest_cpp
}  // namespace
}  // namespace landtest
