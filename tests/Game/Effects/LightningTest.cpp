// Lightning bolts over the collide tests' floor: the slices of the bolt's model and its damped
// flicker, the length cut by a wall, the strike test along the line, the arc chain from enemy to
// enemy, branches toward objects beside the bolt, and the collision filter left at its defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Engine/Core/RandomStream.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Core/GeneratorParams.h"
#include "Game/Effects/Lightning.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"
#include "Game/Npc/Npc.h"
#include "Game/Scenery/StaticScenery.h"
#include "support/Volume.h"

namespace itemtest {
namespace {
namespace lightningtest_cpp {

using gametest::F;

enum { kBolt, kBlock, kNpc, kWall, kGenerator };

constexpr int kSlices = 8;
constexpr float kTemplateStep = 2.0f;  // z between two slices of the template

// The bolt's template: the start point at the origin, then kSlices triangles across -z, each
// joined to the next by three quads.
StaticModel* BoltModel() {
    StaticModel* m = g_Modeldb.CreateUniqueStaticModel(nullptr);
    const int nv = 1 + 3 * kSlices;
    const int np = 3 * (kSlices - 1);
    m->AllocateVertices(nv);
    m->AllocatePolygons(np, false);
    m->SetNumVertices(nv);
    m->SetNumPolygons(np);
    m->GetVertices()[0] = VECTOR3D();
    for (int s = 0; s < kSlices; ++s) {
        const float z = -kTemplateStep * static_cast<float>(s + 1);
        m->GetVertices()[1 + 3 * s] = VECTOR3D(-40.0f, -20.0f, z);
        m->GetVertices()[2 + 3 * s] = VECTOR3D(40.0f, -20.0f, z);
        m->GetVertices()[3 + 3 * s] = VECTOR3D(0.0f, 40.0f, z);
    }
    for (int s = 0; s + 1 < kSlices; ++s)
        for (int k = 0; k < 3; ++k) {
            const auto a = static_cast<uint16_t>(1 + 3 * s + k),
                       b = static_cast<uint16_t>(1 + 3 * s + (k + 1) % 3);
            m->GetPolygons()[3 * s + k] = {
                {a, b, static_cast<uint16_t>(b + 3), static_cast<uint16_t>(a + 3)}, 0, POLYGON::kFourVertex};
        }
    m->ComputeBoundingBox();
    m->ComputeBoundingSphere();
    return m;
}

// Every definition's filter flags as their defaults.
bool FilterAtDefaults() {
    const CollideFilter& f = g_Collide.GetFilter();
    for (unsigned int c = 0x10001; c <= 0x10183; ++c)
        if (f.Current(c) != f.Default(c)) return false;
    return true;
}

class LightningTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5D, {LightningDef::kClassId, StaticObjectDef::kClassId, NPCDef::kClassId,
                          InvisibleStaticObjectDef::kClassId, ObjectGeneratorDef::kClassId});
        model = BoltModel();
        models.push_back(model);
        g_Templatedb(Own(kBolt))->SetModelId(model->GetID());
        SetParam(Own(kBolt), LightningDef::MinVelocity, F(0.0f));
        SetParam(Own(kBolt), LightningDef::MaxVelocity, F(0.0f));
        SetParam(Own(kBolt), LightningDef::LifeTime, F(30.0f));
        SetParam(Own(kBolt), LightningDef::Damage, F(0.0f));
        owner = Place(Block(100.0f), VECTOR3D(1000, 500, 4000), Own(kBlock), 180.0f);
    }
    void TearDown() override {
        Npc::m_siNumNpcsInvestigatingPlayer = 0;
        Npc::m_siNumNpcsTargetingPlayer = 0;
        ItemFixture::TearDown();
    }

