// Debug shapes: their unit models, frames, colour textures, lifetimes and the manager's array; the
// failure without a template to spawn; and thousands of shapes coming and going without a leak.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Render/Display.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Game/GUI/Draw3DManager.h"
#include "Game/GUI/Draw3DObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "tests/support/GameObjectTestSupport.h"

namespace {
namespace draw3dtest_cpp {

// The ray through a screen point is (x, y, 1), so that the world points are easy to foresee.
class RayDisplay : public Display {
public:
    void ScreenPointToWorldRay(VECTOR2D s, VECTOR3D* out) const override { *out = VECTOR3D(s.x, s.y, 1.0f); }
};

const PackedColor kRed(0x800000FFu);

class Draw3DTest : public gametest::GameObjectTest {
protected:
    void SetUp() override {
        GameObjectTest::SetUp();
        // The shapes' objects are spawned through the game library.
        g_QFLHandler.Release();
        RegisterGameLibrary();
        g_QFLHandler.RegisterCompiledInLibrary(*GetCompiledInQFL());
        g_Draw3DManager.DeleteAll();
        level = Row(LevelPropertiesDef::kClassId);
        g_GameState.SetTimeStep(0.0625f);
    }
    void TearDown() override {
        g_Draw3DManager.DeleteAll();
        g_pObjectManager->SetCameraObject(nullptr);
        g_pDisplay = nullptr;
        g_QFLHandler.Release();
        GameObjectTest::TearDown();
    }
    static Draw3DObject* Shape(int i) { return g_Draw3DManager.GetObject(i); }
    static float AxisLength(const Draw3DObject* s, int axis) {
        return s->GetObject()->GetFrame().GetAxis(axis).Mag();
    }
    static void ExpectNear(const VECTOR3D& a, const VECTOR3D& b, float tolerance) {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }

    int level = -1;
};

TEST_F(Draw3DTest, APointIsAColouredUnitCubeScaledToItsSize) {
    const int id = g_Draw3DManager.GetNextID();
    auto* point = new Draw3DPoint(VECTOR3D(10.0f, 20.0f, 30.0f), 1.0f, kRed, 100.0f);
    ASSERT_EQ(g_Draw3DManager.GetCount(), 1);
    EXPECT_EQ(point->GetID(), id);
    Object* o = point->GetObject();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetFrame().position, VECTOR3D(10.0f, 20.0f, 30.0f));
    for (int axis = 0; axis < 3; ++axis) EXPECT_FLOAT_EQ(AxisLength(point, axis), 100.0f / 2048.0f);
    EXPECT_EQ(o->GetCullMode(), 0u);
    EXPECT_EQ(o->GetCullDistance(), 1e19f);

    Model* m = o->GetModel();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->GetNumVertices(), 8);
    // x by bit 0, z by bit 1, y by bit 2.
    EXPECT_EQ(m->GetVertices()[0], VECTOR3D(-1024.0f, -1024.0f, -1024.0f));
    EXPECT_EQ(m->GetVertices()[1], VECTOR3D(1024.0f, -1024.0f, -1024.0f));
    EXPECT_EQ(m->GetVertices()[2], VECTOR3D(-1024.0f, -1024.0f, 1024.0f));
    EXPECT_EQ(m->GetVertices()[4], VECTOR3D(-1024.0f, 1024.0f, -1024.0f));
    ASSERT_EQ(m->GetNumPolygons(), 6);
    const uint16_t faces[6][4] = {{2, 3, 1, 0}, {4, 6, 2, 0}, {3, 7, 5, 1},
                                  {6, 7, 3, 2}, {1, 5, 4, 0}, {5, 7, 6, 4}};
    const float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f}, kV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int f = 0; f < 6; ++f) {
        const POLYGON& p = m->GetPolygons()[f];
        for (int k = 0; k < 4; ++k) EXPECT_EQ(p.m_awVertex[k], faces[f][k]) << f;
        EXPECT_EQ(p.m_wFlags, 4);
        EXPECT_EQ(p.m_wMaterial, 0);
        const POLYGONUV& uv = m->GetPolygonUVs()[f];
        EXPECT_EQ(std::memcmp(uv.m_afU, kU, sizeof kU), 0);
        EXPECT_EQ(std::memcmp(uv.m_afV, kV, sizeof kV), 0);
    }
    EXPECT_NEAR(m->GetBoundingSphere().radius, 1024.0f * std::sqrt(3.0f), 1.0f);

    // One material: the shape's own 16 × 16 texture of its colour.
    Texture* t = point->GetTexture();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(m->GetMaterials().Size(), 1);
    EXPECT_EQ(m->GetMaterials().GetTextureId(0), t->GetID());
    EXPECT_EQ(t->Width(), 16);
    EXPECT_EQ(t->Height(), 16);
    m->Release();
}

