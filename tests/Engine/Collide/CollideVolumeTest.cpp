// Collision at volume: a crowd of movers sweeping through many frames with every touching pair
// reported exactly once a frame and, with "Display Messages" on, shown once a message; random
// rays through a field of crates against a brute-force test of the same triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "Engine/Collide/CollideTestSupport.h"
#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Debug/ObjectDebugOutput.h"
#include "support/Volume.h"

namespace collidetest {
namespace {
namespace collidevolumetest_cpp {

float Rand(float lo, float hi) {
    return lo + (hi - lo) * (static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX));
}

// A crowd of movers in one square of the level, each stepping at random within it every frame.
class CrowdTest : public CollideTest {
protected:
    static constexpr float kLo = 2048.0f, kHi = 30720.0f;
    void Wander(const std::vector<Object*>& movers) {
        for (Object* o : movers) {
            VECTOR3D p = o->GetPosition() + VECTOR3D(Rand(-150, 150), 0, Rand(-150, 150));
            p.x = std::fmin(std::fmax(p.x, kLo), kHi);
            p.z = std::fmin(std::fmax(p.z, kLo), kHi);
            Move(o, p);
        }
    }
};

TEST_F(CrowdTest, ReportsEachTouchingPairOnceAFrame) {
    std::srand(35);
    constexpr int kMovers = 300, kFrames = testsupport::VolumeTurns(1000);
    std::vector<Object*> movers;
    std::vector<float> radii;
    for (int i = 0; i < kMovers; ++i) {
        const float r = Rand(200.0f, 700.0f);
        movers.push_back(Place(Ball(r), VECTOR3D(Rand(kLo, kHi), 0, Rand(kLo, kHi))));
        radii.push_back(r);
    }
    long long reported = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        NextFrame();
        Wander(movers);
        std::set<std::pair<Object*, Object*>> seen;
        for (Object* o : movers) {
            CollideList list;
            g_Collide.CollideSweep(o, list, 0, 4, -1);
            for (int k = 0; k < list.Count(); ++k) {
                Object* a = o;
                Object* b = list[k].m_pOther;
                if (b < a) std::swap(a, b);
                ASSERT_TRUE(seen.insert({a, b}).second) << "pair reported twice in frame " << frame;
            }
        }
        // Every pair that clearly touches is reported; nothing clearly apart is.
        for (int i = 0; i < kMovers; ++i)
            for (int j = i + 1; j < kMovers; ++j) {
                const float d = (movers[i]->GetPosition() - movers[j]->GetPosition()).Mag();
                const float reach = radii[i] + radii[j];
                Object* a = movers[i];
                Object* b = movers[j];
                if (b < a) std::swap(a, b);
                const bool got = seen.count({a, b}) != 0;
                if (d < reach - 0.5f) {
                    ASSERT_TRUE(got) << "missed pair in frame " << frame;
                }
                if (d > reach + 0.5f) {
                    ASSERT_FALSE(got) << "pair apart reported in frame " << frame;
                }
            }
        reported += static_cast<long long>(seen.size());
    }
    EXPECT_GT(reported, kFrames) << "the crowd touches";
}

// The same crowd with "Display Messages" on, each result sent as a collision message: every frame
// queues one text and one line per message, and nothing more.
TEST_F(CrowdTest, MessagesShowOneLineEachAFrame) {
    std::srand(36);
    constexpr int kMovers = 300, kFrames = 200;
    std::vector<Object*> movers;
    for (int i = 0; i < kMovers; ++i)
        movers.push_back(Place(Ball(Rand(200.0f, 700.0f)), VECTOR3D(Rand(kLo, kHi), 0, Rand(kLo, kHi))));
    ObjectDebugOutput text;
    struct Shown {
        explicit Shown(ObjectDebugOutput* t) : saved(g_Debug.GetObjectDebugOutput()) {
            g_Debug.SetObjectDebugOutput(t);
            g_DebugSettings.SetState(DEBUGFLAG_DISPLAY_MESSAGES, 1);
        }
        ~Shown() {
            g_DebugSettings.SetState(DEBUGFLAG_DISPLAY_MESSAGES, 0);
            g_Debug.SetObjectDebugOutput(saved);
            g_Debug.GetPrimitiveList()->Clear();
        }
        ObjectDebugOutput* saved;
    } shown(&text);
    DebugPrimitiveList* lines = g_Debug.GetPrimitiveList();
    lines->Clear();
    long long sent = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        NextFrame();
        Wander(movers);
        int messages = 0;
        for (Object* o : movers) {
            CollideList list;
            g_Collide.CollideSweep(o, list, 0, 4, -1);
            for (int k = 0; k < list.Count(); ++k) {
                Param_Collide m{};
                m.m_pCollideListData = &list[k];
                g_Collide.SendCollision(&m, o, list[k].m_pOther);
                messages += 2;
            }
        }
        ASSERT_EQ(text.NumPositionalTexts(), messages) << frame;
        ASSERT_EQ(lines->Count(), messages) << frame;
        for (int i = 0; i < text.NumPositionalTexts(); ++i)
            ASSERT_NE(std::strstr(text.GetPositionalText(i).text, ": touch"), nullptr)
                << text.GetPositionalText(i).text;
        // What the frame's drawing does with them: shown once, then gone.
        text.DiscardPositionalText();
        lines->Clear();
        sent += messages;
    }
    EXPECT_GT(sent, 2 * kFrames) << "the crowd touches";
}

