// VECTOR2D: two floats for screen and map positions.
#pragma once

#include <cmath>

struct VECTOR2D {
    float x, y;

    constexpr VECTOR2D() : x(0.0f), y(0.0f) {}
    constexpr VECTOR2D(float ax, float ay) : x(ax), y(ay) {}

    VECTOR2D operator+(const VECTOR2D& b) const { return VECTOR2D(x + b.x, y + b.y); }
    VECTOR2D operator-(const VECTOR2D& b) const { return VECTOR2D(x - b.x, y - b.y); }
    VECTOR2D operator-() const { return VECTOR2D(-x, -y); }
    VECTOR2D operator*(float f) const { return VECTOR2D(x * f, y * f); }
    VECTOR2D operator/(float f) const { return VECTOR2D(x / f, y / f); }
    VECTOR2D& operator+=(const VECTOR2D& b) {
        x += b.x;
        y += b.y;
        return *this;
    }
    VECTOR2D& operator-=(const VECTOR2D& b) {
        x -= b.x;
        y -= b.y;
        return *this;
    }
    VECTOR2D& operator*=(float f) {
        x *= f;
        y *= f;
        return *this;
    }
    bool operator==(const VECTOR2D& b) const { return x == b.x && y == b.y; }
    bool operator!=(const VECTOR2D& b) const { return !(*this == b); }

    float Dot(const VECTOR2D& b) const { return x * b.x + y * b.y; }
    float Mag2() const { return x * x + y * y; }
    float Mag() const { return std::sqrt(x * x + y * y); }
    // A zero vector stays zero.
    float Normalize() {
        float m = Mag();
        if (m > 0.0f) {
            x /= m;
            y /= m;
        }
        return m;
    }
};

static_assert(sizeof(VECTOR2D) == 8, "VECTOR2D is two packed floats");
