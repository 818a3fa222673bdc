// The display: projection values, the render window, modes, frusta and the screen conversions.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Math/Camera.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/DisplayInterfacePS2.h"
#include "Engine/Render/RenderTestSupport.h"

namespace {
namespace displaytest_cpp {

class DisplayTest : public testing::Test {
protected:
    void SetUp() override {
        camera.Reset();
        g_pRender = nullptr;
        display.Initialize(false, false);
        ASSERT_EQ(display.SetMode(DisplayMode{640, 448, 32, 0}), 0);
        g_pDisplay = &display;
    }
    void TearDown() override {
        g_pDisplay = nullptr;
        g_pRender = nullptr;
    }

    Display display;
};

TEST_F(DisplayTest, FieldOfViewAndZoom) {
    display.SetFieldOfViewDegrees(80.0f);
    EXPECT_NEAR(display.GetCameraZoom(), 76.272f, 0.001f);
    EXPECT_NEAR(display.GetFieldOfViewDegrees(), 80.0f, 0.001f);
    EXPECT_NEAR(display.GetDefaultFOVDegrees(), 80.0f, 0.001f);
    EXPECT_FLOAT_EQ(display.CalculateObjectZoomScale(0.0f), 1.0f);
    EXPECT_NEAR(display.CalculateObjectZoomScale(500.0f), 1.0f, 1e-6f);
    display.SetFieldOfViewDegrees(60.0f);
    EXPECT_FLOAT_EQ(display.CalculateObjectZoomScale(0.0f), 1.0f);
    EXPECT_LT(display.GetCameraZoomLODScale(), 1.0f);
    EXPECT_NEAR(display.GetCameraZoomLODScale(),
                std::sin(30.0f * 0.017453292f) / std::sin(40.0f * 0.017453292f), 1e-5f);
}

TEST_F(DisplayTest, RenderWindowAndProjectionValues) {
    display.SetFieldOfViewDegrees(80.0f);
    EXPECT_EQ(display.SetRenderWindow(0, 0, 0, 0), 1);
    EXPECT_EQ(display.GetRenderWindowWidth(), 640);
    EXPECT_EQ(display.GetRenderWindowHeight(), 448);
    EXPECT_FLOAT_EQ(display.GetWindowLeft(), 1728.0f);
    EXPECT_FLOAT_EQ(display.GetWindowRight(), 2368.0f);
    EXPECT_FLOAT_EQ(display.GetWindowTop(), 1824.0f);
    EXPECT_FLOAT_EQ(display.GetWindowBottom(), 2272.0f);
    EXPECT_FLOAT_EQ(display.GetViewScale(), 0.2f);
    EXPECT_FLOAT_EQ(display.GetScreenRadiusX(), -320.0f);
    EXPECT_FLOAT_EQ(display.GetScreenRadiusY(), -224.0f);
    const float zoom = display.GetCameraZoom();
    EXPECT_FLOAT_EQ(display.GetNZXView(), -zoom / 64.0f);
    EXPECT_FLOAT_EQ(display.GetNZYView(), -zoom / (64.0f * 0.7f));
    EXPECT_FLOAT_EQ(display.GetNView().y, 64.0f * 0.7f);
    EXPECT_FLOAT_EQ(display.GetNView().z, -zoom);
    // Square pixels: the radius times the view scale is w * zoom / 128 on both axes.
    EXPECT_NEAR(display.GetWorldToPixelX(), 640.0f * zoom / 128.0f, 1e-3f);
    EXPECT_NEAR(display.GetWorldToPixelY(), 640.0f * zoom / 128.0f, 1e-3f);
    EXPECT_TRUE(display.CameraNeedsUpdate());
}

TEST_F(DisplayTest, WindowSlice) {
    display.SetRenderWindow(0, 0, 0, 0);
    display.NeedsCameraUpdate(false);
    const float left = display.GetWindowLeft();
    display.SetRenderWindowSlice(0.0f, 10);
    EXPECT_FLOAT_EQ(display.GetWindowLeft(), left);
    display.SetRenderWindowSlice(0.5f, 100);
    EXPECT_FLOAT_EQ(display.GetXCenter(), 2148.0f);
    EXPECT_FLOAT_EQ(display.GetScreenRadiusX(), -160.0f);
    EXPECT_FLOAT_EQ(display.GetWindowLeft(), 1988.0f);
    EXPECT_FLOAT_EQ(display.GetWindowRight(), 2308.0f);
    EXPECT_EQ(display.GetRenderWindowWidth(), 320);
    EXPECT_FLOAT_EQ(display.GetClipFrustumScaleX(), 0.5f);
    EXPECT_FALSE(display.CameraNeedsUpdate());
}

TEST_F(DisplayTest, ScreenConversions) {
    display.SetRenderWindow(0, 0, 0, 0);
    VECTOR2D s;
    display.WorldPointToScreen(VECTOR3D(0.0f, 0.0f, -100.0f), &s);
    EXPECT_FLOAT_EQ(s.x, 320.0f);
    EXPECT_FLOAT_EQ(s.y, 224.0f);
    EXPECT_TRUE(display.IsInCenterOfScreen(VECTOR3D(0.0f, 0.0f, -100.0f), 0.0f));
    // Right and up of the view axis: right and up on screen, at s * x / -z pixels.
    display.WorldPointToScreen(VECTOR3D(10.0f, 5.0f, -100.0f), &s);
    const float scale = 640.0f * display.GetCameraZoom() / 128.0f;
    EXPECT_NEAR(s.x, 320.0f + scale * 0.1f, 1e-3f);
    EXPECT_NEAR(s.y, 224.0f - scale * 0.05f, 1e-3f);
    EXPECT_FALSE(display.IsInCenterOfScreen(VECTOR3D(10.0f, 5.0f, -100.0f), 0.1f));

    VECTOR3D ray;
    display.ScreenPointToWorldRay(VECTOR2D(320.0f, 224.0f), &ray);
    EXPECT_FLOAT_EQ(ray.z, 1.0f);
    display.ScreenPointToWorldRay(VECTOR2D(320.0f, 224.0f), nullptr);
}

TEST_F(DisplayTest, ModesAndTheirFailures) {
    EXPECT_EQ(display.NumModes(), 1);  // the console's one mode: 640 x 448 at 16 bits
    EXPECT_EQ(display.SetMode(-1), kDisplayBadMode);
    EXPECT_EQ(display.SetMode(display.NumModes()), kDisplayBadMode);
    DisplayMode m{0, 0, 0, 0};
    EXPECT_EQ(display.GetMode(5, m), kDisplayBadMode);
    EXPECT_EQ(display.GetMode(display.GetCurrentMode(), m), 0);
    EXPECT_EQ(m.iBitDepth, 16);
    EXPECT_EQ(display.GetBitsPerPixel(), 16);

    Display bare;
    EXPECT_EQ(bare.GetMode(0, m), kDisplayNoModeList);
    EXPECT_EQ(bare.SetMode(DisplayMode{640, 448, 32, 0}), kDisplayNoModeList);
    EXPECT_EQ(bare.NumModes(), 0);

    StateRecordingRenderer refusing;
    refusing.initDeviceResult = false;
    g_pRender = &refusing;
    EXPECT_EQ(display.SetMode(0), kDisplayRendererRefused);
}

TEST_F(DisplayTest, ClearBufferSkipsEmptyRectangles) {
    EXPECT_EQ(display.ClearBuffer(RECT{0, 0, 10, 10}, true, nullptr), 0);  // no renderer
    StateRecordingRenderer r;
    g_pRender = &r;
    EXPECT_EQ(display.ClearBuffer(RECT{10, 0, 10, 10}, true, nullptr), 1);
    EXPECT_EQ(display.ClearBuffer(RECT{0, 5, 10, 4}, true, nullptr), 1);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(display.ClearBuffer(RECT{0, 0, 10, 10}, true, nullptr), 1);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"ClearBuffer 0 0 10 10"}));
}

