// Characters: the skin weights' quantisation and normalisation, the levels of detail and the node
// tree as loaded through the resource server, and damaged character data, which leaves the unit
// invalid with a message while the next character loads.
#include "AnimTestSupport.h"

namespace {
namespace charactertest_cpp {

using namespace animtest;

CharacterNodeWeight Bytes(std::initializer_list<int> weights) {
    CharacterNodeWeight w{};
    for (int b : weights) {
        w.pairs[w.count].weight = static_cast<uint8_t>(b);
        w.pairs[w.count].node = static_cast<uint8_t>(w.count);
        ++w.count;
    }
    return w;
}

std::vector<int> WeightsOf(const CharacterNodeWeight& w) {
    std::vector<int> out;
    for (int i = 0; i < w.count; ++i) out.push_back(w.pairs[i].weight);
    return out;
}

TEST(CharacterWeightTest, QuantisationAndNormalisation) {
    struct Case {
        std::vector<float> fractions;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{0.5f, 0.3f, 0.2f}, {65, 38, 25}},  // 64 + 38 + 25 = 127: one unit to pair 0
        {{0.2f, 0.5f, 0.3f}, {65, 25, 38}},  // the largest moves to pair 0
        {{1.0f}, {128}},
        {{0.25f, 0.25f, 0.25f, 0.25f}, {32, 32, 32, 32}},
    };
    for (const Case& c : cases) {
        CharacterNodeWeight w{};
        for (size_t i = 0; i < c.fractions.size(); ++i)
            EXPECT_TRUE(w.SetNodeWeight(static_cast<int>(i), c.fractions[i]));
        w.NormalizeWeights();
        EXPECT_EQ(WeightsOf(w), c.expected);
    }
    CharacterNodeWeight five{};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(five.SetNodeWeight(i, 0.25f));
    EXPECT_FALSE(five.SetNodeWeight(4, 0.9f));
    EXPECT_EQ(five.count, 4);

    CharacterNodeWeight over = Bytes({115, 25, 0});
    over.NormalizeWeights();
    EXPECT_EQ(WeightsOf(over), (std::vector<int>{109, 19, 0}));

