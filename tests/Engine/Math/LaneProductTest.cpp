// The four-lane 3x3 products give the same bits as the plain scalar sums, on ordinary values and
// on the ones where a changed order or a stray add would show (signed zeros, infinities, NaN,
// denormals, cancellation), and when the output is also an input.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "Engine/Math/MatrixMath.h"
#include "Engine/Math/RotMat.h"
#include "MathTestUtil.h"

namespace {
namespace laneproducttest_cpp {

// A value's bits; every NaN alike, since which operand's NaN an operation passes on is the
// compiler's choice for the scalar sums too.
uint32_t Bits(float f) {
    if (std::isnan(f)) return 0x7FC00000u;
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The scalar forms the lanes must match.
VECTOR3D RotateRef(const float m[3][3], const VECTOR3D& v) {
    return VECTOR3D(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                    m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                    m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}
SimpleFrame ComposeRef(const SimpleFrame& a, const SimpleFrame& b) {
    SimpleFrame r;
    r.position = a.TransformPoint(b.position);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

::testing::AssertionResult SameBits(const SimpleFrame& got, const SimpleFrame& want) {
    for (int k = 0; k < 12; ++k) {
        const float g = k < 3 ? got.position[k] : got.m[(k - 3) / 3][(k - 3) % 3];
        const float w = k < 3 ? want.position[k] : want.m[(k - 3) / 3][(k - 3) % 3];
        if (Bits(g) != Bits(w))
            return ::testing::AssertionFailure() << "float " << k << ": " << g << " vs " << w;
    }
    return ::testing::AssertionSuccess();
}

constexpr float kSpecial[] = {0.0f,
                              -0.0f,
                              1.0f,
                              -1.0f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::denorm_min(),
                              -1e-40f,
                              3.4e38f,
                              1e-20f,
                              16777217.0f};

// Frames whose entries are random, or drawn from the special values, or a mix.
SimpleFrame MakeFrame(std::mt19937& rng, int mode) {
    std::uniform_real_distribution<float> big(-1000.0f, 1000.0f);
    std::uniform_int_distribution<int> pick(0, int(std::size(kSpecial)) - 1);
    auto value = [&](int k) {
        if (mode == 0 || (mode == 2 && (rng() & 1))) return big(rng);
        if (mode == 3) return (k & 1) ? -0.0f : 0.0f;
        return kSpecial[pick(rng)];
    };
    SimpleFrame f;
    for (int k = 0; k < 3; ++k) f.position[k] = value(k);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) f.m[i][j] = value(i * 3 + j);
    return f;
}

TEST(LaneProducts, ComposeAndRotateMatchTheScalarSumsBitForBit) {
    std::mt19937 rng(17);
    for (int mode = 0; mode < 4; ++mode)
        for (int n = 0; n < 4000; ++n) {
            const SimpleFrame a = MakeFrame(rng, mode), b = MakeFrame(rng, mode);
            const SimpleFrame want = ComposeRef(a, b);
            SimpleFrame r;
            r.SetMultiple(a, b);
            ASSERT_TRUE(SameBits(r, want)) << "mode " << mode << " case " << n;
            SimpleFrame left = a, right = b;  // the output as an input
            left.SetMultiple(left, b);
            right.SetMultiple(a, right);
            ASSERT_TRUE(SameBits(left, want)) << "mode " << mode << " case " << n;
            ASSERT_TRUE(SameBits(right, want)) << "mode " << mode << " case " << n;
            SimpleFrame self = a;
            self.SetMultiple(self, self);
            ASSERT_TRUE(SameBits(self, ComposeRef(a, a))) << "mode " << mode << " case " << n;
            // The bare matrix product, also into either input.
            SimpleFrame product = want, intoA = a, intoB = b;
            MatMul3x3(product.m, a.m, b.m);
            MatMul3x3(intoA.m, intoA.m, b.m);
            MatMul3x3(intoB.m, a.m, intoB.m);
            intoA.position = intoB.position = want.position;
            ASSERT_TRUE(SameBits(product, want)) << "mode " << mode << " case " << n;
            ASSERT_TRUE(SameBits(intoA, want)) << "mode " << mode << " case " << n;
            ASSERT_TRUE(SameBits(intoB, want)) << "mode " << mode << " case " << n;

            RotMat rm;
            std::memcpy(rm.m, a.m, sizeof rm.m);
            const VECTOR3D v = b.position, got = rm.RotateVector(v), exp = RotateRef(a.m, v);
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(Bits(got[k]), Bits(exp[k])) << "mode " << mode << " case " << n << " lane " << k;
        }
}

}  // namespace laneproducttest_cpp
}  // namespace
