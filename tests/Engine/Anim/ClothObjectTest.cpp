// Cloth: a banner of 10 x 10 points written by the cloth builder, pinned along its top, hanging
// under gravity and wind at 15, 30 and 60 frames a second within its length limits and outside
// its collision sphere; the step cap, a zero step, the limit pass and the sphere contacts.
#include <cmath>
#include <memory>

#include "Engine/Anim/ClothObject.h"
#include "Engine/Core/SimEnv.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelTestSupport.h"
#include "Engine/Model/ModelTypes.h"
#include "Engine/World/Object.h"
#include "tools/lib/ClothWriter.h"

namespace {
namespace clothobjecttest_cpp {

using namespace modeltest;

constexpr int kSide = 10;
constexpr float kSpacing = 0.05f;  // level units: 102.4 world units

// An object whose collision spheres the test places (in its local space).
class Banner : public Object {
public:
    std::vector<BoundingSphere> spheres;
    const BoundingSphere& GetBoundingSphere(int node) override {
        static BoundingSphere none;
        return node >= 0 && node < static_cast<int>(spheres.size()) ? spheres[static_cast<size_t>(node)]
                                                                    : none;
    }
    VECTOR3D GetBoundingSpherePos(int node) override { return GetBoundingSphere(node).center; }
};

class ClothObjectTest : public ModelLoaderFixture {
protected:
    void TearDown() override {
        banner.reset();
        SimEnv::Restore();
        ModelLoaderFixture::TearDown();
    }
    // Writes the banner (hanging in the xy plane from its top row) and makes its object.
    void MakeBanner(const tools::ClothParams& params, int spheres = 0) {
        tools::ModelUnitResources r;
        std::string error;
        ASSERT_TRUE(BannerUnit(kSide, kSpacing, params, spheres, &r, &error)) << error;
        WriteModels({{1, r}});
        ASSERT_NO_FATAL_FAILURE(MakeClothObject(1));
        ASSERT_EQ(cloth_->NumPoints(), kSide * (kSide - 1));
    }
    // The object of a loaded model unit with cloth.
    void MakeClothObject(uint16_t unit) {
        banner = ClothObjectOf<Banner>(unit);
        ASSERT_NE(banner, nullptr);
        cloth_ = banner->GetCloth();
    }
    static void Env(float step, float gravity = 980.0f, VECTOR3D wind = VECTOR3D(), float intensity = 0.0f) {
        SimEnv::Inject(SimEnv{step, false, gravity, wind, intensity});
    }
    // The largest and smallest constraint length over its rest length.
    void Stretch(float& most, float& least) {
        const ClothModel& cm = *cloth_->GetClothModel();
        Model* m = banner->GetModel();
        const VECTOR3D* v = m->GetVertices();
        most = 0.0f;
        least = 1e9f;
        for (int c = 0; c < cm.m_iNumConstraints; ++c) {
            const ClothConstraint& k = cm.m_pConstraints[c];
            const VECTOR3D a = (k.m_wEndFlags & ClothConstraint::kFirstIsParticle)
                                   ? cloth_->GetPoint(k.m_iFirst).position
                                   : v[k.m_iFirst];
            const VECTOR3D b = (k.m_wEndFlags & ClothConstraint::kSecondIsParticle)
                                   ? cloth_->GetPoint(k.m_iSecond).position
                                   : v[k.m_iSecond];
            const float r = (a - b).Mag() / k.m_fRestLength;
            most = std::max(most, r);
            least = std::min(least, r);
        }
        m->Release();
    }
    VECTOR3D Vertex(int i) {
        Model* m = banner->GetModel();
        const VECTOR3D p = m->GetVertices()[i];
        m->Release();
        return p;
    }

