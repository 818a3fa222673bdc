// The instance scatter's preparation: an instance-rendered object making its 340 copies of a model
// over a box of 8 by 8 level units on a slope (the scenery suites' floor, hosted by GoogleTest),
// against OpenSceneGraph building the same copies as an osg::Group of osg::MatrixTransforms over
// one shared geode, with the group's bound computed.
//
// Ours: CreateInstances (the draws, the height under each copy, its frame, the object's new bounds
// and the render cache the copies are drawn from), then FreeInstances. The peer: the same draws
// from the same generator and seed and the same height look-ups, a transform node for each copy
// with its scale, turn and place, the group's bound, then the group let go. Before any figure the
// copies' matrices are compared: ours as the render cache holds them, the peer's as its nodes do.
// Blocks of the two alternate, so that both share the machine's load; the figure is copies
// prepared a millisecond of this thread's processor time.
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/MatrixTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <vector>

#include "bench/Stats.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Render/InstanceRenderer.h"
#include "Engine/World/RenderedResource.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Scenery/InstanceRenderObject.h"

namespace {
namespace scatter_benchmark_cpp {

using benchstats::Median;
using benchstats::ThreadSeconds;
using D = InstanceRenderedObjectDef;

constexpr float kLu = 2048.0f;
constexpr int kCopies = 340;
constexpr float kSide = 8.0f;  // level units
constexpr int kRounds = 8, kBlock = 50;
constexpr float kScaleMin = 0.7f, kScaleMax = 1.5f;
constexpr float kRadiansPerDegree = 0.017453292f;

int Bits(float f) {
    int i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}

class ScatterBenchmark : public leveltest::LevelObjectTest {
protected:
    void TearDown() override {
        LevelObjectTest::TearDown();
        for (int i = 0; i < 3; ++i) RenderedResource::FreeUnusedResources();
        ErrorSink::Take();
    }

    InstanceRenderObject* Make(const VECTOR3D& at) {
        // The ground rises eastward and northward, so that every copy's height differs.
        Layer* land = g_Land.GetLayer(0);
        for (int z = 0; z <= 16; ++z)
            for (int x = 0; x <= 16; ++x) land->SetVertHeight(x, z, float(x) * 150.0f + float(z * z) * 20.0f);
        land->UpdateBoundingBox();
        row = Row(D::kClassId);
        SetParam(row, D::Number, kCopies);
        SetParam(row, D::ScaleMin, gametest::F(kScaleMin));
        SetParam(row, D::ScaleMax, gametest::F(kScaleMax));
        StaticModel* model = Ball(50.0f);
        const BoundingBox box(VECTOR3D(0, 0, 0), VECTOR3D(kSide * kLu, 0, 0), VECTOR3D(0, kLu, 0),
                              VECTOR3D(0, 0, kSide * kLu));
        BoundingSphere sphere(VECTOR3D(0, 0, 0), 50.0f);
        model->SetBoundingBox(box);
        model->SetBoundingSphere(&sphere);
        InstanceRenderObject* i = Put<InstanceRenderObject>(row, at, model, 50.0f);
        EXPECT_EQ(i->Initialize(nullptr), 0);
        return i;
    }

    // Ours: one preparation and its release. The object is marked drawn, as the drawer marks it.
    static double Ours(InstanceRenderObject* i) {
        i->GetEngineObject()->SetRendered(true);
        const double t0 = ThreadSeconds();
        i->CreateInstances();
        i->FreeInstances();
        return ThreadSeconds() - t0;
    }

    // Ours once more, kept: the copies' matrices as the render cache holds them (axes as rows, the
    // place last), 12 floats a copy.
    static std::vector<float> OurMatrices(InstanceRenderObject* i) {
        i->GetEngineObject()->SetRendered(true);
        i->CreateInstances();
        std::vector<float> out;
        const InstanceRenderData* data = i->GetEngineObject()->GetInstances();
        const auto* q = reinterpret_cast<const float*>(data->GetRenderCache());
        for (int n = 0; n < data->GetNumFrames(); ++n) {
            const float* copy = q + 4 * (1 + 6 * n);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) out.push_back(copy[4 * (1 + c) + r]);
            for (int c = 0; c < 3; ++c) out.push_back(copy[16 + c]);
        }
        i->FreeInstances();
        return out;
    }