    // 200 + 100 = 300 wraps to 44 in a byte sum, which would raise the weights instead of
    // lowering them; the sum must reach exactly 128.
    for (auto weights : {std::initializer_list<int>{200, 100}, {255, 255, 255, 255}, {250, 6}}) {
        CharacterNodeWeight w = Bytes(weights);
        w.NormalizeWeights();
        int sum = 0;
        for (int b : WeightsOf(w)) sum += b;
        EXPECT_EQ(sum, 128);
        for (size_t i = 0; i < weights.size(); ++i) EXPECT_LE(WeightsOf(w)[i], *(weights.begin() + i));
    }
}

class CharacterLoadTest : public AnimFixture {};

TEST_F(CharacterLoadTest, LoadsNodesLODsAndWeights) {
    tools::CharacterDesc c = Skeleton(7, Id(9));
    c.lods.resize(3);
    c.lods[0].switchDistance = 5.0f;  // read as 0 whatever the file says
    c.lods[0].meshes = {{0, 0, 0, 3, 0, 1}};
    c.lods[1].switchDistance = 10.0f;
    c.lods[1].meshes = {{0, 0, 3, 2, 0, 1}};
    c.lods[2].switchDistance = 10.0f;  // not above LOD 1's: reported, loads
    c.lods[2].meshes = {{0, 0, 5, 2, 0, 1}};
    for (auto& n : c.nodes) n.envelopes.assign(3, {});
    // Vertex numbers count from each level's first vertex.
    c.nodes[0].envelopes = {{{0, 0.5f}}, {{0, 1.0f}}, {}};
    c.nodes[1].envelopes = {{{0, 0.3f}, {1, 1.0f}}, {}, {{1, 1.0f}}};
    c.nodes[2].envelopes = {{{0, 0.2f}}, {}, {}};
    c.channels.push_back({3, {7, 8, 9}});
    Write({{1, CharacterUnit(c)}}, {});
    Character* ch = LoadCharacter(1);
    ASSERT_NE(ch, nullptr);
    ASSERT_TRUE(ch->IsValid());
    EXPECT_EQ(ch->GetNumNodes(), 7);
    EXPECT_EQ(ch->GetNumLODs(), 3);
    EXPECT_EQ(ch->GetLODDistance2(0), 0.0f);
    EXPECT_FLOAT_EQ(ch->GetLODDistance2(1), 100.0f);
    EXPECT_EQ(ch->GetNumVerticesInLOD(0), 3);
    EXPECT_EQ(ch->GetNumVerticesInLOD(1), 2);
    EXPECT_EQ(ch->GetNumVerticesInLOD(2), 2);
    EXPECT_EQ(CountErrors("out-of-order LOD distances"), 1);
    EXPECT_EQ(WeightsOf(ch->GetVertexNodeWeight(0)), (std::vector<int>{65, 38, 25}));
    EXPECT_EQ(ch->GetVertexNodeWeight(0).pairs[0].node, 0);
    EXPECT_EQ(WeightsOf(ch->GetVertexNodeWeight(3)), (std::vector<int>{128}));
    EXPECT_EQ(ch->GetVertexNodeWeight(6).pairs[0].node, 1);
    EXPECT_EQ(static_cast<uint32_t>(ch->GetDefaultAnimationId()), Id(9));
    EXPECT_EQ(ch->GetChannelFromNode(3), 0);
    EXPECT_EQ(ch->GetNodeFromChannel(0), 3);
    EXPECT_EQ(ch->GetPartLodGroup(0, 2), 9);
    EXPECT_EQ(ch->GetNodeParent(0), -1);
    EXPECT_EQ(ch->GetNodeParent(6), 2);  // the second child of node 2
    EXPECT_EQ(ch->GetNodeParent(4), 1);
    DynamicArrayND<int, 16> below;
    ch->AddNodesToArray(ch->GetNode(1).firstChild, below);
    EXPECT_EQ(below.Count(), 2);
    EXPECT_FLOAT_EQ(ch->GetBoundingSphere(0).radius, 0.5f * 2048.0f);
    ch->Release();
}

// Each damaged character is refused with a message; the good one after it still loads.
TEST_F(CharacterLoadTest, DamagedCharactersAreInvalidAndTheNextLoads) {
    using Desc = std::function<void(tools::CharacterDesc&)>;
    using Raw = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        Desc desc;
        Raw raw;
    };
    auto put = [](size_t at, uint32_t v) {
        return Raw([at, v](std::vector<uint8_t>& b) { std::memcpy(b.data() + at, &v, 4); });
    };
    // The LOD count follows the 64 bytes of bounds; the node count follows two more counts.
    const Case cases[] = {
        {"child index beyond the nodes", [](auto& c) { c.nodes[2].firstChild = 40; }, nullptr},
        {"a loop in the tree", [](auto& c) { c.nodes[3].firstChild = 1; }, nullptr},
        {"negative sibling", [](auto& c) { c.nodes[1].nextSibling = -3; }, nullptr},
        {"channel on a missing node",
         [](auto& c) {
             c.channels.push_back({12, {}});
         },
         nullptr},
        {"sphere on a missing node", [](auto& c) { c.spheres[0].node = 9; }, nullptr},
        {"sphere tree beyond its spheres", [](auto& c) { c.spheres[0].firstChild = 4; }, nullptr},
        {"envelope vertex beyond the weights",
         [](auto& c) {
             c.nodes[0].envelopes[0].push_back({30, 1.0f});
         },
         nullptr},
        {"negative envelope vertex",
         [](auto& c) {
             c.nodes[0].envelopes[0].push_back({-1, 1.0f});
         },
         nullptr},
        {"weight too large to quantise", [](auto& c) { c.nodes[0].envelopes[0][0].second = 1.0e30f; },
         nullptr},
        {"weights beside the vertices", nullptr, put(64 + 8, 9u)},
        {"mesh beyond the vertices", [](auto& c) { c.lods[0].meshes[0].vertexCount = 50; }, nullptr},
        {"cut short", nullptr, [](auto& b) { b.resize(b.size() / 2); }},
        {"node count far beyond the data", nullptr, put(64 + 12, 0x00100000u)},
        {"LOD count far beyond the data", nullptr, put(64, 0x7FFFFFFFu)},
        {"vertex count negative", nullptr, put(64 + 8, 0xFFFFFFFFu)},
    };
    std::map<uint16_t, tools::ModelUnitResources> units;
    uint16_t unit = 1;
    for (const Case& k : cases) {
        tools::CharacterDesc c = Skeleton(5);
        if (k.desc) k.desc(c);
        tools::ModelUnitResources r = CharacterUnit(c);
        if (k.raw) k.raw(*r.Find(tools::kModelCharacterType));
        units[unit++] = r;
    }
    units[unit] = CharacterUnit(Skeleton(5));
    Write(units, {});
    for (uint16_t u = 1; u < unit; ++u) {
        SCOPED_TRACE(cases[u - 1].what);
        ErrorSink::Clear();
        Model* m = Loaded(g_Modeldb.GetModelFromId(Id(u)));
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->IsInvalid());
        EXPECT_GE(CountErrors("Model [Anims:hero"), 1);
        m->Release();
    }
    Character* good = LoadCharacter(unit);
    ASSERT_NE(good, nullptr);
    EXPECT_TRUE(good->IsValid());
    good->Release();
}

}  // namespace charactertest_cpp
}  // namespace