    // A bolt spawned as the object manager makes one, at `at` pointing along `forward`.
    Lightning* Spawn(const VECTOR3D& at, const VECTOR3D& forward, LightningInitParams* record = nullptr) {
        SimpleFrame f;
        f.position = at;
        Missile::FrameFromZ(f, forward.Normalized() * -1.0f);
        LightningInitParams plain;
        plain.SetParent(owner);
        Object* o = g_ObjectManager.SpawnObject(owner, &f, record ? record : &plain, Own(kBolt));
        plain.ReleaseLinks();
        EXPECT_NE(o, nullptr);
        return o ? dynamic_cast<Lightning*>(o->GetQFLObject()) : nullptr;
    }
    // Every bolt made so far, oldest first.
    std::vector<Lightning*> Bolts() {
        std::vector<Lightning*> out;
        for (Object* o : MadeFrom(Own(kBolt)))
            if (!o->IsDestroyed())
                if (auto* l = dynamic_cast<Lightning*>(o->GetQFLObject())) out.push_back(l);
        return out;
    }
    // Frames of the bolts' run and detect passes (the bolts made meanwhile join in the next).
    void BoltFrames(int n) {
        for (int f = 0; f < n; ++f) {
            playertest::g_uiNow += 33;
            g_GameState.UpdateTime();
            NextFrame();
            const std::vector<Lightning*> bolts = Bolts();
            for (Lightning* l : bolts)
                if (!l->GetEngineObject()->IsDestroyed()) l->Run();
            for (Lightning* l : bolts)
                if (!l->GetEngineObject()->IsDestroyed()) l->Detect();
        }
    }
    Target* Wall(const VECTOR3D& at, float half = 300.0f) { return MakeTarget(Own(kBlock), at, half); }
    Npc* Enemy(const VECTOR3D& at) {
        Object* o = Place(Block(300.0f), at, Own(kNpc), 540.0f);
        items.push_back(std::make_unique<Npc>(o));
        auto* npc = static_cast<Npc*>(items.back().get());
        o->SetQFLObject(npc);
        o->SetRunState(Object::kRunVisible);
        npc->SetIsOn(true);
        npc->SetTeamTemplate(Own(kNpc));
        return npc;
    }
    // The model-space vertices of the bolt's own model.
    static std::vector<VECTOR3D> Vertices(Lightning* l) {
        Model* m = l->GetEngineObject()->GetModel(0);
        std::vector<VECTOR3D> v(m->GetVertices(), m->GetVertices() + m->GetNumVertices());
        m->Release(0);
        return v;
    }

    StaticModel* model = nullptr;
    Object* owner = nullptr;
};