    // The peer's preparation: the same draws and heights, a transform node a copy, the bound.
    osg::ref_ptr<osg::Group> Peer(const VECTOR3D& at) const {
        osg::ref_ptr<osg::Group> group = new osg::Group;
        InstanceScatterRandom random(123456u + unsigned(Bits(at.x)));
        const int layer = g_pLand->LayerBelow(-1, centre.x, centre.y, centre.z, kLayerGround);
        for (int n = 0; n < kCopies; ++n) {
            const float u1 = random.Uniform(), u2 = random.Uniform();
            VECTOR3D p = at + VECTOR3D(kSide * kLu * u1, 0, kSide * kLu * u2);
            p.y = g_pLand->ActualHeightAndNormal(layer, p.x, p.y, p.z, nullptr, 0, 0);
            const float s = random.Uniform() * (kScaleMax - kScaleMin) + kScaleMin;
            const float turn = random.Uniform() * 360.0f * kRadiansPerDegree;
            // The engine's frames and OSG's matrices both hold the axes as rows; a turn by a
            // about y in the engine is OSG's rotate by -a.
            osg::ref_ptr<osg::MatrixTransform> node = new osg::MatrixTransform(
                osg::Matrixf::scale(s, s, s) * osg::Matrixf::rotate(-turn, osg::Vec3f(0, 1, 0)) *
                osg::Matrixf::translate(p.x, p.y, p.z));
            node->addChild(geode);
            group->addChild(node);
        }
        group->getBound();
        return group;
    }
    double PeerTimed(const VECTOR3D& at) const {
        const double t0 = ThreadSeconds();
        { osg::ref_ptr<osg::Group> group = Peer(at); }
        return ThreadSeconds() - t0;
    }
    static std::vector<float> PeerMatrices(const osg::Group& group) {
        std::vector<float> out;
        for (unsigned int n = 0; n < group.getNumChildren(); ++n) {
            const osg::Matrix& m = static_cast<const osg::MatrixTransform*>(group.getChild(n))->getMatrix();
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c) out.push_back(float(m(r, c)));
        }
        return out;
    }

    // The shared model the peer's copies stand for: a box of the ball's size.
    void MakeGeode() {
        geode = new osg::Geode;
        osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
        osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
        for (int k = 0; k < 8; ++k)
            v->push_back(osg::Vec3(k & 1 ? 50.0f : -50.0f, k & 2 ? 50.0f : -50.0f, k & 4 ? 50.0f : -50.0f));
        g->setVertexArray(v);
        g->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, 8));
        geode->addDrawable(g);
    }

    int row = -1;
    VECTOR3D centre;
    osg::ref_ptr<osg::Geode> geode;
};

TEST_F(ScatterBenchmark, ThreeHundredFortyCopiesAgainstAnOsgGroup) {
    const VECTOR3D at(2 * kLu, 0, 2 * kLu);
    InstanceRenderObject* i = Make(at);
    ASSERT_EQ(i->GetCount(), kCopies);
    centre = i->GetEngineObject()->GetWorldSpaceBSphere().center;
    MakeGeode();

    const std::vector<float> ours = OurMatrices(i);
    const osg::ref_ptr<osg::Group> group = Peer(at);
    const std::vector<float> theirs = PeerMatrices(*group);
    ASSERT_EQ(ours.size(), size_t(12 * kCopies));
    ASSERT_EQ(theirs.size(), ours.size());
    float worstAxis = 0, worstPlace = 0;
    for (size_t k = 0; k < ours.size(); ++k) {
        const float d = std::fabs(ours[k] - theirs[k]);
        if (k % 12 < 9)
            worstAxis = std::max(worstAxis, d);
        else
            worstPlace = std::max(worstPlace, d);
    }

    std::vector<double> oursTimes, peerTimes;
    for (int round = 0; round < kRounds; ++round)
        for (int kind = 0; kind < 2; ++kind) {
            const bool mine = (round + kind) % 2 == 0;
            for (int b = 0; b < kBlock; ++b)
                (mine ? oursTimes : peerTimes).push_back(mine ? Ours(i) : PeerTimed(at));
        }
    const double oursMs = 1e3 * Median(oursTimes), peerMs = 1e3 * Median(peerTimes);
    std::printf("%d copies over %g by %g level units of a slope, %zu preparations of each:\n", kCopies,
                double(kSide), double(kSide), oursTimes.size());
    std::printf("  ours (CreateInstances, then FreeInstances): %.1f us a preparation, %.0f copies a ms\n",
                1e3 * oursMs, kCopies / oursMs);
    std::printf("  OpenSceneGraph (a Group of MatrixTransforms and its bound): %.1f us, %.0f copies a ms\n",
                1e3 * peerMs, kCopies / peerMs);
    std::printf("  the matrices: axes within %.2g, places within %.2g units\n", double(worstAxis),
                double(worstPlace));
    if (worstAxis < 1e-4f && worstPlace < 0.05f)
        std::printf("  ratio (ours / OpenSceneGraph, copies prepared a ms): %.2fx\n", peerMs / oursMs);
    else
        std::printf("  no ratio: the two sides' copies differ\n");
    EXPECT_EQ(g_lmActiveInstance.Count(), 0);
}

}  // namespace scatter_benchmark_cpp
}  // namespace
