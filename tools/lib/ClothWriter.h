// The cloth sub-resource (532) of a model from its mesh: every vertex that is not pinned becomes a
// simulated point, every mesh edge with a free end a constraint of its rest length, pinned ends
// staying mesh vertices. Positions and lengths are in level units.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ModelWriter.h"

namespace tools {

struct ClothParams {
    float inverseMass = 1.0f;
    float damping = 2.0f;
    float drag = 1.0f;
    std::array<float, 3> stiffness{40.0f, 20.0f, 10.0f};
    float stickThreshold = 0.0f;
    float slideFactor = 1.0f;
    float stretch = 1.1f;  // length limits at 1.1 and 0.9 of the rest length; negative: none
};

// Polygons are 3 or 4 vertex indices; spheres are the object's collision-sphere indices. Fails
// (empty error) when an index is out of range or a point would name more than 14 constraints.
bool BuildCloth(const std::vector<Vec3>& positions, const std::vector<std::vector<uint32_t>>& polygons,
                const std::vector<bool>& pinned, const ClothParams& params,
                const std::vector<int32_t>& spheres, ClothResourceDesc* out, std::string* error);

}  // namespace tools