TEST_F(Draw3DTest, AnIcosahedronOfSize100HasRadius50) {
    auto* ico = new Draw3DIcosahedron(VECTOR3D(), 1.0f, kRed, 100.0f);
    ASSERT_NE(ico->GetObject(), nullptr);
    Model* m = ico->GetObject()->GetModel();
    ASSERT_EQ(m->GetNumVertices(), 12);
    ASSERT_EQ(m->GetNumPolygons(), 20);
    const VECTOR3D* v = m->GetVertices();
    ExpectNear(v[0], VECTOR3D(0.0f, 0.0f, 1024.0f), 1e-3f);
    ExpectNear(v[1], VECTOR3D(0.894427f, 0.0f, 0.447214f) * 1024.0f, 1e-2f);
    ExpectNear(v[6], VECTOR3D(0.723607f, 0.525731f, -0.447214f) * 1024.0f, 1e-2f);
    ExpectNear(v[11], VECTOR3D(0.0f, 0.0f, -1024.0f), 1e-3f);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(v[i].Mag(), 1024.0f, 1e-2f) << i;
    // Radius 1024 scaled by 100/2048 is 50.
    EXPECT_FLOAT_EQ(1024.0f * AxisLength(ico, 0), 50.0f);
    const POLYGON& first = m->GetPolygons()[0];
    const POLYGON& last = m->GetPolygons()[19];
    EXPECT_EQ(first.m_awVertex[1], 2);
    EXPECT_EQ(last.m_awVertex[0], 11);
    EXPECT_EQ(last.m_awVertex[2], 6);
    for (int f = 0; f < 20; ++f) EXPECT_EQ(m->GetPolygons()[f].m_wFlags, 0) << f;
    m->Release();
}

TEST_F(Draw3DTest, ALineIsARodBetweenItsEndsNeverShorterThanWide) {
    struct Case {
        VECTOR3D from, to;
        float width, length;
    };
    const Case cases[] = {
        {VECTOR3D(100.0f, 0.0f, 0.0f), VECTOR3D(100.0f, 0.0f, 0.0f), 10.0f, 10.0f},  // identical ends
        {VECTOR3D(0.0f, 0.0f, 0.0f), VECTOR3D(0.0f, 0.0f, 4.0f), 10.0f, 10.0f},      // shorter than wide
        {VECTOR3D(0.0f, 0.0f, 0.0f), VECTOR3D(0.0f, 0.0f, 4096.0f), 10.0f, 4096.0f},
        {VECTOR3D(0.0f, 0.0f, 0.0f), VECTOR3D(300.0f, 400.0f, 0.0f), 20.0f, 500.0f},
    };
    for (const Case& c : cases) {
        auto* line = new Draw3DLine(c.from, c.to, 1.0f, kRed, c.width);
        ASSERT_NE(line->GetObject(), nullptr);
        const Frame& f = line->GetObject()->GetFrame();
        ExpectNear(f.position, c.from + (c.to - c.from) / 2.0f, 1e-3f);
        EXPECT_NEAR(AxisLength(line, 0), c.width / 2048.0f, 1e-6f);
        EXPECT_NEAR(AxisLength(line, 1), c.length / 2048.0f, 1e-5f);
        EXPECT_NEAR(AxisLength(line, 2), c.width / 2048.0f, 1e-6f);
        if (c.from == c.to) {
            // Unrotated: every axis on its own world axis.
            EXPECT_EQ(f.GetAxis(0), VECTOR3D(c.width / 2048.0f, 0.0f, 0.0f));
            EXPECT_EQ(f.GetAxis(1), VECTOR3D(0.0f, c.width / 2048.0f, 0.0f));
        } else {
            // The rod's y axis lies along the line.
            const VECTOR3D dir = (c.to - c.from) / (c.to - c.from).Mag();
            EXPECT_NEAR(std::fabs(f.GetAxis(1).Dot(dir)), c.length / 2048.0f, 1e-5f);
        }
    }
}

