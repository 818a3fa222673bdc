// Actors with their skins, levels of detail, attached objects and geometry queries, over
// characters written by the content tool's encoders and loaded through the real loader.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "Engine/Anim/AnimTestSupport.h"
#include "Engine/Data/ScratchPad.h"
#include "Engine/World/CallBack.h"
#include "Shared/CacheManager.h"

namespace {
namespace actorskintest_cpp {

using animtest::Id;

constexpr uint16_t kChar = 1, kLods = 2, kBig = 3, kShortPart = 4, kWalk = 10, kSpin = 11;

// Six nodes in a chain 0-1-2-3-4-5 with a sibling 6 under node 1; levels of detail over vertex
// ranges [0, 8), [8, 12), [12, 14). Vertex weights are set per test through the table below.
struct Weighted {
    int vertex;
    std::vector<std::pair<int, float>> weights;
};

tools::ModelUnitResources Unit(const tools::CharacterDesc& c, const std::vector<tools::Vec3>& positions,
                               const std::vector<tools::ModelPolygonRecord>& polygons) {
    tools::ModelUnitResources r;
    tools::ModelHeaderRecord h;
    h.name = "figure";
    h.kind = 1;
    r.resources.emplace_back(tools::kModelHeaderType, tools::EncodeModelHeader(h));
    r.resources.emplace_back(tools::kModelVerticesType, tools::EncodeModelVertices(positions, {}));
    r.resources.emplace_back(tools::kModelPolygonsType, tools::EncodeModelPolygons(polygons, 0));
    r.resources.emplace_back(tools::kModelCharacterType, tools::EncodeCharacter(c));
    return r;
}

tools::ModelPolygonRecord Tri(int a, int b, int c) {
    tools::ModelPolygonRecord p;
    p.v = {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c), 0};
    return p;
}

// The figure: node i stands i level units up the chain (node frames are the rest frames, the
// inverse of the bind pose); vertex v of level 0 at (v, 0, 0).
tools::CharacterDesc Figure(const std::vector<Weighted>& weights, float lod1 = 2000.0f,
                            float lod2 = 4096.0f) {
    tools::CharacterDesc c;
    const int nodes = 7;
    c.nodes.resize(nodes);
    for (int i = 0; i + 1 < 6; ++i) c.nodes[static_cast<size_t>(i)].firstChild = i + 1;
    c.nodes[2].nextSibling = 6;  // node 6: a later sibling of node 2, under node 1
    for (int i = 0; i < nodes; ++i) c.nodes[static_cast<size_t>(i)].envelopes.resize(3);
    c.vertexCount = 14;
    c.lods.resize(3);
    c.lods[0].meshes.push_back({0, 0, 0, 8, 0, 4});
    c.lods[1].switchDistance = lod1;
    c.lods[1].meshes.push_back({0, 0, 8, 4, 4, 2});
    c.lods[2].switchDistance = lod2;
    c.lods[2].meshes.push_back({0, 0, 12, 2, 6, 1});
    std::vector<bool> has(14, false);
    for (const Weighted& w : weights) {
        const int lod = w.vertex < 8 ? 0 : (w.vertex < 12 ? 1 : 2);
        const int first = lod == 0 ? 0 : (lod == 1 ? 8 : 12);
        for (auto [n, f] : w.weights)
            c.nodes[static_cast<size_t>(n)].envelopes[static_cast<size_t>(lod)].push_back(
                {w.vertex - first, f});
        has[static_cast<size_t>(w.vertex)] = true;
    }
    for (int v = 0; v < 14; ++v)
        if (!has[static_cast<size_t>(v)]) {
            const int lod = v < 8 ? 0 : (v < 12 ? 1 : 2);
            const int first = lod == 0 ? 0 : (lod == 1 ? 8 : 12);
            c.nodes[0].envelopes[static_cast<size_t>(lod)].push_back({v - first, 1.0f});
        }
    c.sphere = {0, 1, 0, 4};
    c.box = {-1, 0, -1, 10, 0, 0, 0, 6, 0, 0, 0, 2};
    c.spheres.push_back({1, 0, {0.5f, 0, 0}, 0.5f, 0});
    c.spheres.push_back({0, 2, {0, 0.25f, 0}, 0.25f, 4});
    c.spheres.push_back({0, 0, {0, 0, 0}, 0.25f, 5});
    // Node 3's channel is a part, with a group at every level.
    c.channels.push_back({3, {1, 1, 1}});
    c.channels.push_back({5, {}});
    c.animations.push_back(Id(kWalk));
    return c;
}

std::vector<tools::Vec3> Positions() {
    std::vector<tools::Vec3> p;
    for (int v = 0; v < 14; ++v) p.push_back({static_cast<float>(v % 8), 0.0f, 0.0f});
    return p;
}

std::vector<tools::ModelPolygonRecord> Polygons() {
    // Numbers count from the level's first vertex.
    return {Tri(0, 1, 2), Tri(3, 4, 5), Tri(6, 7, 0), Tri(2, 6, 7), Tri(0, 1, 2), Tri(1, 2, 3), Tri(0, 1, 0)};
}

class ActorSkinTest : public animtest::AnimFixture {
protected:
    void SetUp() override {
        animtest::AnimFixture::SetUp();
        const std::vector<Weighted> weights = {
            {0, {{3, 0.75f}, {5, 0.25f}}}, {1, {{3, 0.5f}, {4, 0.5f}}}, {2, {{4, 1.0f}}}, {6, {{6, 1.0f}}},
            {8, {{3, 0.75f}, {5, 0.25f}}},
        };
        // A character with many nodes for the scratchpad's limit.
        tools::CharacterDesc big = animtest::Skeleton(300);
        big.lods[0].meshes[0].vertexCount = 300;
        for (int i = 256; i < 300; ++i) {  // a weight names a node below 256
            big.nodes[static_cast<size_t>(i)].envelopes = {{}};
            big.nodes[0].envelopes[0].push_back({i, 1.0f});
        }
        // Node 3's part exists at levels 0 and 1 only.
        tools::CharacterDesc shortPart = Figure(weights);
        shortPart.channels[0].parts = {1, 1};
        Write({{kChar, Unit(Figure(weights), Positions(), Polygons())},
               {kLods, Unit(Figure(weights), Positions(), Polygons())},
               {kBig, animtest::CharacterUnit(big)},
               {kShortPart, Unit(shortPart, Positions(), Polygons())}},
              {{kWalk, animtest::Motion(7, 1.0f, 0.1f, 0.5f, 0.0f)},
               {kSpin, animtest::Motion(300, 1.0f, 0.25f, 0.1f, 0.0f)}});
        // Loaded before the actors ask, so that requests are carried out at once.
        walk = LoadAnimation(kWalk);
        spin = LoadAnimation(kSpin);
    }
    void TearDown() override {
        for (auto& o : m_Objects) o->Free();
        if (walk) walk->Release(0);
        if (spin) spin->Release(0);
        animtest::AnimFixture::TearDown();
    }

