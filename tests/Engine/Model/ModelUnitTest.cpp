// The model unit: unique copies and the arrays they share, own and free; the allocation family;
// normals, bounds and render flags; static models' links, trees and walks; the memory report.
#include <cmath>
#include <cstring>
#include <vector>

#include "ModelTestSupport.h"

namespace {
namespace modelunittest_cpp {

using namespace modeltest;

class ModelUnitTest : public ModelLoaderFixture {
protected:
    void SetUp() override {
        ModelLoaderFixture::SetUp();
        WriteModels({{1, FullModel()}});
        src = Load(1);
        ASSERT_TRUE(src->IsValid());
    }
    void TearDown() override {
        if (src) src->Release();
        ModelLoaderFixture::TearDown();
    }
    Model* src = nullptr;
};

TEST_F(ModelUnitTest, UniqueCopySharesWhatItDoesNotChangeAndFreesNoneOfIt) {
    const int refs = src->GetReferenceCount();
    const std::vector<VECTOR3D> vertices(src->GetVertices(), src->GetVertices() + src->GetNumVertices());
    StaticModel* u = g_Modeldb.CreateUniqueStaticModel(src);
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(u->IsValid());
    EXPECT_TRUE(u->IsUnique());
    EXPECT_EQ(src->GetReferenceCount(), refs + 1);
    EXPECT_EQ(u->GetSourceModel(), src);
    EXPECT_EQ(u->GetSourceModelID(), src->GetID());
    EXPECT_EQ(u->GetVertices(), src->GetVertices());
    EXPECT_EQ(u->GetPolygons(), src->GetPolygons());
    EXPECT_EQ(u->GetPolygonUVs(), src->GetPolygonUVs());
    EXPECT_EQ(u->GetNormals(), src->GetNormals());
    EXPECT_EQ(u->GetVBMeshLODs(), src->GetVBMeshLODs());
    EXPECT_EQ(u->GetCloth(), src->GetCloth());
    EXPECT_EQ(u->GetCLOD(), nullptr);
    EXPECT_EQ(u->GetBoxNodes(), static_cast<StaticModel*>(src)->GetBoxNodes());
    EXPECT_EQ(u->GetModelFlags() & Model::kOwnershipMask, 0u);
    EXPECT_EQ(u->GetLowerLOD(), 0u);
    EXPECT_EQ(u->GetMaterials().Size(), 2);
    EXPECT_EQ(u->GetMaterials().GetTextureId(1), src->GetMaterials().GetTextureId(1));
    EXPECT_STREQ(u->GetName(), "Props:grid (unique)");
    ModelMemoryUsage usage;
    u->GetDetailedMemoryUsage(usage);
    EXPECT_EQ(usage.m_dwVertices + usage.m_dwPolygons + usage.m_dwUVCoords + usage.m_dwNormals +
                  usage.m_dwVertexBuffers + usage.m_dwBounding + usage.m_dwOther,
              0u)
        << "a copy counts only what it owns";
    u->Release();  // unique and unreferenced: freed at once
    EXPECT_EQ(src->GetReferenceCount(), refs);
    // The shared arrays are intact (the sanitizer builds see any use after free).
    EXPECT_EQ(std::vector<VECTOR3D>(src->GetVertices(), src->GetVertices() + src->GetNumVertices()),
              vertices);
    EXPECT_GT(static_cast<StaticModel*>(src)->GetBoxNodes()[0].iCapacity, 0);
}

TEST_F(ModelUnitTest, ReallocatingTheVerticesOfACopy) {
    StaticModel* u = g_Modeldb.CreateUniqueStaticModel(src);
    const int n = src->GetNumVertices();
    u->AllocateVertices(n);  // same count: own vertices, the rest still matches
    EXPECT_NE(u->GetVertices(), src->GetVertices());
    EXPECT_TRUE(u->AreVerticesUnique());
    EXPECT_EQ(u->GetVertices()[0], VECTOR3D(0, 0, 0));
    EXPECT_EQ(u->GetVBMeshLODs(), src->GetVBMeshLODs());
    EXPECT_EQ(u->GetNormals(), src->GetNormals());
    u->AllocateVertices(n + 3);  // a new count: meshes, cloth and normals no longer fit
    EXPECT_EQ(u->GetNumVertices(), n + 3);
    EXPECT_EQ(u->GetVBMeshLODs(), nullptr);
    EXPECT_EQ(u->GetCloth(), nullptr);
    EXPECT_EQ(u->GetNormals(), nullptr);
    EXPECT_NE(src->GetVBMeshLODs(), nullptr) << "the source keeps its own";
    EXPECT_NE(src->GetCloth(), nullptr);
    // Own normals of a copy go when the vertices change (the leak check sees them otherwise).
    u->AllocateNormals();
    EXPECT_TRUE(u->AreNormalsUnique());
    u->AllocateVertices(2);
    EXPECT_FALSE(u->AreNormalsUnique());
    EXPECT_EQ(u->GetNormals(), nullptr);
    u->Release();
}

TEST_F(ModelUnitTest, ACopyThatReallocatesSharedPolygonsLeavesTheSourcesUVs) {
    StaticModel* u = g_Modeldb.CreateUniqueStaticModel(src);
    const POLYGONUV* uvs = src->GetPolygonUVs();
    const float u0 = uvs[0].m_afU[2];
    u->AllocatePolygons(src->GetNumPolygons() + 1, true);
    EXPECT_TRUE(u->ArePolygonsUnique());
    EXPECT_NE(u->GetPolygonUVs(), uvs);
    EXPECT_EQ(u->GetNumUVs(), src->GetNumPolygons() + 1);
    EXPECT_EQ(u->GetVBMeshLODs(), nullptr);
    EXPECT_EQ(src->GetPolygonUVs(), uvs);
    EXPECT_EQ(uvs[0].m_afU[2], u0);
    u->AllocatePolygons(2, false);  // its own arrays go, the UVs with them
    EXPECT_FALSE(u->HasPolygonUVs());
    u->Release();
}

TEST_F(ModelUnitTest, CopyOfACopyHoldsTheDatabaseModelAndCopiesWhatTheFirstOwns) {
    StaticModel* first = g_Modeldb.CreateUniqueStaticModel(src);
    first->AllocateVertices(4);
    first->GetVertices()[3] = VECTOR3D(1, 2, 3);
    first->AllocateNormals();
    first->GetNormals()[3] = Normal{0, 127, 0, 127};
    StaticModel* second = g_Modeldb.CreateUniqueStaticModel(first);
    EXPECT_EQ(second->GetSourceModel(), src);
    EXPECT_NE(second->GetVertices(), first->GetVertices());
    EXPECT_EQ(second->GetVertices()[3], VECTOR3D(1, 2, 3));
    EXPECT_NE(second->GetNormals(), first->GetNormals()) << "normals another copy owns are copied";
    first->Release();
    EXPECT_EQ(second->GetNormals()[3].y, 127);
    EXPECT_STREQ(second->GetName(), "Props:grid (unique) (unique)");
    second->Release();
}

TEST_F(ModelUnitTest, LongNamesKeep53CharactersBeforeTheSuffix) {
    tools::ModelHeaderRecord h;
    h.name = std::string(54, 'n');  // "Props:" makes 60
    tools::ModelUnitResources r;
    r.resources.emplace_back(tools::kModelHeaderType, tools::EncodeModelHeader(h));
    src->Release();
    src = nullptr;
    g_Modeldb.FlushAll(true, 0);
    dbman.RemoveAll();
    WriteModels({{2, r}}, "Props");
    Model* m = Load(2);
    ASSERT_EQ(std::strlen(m->GetName()), 60u);
    StaticModel* u = g_Modeldb.CreateUniqueStaticModel(m);
    EXPECT_EQ(std::string(u->GetName()), std::string(m->GetName()).substr(0, 53) + " (unique)");
    u->Release();
    m->Release();
}

TEST_F(ModelUnitTest, RenderFlagsNormalsBoundsAndSizes) {
    // A plain model and a unique copy are taken to have both kinds of polygon.
    auto* plain = static_cast<Model*>(g_Modeldb.CreateUniqueDataUnit(eDataTypeModel));
    plain->DataUnit::Validate();
    EXPECT_EQ(plain->Type(), eGeometryPlain);
    EXPECT_TRUE(plain->Has2Sided());
    EXPECT_TRUE(plain->Has4Vertex());
    plain->Release();
    StaticModel* u = g_Modeldb.CreateUniqueStaticModel(nullptr);
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(u->IsValid());
    EXPECT_TRUE(u->Has2Sided());
    // A loaded static model reflects its polygons, once.
    EXPECT_TRUE(src->Has2Sided());
    EXPECT_TRUE(src->Has4Vertex());
    for (int p = 0; p < src->GetNumPolygons(); ++p) src->GetPolygons()[p].m_wFlags &= ~POLYGON::kTwoSided;
    EXPECT_TRUE(src->Has2Sided()) << "computed once";

    // Normals: area-weighted, zero for unused vertices; a triangle never reads its fourth index.
    u->AllocateVertices(4);
    u->GetVertices()[1] = VECTOR3D(1, 0, 0);
    u->GetVertices()[2] = VECTOR3D(0, 0, 1);
    u->GetVertices()[3] = VECTOR3D(5, 5, 5);
    u->AllocatePolygons(1, false);
    u->GetPolygons()[0] = POLYGON{{0, 1, 2, 60000}, 0, 0};
    Normal* n = u->GetVertexNormals();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n[0].y, 127);
    EXPECT_EQ(n[2].y, 127);
    EXPECT_TRUE(n[3].IsZero());
    // Bounds.
    u->ComputeBoundingBox();
    EXPECT_FLOAT_EQ(u->GetBoundingBox().corner.x, -0.01f);
    EXPECT_FLOAT_EQ(u->GetBoundingBox().edge[1].y, 5.02f);
    u->ComputeBoundingSphere();
    EXPECT_FLOAT_EQ(u->GetBoundingSphere().center.x, 1.5f);
    // Sprites and material capacities.
    for (int polys = 0; polys <= 4; ++polys) {
        u->AllocatePolygons(polys, false);
        EXPECT_EQ(u->IsSprite(), polys < 4) << polys;
    }
    u->AllocateMaterials(8);
    EXPECT_EQ(u->GetMaterials().Capacity(), 16);
    EXPECT_EQ(u->GetMaterials().Size(), 8);
    u->AllocateMaterials(7);
    EXPECT_EQ(u->GetMaterials().Capacity(), 8);
    u->Release();
}

// A packed normal truncates each component times 127 toward zero; a component beyond the unit
// range is held at it and NaN packs as 0, never converted with overflow.
TEST(NormalPacking, ComponentsBeyondTheUnitRangeAndNaNStayInTheirByte) {
    struct Case {
        float in;
        int out;
    } cases[] = {{1.0f, 127},   {-1.0f, -127}, {0.5f, 63},      {-0.5f, -63},      {1.5f, 127},
                 {-3.0f, -127}, {NAN, 0},      {INFINITY, 127}, {-INFINITY, -127}, {1.0e30f, 127}};
    for (const Case& c : cases) {
        Normal n{};
        n.Set(VECTOR3D(c.in, 0.0f, c.in));
        EXPECT_EQ(n.x, c.out) << c.in;
        EXPECT_EQ(n.y, 0);
        EXPECT_EQ(n.z, c.out) << c.in;
        EXPECT_EQ(n.w, 127);
    }
}

TEST_F(ModelUnitTest, MemoryReport) {
    src->Release();
    src = nullptr;
    g_Modeldb.FlushAll(true, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(g_Modeldb.GetMemoryUsage(), 0u);
    std::string empty = testing::internal::GetCapturedStderr();
    EXPECT_NE(empty.find("Model Totals:\n  0(0) static(unique), 0(0) characters(unique)"), std::string::npos);
    EXPECT_NE(empty.find("  Basic:        0(0)\t     0"), std::string::npos) << empty;
    EXPECT_NE(empty.find("  Other:        0(N/A)\t     0"), std::string::npos) << empty;
    EXPECT_EQ(ModelDataBase::KiloBytes(1536), 2);
    EXPECT_EQ(ModelDataBase::KiloBytes(1535), 1);

    src = Load(1);
    StaticModel* u = g_Modeldb.CreateUniqueStaticModel(src);
    ModelMemoryUsage a, b;
    src->GetDetailedMemoryUsage(a);
    u->GetDetailedMemoryUsage(b);
    testing::internal::CaptureStderr();
    EXPECT_EQ(g_Modeldb.GetMemoryUsage(), a.Total() + b.Total());
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("  1(1) static(unique), 0(0) characters(unique)"), std::string::npos) << report;
    char line[64];
    std::snprintf(line, sizeof line, "  Basic:    % 5d(%d)\t % 5d", ModelDataBase::KiloBytes(a.m_dwBasic),
                  ModelDataBase::KiloBytes(b.m_dwBasic), 0);
    EXPECT_NE(report.find(line), std::string::npos) << report;
    u->Release();
}

}  // namespace modelunittest_cpp
}  // namespace