TEST_F(Draw3DTest, ABoxTakesItsEdgesAsColumnsAndFlattensAZeroEdge) {
    const VECTOR3D a(4096.0f, 0.0f, 0.0f), b(0.0f, 1024.0f, 1024.0f), zero;
    auto* box = new Draw3DBox(VECTOR3D(10.0f, 10.0f, 10.0f), a, b, zero, 1.0f, kRed);
    ASSERT_NE(box->GetObject(), nullptr);
    const Frame& f = box->GetObject()->GetFrame();
    ExpectNear(f.position, VECTOR3D(10.0f + 2048.0f, 10.0f + 512.0f, 10.0f + 512.0f), 1e-3f);
    // Column i times the cube's 2048 is edge i.
    ExpectNear(f.GetAxis(0) * 2048.0f, a, 1e-2f);
    ExpectNear(f.GetAxis(1) * 2048.0f, b, 1e-2f);
    EXPECT_EQ(f.GetAxis(2), VECTOR3D(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(f.m[i][j]));
}

TEST_F(Draw3DTest, LifetimesEndAtTheFirstUpdateThatLeavesThemNegative) {
    const int id = g_Draw3DManager.GetNextID();
    new Draw3DPoint(VECTOR3D(), 0.0f, kRed, 10.0f);
    new Draw3DPoint(VECTOR3D(), 0.1f, kRed, 10.0f);
    new Draw3DPoint(VECTOR3D(), 0.25f, kRed, 10.0f);
    const int left[] = {2, 1, 1, 1, 0};
    for (int update = 0; update < 5; ++update) {
        g_Draw3DManager.Update();
        EXPECT_EQ(g_Draw3DManager.GetCount(), left[update]) << "update " << update + 1;
        if (update == 3) {
            EXPECT_EQ(Shape(0)->GetTimeLeft(), 0.0f);
        }
    }
    EXPECT_EQ(g_Draw3DManager.GetNextID(), id + 3);
}

TEST_F(Draw3DTest, TheManagerGrowsByDoublingAndFillsAGapWithTheLast) {
    const int base = g_Draw3DManager.GetNextID();
    for (int i = 0; i < 19; ++i) new Draw3DPoint(VECTOR3D(), 1.0f, kRed, 10.0f);
    EXPECT_EQ(g_Draw3DManager.GetCapacity(), 20);
    // The twentieth would fill the array: it doubles first.
    new Draw3DPoint(VECTOR3D(), 1.0f, kRed, 10.0f);
    EXPECT_EQ(g_Draw3DManager.GetCapacity(), 40);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Shape(i)->GetID(), base + i);
    g_Draw3DManager.DeleteAll();
    EXPECT_EQ(g_Draw3DManager.GetCount(), 0);
    EXPECT_EQ(g_Draw3DManager.GetCapacity(), 0);

    // Lifetimes 0, 1, 0, 1, 0: the last moves into each gap and is looked at there.
    for (int i = 0; i < 5; ++i) new Draw3DPoint(VECTOR3D(), i % 2 ? 1.0f : 0.0f, kRed, 10.0f);
    EXPECT_EQ(Shape(0)->GetID(), base + 20);
    g_Draw3DManager.Update();
    ASSERT_EQ(g_Draw3DManager.GetCount(), 2);
    EXPECT_EQ(Shape(0)->GetID(), base + 23);
    EXPECT_EQ(Shape(1)->GetID(), base + 21);
}

TEST_F(Draw3DTest, ACircleIsSixteenScreenLinesInFrontOfTheCamera) {
    // Nothing without a camera.
    Draw3DObject::Draw2DCircle(VECTOR2D(320.0f, 224.0f), 10.0f, 1.0f, kRed, 2.0f);
    EXPECT_EQ(g_Draw3DManager.GetCount(), 0);

    RayDisplay display;
    g_pDisplay = &display;
    Object* camera = Make(level, VECTOR3D(5000.0f, 0.0f, 0.0f));
    Frame turned = camera->GetFrame();
    turned.Rotate(static_cast<float>(M_PI / 2.0), 1);
    camera->SetFrame(turned);
    g_pObjectManager->SetCameraObject(camera);
    auto world = [&](float x, float y) {
        return turned.position - turned.RotateVector(VECTOR3D(x, y, 1.0f)) * 1024.0f;
    };

    Draw3DObject::Draw2DCircle(VECTOR2D(320.0f, 224.0f), 10.0f, 1.0f, kRed, 2.0f);
    ASSERT_EQ(g_Draw3DManager.GetCount(), 16);
    // The outline starts at (320, 234), then (323.83, 233.24), and closes on its first point.
    const VECTOR3D first = world(320.0f, 234.0f);
    const VECTOR3D second = world(320.0f + 3.82683f, 224.0f + 9.23880f);
    const VECTOR3D before = world(320.0f - 3.82683f, 224.0f + 9.23880f);
    ExpectNear(Shape(0)->GetObject()->GetFrame().position, (first + second) / 2.0f, 0.5f);
    ExpectNear(Shape(15)->GetObject()->GetFrame().position, (before + first) / 2.0f, 0.5f);
    EXPECT_NEAR(AxisLength(Shape(0), 1) * 2048.0f, (second - first).Mag(), 0.5f);
    EXPECT_FLOAT_EQ(AxisLength(Shape(0), 0) * 2048.0f, 2.0f);
}