    // An object whose model is the character, drawn last frame, set up through its model.
    Object* Owner(uint16_t unit) {
        m_Objects.emplace_back(new Object);
        Object* o = m_Objects.back().get();
        o->SetModelID(Id(unit));
        o->SetFlags(Object::kVisible);
        o->SetRendered(true);
        Model* m = o->GetModel(eIsNotAsync);
        if (m) m->Release(0);
        return o;
    }
    Object* Plain() {
        m_Objects.emplace_back(new Object);
        Object* o = m_Objects.back().get();
        o->SetFlags(Object::kVisible);
        return o;
    }
    static void Evaluate(Actor* a) { ASSERT_TRUE(a->AnimateCharacter(true)); }

    Animation* walk = nullptr;
    Animation* spin = nullptr;
};

void ExpectNear(const VECTOR3D& a, const VECTOR3D& b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// p through a node's skinning matrix: rest frame, then the node's current frame.
VECTOR3D Through(const Character* c, const Actor* a, int node, const VECTOR3D& p) {
    AnimFrame M;
    M.MatrixMultiply(c->GetNode(node).frame, a->GetNodeRecord(node).frame);
    return VECTOR3D(p.x * M.m[0][0] + p.y * M.m[1][0] + p.z * M.m[2][0] + M.m[3][0],
                    p.x * M.m[0][1] + p.y * M.m[1][1] + p.z * M.m[2][1] + M.m[3][1],
                    p.x * M.m[0][2] + p.y * M.m[1][2] + p.z * M.m[2][2] + M.m[3][2]);
}

// ---- Skinning ---------------------------------------------------------------------------------------

TEST_F(ActorSkinTest, LevelZeroBlendsEveryWeightOtherLevelsTheHeaviest) {
    Object* o = Owner(kChar);
    Actor* a = o->GetActor();
    ASSERT_NE(a, nullptr);
    animtest::AnimFixture::Play(a, 0, kWalk);
    AnimClock::Inject(0.4f, 0.4f);
    a->UpdateAnimationTimes();
    Evaluate(a);
    Character* c = LoadCharacter(kChar);
    const VECTOR3D* skin = a->GetActorSkin(false);
    ASSERT_EQ(a->GetSkin()->GetSkinSize(), 8);
    const VECTOR3D p = c->GetVertices()[0];
    const VECTOR3D want = Through(c, a, 3, p) * 0.75f + Through(c, a, 5, p) * 0.25f;
    ExpectNear(skin[0], want);
    EXPECT_FALSE(a->IsBasePose());
    // Sphere 0 rides on node 0 and keeps its stored centre; sphere 1 follows node 4.
    ExpectNear(*a->GetBoundingSpherePos(0), c->GetBoundingSphere(0).centre);
    ExpectNear(*a->GetBoundingSpherePos(1), Through(c, a, 4, c->GetBoundingSphere(1).centre));

    // At level 1 the same weights give the heaviest node alone.
    a->DoLODSwitch(1e12f, c);
    Evaluate(a);
    EXPECT_EQ(a->GetCurLod(), 1);
    ASSERT_EQ(a->GetSkin()->GetSkinSize(), 4);
    ExpectNear(a->GetActorSkin(false)[0], Through(c, a, 3, c->GetVertices()[8]));
    c->Release(0);
}

TEST_F(ActorSkinTest, AnActorNotYetEvaluatedShowsItsRestPose) {
    Object* o = Owner(kChar);
    Actor* a = o->GetActor();
    // No animation is loaded for it yet: the skin is the rest vertices, and base pose is set.
    a->GetController(0).m_Animation = Id(99);
    const VECTOR3D* skin = a->GetActorSkin(true);
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(a->IsBasePose());
    Character* c = LoadCharacter(kChar);
    for (int v = 0; v < 8; ++v) ExpectNear(skin[v], c->GetVertices()[v]);
    EXPECT_EQ(a->GetSkin()->RefCount(), 1);
    a->GetSkin()->DecRefCount();
    // A later animated skinning clears it.
    a->GetController(0).m_Animation = Id(kWalk);
    Evaluate(a);
    EXPECT_FALSE(a->IsBasePose());
    c->Release(0);
}

TEST_F(ActorSkinTest, AnActorNobodyDrewGetsBoundsButNotVertices) {
    Object* o = Owner(kChar);
    Actor* a = o->GetActor();
    animtest::AnimFixture::Play(a, 0, kWalk);
    o->SetRendered(false);
    Evaluate(a);  // a fresh buffer: zeros
    Evaluate(a);
    AnimClock::Inject(0.5f, 0.5f);
    a->UpdateAnimationTimes();
    Evaluate(a);
    Character* c = LoadCharacter(kChar);
    for (int v = 0; v < a->GetSkin()->GetSkinSize(); ++v)
        ExpectNear(a->GetSkin()->GetSkin()[v], VECTOR3D(0, 0, 0));
    ExpectNear(*a->GetBoundingSpherePos(1), Through(c, a, 4, c->GetBoundingSphere(1).centre));
    c->Release(0);
    // Skins of actors neither skinned nor drawn are dropped at the frame's sweep.
    Actor::FreeUnusedSkins();  // this frame's skinning still counts
    EXPECT_TRUE(a->IsSkinned());
    Actor::FreeUnusedSkins();
    EXPECT_FALSE(a->IsSkinned());
    EXPECT_FALSE(a->IsAnimated());
}

TEST_F(ActorSkinTest, DoubleBufferingLeavesLastFramesBufferAlone) {
    Object* o = Owner(kChar);
    Actor* a = o->GetActor();
    animtest::AnimFixture::Play(a, 0, kWalk);
    Evaluate(a);
    const VECTOR3D* first = a->GetSkin()->GetSkin();
    const VECTOR3D before = first[0];
    AnimClock::Inject(0.3f, 0.3f);
    a->UpdateAnimationTimes();
    Evaluate(a);
    EXPECT_NE(a->GetSkin()->GetSkin(), first);  // written into the other buffer
    EXPECT_EQ(a->GetSkin()->GetOldSkinSize(), 8);
    ExpectNear(first[0], before);
    // A level change frees the old buffer: the next frame fills a fresh one.
    Character* c = LoadCharacter(kChar);
    a->DoLODSwitch(1e12f, c);
    Evaluate(a);
    EXPECT_EQ(a->GetSkin()->GetSkinSize(), 4);
    EXPECT_EQ(a->GetSkin()->GetOldSkinSize(), 8);  // last frame's, left alone
    Evaluate(a);
    EXPECT_EQ(a->GetSkin()->GetOldSkinSize(), 4);  // the level-0 buffer no longer fits: freed
    c->Release(0);
}

TEST_F(ActorSkinTest, ScratchpadHoldsOneMatrixPerNodeAndLargeSkeletonsStillSkin) {
    // 7 nodes: 448 bytes of the 16 KB for the pass, given back after it.
    Object* o = Owner(kChar);
    Actor* a = o->GetActor();
    animtest::AnimFixture::Play(a, 0, kWalk);
    Evaluate(a);
    EXPECT_EQ(g_ScratchPad.AllocateBlock(16 * 1024), static_cast<uint32_t>(0x70000000u));
    g_ScratchPad.FreeBlock(0x70000000u);
    // 300 nodes need 19,200 bytes, more than the scratchpad holds.
    Object* big = Owner(kBig);
    Actor* b = big->GetActor();
    ASSERT_NE(b, nullptr);
    animtest::AnimFixture::Play(b, 0, kSpin);
    Evaluate(b);
    EXPECT_EQ(b->GetSkin()->GetSkinSize(), 300);
    EXPECT_FALSE(b->IsBasePose());
}

// ---- Levels of detail --------------------------------------------------------------------------------

TEST_F(ActorSkinTest, HysteresisAtTheExactDistances) {
    Object* o = Owner(kLods);
    Actor* a = o->GetActor();
    animtest::AnimFixture::Play(a, 0, kWalk);
    Character* c = LoadCharacter(kLods);
    // The object's level-of-detail callback hears of each step once the actor has made it.
    struct Steps : CallBack {
        Actor* actor = nullptr;
        std::vector<int> lods;
        void DoLODCallBack() override { lods.push_back(actor->GetCurLod()); }
    } steps;
    steps.actor = a;
    o->GetCallBackManager().AddCallBack(&steps, eCallBackLOD);
    ASSERT_FLOAT_EQ(c->GetLODDistance2(1), 4000000.0f);
    a->DoLODSwitch(5048575.0f, c);
    EXPECT_FALSE(a->IsChangingLODs());
    Evaluate(a);
    EXPECT_TRUE(steps.lods.empty()) << "no step, no call";
    a->DoLODSwitch(5048576.0f, c);
    EXPECT_TRUE(a->IsChangingLODs());
    EXPECT_TRUE(o->HasLODChanged());
    Evaluate(a);
    EXPECT_EQ(a->GetCurLod(), 1);
    EXPECT_EQ(a->GetCurLodNumVerts(), 4);
    EXPECT_EQ(steps.lods, std::vector<int>{1});
    o->GetCallBackManager().AddCallBack(nullptr, eCallBackLOD);
    a->DoLODSwitch(2951424.0f, c);
    EXPECT_FALSE(a->IsChangingLODs());
    a->DoLODSwitch(2951423.0f, c);
    EXPECT_TRUE(a->IsChangingLODs());
    Evaluate(a);
    EXPECT_EQ(a->GetCurLod(), 0);

    // Walk to the last level, which never steps further down.
    for (int i = 0; i < 4; ++i) {
        a->DoLODSwitch(1e12f, c);
        Evaluate(a);
    }
    EXPECT_EQ(a->GetCurLod(), 2);
    a->DoLODSwitch(1e12f, c);
    EXPECT_FALSE(a->IsChangingLODs());
    // Forced to the highest level it steps up whatever the distance, one level per evaluation.
    o->ForceHighLod(true);
    a->DoLODSwitch(1e12f, c);
    Evaluate(a);
    EXPECT_EQ(a->GetCurLod(), 1);
    a->DoLODSwitch(1e12f, c);
    Evaluate(a);
    EXPECT_EQ(a->GetCurLod(), 0);
    c->Release(0);
}

TEST_F(ActorSkinTest, ChoppablePartsAndTheirVisibility) {
    Object* o = Owner(kLods);
    Actor* a = o->GetActor();
    animtest::AnimFixture::Play(a, 0, kWalk);
    Character* c = LoadCharacter(kLods);
    // Sphere 1 sits on node 4, below node 3 whose channel is the part.
    EXPECT_EQ(a->GetChoppableChannelNodeFromSphere(1, false), 3);
    EXPECT_EQ(a->GetChoppableChannelNodeFromSphere(0, false), -1);  // the root
    EXPECT_EQ(a->GetChoppableChannelNodeFromSphere(6, true), -1);   // a sibling branch without parts
    EXPECT_TRUE(a->IsPartVisible(1));                               // no part LOD groups
    EXPECT_TRUE(a->IsPartVisible(0));
    a->CreateOrGetNodeController(3)->m_dwFlags |= NodeController::kNotCollideable;  // cut off
    EXPECT_FALSE(a->IsPartVisible(0));
    EXPECT_TRUE(a->IsNodeChoppable(1) == false);  // sphere 1's own node 4 has no channel
    EXPECT_EQ(a->GetChannelFromBoundingNode(2), 1);
    EXPECT_EQ(a->GetChannelFromBoundingNode(9), 0);  // outside the list
    int count = 0;
    EXPECT_EQ(CalculateTotalBoundingNodes(&c->GetBoundingSphere(0), 0, count), 3);
    c->Release(0);
}

TEST_F(ActorSkinTest, APartListShorterThanTheLevelsKeepsTheLevelsItHas) {
    ErrorSink::Clear();
    Object* o = Owner(kShortPart);
    Actor* a = o->GetActor();
    animtest::AnimFixture::Play(a, 0, kWalk);
    Character* c = LoadCharacter(kShortPart);
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"LOD partss do not match parent caps of " +
                                                          std::string(c->GetName()) + ". Expect crashing."});
    ASSERT_TRUE(c->DoesChannelHavePart(0));
    const struct {
        int lod, group;
        bool valid;
    } levels[] = {{0, 1, true}, {1, 1, true}, {2, -1, false}};
    for (const auto& l : levels) {
        EXPECT_EQ(c->GetPartLodGroup(0, l.lod), l.group) << l.lod;
        EXPECT_EQ(c->IsLODValidForPart(0, l.lod), l.valid) << l.lod;
    }
    // Cut off, the part is hidden where it exists and visible at level 2, where it does not.
    a->CreateOrGetNodeController(3)->m_dwFlags |= NodeController::kNotCollideable;
    EXPECT_FALSE(a->IsPartVisible(0));
    for (int i = 0; i < 4; ++i) {
        a->DoLODSwitch(1e12f, c);
        Evaluate(a);
    }
    ASSERT_EQ(a->GetCurLod(), 2);
    EXPECT_TRUE(a->IsPartVisible(0));
    c->Release(0);
}

