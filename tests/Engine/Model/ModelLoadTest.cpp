// Loading models: every sub-resource in every order the loader may take, the reading rules of each
// sub-resource, and malformed disc data, which leaves the model invalid while the game goes on.
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <random>

#include "Engine/Anim/Character.h"
#include "ModelTestSupport.h"

namespace {
namespace modelloadtest_cpp {

using namespace modeltest;

// Checks a model loaded from FullModel("grid", 3, 2).
void ExpectFullGrid(Model* m) {
    ASSERT_TRUE(m->IsValid());
    ASSERT_EQ(m->Type(), eGeometryStatic);
    auto* s = static_cast<StaticModel*>(m);
    EXPECT_STREQ(m->GetName(), "Props:grid");
    EXPECT_EQ(m->GetNumPolygons(), 6);
    EXPECT_EQ(m->GetNumVertices(), 16);  // two materials: each row's vertices written once per buffer
    EXPECT_TRUE(m->HasPolygonUVs());
    ASSERT_EQ(m->GetMaterials().Size(), 2);
    EXPECT_EQ(static_cast<uint32_t>(m->GetMaterials().GetTextureId(1)), 0x00100003u);
    ASSERT_TRUE(m->HasVBMesh());
    EXPECT_EQ(m->GetVBMeshLODs()->iCount, 1);
    EXPECT_EQ(m->GetVBMesh(0)->iNumRenderGroups, 2);
    ASSERT_NE(m->GetCLOD(), nullptr);
    EXPECT_EQ(m->GetCLOD()->m_iNumRecords, 2);
    EXPECT_EQ(m->GetCLOD()->m_pRecords[1].m_pEntries[0], 13u);
    ASSERT_NE(m->GetCloth(), nullptr);
    EXPECT_FLOAT_EQ(m->GetCloth()->m_pConstraints[0].m_fRestLength, 1024.0f);
    EXPECT_FLOAT_EQ(m->GetCloth()->m_pConstraints[0].m_fMin, 1024.0f * 0.9f);
    EXPECT_FLOAT_EQ(m->GetCloth()->m_afParams[0], 1.0f);  // p1 is stored fourth
    EXPECT_GT(s->GetNumNodes(), 0);
    EXPECT_EQ(s->GetNodeType(), eBTreeBoxes);
    // Every polygon sits in exactly one leaf of the tool's tree.
    std::vector<int> seen(6, 0);
    for (int i = 0; i < s->GetNumNodes(); ++i)
        for (int p = 0; p < s->GetBoxNodes()[i].iCount; ++p) ++seen[s->GetBoxNodes()[i].pPolygons[p]];
    EXPECT_EQ(seen, std::vector<int>(6, 1));
    // Level units to world units.
    float maxX = 0;
    for (int i = 0; i < m->GetNumVertices(); ++i) maxX = std::max(maxX, m->GetVertices()[i].x);
    EXPECT_FLOAT_EQ(maxX, 0.75f * 2048.0f);
}

class ModelLoadTest : public ModelLoaderFixture {
protected:
    // These tests install their own character class, or none; the animation area's goes back after.
    void SetUp() override {
        ModelLoaderFixture::SetUp();
        Model::SetCharacterClass(nullptr, nullptr);
    }
    void TearDown() override {
        Character::Install();
        ModelLoaderFixture::TearDown();
    }
};

TEST_F(ModelLoadTest, ToolModelLoadsThroughTheResourceServer) {
    WriteModels({{1, FullModel()}});
    Model* m = Load(1);
    ASSERT_NE(m, nullptr);
    ExpectFullGrid(m);
    m->Release();
}

// The eight handlers may run in any order on the loader's thread; each order gives the same model,
// with or without the animation area's character class behind the seam (an absent 520 arriving
// after 519 once turned a static model into an empty character).
TEST_F(ModelLoadTest, EveryCallbackOrderGivesTheSameModel) {
    WriteModels({{1, FullModel()}});  // the database must be known for the header
    const tools::ModelUnitResources res = FullModel();
    std::vector<std::vector<int>> orders;
    std::vector<int> order(8);
    std::iota(order.begin(), order.end(), 0);
    for (int r = 0; r < 8; ++r) {
        std::vector<int> o = order;
        std::rotate(o.begin(), o.begin() + r, o.end());
        orders.push_back(o);
        std::reverse(o.begin(), o.end());
        orders.push_back(o);
    }
    std::mt19937 rng(20);
    for (int i = 0; i < 200; ++i) {
        std::shuffle(order.begin(), order.end(), rng);
        orders.push_back(order);
    }
    for (bool characters : {false, true}) {
        if (characters) Character::Install();
        for (const auto& o : orders) {
            OrderedLoaderScope scope;
            Model* m = g_Modeldb.GetModelFromId(Id(1));
            ASSERT_NE(m, nullptr);
            ASSERT_EQ(scope.loader.Requests().size(), 8u);
            EXPECT_TRUE(m->IsPending());
            scope.loader.Deliver(o, res);
            SCOPED_TRACE(::testing::PrintToString(o) + (characters ? " with characters" : ""));
            EXPECT_EQ(m->Type(), eGeometryStatic);
            ExpectFullGrid(m);
            m->Release();
            g_Modeldb.FlushAll(true, 0);
        }
    }
}

// A unit that holds both a static record (519) and a character record (520) is refused whichever
// comes first: the second would change the class again over the first one's arrays.
TEST_F(ModelLoadTest, StaticAndCharacterRecordsTogetherLeaveTheUnitInvalid) {
    Character::Install();
    WriteModels({{1, FullModel()}});
    tools::ModelUnitResources res = FullModel();
    res.resources.emplace_back(tools::kModelCharacterType, std::vector<uint8_t>(64, 0));
    const std::vector<std::vector<int>> orders = {{0, 1, 2, 3, 4, 5, 6, 7},
                                                  {0, 1, 2, 3, 4, 5, 7, 6},
                                                  {7, 0, 1, 2, 3, 4, 5, 6},
                                                  {6, 7, 0, 1, 2, 3, 4, 5}};
    for (const auto& o : orders) {
        SCOPED_TRACE(::testing::PrintToString(o));
        ErrorSink::Clear();
        OrderedLoaderScope scope;
        Model* m = g_Modeldb.GetModelFromId(Id(1));
        ASSERT_NE(m, nullptr);
        scope.loader.Deliver(o, res);
        EXPECT_TRUE(m->IsInvalid());
        const std::vector<std::string> errors = ErrorSink::Take();
        ASSERT_FALSE(errors.empty());
        // Read first, the zeroed character record is refused for its own sake.
        if (o[0] != 7) {
            EXPECT_NE(errors.back().find("holds a"), std::string::npos) << errors.back();
        }
        m->Release();
        g_Modeldb.FlushAll(true, 0);
    }
}

TEST_F(ModelLoadTest, RequestTableAsksForAllEightAtPriority15) {
    WriteModels({{1, FullModel()}});
    OrderedLoaderScope scope;
    Model* m = g_Modeldb.GetModelFromId(Id(1));
    const uint32_t types[8] = {512, 515, 516, 528, 529, 532, 519, 520};
    ASSERT_EQ(scope.loader.Requests().size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(scope.loader.Requests()[static_cast<size_t>(i)].m_dwResourceType, types[i]);
        EXPECT_EQ(scope.loader.Requests()[static_cast<size_t>(i)].GetPriority(), 15u);
    }
    scope.loader.Deliver({0, 1, 2, 3, 4, 5, 6, 7}, FullModel());
    EXPECT_TRUE(m->IsValid());
    m->Release();
}

// A character unit without a character class installed stays a plain model but loads; with one
// installed, the header turns it into that class. A static unit without 520 is valid too.
class TestCharacter : public Model {
public:
    TestCharacter(DataUnitID id, bool init) : Model(id, init) {}
    int Type() const override { return eGeometryCharacter; }
    static Model* Make(Model* m) {
        ModelCarry carry;
        m->TakeCarry(carry);
        const DataUnitID id = m->GetID();
        auto* c = new (static_cast<void*>(m)) TestCharacter(id, false);
        c->PutCarry(carry);
        return c;
    }
    static inline int s_iReads = 0;
    static bool Read(Model* m, DataResource& r) {
        if (r.IsValid()) ++s_iReads;
        m->ResourceLoadCompleted();
        return true;
    }
};

TEST_F(ModelLoadTest, CharacterUnitsThroughTheSeam) {
    tools::ModelHeaderRecord h;
    h.name = "Hero";
    h.kind = 1;
    tools::ModelUnitResources character;
    character.resources.emplace_back(tools::kModelHeaderType, tools::EncodeModelHeader(h));
    character.resources.emplace_back(tools::kModelCharacterType, std::vector<uint8_t>{1, 2, 3, 4});
    WriteModels({{1, character}, {2, character}});
    Model* plain = Load(1);
    EXPECT_TRUE(plain->IsValid());
    EXPECT_EQ(plain->Type(), eGeometryPlain);
    plain->Release();

    TestCharacter::s_iReads = 0;  // counted per test, whatever ran before
    Model::SetCharacterClass(&TestCharacter::Make, &TestCharacter::Read);
    Model* c = Load(2);
    EXPECT_TRUE(c->IsValid());
    EXPECT_EQ(c->Type(), eGeometryCharacter);
    EXPECT_EQ(TestCharacter::s_iReads, 1);
    EXPECT_STREQ(c->GetName(), "Props:Hero");
    Model* unique = g_Modeldb.CreateUniqueCharacter(c);
    ASSERT_NE(unique, nullptr);
    EXPECT_EQ(unique->Type(), eGeometryCharacter);
    EXPECT_STREQ(unique->GetName(), "Props:Hero (unique)");
    unique->Release();
    c->Release();
    Model::SetCharacterClass(nullptr, nullptr);
    EXPECT_EQ(g_Modeldb.CreateUniqueCharacter(nullptr), nullptr) << "no character class: none to make";
}

TEST_F(ModelLoadTest, HeaderFieldsAndReadingRules) {
    tools::ModelHeaderRecord h;
    h.name = "Barrel";
    h.flags = 0x20000 | 0x8000 | 0x3FF | 0x40000000;
    h.nullLODDistance = 12.5f;
    h.materials = {0x00100001u, 0x00100002u, 0x00100003u};
    tools::ModelUnitResources a;
    a.resources.emplace_back(tools::kModelHeaderType, tools::EncodeModelHeader(h));
    a.resources.emplace_back(tools::kModelVerticesType,
                             tools::EncodeModelVertices({{1.0f, -0.5f, 0.25f}}, {{0, 127, 0, 127}}));
    tools::ModelHeaderRecord plainHeader;
    plainHeader.name = std::string(80, 'x');
    plainHeader.materials = {5};
    tools::ModelUnitResources b;
    b.resources.emplace_back(tools::kModelHeaderType, tools::EncodeModelHeader(plainHeader));
    WriteModels({{1, a}, {2, b}});

    Model* m = Load(1);
    ASSERT_TRUE(m->IsValid());
    EXPECT_STREQ(m->GetName(), "Props:Barrel");
    EXPECT_EQ(m->GetHeaderValue(), 0x3FFu);
    EXPECT_TRUE(m->IsTextureWrapped());
    EXPECT_TRUE(m->ManualNullLOD());
    EXPECT_TRUE(m->AutoNullLOD());
    EXPECT_FLOAT_EQ(m->ManualNullLODDistance(), 12.5f) << "not scaled";
    EXPECT_EQ(m->GetModelFlags() & 0x40000000u, 0u) << "other header bits are ignored";
    EXPECT_EQ(m->GetMaterials().Size(), 3);
    EXPECT_EQ(m->GetMaterials().Capacity(), 8);
    EXPECT_EQ(m->GetVertices()[0], VECTOR3D(2048.0f, -1024.0f, 512.0f));
    EXPECT_EQ(m->GetNormals()[0].y, 127);
    EXPECT_FALSE(m->HasVBMesh());
    m->Release();

    Model* n = Load(2);
    ASSERT_TRUE(n->IsValid());
    EXPECT_EQ(std::strlen(n->GetName()), 63u);
    EXPECT_EQ(n->ManualNullLODDistance(), 3.4028235e38f);
    EXPECT_EQ(static_cast<uint32_t>(n->GetMaterials().GetTextureId(0)), 5u)
        << "the count follows the kind directly";
    n->Release();
}

TEST_F(ModelLoadTest, UVCountsBelowThePolygonCountGoToTheAlternativeSlot) {
    std::vector<tools::ModelPolygonRecord> polys(3);
    for (int i = 0; i < 3; ++i) {
        polys[static_cast<size_t>(i)].v = {0, 1, 2, 0};
        polys[static_cast<size_t>(i)].u = {0.5f, 0.25f, 1, 0};
    }
    polys[1].flags = 0x4;
    polys[1].count = 4;
    polys[1].v = {0, 1, 2, 3};
    auto unit = [&](int uvs) {
        tools::ModelHeaderRecord h;
        h.name = "p";
        tools::ModelUnitResources r;
        r.resources.emplace_back(tools::kModelHeaderType, tools::EncodeModelHeader(h));
        r.resources.emplace_back(
            tools::kModelVerticesType,
            tools::EncodeModelVertices({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {}));
        r.resources.emplace_back(tools::kModelPolygonsType, tools::EncodeModelPolygons(polys, uvs));
        return r;
    };
    WriteModels({{1, unit(3)}, {2, unit(2)}, {3, unit(0)}});
    Model* all = Load(1);
    ASSERT_TRUE(all->IsValid());
    ASSERT_TRUE(all->HasPolygonUVs());
    EXPECT_EQ(all->GetAlternativeUVs(), nullptr);
    EXPECT_FLOAT_EQ(all->GetPolygonUVs()[1].m_afU[0], 0.5f);
    EXPECT_FLOAT_EQ(all->GetPolygonUVs()[1].m_afU[3], 0.0f);
    EXPECT_EQ(all->GetPolygons()[1].m_awVertex[3], 3);
    Model* fewer = Load(2);
    ASSERT_TRUE(fewer->IsValid());
    EXPECT_FALSE(fewer->HasPolygonUVs());
    ASSERT_NE(fewer->GetAlternativeUVs(), nullptr);
    EXPECT_EQ(fewer->GetNumUVs(), 2);
    Model* none = Load(3);
    ASSERT_TRUE(none->IsValid());
    EXPECT_FALSE(none->HasPolygonUVs());
    EXPECT_EQ(none->GetAlternativeUVs(), nullptr);
    all->Release();
    fewer->Release();
    none->Release();
}

// Outside data that would index past an array leaves the model invalid; the next model still loads.
TEST_F(ModelLoadTest, MalformedModelsAreInvalidAndTheGameGoesOn) {
    struct Case {
        const char* what;
        std::function<void(tools::ModelUnitResources&)> spoil;
    };
    auto replace = [](tools::ModelUnitResources& r, uint16_t type, std::vector<uint8_t> bytes) {
        *r.Find(type) = std::move(bytes);
    };
    tools::VBMeshRecord goodMesh;
    goodMesh.buffers = {{0, 4}};
    tools::VBGroupRecord g;
    g.refs = {{0, 0}};
    g.strip = {1, 2, 3, 0};
    g.uvs = std::vector<float>(8, 0.0f);
    goodMesh.groups = {g};
    // Enough vertices for the largest buffers, so that only the vector unit's limits refuse them.
    auto manyVertices = [&](tools::ModelUnitResources& r, float odd = 0.0f, size_t at = 0) {
        std::vector<tools::Vec3> v(300, tools::Vec3{0.5f, 0.25f, 0.125f});
        if (odd != 0.0f) v[at][1] = odd;
        replace(r, tools::kModelVerticesType, tools::EncodeModelVertices(v, {}));
    };
    auto withBuffer = [&](tools::ModelUnitResources& r, int32_t count, uint8_t offset) {
        manyVertices(r);
        tools::VBMeshRecord m = goodMesh;
        m.buffers = {{0, count}};
        m.groups[0].refs = {{0, offset}};
        replace(r, tools::kModelVertexBuffersType, tools::EncodeModelVertexBuffers({m}));
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        // The packets name a buffer's count in eight bits, where 0 reads as 256, and the vector
        // unit holds 225 vertices: such buffers would hang or overrun the upload.
        {"vertex buffer of no vertices", [&](tools::ModelUnitResources& r) { withBuffer(r, 0, 0); }},
        {"vertex buffer of 226 vertices", [&](tools::ModelUnitResources& r) { withBuffer(r, 226, 0); }},
        {"vertex buffer of 256 vertices", [&](tools::ModelUnitResources& r) { withBuffer(r, 256, 0); }},
        {"vertex buffer placed past the vertex area",
         [&](tools::ModelUnitResources& r) { withBuffer(r, 200, 26); }},
        {"infinite position", [&](tools::ModelUnitResources& r) { manyVertices(r, inf, 3); }},
        {"NaN position", [&](tools::ModelUnitResources& r) { manyVertices(r, nan, 299); }},
        {"position out of range", [&](tools::ModelUnitResources& r) { manyVertices(r, -2.0e6f, 7); }},
        {"NaN polygon texture coordinate",
         [&](tools::ModelUnitResources& r) {
             std::vector<tools::ModelPolygonRecord> p(6);
             p[5].t[2] = nan;
             replace(r, tools::kModelPolygonsType, tools::EncodeModelPolygons(p));
         }},
        {"infinite strip texture coordinate",
         [&](tools::ModelUnitResources& r) {
             tools::VBMeshRecord m = goodMesh;
             m.groups[0].uvs[5] = -inf;
             replace(r, tools::kModelVertexBuffersType, tools::EncodeModelVertexBuffers({m}));
         }},
        {"strip texture coordinate out of range",
         [&](tools::ModelUnitResources& r) {
             tools::VBMeshRecord m = goodMesh;
             m.groups[0].uvs[0] = 1.0e6f;
             replace(r, tools::kModelVertexBuffersType, tools::EncodeModelVertexBuffers({m}));
         }},
        {"polygon vertex index",
         [&](tools::ModelUnitResources& r) {
             std::vector<tools::ModelPolygonRecord> p(1);
             p[0].v = {0, 1, 99, 0};
             replace(r, tools::kModelPolygonsType, tools::EncodeModelPolygons(p));
         }},
        {"UV count above the polygon count",
         [&](tools::ModelUnitResources& r) {
             std::vector<tools::ModelPolygonRecord> p(2);
             replace(r, tools::kModelPolygonsType, tools::EncodeModelPolygons(p, 3));
         }},
        {"CLOD entry total",
         [&](tools::ModelUnitResources& r) {
             tools::CLODResourceDesc c = SmallCLOD();
             c.totalOverride = 3;  // the records hold 5
             replace(r, tools::kModelCLODType, tools::EncodeModelCLOD(c));
         }},
        {"cloth index",
         [&](tools::ModelUnitResources& r) {
             tools::ClothResourceDesc c = SmallCloth();
             c.indices.push_back(5000);
             replace(r, tools::kModelClothType, tools::EncodeModelCloth(c));
         }},
        {"cloth constraint end",
         [&](tools::ModelUnitResources& r) {
             tools::ClothResourceDesc c = SmallCloth();
             c.constraints[0].first = 2;  // a particle; there are 2
             replace(r, tools::kModelClothType, tools::EncodeModelCloth(c));
         }},
        {"cloth point",
         [&](tools::ModelUnitResources& r) {
             tools::ClothResourceDesc c = SmallCloth();
             c.particles[1][0] = 5000;  // its mesh vertex
             replace(r, tools::kModelClothType, tools::EncodeModelCloth(c));
         }},
        {"cloth point",
         [&](tools::ModelUnitResources& r) {
             tools::ClothResourceDesc c = SmallCloth();
             c.particles[1][7] = 2;  // a constraint slot; there are 2
             replace(r, tools::kModelClothType, tools::EncodeModelCloth(c));
         }},
        {"cloth limited constraints",
         [&](tools::ModelUnitResources& r) {
             tools::ClothResourceDesc c = SmallCloth();
             c.values[0] = 3;
             replace(r, tools::kModelClothType, tools::EncodeModelCloth(c));
         }},
        {"vertex-buffer reference byte",
         [&](tools::ModelUnitResources& r) {
             tools::VBMeshRecord m = goodMesh;
             m.groups[0].refs = {{7, 0}};
             replace(r, tools::kModelVertexBuffersType, tools::EncodeModelVertexBuffers({m}));
         }},
        {"absolute indices beyond the vertices",
         [&](tools::ModelUnitResources& r) {
             tools::VBMeshRecord m = goodMesh;
             m.buffers = {{10, 200}};
             replace(r, tools::kModelVertexBuffersType, tools::EncodeModelVertexBuffers({m}));
         }},
        {"vertex-buffer value beyond u16",
         [&](tools::ModelUnitResources& r) {
             tools::VBMeshRecord m = goodMesh;
             m.buffers = {{65536, 4}};
             replace(r, tools::kModelVertexBuffersType, tools::EncodeModelVertexBuffers({m}));
         }},
        {"UV indices beyond the group's UVs",
         [&](tools::ModelUnitResources& r) {
             tools::VBMeshRecord m = goodMesh;
             m.groups[0].uvs.resize(4);
             replace(r, tools::kModelVertexBuffersType, tools::EncodeModelVertexBuffers({m}));
         }},
        {"alpha polygon index",
         [&](tools::ModelUnitResources& r) {
             tools::VBMeshRecord m = goodMesh;
             m.alphas.push_back({0, {{0, 2}}, {0, 77}});
             replace(r, tools::kModelVertexBuffersType, tools::EncodeModelVertexBuffers({m}));
         }},
        {"vertex-buffer count larger than the data",
         [&](tools::ModelUnitResources& r) {
             std::vector<uint8_t> b = tools::EncodeModelVertexBuffers({goodMesh});
             b[4] = 0xFF;
             b[5] = 0xFF;
             b[6] = 0xFF;
             b[7] = 0x0F;
             replace(r, tools::kModelVertexBuffersType, b);
         }},
        {"box polygon index",
         [&](tools::ModelUnitResources& r) {
             tools::StaticModelRecord s;
             s.box = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
             s.children = {{0, 0}};
             s.boxes = {{s.box, {0, 6}}};
             replace(r, tools::kModelStaticType, tools::EncodeStaticModel(s));
         }},
        {"vertices cut short",
         [&](tools::ModelUnitResources& r) {
             std::vector<uint8_t>& b = *r.Find(tools::kModelVerticesType);
             b.resize(b.size() / 2);
         }},
        {"header cut short",
         [&](tools::ModelUnitResources& r) {
             std::vector<uint8_t>& b = *r.Find(tools::kModelHeaderType);
             b.resize(b.size() - 3);
         }},
    };
    std::map<uint16_t, tools::ModelUnitResources> units;
    units[1] = FullModel();
    for (size_t i = 0; i < cases.size(); ++i) {
        tools::ModelUnitResources r = FullModel();
        cases[i].spoil(r);
        units[static_cast<uint16_t>(10 + i)] = r;
    }
    WriteModels(units);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        ErrorSink::Clear();
        Model* bad = Load(static_cast<uint16_t>(10 + i));
        ASSERT_NE(bad, nullptr);
        EXPECT_TRUE(bad->IsInvalid());
        const std::vector<std::string> errors = ErrorSink::Take();
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.back().find("Model [Props:grid ID"), std::string::npos) << errors.back();
        bad->Release();
        Model* good = Load(1);
        ASSERT_NE(good, nullptr);
        EXPECT_TRUE(good->IsValid());
        good->Release();
    }
}

// The limits are those of the vector unit's vertex area: a buffer that fills it exactly, alone or
// after another, and positions and coordinates at the limits still load.
TEST_F(ModelLoadTest, BuffersThatFillTheVertexAreaExactlyLoad) {
    std::vector<tools::Vec3> v(300, tools::Vec3{0.5f, 0.25f, 0.125f});
    v[1] = {1.0e6f, -1.0e6f, 0.0f};
    tools::VBMeshRecord m;
    m.buffers = {{0, 225}, {225, 25}};
    tools::VBGroupRecord g;
    g.refs = {{0, 0}};
    g.strip = {1, 2, 3, 0};
    g.uvs = {0, 0, 65536.0f, -65536.0f, 1, 1, 0, 0};
    m.groups = {g};
    g.refs = {{1, 200}};
    g.strip = {201, 202, 203, 0};
    m.groups.push_back(g);
    tools::ModelUnitResources r = FullModel();
    *r.Find(tools::kModelVerticesType) = tools::EncodeModelVertices(v, {});
    *r.Find(tools::kModelVertexBuffersType) = tools::EncodeModelVertexBuffers({m});
    WriteModels({{1, r}});
    Model* model = Load(1);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->IsValid()) << testing::PrintToString(ErrorSink::Take());
    model->Release();
}

TEST_F(ModelLoadTest, HeaderOfAnUnknownDatabaseLeavesTheModelInvalidForGood) {
    WriteModels({{1, FullModel()}});
    // A unit of a database nobody loaded: the header finds no database.
    OrderedLoaderScope scope;
    Model* m = g_Modeldb.GetModelFromId(0x00770001u);
    ASSERT_NE(m, nullptr);
    scope.loader.Deliver({0, 1, 2, 3, 4, 5, 6, 7}, FullModel());
    EXPECT_TRUE(m->IsInvalid());
    m->Release();
}

}  // namespace modelloadtest_cpp
}  // namespace
