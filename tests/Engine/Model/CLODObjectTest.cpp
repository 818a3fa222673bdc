#include <gtest/gtest.h>

#include "Engine/Model/CLODObject.h"

namespace {
namespace clodobjecttest_cpp {

POLYGON Poly(uint16_t a) {
    POLYGON p{};
    p.m_awVertex[0] = a;
    return p;
}

TEST(CLODObject, FindIndexAnswersTheLargestIndexNotAbove) {
    CLODObject c;
    EXPECT_EQ(c.FindIndex(3), -1);  // empty
    c.AddPoly(Poly(1), 2);
    c.AddPoly(Poly(2), 5);
    c.AddPoly(Poly(3), 9);
    const struct { int v, want; } cases[] = {{5, 1}, {6, 1}, {1, -1}, {12, 2}, {2, 0}, {9, 2}};
    for (const auto& k : cases) EXPECT_EQ(c.FindIndex(k.v), k.want) << k.v;

    c.RemovePoly(0);
    ASSERT_EQ(c.NumPolygons(), 2);
    EXPECT_EQ(c.Index(0), 5);
    EXPECT_EQ(c.Index(1), 9);
    EXPECT_EQ(c.Polygon(0).m_awVertex[0], 2);
    EXPECT_EQ(c.Polygon(1).m_awVertex[0], 3);

    EXPECT_FALSE(c.IsLocked());
    c.Lock(true);
    EXPECT_TRUE(c.IsLocked());
    c.Lock(false);
    EXPECT_FALSE(c.IsLocked());
}

}  // namespace clodobjecttest_cpp
}  // namespace
