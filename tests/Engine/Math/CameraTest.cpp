#include "Engine/Math/Camera.h"

#include "Engine/Land/Landscape.h"
#include "MathTestUtil.h"

using namespace mathtest;

namespace {
namespace cameratest_cpp {

// The global camera and the identity frame are usable by other statics during start-up.
constinit Camera s_startupCamera;
constinit SimpleFrame s_startupFrame = SimpleFrame::Identity;

TEST(Camera, NewCamera) {
    EXPECT_EQ(s_startupCamera.layer, -1);
    EXPECT_TRUE(s_startupFrame.IsIdentity());
    Camera c;
    EXPECT_EQ(c.layer, -1);
    EXPECT_TRUE(c.viewTransform.IsIdentity());
    EXPECT_EQ(c.viewTransform.invLength, VECTOR3D(1, 1, 1));
    EXPECT_TRUE(c.worldFrame.IsIdentity());
    EXPECT_EQ(c.position, VECTOR3D(0, 0, 0));
}

TEST(Camera, SetFromFrameMakesRigidInverse) {
    Camera c;
    SimpleFrame f;
    f.SetRotation(0.7f, VECTOR3D(0, 1, 0));
    f.Scale(2.0f);
    f.position = VECTOR3D(1, 2, 3);
    c.SetFromFrame(f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.worldFrame.GetAxis(i).Mag(), 1.0f, 1e-6f);
    SimpleFrame prod;
    prod.SetMultiple(c.viewTransform, c.worldFrame);
    EXPECT_TRUE(prod.IsEqual(SimpleFrame::Identity, 1e-10f));
    EXPECT_EQ(c.position, VECTOR3D(1, 2, 3));

    SimpleFrame g;
    g.position = VECTOR3D(7, 8, 9);
    c.SetFromFrame(g);
    EXPECT_EQ(c.previousPosition, VECTOR3D(1, 2, 3));
    EXPECT_EQ(c.position, VECTOR3D(7, 8, 9));
}

TEST(Camera, TranslateAndRotMatrix) {
    Camera c;
    c.Translate(1, 0, 0);
    EXPECT_EQ(c.position, VECTOR3D(1, 0, 0));
    EXPECT_EQ(c.worldFrame.position, VECTOR3D(1, 0, 0));
    EXPECT_EQ(c.viewTransform.position, VECTOR3D(-1, 0, 0));
    float m[3][3];
    SimpleFrame f;
    f.SetRotation(0.3f, VECTOR3D(1, 0, 0));
    c.SetFromFrame(f);
    c.GetRotMatrix(m);
    EXPECT_TRUE(MatNear(m, c.viewTransform.m, 0.0f));
}

struct FakeLand : Landscape {
    mutable VECTOR3D asked;
    mutable int fromLayer = -2;
    mutable unsigned int flags = 0;
    int LayerBelow(int layer, float x, float y, float z, unsigned int f) const override {
        asked = VECTOR3D(x, y, z);
        fromLayer = layer;
        flags = f;
        return 4;
    }
};

TEST(Camera, SetupForRenderAsksTheLandscapeNearTheCamera) {
    FakeLand land;
    Landscape* saved = g_pLand;
    g_pLand = &land;
    Camera c;
    SimpleFrame f;
    f.SetYAxisRotation(kPi / 2);
    f.position = VECTOR3D(100, 5, 0);
    c.SetFromFrame(f);
    c.SetupForRender();
    EXPECT_EQ(c.layer, 4);
    EXPECT_EQ(land.fromLayer, -1);
    EXPECT_EQ(land.flags, 5u);
    // The point is 32 units against the view matrix's third column (the world matrix's third row,
    // here (-1, 0, 0)), not along the camera's own z axis.
    EXPECT_TRUE(VecNear(land.asked, {132, 5, 0}, 1e-4f));
    g_pLand = saved;
}

}  // namespace cameratest_cpp
}  // namespace
