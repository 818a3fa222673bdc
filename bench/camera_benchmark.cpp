// The orientation maths of the fixed-position and first-person cameras against glm on the same
// inputs, for 4096 cameras: the fixed camera's look-at rotation toward a track point followed by
// the first-person turn by an aim stick within the pitch limit (glm: quatLookAt and rotate), and
// apart from it the easing camera's slerp toward that rotation (glm: slerp). Each pair's view
// directions must agree within 1e-5 before its ratio is printed.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Math/Frame.h"
#include "Game/Camera/GameCamera.h"
#include "Ratios.h"

namespace {

constexpr int kCameras = 4096;
constexpr float kSlerp = 0.3f;
constexpr float kRate = 150.0f * 0.033f * 0.017453292f;  // the default turn speed over one frame
constexpr float kLimit = 75.0f * 0.017453292f;

struct Input {
    float yaw, pitch;  // the camera's starting rotation
    VECTOR3D at, track;
    float x, y;  // the aim stick
};
std::vector<Input> g_In;
std::vector<VECTOR3D> g_OurViews, g_GlmViews;

float Rand(float lo, float hi) { return lo + (hi - lo) * float(std::rand()) / float(RAND_MAX); }

void Build() {
    std::srand(86);
    for (int i = 0; i < kCameras; ++i) {
        Input in;
        in.yaw = Rand(-3.1f, 3.1f);
        in.pitch = Rand(-1.0f, 1.0f);
        in.at = VECTOR3D(Rand(-20000, 20000), Rand(0, 5000), Rand(-20000, 20000));
        in.track = in.at + VECTOR3D(Rand(-8000, 8000), Rand(-3000, 3000), Rand(-8000, 8000));
        in.x = Rand(-1, 1);
        in.y = Rand(-1, 1);
        g_In.push_back(in);
    }
    g_OurViews.resize(kCameras);
    g_GlmViews.resize(kCameras);
}

Frame Start(const Input& in) {
    Frame f;
    f.position = in.at;
    f.Rotate(in.yaw, 1);
    f.Rotate(in.pitch, 0);
    return f;
}

VECTOR3D Ours(const Input& in) {
    Frame frame = Start(in);
    GameCamera::FixedLookAt(frame, in.track, &frame);
    GameCamera::FirstPersonTurn(frame, in.x, in.y, kRate, kLimit);
    return -frame.NAxis(2);
}

VECTOR3D OursSlerp(const Input& in) {
    Frame frame = Start(in);
    Frame target;
    if (GameCamera::FixedLookAt(frame, in.track, &target)) frame.SlerpToFrame(target, kSlerp);
    return -frame.NAxis(2);
}

VECTOR3D Glm(const Input& in) {
    const glm::vec3 up(0, 1, 0), x(1, 0, 0);
    glm::quat q = glm::angleAxis(in.yaw, up) * glm::angleAxis(in.pitch, x);
    const glm::vec3 d(in.track.x - in.at.x, in.track.y - in.at.y, in.track.z - in.at.z);
    q = glm::quatLookAt(glm::normalize(d), up);
    const float m = in.x * in.x + in.y * in.y, r = m * m * kRate;
    q = glm::angleAxis(-in.x * r, up) * q;
    q = glm::rotate(q, -in.y * r, x);
    glm::vec3 view = q * glm::vec3(0, 0, -1);
    if (std::fabs(view.y) > std::sin(kLimit)) {
        // Level again, then the limit up or down.
        const glm::vec3 side = q * x;
        const float yaw = std::atan2(-side.z, side.x);
        q = glm::angleAxis(yaw, up) * glm::angleAxis(view.y > 0 ? kLimit : -kLimit, x);
        view = q * glm::vec3(0, 0, -1);
    }
    return VECTOR3D(view.x, view.y, view.z);
}

VECTOR3D GlmSlerp(const Input& in) {
    const glm::vec3 up(0, 1, 0), x(1, 0, 0);
    const glm::quat q = glm::angleAxis(in.yaw, up) * glm::angleAxis(in.pitch, x);
    const glm::vec3 d(in.track.x - in.at.x, in.track.y - in.at.y, in.track.z - in.at.z);
    const glm::vec3 view =
        glm::slerp(q, glm::quatLookAt(glm::normalize(d), up), kSlerp) * glm::vec3(0, 0, -1);
    return VECTOR3D(view.x, view.y, view.z);
}

void BM_CameraSlerp(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < kCameras; ++i) g_OurViews[size_t(i)] = OursSlerp(g_In[size_t(i)]);
    benchmark::DoNotOptimize(g_OurViews.data());
    state.SetItemsProcessed(state.iterations() * kCameras);
}

void BM_GlmSlerp(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < kCameras; ++i) g_GlmViews[size_t(i)] = GlmSlerp(g_In[size_t(i)]);
    benchmark::DoNotOptimize(g_GlmViews.data());
    state.SetItemsProcessed(state.iterations() * kCameras);
}

void BM_CameraOrientation(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < kCameras; ++i) g_OurViews[size_t(i)] = Ours(g_In[size_t(i)]);
    benchmark::DoNotOptimize(g_OurViews.data());
    state.SetItemsProcessed(state.iterations() * kCameras);
}

void BM_GlmOrientation(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < kCameras; ++i) g_GlmViews[size_t(i)] = Glm(g_In[size_t(i)]);
    benchmark::DoNotOptimize(g_GlmViews.data());
    state.SetItemsProcessed(state.iterations() * kCameras);
}

BENCHMARK(BM_CameraOrientation);
BENCHMARK(BM_GlmOrientation);
BENCHMARK(BM_CameraSlerp);
BENCHMARK(BM_GlmSlerp);

bool SameViews(VECTOR3D (*ours)(const Input&), VECTOR3D (*glm)(const Input&), const char* what) {
    float worst = 0.0f;
    for (int i = 0; i < kCameras; ++i)
        worst = std::fmax(worst, (ours(g_In[size_t(i)]) - glm(g_In[size_t(i)])).Mag());
    std::printf("%s: largest difference of the view directions %.2e\n", what, double(worst));
    return worst <= 1e-5f;
}

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();
    Build();
    std::printf("%d cameras; items are camera updates\n", kCameras);
    return benchratios::RunWithRatios(
        argc, argv,
        {{"look-at and first-person turn / glm", "BM_CameraOrientation", "BM_GlmOrientation",
          [] { return SameViews(Ours, Glm, "look-at and turn"); }},
         {"easing slerp / glm", "BM_CameraSlerp", "BM_GlmSlerp",
          [] { return SameViews(OursSlerp, GlmSlerp, "slerp"); }}});
}