// A crate: a box of 12 two-sided triangles, as a box tree of a root and two leaves that share its
// box and hold six triangles each.
StaticModel* Crate(CollideTest& t, float half) {
    StaticModel* m =
        t.Tree({{-1, VECTOR3D(0, 0, 0), half}, {0, VECTOR3D(0, 0, 0), half}, {0, VECTOR3D(0, 0, 0), half}},
               eBTreeBoxes);
    m->AllocateVertices(8);
    for (int i = 0; i < 8; ++i)
        m->GetVertices()[i] = VECTOR3D(i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half);
    static const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    m->AllocatePolygons(12, false);
    for (int f = 0; f < 6; ++f) {
        const uint16_t* q = faces[f];
        m->GetPolygons()[2 * f] = POLYGON{{q[0], q[1], q[2], 0}, 0, POLYGON::kTwoSided};
        m->GetPolygons()[2 * f + 1] = POLYGON{{q[0], q[2], q[3], 0}, 0, POLYGON::kTwoSided};
    }
    for (int leaf = 1; leaf <= 2; ++leaf) {
        BTreeBoxNode& n = m->GetBoxNodes()[leaf];
        n.pPolygons = static_cast<uint32_t*>(ThreadSafeMalloc(6 * sizeof(uint32_t)));
        n.iCapacity = 6;
        n.iCount = 6;
        for (int i = 0; i < 6; ++i) n.pPolygons[i] = static_cast<uint32_t>((leaf - 1) * 6 + i);
    }
    return m;
}

// The nearest crossing of a segment with a triangle, in double precision (two-sided); the
// fraction along the segment, or -1. `edge` gets the smallest barycentric weight at the crossing.
double Crossing(const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& p0, const VECTOR3D& p1,
                const VECTOR3D& p2, double* edge) {
    const double d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const double e1[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z},
                 e2[3] = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    const double pv[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                          d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
    if (std::fabs(det) < 1e-12) return -1;
    const double tv[3] = {a.x - p0.x, a.y - p0.y, a.z - p0.z};
    const double u = (tv[0] * pv[0] + tv[1] * pv[1] + tv[2] * pv[2]) / det;
    const double qv[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2],
                          tv[0] * e1[1] - tv[1] * e1[0]};
    const double v = (d[0] * qv[0] + d[1] * qv[1] + d[2] * qv[2]) / det;
    const double t = (e2[0] * qv[0] + e2[1] * qv[1] + e2[2] * qv[2]) / det;
    *edge = std::fmin(std::fmin(u, v), 1.0 - u - v);
    if (u < 0 || v < 0 || u + v > 1 || t < 0 || t > 1) return -1;
    return t;
}