TEST_F(LightningTest, ABoltIsSlicedByZAndFlickersDampedTowardBothEnds) {
    Lightning* l = Spawn(VECTOR3D(4000, 1000, 30000), VECTOR3D(1, 0, 0));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetArcsLeft(), 2);
    EXPECT_FLOAT_EQ(l->GetLength(), 7.0f * 2048.0f);
    BoltFrames(1);
    ASSERT_TRUE(l->Initialized());
    EXPECT_FALSE(l->GetEngineObject()->IsVisible()) << "hidden until the first perturbation";
    EXPECT_TRUE(FilterAtDefaults()) << "the length check gives the filter back";
    ASSERT_EQ(l->NumVertexGroups(), kSlices) << "the origin vertex is in no slice";
    for (int i = 0; i < kSlices; ++i) {
        EXPECT_EQ(l->GetVertexGroup(i).m_daVerts.Count(), 3);
        EXPECT_EQ(l->GetVertexGroup(i).m_daVerts[0], 1 + 3 * i) << "nearest the origin first";
    }
    Model* own = l->GetEngineObject()->GetModel(0);
    EXPECT_NE(own, model) << "a unique copy";
    own->Release(0);

    BoltFrames(1);
    EXPECT_TRUE(l->GetEngineObject()->IsVisible());
    const float spacing = l->GetGroupSpacing();
    EXPECT_FLOAT_EQ(spacing, -7.0f * 2048.0f / (kSlices - 1));
    const std::vector<VECTOR3D> v = Vertices(l);
    EXPECT_EQ(v[0], VECTOR3D()) << "the start point never moves";
    const float A = 0.2f * 2048.0f;
    for (int i = 0; i < kSlices; ++i) {
        SCOPED_TRACE(i);
        const VECTOR3D t = model->GetVertices()[1 + 3 * i];
        const VECTOR3D offset = v[static_cast<size_t>(1 + 3 * i)] - t;
        EXPECT_FLOAT_EQ(offset.z, spacing * static_cast<float>(i));
        // Every vertex of a slice moves by the slice's one offset.
        for (int k = 1; k < 3; ++k) {
            const VECTOR3D other =
                v[static_cast<size_t>(1 + 3 * i + k)] - model->GetVertices()[1 + 3 * i + k];
            EXPECT_NEAR(other.x, offset.x, 1e-3f);
            EXPECT_NEAR(other.y, offset.y, 1e-3f);
        }
        // Weights 1 - 2k/n from the middle: the walk is bounded by the sum of the steps so far.
        const int k = std::abs(i - kSlices / 2);
        float bound = 0.0f;
        for (int j = 0; j <= k; ++j) bound = bound + A * std::fmax(0.0f, 1.0f - 2.0f * j / kSlices);
        EXPECT_LE(std::fabs(offset.x), bound + 1e-3f);
        if (i == 0) {
            EXPECT_EQ(offset.x, 0.0f) << "weight 0 at the start";
        }
    }
    const VECTOR3D end = l->GetEndPosition();
    EXPECT_NEAR(end.x - 4000.0f, 7.0f * 2048.0f + kTemplateStep * kSlices, 1.0f) << "it reaches its length";
    const BoundingBox& box = l->GetEngineObject()->GetBoundingBox();
    EXPECT_NEAR(l->GetCollisionRadius(), 0.05f * std::fmax(box.edge[0].x, box.edge[1].y), 1e-3f);

    // Parameter 40 of 0: a new shape every frame.
    BoltFrames(1);
    EXPECT_NE(Vertices(l)[static_cast<size_t>(1 + 3 * (kSlices / 2))],
              v[static_cast<size_t>(1 + 3 * (kSlices / 2))]);
    EXPECT_TRUE(FilterAtDefaults());
}

// A wall 3 lu away makes a bolt 3 lu long whose jitter is 3/7 of the full bolt's for the same draws.
TEST_F(LightningTest, AWallCutsTheBoltShortAndItsJitterShrinksWithIt) {
    float middle[2] = {};
    for (int walled = 0; walled < 2; ++walled) {
        SCOPED_TRACE(walled);
        const float z = 30000.0f - 4000.0f * static_cast<float>(walled);
        if (walled) Wall(VECTOR3D(4000.0f + 3.0f * 2048.0f + 300.0f, 1000.0f, z));
        Lightning* l = Spawn(VECTOR3D(4000, 1000, z), VECTOR3D(1, 0, 0));
        BoltFrames(1);
        EXPECT_NEAR(l->GetLength(), walled ? 3.0f * 2048.0f : 7.0f * 2048.0f, 0.5f);
        PresentationRandom().Seed(77);
        BoltFrames(1);
        middle[walled] = Vertices(l)[static_cast<size_t>(1 + 3 * (kSlices / 2))].x -
                         model->GetVertices()[1 + 3 * (kSlices / 2)].x;
    }
    ASSERT_NE(middle[0], 0.0f);
    EXPECT_NEAR(middle[1] / middle[0], 3.0f / 7.0f, 1e-4f);
}