// ---- Attached objects --------------------------------------------------------------------------------

TEST_F(ActorSkinTest, AttachmentsFollowTheirNodesAndReorderOnDetach) {
    Object* o = Owner(kChar);
    Actor* a = o->GetActor();
    animtest::AnimFixture::Play(a, 0, kWalk);
    Object* w[3] = {Plain(), Plain(), Plain()};
    ASSERT_TRUE(a->AttachObject(2, w[0], false, false));
    ASSERT_TRUE(a->AttachObject(4, w[1], true, false));
    ASSERT_TRUE(a->AttachObject(6, w[2], false, false));
    EXPECT_TRUE(w[0]->IsAttachment());
    EXPECT_FALSE(w[1]->IsVisible());  // hidden until placed
    EXPECT_EQ(a->GetAttachedObjectByNode(4), w[1]);

    Evaluate(a);
    EXPECT_TRUE(w[1]->IsVisible());
    a->UpdateAttachedObjects();
    SimpleFrame node;
    ASSERT_TRUE(a->GetWorldFrameFromNode(4, node));
    ExpectNear(w[1]->GetPosition(), node.position);

    // Detaching record 0 of three moves record 2 into place 0.
    EXPECT_EQ(a->DetachObject(2), w[0]);
    EXPECT_FALSE(w[0]->IsAttachment());
    EXPECT_EQ(a->GetNumAttachedObjects(), 2);
    EXPECT_EQ(a->GetAttachedObject(0), w[2]);
    AttachedObject* moved = nullptr;
    NodeController* controller = nullptr;
    moved = a->GetAttachedObjectClass(6, &controller);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(controller->m_iAttachedObject, 0);
    EXPECT_EQ(a->DetachObject(2), nullptr);  // nothing there any more

    // Re-attaching at a node detaches the old object first; it keeps its visibility.
    Object* other = Plain();
    ASSERT_TRUE(a->AttachObject(6, other, false, false));
    EXPECT_FALSE(w[2]->IsAttachment());
    EXPECT_TRUE(w[2]->IsVisible());

    // A hidden owner hides its attachments every frame; shown again with it.
    o->Show(false);
    a->UpdateAttachedObjects();
    EXPECT_FALSE(w[1]->IsVisible());
    o->Show(true);
    a->UpdateAttachedObjects();
    EXPECT_TRUE(w[1]->IsVisible());

    // Below node 1: node 4 in its subtree and node 6 among the later siblings of node 2.
    DynamicArray<AttachedObject, 2> below;
    EXPECT_TRUE(a->GetAttachedObjectsBelowNode(2, &below));
    EXPECT_EQ(below.Count(), 2);
}