TEST_F(CollideTest, RandomRaysMatchABruteForceTriangleTest) {
    std::srand(135);
    struct Placed {
        Object* object;
        Frame frame;
    };
    std::vector<Placed> crates;
    const float half = 300.0f;
    for (int i = 0; i < 40; ++i) {
        Object* o = Place(Crate(*this, half), VECTOR3D(Rand(4096, 28672), Rand(0, 2000), Rand(4096, 28672)),
                          kDoorRow, half * 1.8f);
        g_Land.PreMove(o);
        Frame& f = o->GetFrameDirty();
        f.SetRotationAngles(Rand(0, 3.14f), Rand(0, 3.14f), Rand(0, 3.14f));
        if (i % 3 == 0) f.Scale(1.5f);
        o->SetScaledFlag(i % 3 == 0);
        o->Moved();
        g_Land.PostMove(o);
        crates.push_back({o, f});
    }
    int hits = 0, grazing = 0;
    for (int r = 0; r < 10000; ++r) {
        const VECTOR3D a(Rand(2048, 30720), Rand(-500, 2500), Rand(2048, 30720));
        const VECTOR3D delta(Rand(-6000, 6000), Rand(-1500, 1500), Rand(-6000, 6000));
        // Brute force over every crate's triangles in world space.
        double best = 2.0, bestEdge = 1.0;
        Object* bestObject = nullptr;
        for (const Placed& c : crates) {
            const StaticModel* m =
                static_cast<StaticModel*>(g_Modeldb.GetModelFromId(c.object->GetModelID()));
            for (int p = 0; p < m->GetNumPolygons(); ++p) {
                const POLYGON& poly = m->GetPolygons()[p];
                double edge;
                const double t =
                    Crossing(a, a + delta, c.frame.TransformPoint(m->GetVertices()[poly.m_awVertex[0]]),
                             c.frame.TransformPoint(m->GetVertices()[poly.m_awVertex[1]]),
                             c.frame.TransformPoint(m->GetVertices()[poly.m_awVertex[2]]), &edge);
                if (t >= 0 && t < best) {
                    best = t;
                    bestEdge = edge;
                    bestObject = c.object;
                }
            }
            const_cast<StaticModel*>(m)->Release(0);
        }
        // Ours: every crate's line test with a hit point, nearest kept.
        float ours = 2.0f;
        Object* ourObject = nullptr;
        for (const Placed& c : crates) {
            VECTOR3D hit;
            if (g_Collide.DoesObjectBlockLineQFL(c.object, a, delta, &hit, false, 0.0f, nullptr, nullptr) ==
                -1)
                continue;
            const float t = (hit - a).Mag() / delta.Mag();
            if (t < ours) {
                ours = t;
                ourObject = c.object;
            }
        }
        if (bestObject) ++hits;
        // A crossing on a triangle's edge, or at the segment's end, may go either way in floats.
        const bool near = bestEdge < 1e-4 || std::fabs(best - 1.0) < 1e-3 || std::fabs(ours - 1.0f) < 1e-3f;
        if (near) {
            ++grazing;
            continue;
        }
        ASSERT_EQ(ourObject != nullptr, bestObject != nullptr) << "ray " << r;
        if (!bestObject) continue;
        EXPECT_EQ(ourObject, bestObject) << "ray " << r;
        EXPECT_NEAR(ours * delta.Mag(), best * delta.Mag(), 0.05) << "ray " << r;
    }
    EXPECT_GT(hits, 500);
    EXPECT_LT(grazing, 20);
}

}  // namespace collidevolumetest_cpp
}  // namespace
}  // namespace collidetest