TEST_F(Draw3DTest, WithoutALevelPropertiesTemplateTheShapeIsEmptyAndSaysSo) {
    g_Templatedb.RemoveDatabase(m_Databases.back());
    m_Databases.pop_back();
    Output* out = g_pDebug->GetOutput();
    const bool enabled = out->IsEnabled();
    out->Enable(true);
    const int objects = g_ObjectManager.NumObjects();
    auto* line = new Draw3DLine(VECTOR3D(), VECTOR3D(0.0f, 0.0f, 100.0f), 0.0f, kRed, 1.0f);
    new Draw3DBox(VECTOR3D(), VECTOR3D(1.0f, 0.0f, 0.0f), VECTOR3D(), VECTOR3D(), 0.0f, kRed);
    EXPECT_EQ(line->GetObject(), nullptr);
    EXPECT_EQ(line->GetTexture(), nullptr);
    ASSERT_EQ(g_Draw3DManager.GetCount(), 2);
    ASSERT_GE(out->NumUsedLines(0), 1);
    EXPECT_STREQ(out->GetLineText(out->NumUsedLines(0) - 1, 0), "Unable to create Draw3D object");
    g_Draw3DManager.Update();
    EXPECT_EQ(g_Draw3DManager.GetCount(), 0);
    EXPECT_EQ(g_ObjectManager.NumObjects(), objects);
    out->Enable(enabled);
}

// Shapes of every kind made each frame with lifetimes up to a second, over 400 frames: objects,
// models and textures all come back.
TEST_F(Draw3DTest, ThousandsOfShapesComeAndGoWithoutALeak) {
    // The model cache holds on to the model it looked up last: one shape first, so that the
    // counts start with that reference.
    new Draw3DPoint(VECTOR3D(), 0.0f, kRed, 50.0f);
    g_Draw3DManager.Update();
    const int objects = g_ObjectManager.NumObjects();
    const int models = g_Modeldb.NumUnique();
    const int textures = g_Texturedb.NumUnique();
    int made = 0, most = 0;
    for (int frame = 0; frame < 400; ++frame) {
        if (frame < 300) {
            for (int k = 0; k < 12; ++k, ++made) {
                const float life = static_cast<float>((made * 7) % 17) / 16.0f;
                const VECTOR3D at(static_cast<float>(made), 0.0f, static_cast<float>(frame));
                switch (made % 4) {
                    case 0:
                        new Draw3DPoint(at, life, kRed, 50.0f);
                        break;
                    case 1:
                        new Draw3DIcosahedron(at, life, kRed, 50.0f);
                        break;
                    case 2:
                        new Draw3DLine(at, at + VECTOR3D(0.0f, 100.0f, 0.0f), life, kRed, 5.0f);
                        break;
                    default:
                        new Draw3DBox(at, VECTOR3D(10.0f, 0.0f, 0.0f), VECTOR3D(0.0f, 10.0f, 0.0f),
                                      VECTOR3D(0.0f, 0.0f, 10.0f), life, kRed);
                }
            }
        }
        g_Draw3DManager.Update();
        most = std::max(most, g_Draw3DManager.GetCount());
        for (int i = 0; i < g_Draw3DManager.GetCount(); ++i) ASSERT_GE(Shape(i)->GetTimeLeft(), 0.0f);
    }
    EXPECT_EQ(made, 3600);
    EXPECT_GT(most, 100);
    EXPECT_EQ(g_Draw3DManager.GetCount(), 0);
    EXPECT_EQ(g_ObjectManager.NumObjects(), objects);
    EXPECT_EQ(g_Modeldb.NumUnique(), models);
    EXPECT_EQ(g_Texturedb.NumUnique(), textures);
}

}  // namespace draw3dtest_cpp
}  // namespace