TEST_F(ActorSkinTest, AttachmentsAreRefusedBeforeSetUpAndOutsideTheCharacter) {
    Object* o = Owner(kChar);
    Actor* a = o->GetActor();
    ErrorSink::Clear();
    EXPECT_FALSE(a->AttachObject(7, Plain(), false, false));
    EXPECT_FALSE(a->AttachObject(-1, Plain(), false, false));
    EXPECT_EQ(animtest::CountErrors("Cannot attach object because character has not been set up yet!"), 2);

    m_Objects.emplace_back(new Object);
    Object* unset = m_Objects.back().get();
    unset->SetModelID(Id(77));
    Actor* b = Actor::Create(unset);
    m_Actors.push_back(b);
    EXPECT_FALSE(b->AttachObject(0, Plain(), false, false));
    EXPECT_FALSE(b->SetAttachedObjectOffset(0, SimpleFrame()));
    EXPECT_EQ(animtest::CountErrors("has not been set up yet!"), 2);
}

TEST_F(ActorSkinTest, AttachedCharactersCarryTheirOwnAttachments) {
    Object* o = Owner(kChar);
    Object* rider = Owner(kChar);
    Object* sword = Plain();
    Actor* a = o->GetActor();
    Actor* r = rider->GetActor();
    animtest::AnimFixture::Play(a, 0, kWalk);
    animtest::AnimFixture::Play(r, 0, kWalk);
    ASSERT_TRUE(a->AttachObject(5, rider, false, false));
    ASSERT_TRUE(r->AttachObject(5, sword, false, false));
    o->GetFrameDirty().position = VECTOR3D(1000, 0, 0);
    Evaluate(a);
    a->UpdateAttachedObjects();  // the rider moves; its own attachment waits for its evaluation
    Evaluate(r);
    a->UpdateAttachedObjects();
    SimpleFrame hand;
    ASSERT_TRUE(r->GetWorldFrameFromNode(5, hand));
    ExpectNear(sword->GetPosition(), hand.position);
    EXPECT_GT(sword->GetPosition().x, 900.0f);
}

