// Math hot paths against the same operations written with glm, in one run. Each pair works on the
// same inputs; compare the pairs' times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Engine/Math/Frame.h"
#include "Engine/Math/OBB.h"
#include "Engine/Math/Quaternion.h"
#include "Engine/Math/RotMat.h"
#include "bench/Interleaved.h"

namespace {

constexpr int kCount = 1024;

float Rnd() { return static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX) * 2.0f - 1.0f; }

struct Inputs {
    std::vector<VECTOR3D> points;
    std::vector<glm::vec3> gpoints;
    std::vector<Frame> frames;
    std::vector<glm::mat3> gmats;
    std::vector<glm::vec3> gpos;
    std::vector<RotMat> rots;
    std::vector<Quaternion> quats;
    std::vector<glm::quat> gquats;
    std::vector<OBB> obbs;
    std::vector<OBB> closeObbs;  // neighbours overlap or nearly: most axes get tested

    Inputs() {
        std::srand(1234);
        for (int i = 0; i < kCount; ++i) {
            VECTOR3D p(Rnd() * 10, Rnd() * 10, Rnd() * 10);
            points.push_back(p);
            gpoints.emplace_back(p.x, p.y, p.z);

            Frame f;
            f.SetRotationAngles(Rnd() * 3, Rnd() * 1.5f, Rnd() * 3);
            f.position = VECTOR3D(Rnd() * 100, Rnd() * 100, Rnd() * 100);
            frames.push_back(f);
            glm::mat3 g;  // glm is column-major: g[col][row]
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) g[c][r] = f.m[r][c];
            gmats.push_back(g);
            gpos.emplace_back(f.position.x, f.position.y, f.position.z);

            RotMat rm;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) rm.m[r][c] = f.m[r][c];
            rots.push_back(rm);

            Quaternion q;
            q.Set(VECTOR3D(Rnd(), Rnd(), Rnd()).Normalized(), Rnd() * 3);
            q.Normalize();
            quats.push_back(q);
            gquats.emplace_back(q.w, q.x, q.y, q.z);

            OBB o;
            for (int k = 0; k < 3; ++k) o.SetAxis(k, f.GetAxis(k));
            o.center = VECTOR3D(Rnd() * 4, Rnd() * 4, Rnd() * 4);
            o.halfExtents = VECTOR3D(0.5f + Rnd() * 0.4f, 0.5f + Rnd() * 0.4f, 0.5f + Rnd() * 0.4f);
            obbs.push_back(o);
            o.center = VECTOR3D(Rnd() * 0.8f, Rnd() * 0.8f, Rnd() * 0.8f);
            closeObbs.push_back(o);
        }
    }
};

const Inputs& In() {
    static const Inputs in;
    return in;
}

// --- point transform by a frame ----------------------------------------------------------------
void BM_FrameTransformPoint(benchmark::State& state) {
    const Inputs& in = In();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            VECTOR3D r = in.frames[i].TransformPoint(in.points[i]);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FrameTransformPoint);

void BM_GlmTransformPoint(benchmark::State& state) {
    const Inputs& in = In();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            glm::vec3 r = in.gmats[i] * in.gpoints[i] + in.gpos[i];
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_GlmTransformPoint);

// --- frame composition -------------------------------------------------------------------------
void BM_FrameSetMultiple(benchmark::State& state) {
    const Inputs& in = In();
    SimpleFrame out;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            out.SetMultiple(in.frames[i], in.frames[(i + 1) & (kCount - 1)]);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FrameSetMultiple);

void BM_GlmCompose(benchmark::State& state) {
    const Inputs& in = In();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            const int j = (i + 1) & (kCount - 1);
            glm::mat3 m = in.gmats[i] * in.gmats[j];
            glm::vec3 p = in.gmats[i] * in.gpos[j] + in.gpos[i];
            benchmark::DoNotOptimize(m);
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_GlmCompose);