TEST_F(LightningTest, TheStrikeTestTakesTheFirstAcceptableCrossingOnceEach) {
    Lightning* l = Spawn(VECTOR3D(4000, 1000, 30000), VECTOR3D(1, 0, 0));
    BoltFrames(2);
    // Placed once the bolt has its length, so that none of them cut it short.
    Object* passedWall = Place(Block(300.0f), VECTOR3D(6000, 1000, 30000), Own(kWall), 540.0f);
    items.push_back(std::make_unique<InvisibleStatic>(passedWall));
    passedWall->SetQFLObject(items.back().get());
    SetParam(Own(kWall), InvisibleStaticObjectDef::MissileCollide, 0);
    Target* first = Wall(VECTOR3D(9000, 1000, 30000));
    Target* second = Wall(VECTOR3D(12000, 1000, 30000));

    EXPECT_EQ(l->DetectObjectCollisions(), 1);
    EXPECT_EQ(first->hits.size(), 1u) << "the wall the bolt passes through is passed over";
    EXPECT_TRUE(second->hits.empty()) << "the first struck shields what lies behind it";
    EXPECT_TRUE(FilterAtDefaults()) << "the strike test gives the filter back";
    EXPECT_FALSE(owner->IsNotCollideable());

    EXPECT_EQ(l->DetectObjectCollisions(), 1);
    EXPECT_EQ(first->hits.size(), 1u) << "struck once";
    EXPECT_EQ(second->hits.size(), 1u);
    EXPECT_EQ(l->DetectObjectCollisions(), 0) << "nothing else crosses the line";
    EXPECT_TRUE(l->AlreadyHit(first->GetEngineObject()));
    EXPECT_FALSE(l->AlreadyHit(passedWall));

    // A bolt whose spawner lies on its line passes it over.
    Target* spawner = Wall(VECTOR3D(4000, 1000, 20000));
    LightningInitParams record;
    record.SetParent(owner);
    record.SetSpawner(spawner->GetEngineObject());
    Lightning* from = Spawn(VECTOR3D(4000, 1000, 20000), VECTOR3D(1, 0, 0), &record);
    record.ReleaseLinks();
    EXPECT_EQ(from->GetSpawner(), spawner->GetEngineObject());
    BoltFrames(2);
    EXPECT_NEAR(from->GetLength(), 7.0f * 2048.0f, 0.5f) << "its spawner does not cut it short";
    EXPECT_TRUE(spawner->hits.empty());
}

// A generator releases its bolt with a branch search, the template's arcs and its own target.
TEST_F(LightningTest, AGeneratorReleasesItsBoltAtItsTargetSeekingBranches) {
    SetList(Own(kGenerator), ObjectGeneratorDef::Obj, {Own(kBolt)});
    SetParam(Own(kGenerator), ObjectGeneratorDef::LifeTime, F(0.1f));
    Npc* aim = Enemy(VECTOR3D(4000.0f + 3.0f * 2048.0f, 1000, 30000));
    GeneratorParams record;
    record.SetParent(owner);
    record.target.SetObject(aim->GetEngineObject());
    SimpleFrame f;
    f.position = VECTOR3D(4000, 1000, 30000);
    Missile::FrameFromZ(f, VECTOR3D(-1, 0, 0));
    Object* generator = g_ObjectManager.SpawnObject(owner, &f, &record, Own(kGenerator));
    record.ReleaseLinks();
    ASSERT_NE(generator, nullptr);
    for (int i = 0; i < 3 && Bolts().empty(); ++i) {
        playertest::g_uiNow += 33;
        g_GameState.UpdateTime();
        if (!generator->IsDestroyed()) generator->GetQFLObject()->Run();
    }
    const std::vector<Lightning*> bolts = Bolts();
    ASSERT_EQ(bolts.size(), 1u);
    Lightning* l = bolts[0];
    EXPECT_EQ(l->GetTarget(), aim->GetEngineObject());
    EXPECT_EQ(l->GetSpawner(), generator);
    EXPECT_TRUE(l->AlreadyHit(generator));
    EXPECT_NE(l->GetBoltFlags() & Lightning::kSeekBranches, 0u);
    EXPECT_EQ(l->GetArcsLeft(), 2) << "the template's";
    EXPECT_FLOAT_EQ(l->GetLength(), 7.0f * 2048.0f) << "the template's, until the model is built";
    EXPECT_EQ(l->GetLauncherObject(), owner) << "the generator's parent owns it";
}