// ---- Geometry queries ----------------------------------------------------------------------------------

TEST_F(ActorSkinTest, PolygonsNodesAndVertices) {
    Object* o = Owner(kChar);
    Actor* a = o->GetActor();
    // Polygon 0 uses vertices {3: .75, 5: .25}, {3: .5, 4: .5}, {4: 1}: node 4.
    EXPECT_EQ(a->GetNodeFromPoly(0), 4);
    EXPECT_EQ(a->GetNodeFromPoly(4), -1);  // outside the level's first mesh
    EXPECT_EQ(a->GetNodeFromPoly(-1), -1);
    EXPECT_EQ(a->GetFirstVertWeightedToNode(4, 0.5f), 1);
    EXPECT_EQ(a->GetFirstVertWeightedToNode(4, 0.9f), 2);
    EXPECT_EQ(a->GetFirstVertWeightedToNode(2, 0.0f), -1);
    POLYGON p;
    ASSERT_TRUE(a->GetFirstPolyContainingVert(6, p));
    EXPECT_EQ(p.m_awVertex[0], 6);
    EXPECT_FALSE(a->GetFirstPolyContainingVert(13, p));

    // Polygons are taken by their first vertex only: polygon 3 (2, 6, 7) belongs to node 4's
    // subtree by vertex 2; polygon 2 (6, 7, 0) starts outside it although vertex 0 is inside.
    DynamicArrayND<int, 16> list;
    a->GetPolyListFromChannel(4, &list, 0.0f);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], 3);

    SimpleFrame untouched;
    untouched.position = VECTOR3D(7, 7, 7);
    EXPECT_FALSE(a->GetWorldFrameFromNode(-1, untouched));
    ExpectNear(untouched.position, VECTOR3D(7, 7, 7));
}

