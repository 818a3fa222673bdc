#include "Engine/Model/VertexArray.h"

#include <gtest/gtest.h>

namespace {

TEST(VertexArray, GrowsInStepsOfFour) {
    VertexArray a;
    EXPECT_EQ(a.Capacity(), 0);
    a.Add(VECTOR3D(1, 0, 0));
    EXPECT_EQ(a.Capacity(), 4);
    for (int i = 0; i < 3; ++i) a.Add(VECTOR3D(float(i), 0, 0));
    EXPECT_EQ(a.Count(), 4);
    EXPECT_EQ(a.Capacity(), 8);  // always more room than count + 1 needs
    a.Clear();
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 8);

    VertexArray b;
    for (int i = 0; i < 9; ++i) b.Add(VECTOR3D(float(i), 1, 2));
    VertexArray c;
    c = b;
    ASSERT_EQ(c.Count(), 9);
    EXPECT_GT(c.Capacity(), 9);
    EXPECT_EQ(c.Capacity() % 4, 0);
    EXPECT_EQ(c[8], VECTOR3D(8, 1, 2));
    const VertexArray d(c);
    EXPECT_EQ(d[3], VECTOR3D(3, 1, 2));
    c = c;
    EXPECT_EQ(c.Count(), 9);
}

TEST(VertexArrayDeluxe, SphereHoldsTheVertices) {
    VertexArrayDeluxe d;
    d.UpdateBoundingSphere();
    EXPECT_EQ(d.m_Sphere.radius, 0.0f);
    for (const VECTOR3D& v : {VECTOR3D(0, 0, 0), VECTOR3D(2, 0, 0), VECTOR3D(2, 2, 0)}) d.Add(v);
    d.UpdateBoundingSphere();
    for (int i = 0; i < d.Count(); ++i)
        EXPECT_LE((d[i] - d.m_Sphere.center).Mag(), d.m_Sphere.radius + 1e-6f);
}

}  // namespace