// --- 3x3 rotation times vector -----------------------------------------------------------------
void BM_RotMatRotateVector(benchmark::State& state) {
    const Inputs& in = In();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            VECTOR3D r = in.rots[i].RotateVector(in.points[i]);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_RotMatRotateVector);

void BM_GlmMat3TimesVec(benchmark::State& state) {
    const Inputs& in = In();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            glm::vec3 r = in.gmats[i] * in.gpoints[i];
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_GlmMat3TimesVec);

// --- quaternion slerp --------------------------------------------------------------------------
void BM_QuaternionSlerp(benchmark::State& state) {
    const Inputs& in = In();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            Quaternion q = in.quats[i].SlerpTo(in.quats[(i + 1) & (kCount - 1)], 0.3f);
            benchmark::DoNotOptimize(q);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_QuaternionSlerp);

void BM_GlmSlerp(benchmark::State& state) {
    const Inputs& in = In();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            glm::quat q = glm::slerp(in.gquats[i], in.gquats[(i + 1) & (kCount - 1)], 0.3f);
            benchmark::DoNotOptimize(q);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_GlmSlerp);

// --- oriented box overlap ----------------------------------------------------------------------
struct GlmObb {
    glm::vec3 c;
    glm::mat3 axes;  // columns are the unit axes
    glm::vec3 e;
};

// The same fifteen-axis test, written with glm types.
int GlmObbOverlap(const GlmObb& a, const GlmObb& b) {
    glm::mat3 R, AR;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = glm::dot(a.axes[i], b.axes[j]);
            AR[i][j] = std::fabs(R[i][j]);
        }
    const glm::vec3 d = b.c - a.c;
    const glm::vec3 T(glm::dot(a.axes[0], d), glm::dot(a.axes[1], d), glm::dot(a.axes[2], d));
    for (int i = 0; i < 3; ++i)
        if (std::fabs(T[i]) > a.e[i] + b.e[0] * AR[i][0] + b.e[1] * AR[i][1] + b.e[2] * AR[i][2]) return i;
    for (int j = 0; j < 3; ++j)
        if (std::fabs(T[0] * R[0][j] + T[1] * R[1][j] + T[2] * R[2][j]) >
            b.e[j] + a.e[0] * AR[0][j] + a.e[1] * AR[1][j] + a.e[2] * AR[2][j])
            return 3 + j;
    static const int next[3] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        const int i1 = next[i], i2 = next[i1];
        for (int j = 0; j < 3; ++j) {
            const int j1 = next[j], j2 = next[j1];
            if (std::fabs(T[i2] * R[i1][j] - T[i1] * R[i2][j]) >
                a.e[i1] * AR[i2][j] + a.e[i2] * AR[i1][j] + b.e[j1] * AR[i][j2] + b.e[j2] * AR[i][j1])
                return 6 + 3 * i + j;
        }
    }
    return 15;
}

void BM_OBBOverlap(benchmark::State& state) {
    const Inputs& in = In();
    const std::vector<OBB>& obbs = state.range(0) ? in.closeObbs : in.obbs;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            int r = OBBOverlap(obbs[i], obbs[(i + 1) & (kCount - 1)]);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_OBBOverlap)->Arg(0)->Arg(1);

void BM_GlmOBBOverlap(benchmark::State& state) {
    const Inputs& in = In();
    std::vector<GlmObb> g;
    for (const OBB& o : state.range(0) ? in.closeObbs : in.obbs) {
        GlmObb b;
        b.c = glm::vec3(o.center.x, o.center.y, o.center.z);
        for (int k = 0; k < 3; ++k) {
            const VECTOR3D a = o.GetAxis(k);
            b.axes[k] = glm::vec3(a.x, a.y, a.z);
        }
        b.e = glm::vec3(o.halfExtents.x, o.halfExtents.y, o.halfExtents.z);
        g.push_back(b);
    }
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            int r = GlmObbOverlap(g[i], g[(i + 1) & (kCount - 1)]);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_GlmOBBOverlap)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) { return RunInterleaved(argc, argv); }