TEST_F(ActorSkinTest, MeshPointersOfTheCurrentAndTheLowestLevel) {
    Object* o = Owner(kChar);
    Actor* a = o->GetActor();
    animtest::AnimFixture::Play(a, 0, kWalk);
    Evaluate(a);
    POLYGON* p;
    VECTOR3D* v;
    int np, nv;
    o->GetMeshPointers(&p, &np, &v, &nv, nullptr, false);
    EXPECT_EQ(nv, 8);
    EXPECT_EQ(np, 4);
    EXPECT_EQ(v, a->GetSkin()->GetSkin());
    o->ReleaseMeshPointers();
    Character* c = LoadCharacter(kChar);
    o->GetMeshPointers(&p, &np, &v, &nv, nullptr, true);  // the rest vertices of the lowest level
    EXPECT_EQ(nv, 2);
    EXPECT_EQ(np, 1);
    EXPECT_EQ(v, c->GetVertices() + 12);
    o->ReleaseMeshPointers();
    for (int i = 0; i < 2; ++i) {
        a->DoLODSwitch(1e12f, c);
        Evaluate(a);
    }
    o->GetMeshPointers(&p, &np, &v, &nv, nullptr, true);  // at the lowest level: the skin
    EXPECT_EQ(v, a->GetSkin()->GetSkin());
    o->ReleaseMeshPointers();
    // At level 2 with first vertex 12, the i-th vertex of the level is 12 + i and its polygons store i.
    EXPECT_EQ(a->GetFirstVertWeightedToNode(0, 0.5f), 12);
    EXPECT_EQ(c->GetPolygons()[6].m_awVertex[0], 0);
    c->Release(0);
}

