// Math hot paths against the same operations written with glm, in one run. Each pair works on the
// same inputs; before timing, both sides' results are compared on every input, and a pair prints its
// ratio only when they agree.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Engine/Math/Frame.h"
#include "Engine/Math/OBB.h"
#include "Engine/Math/Quaternion.h"
#include "Engine/Math/RotMat.h"
#include "bench/Ratios.h"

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

std::vector<GlmObb> ToGlm(const std::vector<OBB>& boxes) {
    std::vector<GlmObb> g;
    for (const OBB& o : boxes) {
        GlmObb b;
        b.c = glm::vec3(o.center.x, o.center.y, o.center.z);
        for (int k = 0; k < 3; ++k) {
            const VECTOR3D a = o.GetAxis(k);
            b.axes[k] = glm::vec3(a.x, a.y, a.z);
        }
        b.e = glm::vec3(o.halfExtents.x, o.halfExtents.y, o.halfExtents.z);
        g.push_back(b);
    }
    return g;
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
    const std::vector<GlmObb> g = ToGlm(state.range(0) ? in.closeObbs : in.obbs);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            int r = GlmObbOverlap(g[i], g[(i + 1) & (kCount - 1)]);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_GlmOBBOverlap)->Arg(0)->Arg(1);

// --- both sides' results on every input ---------------------------------------------------------
bool Near(float a, float b, float tolerance = 1e-4f) {
    return std::fabs(a - b) <= tolerance * (1.0f + std::fabs(a));
}
bool Near(const VECTOR3D& a, const glm::vec3& b) {
    return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z);
}

// Counts the inputs on which a pair disagrees and says so; true when there are none.
template <typename Same>
bool Agree(const char* pair, Same&& same) {
    int bad = 0;
    for (int i = 0; i < kCount; ++i) bad += !same(i, (i + 1) & (kCount - 1));
    if (bad) std::printf("%s: the two sides disagree on %d of %d inputs\n", pair, bad, kCount);
    return bad == 0;
}

struct Agreement {
    bool transform, compose, rotate, slerp, obb;
};

Agreement Check() {
    const Inputs& in = In();
    Agreement a{};
    a.transform = Agree("transform point", [&](int i, int) {
        return Near(in.frames[i].TransformPoint(in.points[i]), in.gmats[i] * in.gpoints[i] + in.gpos[i]);
    });
    a.compose = Agree("compose", [&](int i, int j) {
        SimpleFrame out;
        out.SetMultiple(in.frames[i], in.frames[j]);
        const glm::mat3 m = in.gmats[i] * in.gmats[j];
        const glm::vec3 p = in.gmats[i] * in.gpos[j] + in.gpos[i];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                if (!Near(out.m[r][c], m[c][r])) return false;
        return Near(out.position, p);
    });
    a.rotate = Agree("rotate vector", [&](int i, int) {
        return Near(in.rots[i].RotateVector(in.points[i]), in.gmats[i] * in.gpoints[i]);
    });
    a.slerp = Agree("slerp", [&](int i, int j) {
        const Quaternion q = in.quats[i].SlerpTo(in.quats[j], 0.3f);
        const glm::quat g = glm::slerp(in.gquats[i], in.gquats[j], 0.3f);
        // q and -q are the same rotation; ours takes its sine and arc cosine from short series,
        // good to about 1 %.
        const float s = q.w * g.w + q.x * g.x + q.y * g.y + q.z * g.z < 0 ? -1.0f : 1.0f;
        constexpr float kSeries = 1.5e-2f;
        return Near(q.w, s * g.w, kSeries) && Near(q.x, s * g.x, kSeries) && Near(q.y, s * g.y, kSeries) &&
               Near(q.z, s * g.z, kSeries);
    });
    a.obb = true;
    for (const std::vector<OBB>* boxes : {&in.obbs, &in.closeObbs}) {
        const std::vector<GlmObb> g = ToGlm(*boxes);
        a.obb = Agree("box overlap",
                      [&](int i, int j) {
                          return OBBOverlap((*boxes)[i], (*boxes)[j]) == GlmObbOverlap(g[i], g[j]);
                      }) &&
                a.obb;
    }
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    const Agreement a = Check();
    auto same = [](bool ok) { return [ok] { return ok; }; };
    return benchratios::RunWithRatios(
        argc, argv,
        {{"Frame::TransformPoint time / glm", "BM_FrameTransformPoint", "BM_GlmTransformPoint",
          same(a.transform)},
         {"SimpleFrame::SetMultiple time / glm", "BM_FrameSetMultiple", "BM_GlmCompose", same(a.compose)},
         {"RotMat::RotateVector time / glm", "BM_RotMatRotateVector", "BM_GlmMat3TimesVec", same(a.rotate)},
         {"Quaternion::SlerpTo time / glm", "BM_QuaternionSlerp", "BM_GlmSlerp", same(a.slerp)},
         {"OBBOverlap time / glm, far boxes", "BM_OBBOverlap/0", "BM_GlmOBBOverlap/0", same(a.obb)},
         {"OBBOverlap time / glm, close boxes", "BM_OBBOverlap/1", "BM_GlmOBBOverlap/1", same(a.obb)}});
}