TEST_F(DisplayTest, FrustaFollowTheCameraAndTheGuardBand) {
    display.SetFieldOfViewDegrees(80.0f);
    display.UpdateCameraIfNeeded();
    EXPECT_FALSE(display.CameraNeedsUpdate());
    const Frustum& view = display.GetViewSpaceFrustum();
    ASSERT_GE(view.numPlanes, 5);
    // Without a guard band the guard frusta are the view frusta with no back plane.
    EXPECT_EQ(display.GetViewSpaceGuardFrustum().numPlanes, view.numPlanes - (view.numPlanes == 6 ? 1 : 0));

    StateRecordingRenderer r;
    r.SetCaps(kCapsGuardBand);
    r.SetGuardBand(RECT{0, 0, 4095, 4095});
    g_pRender = &r;
    display.NeedsCameraUpdate(true);
    display.UpdateCameraIfNeeded();
    // The guard frustum is wider: a point just outside the view is inside it.
    const VECTOR3D outside(0.95f * 100.0f * 64.0f / display.GetCameraZoom() * 1.1f, 0.0f, -100.0f);
    auto inside = [](const Frustum& f, const VECTOR3D& p) {
        for (int i = 0; i < f.numPlanes; ++i)
            if (f.planes[i].normal.x * p.x + f.planes[i].normal.y * p.y + f.planes[i].normal.z * p.z +
                    f.planes[i].d <
                0.0f)
                return false;
        return true;
    };
    EXPECT_FALSE(inside(display.GetViewSpaceFrustum(), outside));
    EXPECT_TRUE(inside(display.GetViewSpaceGuardFrustum(), outside));
}

TEST(DisplayModesTest, OrderAndClosestMode) {
    DisplayModesEnumerator list;
    EXPECT_EQ(list.FindClosestMode(DisplayMode{640, 480, 32, 0}), -1);
    list.AddMode(DisplayMode{640, 448, 32, 0});
    list.AddMode(DisplayMode{512, 448, 32, 0});
    EXPECT_EQ(list.AddMode(DisplayMode{640, 448, 16, 0}), 0);
    DisplayMode m{0, 0, 0, 0};
    const DisplayMode expected[] = {{640, 448, 16, 0}, {512, 448, 32, 0}, {640, 448, 32, 0}};
    for (int i = 0; i < 3; ++i) {
        list.GetMode(i, m);
        EXPECT_EQ(m.iWidth, expected[i].iWidth);
        EXPECT_EQ(m.iBitDepth, expected[i].iBitDepth);
    }
    unsigned int w = 7, h = 7, b = 7;
    list.GetMode(3, w, h, b);
    EXPECT_EQ(w, 7u);
    // Equal modes both stay, the newer first.
    EXPECT_EQ(list.AddMode(DisplayMode{512, 448, 32, 0}), 1);
    EXPECT_EQ(list.NumModes(), 4);

    DisplayModesEnumerator pair;
    pair.AddMode(DisplayMode{640, 448, 32, 0});
    pair.AddMode(DisplayMode{640, 512, 32, 0});
    EXPECT_EQ(pair.FindClosestMode(DisplayMode{640, 480, 32, 0}), 1);  // equal distances: the later
    EXPECT_EQ(pair.FindClosestMode(DisplayMode{640, 450, 32, 0}), 0);
}

}  // namespace displaytest_cpp
}  // namespace