// ---- Volume ------------------------------------------------------------------------------------------

TEST_F(ActorSkinTest, TwoHundredSkinnedActorsForThreeHundredFrames) {
    std::vector<Object*> owners;
    for (int i = 0; i < 200; ++i) {
        Object* o = Owner(kChar);
        o->GetFrameDirty().position = VECTOR3D(static_cast<float>(i) * 100.0f, 0, 0);
        animtest::AnimFixture::Play(o->GetActor(), 0, kWalk);
        owners.push_back(o);
    }
    Character* c = LoadCharacter(kChar);
    int bad = 0;
    for (int frame = 0; frame < 300; ++frame) {
        AnimClock::Inject(static_cast<float>(frame) / 30.0f, 1.0f / 30.0f);
        for (Object* o : owners) {
            Actor* a = o->GetActor();
            a->UpdateAnimationTimes();
            if (!a->AnimateCharacter(false)) ++bad;
        }
        Actor::FreeUnusedSkins();
        if (frame % 50 == 0) {
            Actor* a = owners[static_cast<size_t>(frame) % owners.size()]->GetActor();
            const VECTOR3D p = c->GetVertices()[0];
            const VECTOR3D want = Through(c, a, 3, p) * 0.75f + Through(c, a, 5, p) * 0.25f;
            const VECTOR3D got = a->GetSkin()->GetSkin()[0];
            if (std::fabs(got.x - want.x) > 1e-3f || std::fabs(got.y - want.y) > 1e-3f) ++bad;
        }
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(Actor::GetNumSkinned(), 200);
    EXPECT_EQ(owners[0]->GetActor()->GetCurLod(), 0);
    c->Release(0);
}

}  // namespace actorskintest_cpp
}  // namespace