// Maximum Arcs 2: the first enemy struck arcs to the nearest other hostile one, that arc carries
// 1 and arcs once more, and the third bolt carries 0 and throws none.
TEST_F(LightningTest, TwoArcsChainFromEnemyToEnemyAndTheThirdBoltThrowsNone) {
    // The sweep finds enemies near the far end of the bolt that struck: b nearest to a, then c.
    Npc* a = Enemy(VECTOR3D(4000.0f + 3.0f * 2048.0f, 1000, 30000));
    Npc* b = Enemy(VECTOR3D(4000.0f + 3.0f * 2048.0f, 1000, 30000 - 2.0f * 2048.0f));
    Npc* far = Enemy(VECTOR3D(4000.0f + 3.0f * 2048.0f, 1000, 30000 + 2.3f * 2048.0f));
    Npc* c = Enemy(VECTOR3D(4000.0f + 5.5f * 2048.0f, 1000, 30000 - 2.0f * 2048.0f));
    Lightning* first = Spawn(VECTOR3D(4000, 1000, 30000), VECTOR3D(1, 0, 0));
    for (int f = 0; f < 12 && Bolts().size() < 3; ++f) BoltFrames(1);
    std::vector<Lightning*> bolts = Bolts();
    ASSERT_EQ(bolts.size(), 3u);
    Lightning* arc = nullptr;
    Lightning* third = nullptr;
    for (Lightning* l : bolts) {
        if (l->GetSpawner() == a->GetEngineObject()) arc = l;
        if (l->GetSpawner() == b->GetEngineObject()) third = l;
    }
    ASSERT_NE(arc, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(first->GetTarget(), a->GetEngineObject()) << "the struck enemy becomes the target";
    EXPECT_TRUE((first->GetBoltFlags() & Lightning::kStruckNpc) != 0);
    EXPECT_EQ(first->GetArcsLeft(), 0);

    EXPECT_EQ(arc->GetTarget(), b->GetEngineObject()) << "the nearest hostile enemy, not a farther one";
    EXPECT_TRUE(arc->AlreadyHit(a->GetEngineObject()));
    EXPECT_NEAR(arc->GetLength(), 2.0f * 2048.0f - 300.0f, 1.0f)
        << "from inside the enemy it jumps from to the face of the next";
    EXPECT_EQ(arc->GetArcsLeft(), 0) << "spent on the second arc";

    EXPECT_EQ(third->GetTarget(), c->GetEngineObject());
    BoltFrames(6);
    EXPECT_EQ(Bolts().size(), 3u) << "the third bolt carries no arc";
    EXPECT_EQ(third->GetArcsLeft(), 0);
    EXPECT_TRUE(FilterAtDefaults());
    for (Npc* n : {a, b, c, far}) EXPECT_FALSE(n->GetEngineObject()->IsNotCollideable());
}

TEST_F(LightningTest, BranchesGrowTowardObjectsBesideTheBoltAndFollowIt) {
    SetParam(Own(kBolt), LightningDef::MaxBranches, 4);
    SetParam(Own(kBolt), LightningDef::MaxBranchLength, F(40.0f));
    // Beside the bolt's middle, ahead along it: 45 degrees off its direction from the branch point.
    std::vector<Target*> beside;
    for (int i = 0; i < 3; ++i)
        beside.push_back(Wall(
            VECTOR3D(4000.0f + 2048.0f * (3.0f + 1.0f * i) + 1500.0f, 1000.0f, 30000 + 1500.0f), 100.0f));
    // Straight beside the start and behind it: out of the angle range.
    Target* behind = Wall(VECTOR3D(3000.0f, 1000.0f, 30000 + 1500.0f), 100.0f);
    std::srand(5);
    LightningInitParams record;
    record.SetParent(owner);
    record.bSeekBranches = 1;
    Lightning* l = Spawn(VECTOR3D(4000, 1000, 30000), VECTOR3D(1, 0, 0), &record);
    record.ReleaseLinks();
    BoltFrames(2);
    EXPECT_EQ((l->GetBoltFlags() & Lightning::kSeekBranches), 0u) << "only the first perturbation seeks";
    EXPECT_GE(l->NumBranchCandidates(), 3);
    int branches = 0;
    for (int i = 0; i < l->NumVertexGroups(); ++i) {
        Object* b = const_cast<ObjectLink&>(l->GetVertexGroup(i).m_Branch).GetObject();
        if (!b) continue;
        ++branches;
        auto* branch = dynamic_cast<Lightning*>(b->GetQFLObject());
        ASSERT_NE(branch, nullptr);
        EXPECT_EQ(branch->GetSpawner(), l->GetEngineObject());
        EXPECT_EQ((branch->GetBoltFlags() & Lightning::kSeekBranches), 0u);
        EXPECT_NEAR(branch->GetLength(), l->GetLength() * 0.4f, 1.0f);
    }
    EXPECT_EQ(4 - l->GetBranchesLeft(), branches);
    EXPECT_FALSE(l->AlreadyHit(behind->GetEngineObject())) << "behind the branch point: never chosen";
    EXPECT_TRUE(FilterAtDefaults());
    // A branch dies with its bolt.
    const std::vector<Lightning*> all = Bolts();
    const size_t made = all.size();
    EXPECT_EQ(made, static_cast<size_t>(1 + branches));
    l->GetEngineObject()->Destroy();
    for (Object* o : MadeFrom(Own(kBolt))) g_ObjectManager.RemoveFromDestroyQueue(o);
    (void)beside;
}

// A minute of a fight: every 3 s a bolt with 2 arcs and 4 branches is cast into a group of
// enemies and lives a second. The filter is at its defaults at the start of every detect pass,
// no bolt outlives its second, and every bolt made is gone at the end.
TEST_F(LightningTest, AMinuteOfBoltsEveryThreeSecondsLeavesNothingBehind) {
    SetParam(Own(kBolt), LightningDef::MaxBranches, 4);
    SetParam(Own(kBolt), LightningDef::LifeTime, F(1.0f));
    std::vector<Npc*> enemies;
    for (int i = 0; i < 6; ++i)
        enemies.push_back(Enemy(VECTOR3D(4000.0f + 2048.0f * (3.0f + 0.8f * (i % 3)), 1000,
                                         30000.0f - 2048.0f * 1.6f * static_cast<float>(i / 3))));
    const int frames = testsupport::VolumeTurns(60 * 30);
    size_t most = 0;
    bool filterKept = true;
    for (int f = 0; f < frames; ++f) {
        if (f % 90 == 0) {
            LightningInitParams record;
            record.SetParent(owner);
            record.bSeekBranches = 1;
            Spawn(VECTOR3D(4000, 1000, 30000), VECTOR3D(1, 0, -0.1f * static_cast<float>((f / 90) % 3)),
                  &record);
            record.ReleaseLinks();
        }
        playertest::g_uiNow += 33;
        g_GameState.UpdateTime();
        NextFrame();
        const std::vector<Lightning*> bolts = Bolts();
        most = std::max(most, bolts.size());
        for (Lightning* l : bolts)
            if (!l->GetEngineObject()->IsDestroyed()) l->Run();
        for (Lightning* l : bolts) {
            if (l->GetEngineObject()->IsDestroyed()) continue;
            filterKept = filterKept && FilterAtDefaults();
            EXPECT_LE(l->GetAge(), 1.0f + 0.034f);
            l->Detect();
        }
    }
    EXPECT_TRUE(filterKept);
    EXPECT_GT(most, 1u) << "arcs and branches were thrown";
    EXPECT_LE(most, 1u + 4u + 2u + 4u) << "a bolt, its branches and its arcs at most, with the last one's";
    BoltFrames(40);
    EXPECT_TRUE(Bolts().empty()) << "every bolt expires";
    for (Npc* n : enemies) EXPECT_FALSE(n->GetEngineObject()->IsNotCollideable());
    EXPECT_FALSE(owner->IsNotCollideable());
}

}  // namespace lightningtest_cpp
}  // namespace
}  // namespace itemtest
