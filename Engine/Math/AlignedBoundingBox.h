// AlignedBoundingBox: {min, max}. Valid when min <= max on every axis; the empty box (SetInvalid)
// has min = +FLT_MAX and max = -FLT_MAX so that growing it by any point gives that point.
// Stored in resource files as six little-endian floats, maximum first (max.x, max.y, max.z,
// min.x, min.y, min.z), one 4-byte item at a time.
#pragma once

#include <cstdint>
#include <cstring>

#include "Engine/Math/VECTOR3D.h"

class SimpleFrame;
class BoundingBox;
class BoundingSphere;

class AlignedBoundingBox {
public:
    AlignedBoundingBox() = default;
    AlignedBoundingBox(const VECTOR3D& mn, const VECTOR3D& mx) : min(mn), max(mx) {}

    void SetFromPoints(const VECTOR3D& a, const VECTOR3D& b);
    void SetInvalid();
    bool IsValid() const { return min.x <= max.x && min.y <= max.y && min.z <= max.z; }
    // Grows the box to hold p.
    void AddPoint(const VECTOR3D& p);
    // Overlap with bounds included.
    bool Overlaps(const AlignedBoundingBox& b) const;
    bool Contains(const VECTOR3D& p) const;

    void GetCenter(VECTOR3D& out) const { out = (min + max) * 0.5f; }
    void ClosestPointInBoxTo(VECTOR3D& out, const VECTOR3D& p) const;
    float Distance2(const VECTOR3D& p) const;
    // An estimate through the mean of the two centres; can exceed the true distance.
    float Distance2(const AlignedBoundingBox& b) const;
    bool DoesIntersect(const BoundingSphere& s) const;
    bool Equals(const AlignedBoundingBox& b, float tol) const;
    void Transform(const SimpleFrame& f);

    // Through the container's WriteData / ReadData (RsrcFile or any container with that pair).
    // The result is that of the last of the six calls; the first five are not looked at.
    template <class TContainer>
    int Save(TContainer& file) const;
    template <class TContainer>
    int Load(TContainer& file);

    AlignedBoundingBox& operator=(const BoundingBox& b);
    AlignedBoundingBox& operator=(const BoundingSphere& s);
    operator BoundingBox() const;
    operator BoundingSphere() const;

    bool SegmentIntersects(const VECTOR3D& a, const VECTOR3D& b, VECTOR3D* entry, VECTOR3D* exit) const;
    bool SegmentIntersectsMinimal(const VECTOR3D& a, const VECTOR3D& b, VECTOR3D* entry,
                                  VECTOR3D* exit) const;

    VECTOR3D min;
    VECTOR3D max;
};

static_assert(sizeof(AlignedBoundingBox) == 24, "AlignedBoundingBox is two vectors");
constexpr unsigned int AlignedBoundingBox_FILESIZE = 24;

template <class TContainer>
int AlignedBoundingBox::Save(TContainer& file) const {
    const float values[6] = {max.x, max.y, max.z, min.x, min.y, min.z};
    int result = 0;
    for (float v : values) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        const unsigned char bytes[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                        static_cast<unsigned char>(u >> 16),
                                        static_cast<unsigned char>(u >> 24)};
        result = file.WriteData(bytes, 4);
    }
    return result;
}

template <class TContainer>
int AlignedBoundingBox::Load(TContainer& file) {
    float* fields[6] = {&max.x, &max.y, &max.z, &min.x, &min.y, &min.z};
    int result = 0;
    for (float* f : fields) {
        // Bytes a short read does not deliver leave the field as it was.
        uint32_t u;
        std::memcpy(&u, f, 4);
        unsigned char bytes[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                  static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
        unsigned int size = 4;
        result = file.ReadData(bytes, &size);
        u = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
        std::memcpy(f, &u, 4);
    }
    return result;
}
