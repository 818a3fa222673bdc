// Helpers shared by the math tests.
#pragma once

#include <gtest/gtest.h>

#include "Engine/Math/SimpleFrame.h"
#include "Engine/Math/VECTOR3D.h"

namespace mathtest {

constexpr float kPi = 3.14159265f;

inline ::testing::AssertionResult VecNear(const VECTOR3D& a, const VECTOR3D& b, float tol = 1e-5f) {
    if ((a - b).Mag() <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

inline ::testing::AssertionResult MatNear(const float a[3][3], const float b[3][3], float tol = 1e-5f) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::fabs(a[i][j] - b[i][j]) > tol)
                return ::testing::AssertionFailure()
                       << "m[" << i << "][" << j << "] " << a[i][j] << " vs " << b[i][j];
    return ::testing::AssertionSuccess();
}

inline void Identity(float m[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

}  // namespace mathtest