    std::unique_ptr<Banner> banner;
    ClothObject* cloth_ = nullptr;
};

TEST_F(ClothObjectTest, ABannerHangsWithinItsLimitsAtEveryFrameRate) {
    MakeBanner(tools::ClothParams{}, 1);
    const float r = 150.0f;
    // In front of the banner, where the wind blows it.
    banner->spheres = {BoundingSphere(VECTOR3D(450.0f, -700.0f, -200.0f), r)};
    for (float rate : {15.0f, 30.0f, 60.0f}) {
        SCOPED_TRACE(rate);
        banner->ResetCloth();
        Env(1.0f / rate, 980.0f, VECTOR3D(0.0f, 0.0f, -1.0f), 300.0f);
        const VECTOR3D top = Vertex(3);
        float worst = 0.0f, least = 1e9f, deepest = -1e9f;
        for (int frame = 0; frame < static_cast<int>(rate) * 20; ++frame) {
            banner->UpdateCloth();
            EXPECT_FLOAT_EQ(ClothObject::GetTimeStep(), std::min(1.0f / rate, 0.03f));
            float most, low;
            Stretch(most, low);
            worst = std::max(worst, most);
            least = std::min(least, low);
            for (int i = 0; i < cloth_->NumPoints(); ++i) {
                const VECTOR3D p = cloth_->GetPoint(i).position;
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
                deepest = std::max(deepest, r - (p - banner->spheres[0].center).Mag());
            }
        }
        // The pass corrects each point once, so a chain of pulls may leave a little over the limits.
        EXPECT_LT(worst, 1.1f * 1.05f);
        EXPECT_GT(least, 0.9f * 0.95f);
        EXPECT_LE(deepest, 0.0f) << "never inside the sphere after a step";
        EXPECT_EQ(Vertex(3).x, top.x) << "pinned vertices stay";
        EXPECT_EQ(Vertex(3).y, top.y);
        EXPECT_LT(Vertex(kSide * (kSide - 1) + 4).z, -20.0f) << "the wind blows it along -z";
    }
    Env(0.05f);
    banner->UpdateCloth();
    EXPECT_FLOAT_EQ(ClothObject::GetTimeStep(), 0.03f);
    EXPECT_FLOAT_EQ(ClothObject::GetInvTimeStep(), 33.333336f);
}

TEST_F(ClothObjectTest, AZeroStepIsSkippedAndIgnoringTranslationLastsOneStep) {
    MakeBanner(tools::ClothParams{});
    Env(1.0f / 30.0f);
    for (int i = 0; i < 10; ++i) banner->UpdateCloth();
    const VECTOR3D before = cloth_->GetPoint(40).position;
    Env(0.0f);
    banner->UpdateCloth();
    EXPECT_EQ(cloth_->GetPoint(40).position.y, before.y);
    // The object jumps 1000 units: ignoring the translation once carries the cloth rigidly.
    Env(1.0f / 30.0f, 0.0f);
    banner->SetPosition(VECTOR3D(1000.0f, 0.0f, 0.0f));
    cloth_->SetIgnoreTranslation(true);
    const VECTOR3D local = cloth_->GetPoint(40).position;
    banner->UpdateCloth();
    EXPECT_EQ(cloth_->GetFlags() & ClothObject::kIgnoreTranslation, 0);
    EXPECT_LT((cloth_->GetPoint(40).position - local).Mag(), 30.0f)
        << "moved with the object, not left behind";
}

TEST_F(ClothObjectTest, WindIsOffWithoutIntensityOrAtDampingFifty) {
    tools::ClothParams params;
    params.damping = 50.0f;
    MakeBanner(params);
    auto run = [&](float intensity) {
        banner->ResetCloth();
        Env(1.0f / 30.0f, 980.0f, VECTOR3D(1.0f, 0.0f, 0.0f), intensity);
        for (int i = 0; i < 30; ++i) banner->UpdateCloth();
        return cloth_->GetPoint(85).position;
    };
    const VECTOR3D calm = run(0.0f), windy = run(500.0f);
    EXPECT_EQ(calm.x, windy.x);
    EXPECT_EQ(calm.z, windy.z);
}

// The model tool's cloth: a 6 x 6 sheet sloping down and away from its top row, written as a
// static model with cloth=0 (the top row pinned), swings down under gravity to hang.
TEST_F(ClothObjectTest, TheToolsClothOfAMeshSwingsDownFromItsPinnedRow) {
    constexpr int n = 6;
    tools::SourceMesh mesh;
    mesh.name = "flag";
    mesh.materials = {0};
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            mesh.positions.push_back({kSpacing * static_cast<float>(c),
                                      -0.5f * kSpacing * static_cast<float>(r),
                                      kSpacing * static_cast<float>(r)});
    for (int r = 0; r + 1 < n; ++r)
        for (int c = 0; c + 1 < n; ++c) {
            tools::SourceFace f;
            f.count = 4;
            const auto at = [](int rr, int cc) { return static_cast<uint32_t>(rr * n + cc); };
            f.v = {at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)};
            mesh.faces.push_back(f);
        }
    tools::StaticModelOptions options;
    options.cloth = true;
    tools::ModelUnitResources r;
    std::string error;
    EXPECT_FALSE(tools::BuildStaticModel(mesh, options, &r, &error)) << "a cloth needs vb=0";
    EXPECT_NE(error.find("vb=0"), std::string::npos) << error;
    options.vertexBuffers = false;
    ASSERT_TRUE(tools::BuildStaticModel(mesh, options, &r, &error)) << error;
    ASSERT_NE(r.Find(tools::kModelClothType), nullptr);
    WriteModels({{2, r}});
    ASSERT_NO_FATAL_FAILURE(MakeClothObject(2));
    Model* m = banner->GetModel();
    ASSERT_EQ(m->GetNumVertices(), n * n) << "one vertex for each of the mesh's";
    m->Release();
    ASSERT_EQ(cloth_->NumPoints(), n * (n - 1)) << "the top row is pinned";
    const VECTOR3D corner = Vertex(n - 1), foot = Vertex(n * n - 1);
    Env(1.0f / 30.0f);
    for (int f = 0; f < 90; ++f) banner->UpdateCloth();
    EXPECT_EQ(Vertex(n - 1).y, corner.y) << "pinned vertices stay";
    EXPECT_EQ(Vertex(n - 1).z, corner.z);
    const VECTOR3D hung = Vertex(n * n - 1);
    EXPECT_LT(hung.y, foot.y - 100.0f) << "the free edge falls";
    EXPECT_LT(hung.z, foot.z - 100.0f) << "towards hanging under the pinned row";
    float most, least;
    Stretch(most, least);
    EXPECT_LT(most, 1.1f * 1.05f);
    EXPECT_GT(least, 0.9f * 0.95f);
}

TEST_F(ClothObjectTest, TheLengthLimitPass) {
    MakeBanner(tools::ClothParams{});
    Env(1.0f / 30.0f, 0.0f);
    banner->UpdateCloth();  // initialises at rest
    // Point 0 hangs below a pinned vertex; pulled 500 units down, its first violated constraint (to
    // the pin) puts it back onto the upper limit, and no later one moves it again.
    const ClothModel& cm = *cloth_->GetClothModel();
    ClothPoint& p = cloth_->GetPoint(0);
    p.position.y -= 500.0f;
    p.velocity = VECTOR3D(0.0f, -10.0f, 0.0f);
    cloth_->DynamicInverseConstrain(banner.get(), 0, cm.m_iNumConstraints);
    bool found = false;
    for (int c = 0; c < cm.m_iNumConstraints && !found; ++c) {
        const ClothConstraint& k = cm.m_pConstraints[c];
        if ((k.m_wEndFlags & 1) && k.m_iFirst == 0 && !(k.m_wEndFlags & 2)) {
            found = true;
            EXPECT_NEAR((p.position - Vertex(k.m_iSecond)).Mag(), k.m_fMin, 0.01f) << "full correction";
        }
    }
    EXPECT_TRUE(found);
    EXPECT_LE(p.velocity.Mag(), 10.0f + 1e-4f) << "the speed never grows";
}

TEST_F(ClothObjectTest, SphereContacts) {
    MakeBanner(tools::ClothParams{}, 2);
    banner->spheres = {BoundingSphere(VECTOR3D(0.0f, -2000.0f, 0.0f), 100.0f),
                       BoundingSphere(VECTOR3D(0.0f, -2100.0f, 0.0f), 100.0f)};
    Env(1.0f / 30.0f, 0.0f);
    banner->UpdateCloth();
    const float dt = ClothObject::GetTimeStep();
    struct Case {
        const char* what;
        VECTOR3D p, v;
        float stick;
        int sphere;  // the one answered, -1 none
    };
    const Case cases[] = {
        {"at rest inside a sphere at rest", VECTOR3D(0.0f, -1950.0f, 0.0f), VECTOR3D(), 0.0f, -1},
        {"sticks", VECTOR3D(0.0f, -1905.0f, 0.0f), VECTOR3D(0.0f, -300.0f, 200.0f), 1e9f, 0},
        {"slides", VECTOR3D(0.0f, -1905.0f, 0.0f), VECTOR3D(0.0f, -300.0f, 200.0f), 0.0f, 0},
        // Inside both, moving up: the lower sphere was entered earlier.
        {"earlier entry wins", VECTOR3D(0.0f, -2005.0f, 0.0f), VECTOR3D(0.0f, 600.0f, 0.0f), 1e9f, 1},
    };
    ClothModel& cm = *cloth_->GetClothModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cm.m_afParams[7] = c.stick;
        cm.m_afParams[8] = 1.0f;
        ClothPoint& pt = cloth_->GetPoint(50);
        pt.position = c.p;
        pt.velocity = c.v;
        cloth_->CollideCloth(banner.get());
        if (c.sphere < 0) {
            EXPECT_EQ(pt.position.y, c.p.y);
            continue;
        }
        const BoundingSphere& s = banner->spheres[static_cast<size_t>(c.sphere)];
        if (c.sphere == 1) {
            // Both entries lie over 1.01 steps back: q = p + v t there, then q + (q - c) / r.
            const float qy = c.p.y - 600.0f * 1.01f * dt;
            EXPECT_NEAR(pt.position.y, qy + (qy - s.center.y) / s.radius, 0.01f);
        } else if (c.stick > 1.0f) {
            EXPECT_NEAR((pt.position - s.center).Mag(), s.radius + 1.0f, 0.05f) << "one unit outside";
            EXPECT_EQ(pt.velocity.Mag(), 0.0f);
        } else {
            const VECTOR3D n = (pt.position - s.center) / (pt.position - s.center).Mag();
            EXPECT_NEAR(pt.velocity.z, 200.0f, 20.0f) << "the tangential speed is kept";
            EXPECT_GT((pt.position - s.center).Mag(), s.radius);
            EXPECT_GT(n.y, 0.0f);
        }
    }
    // Entered long ago: backtracked by 1.01 steps only, then held on the sphere.
    cm.m_afParams[7] = 1e9f;
    ClothPoint& deep = cloth_->GetPoint(50);
    deep.position = VECTOR3D(0.0f, -1990.0f, 0.0f);
    deep.velocity = VECTOR3D(0.0f, -30.0f, 0.0f);
    cloth_->CollideCloth(banner.get());
    // q = p + v t at t = -1.01 dt, then q + (q - c) / r; a stuck point stays there.
    const float qy = -1990.0f + 30.0f * 1.01f * dt;
    EXPECT_NEAR(deep.position.y, qy + (qy + 2000.0f) / 100.0f, 0.01f);
}

}  // namespace clothobjecttest_cpp
}  // namespace
