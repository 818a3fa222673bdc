#include "ClothWriter.h"

#include <cmath>
#include <map>
#include <utility>

namespace tools {

bool BuildCloth(const std::vector<Vec3>& positions, const std::vector<std::vector<uint32_t>>& polygons,
                const std::vector<bool>& pinned, const ClothParams& params,
                const std::vector<int32_t>& spheres, ClothResourceDesc* out, std::string* error) {
    const size_t n = positions.size();
    if (pinned.size() != n) {
        *error = "one pin flag per vertex";
        return false;
    }
    std::vector<int32_t> point(n, -1);
    ClothResourceDesc c;
    c.storedParams = {params.inverseMass,    params.damping,      params.drag,
                      params.stiffness[0],   params.stiffness[1], params.stiffness[2],
                      params.stickThreshold, params.slideFactor,  params.stretch};
    for (size_t v = 0; v < n; ++v)
        if (!pinned[v]) {
            point[v] = static_cast<int32_t>(c.particles.size());
            std::array<int32_t, 15> r;
            r.fill(-1);
            r[0] = static_cast<int32_t>(v);
            c.particles.push_back(r);
        }
    std::map<std::pair<uint32_t, uint32_t>, bool> edges;
    for (const std::vector<uint32_t>& p : polygons) {
        if (p.size() < 3 || p.size() > 4) {
            *error = "a polygon of other than 3 or 4 vertices";
            return false;
        }
        for (size_t k = 0; k < p.size(); ++k) {
            uint32_t a = p[k], b = p[(k + 1) % p.size()];
            if (a >= n || b >= n) {
                *error = "a polygon names a vertex that does not exist";
                return false;
            }
            if (a > b) std::swap(a, b);
            if (a != b) edges[{a, b}] = true;
        }
    }
    std::vector<int> used(c.particles.size(), 0);
    for (const auto& [e, unused] : edges) {
        (void)unused;
        const uint32_t a = e.first, b = e.second;
        if (pinned[a] && pinned[b]) continue;
        // A free end comes first, so that a constraint with one free end names it as end A.
        const uint32_t first = pinned[a] ? b : a, second = pinned[a] ? a : b;
        ClothConstraintRecord k;
        k.first = pinned[first] ? static_cast<int32_t>(first) : point[first];
        k.second = pinned[second] ? static_cast<int32_t>(second) : point[second];
        k.endFlags = static_cast<uint16_t>((pinned[first] ? 0 : 1) | (pinned[second] ? 0 : 2));
        const float dx = positions[a][0] - positions[b][0], dy = positions[a][1] - positions[b][1],
                    dz = positions[a][2] - positions[b][2];
        k.restLength = std::sqrt(dx * dx + dy * dy + dz * dz);
        const int32_t index = static_cast<int32_t>(c.constraints.size());
        c.constraints.push_back(k);
        for (uint32_t v : {first, second}) {
            if (pinned[v]) continue;
            const int32_t p = point[v];
            if (used[static_cast<size_t>(p)] >= 14) {
                *error = "a point with more than 14 constraints";
                return false;
            }
            c.particles[static_cast<size_t>(p)][static_cast<size_t>(1 + used[static_cast<size_t>(p)]++)] =
                index;
        }
    }
    c.values = {static_cast<int32_t>(c.constraints.size()), 0, 0};
    c.indices = spheres;
    *out = c;
    return true;
}

}  // namespace tools
