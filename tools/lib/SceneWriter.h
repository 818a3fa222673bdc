// The scene graph (resource 38) and the visibility graph (resource 39) of a level, from the
// "scene" object of its description:
//
//   "scene": {
//     "groups": [                      groups nest; each may be a zone
//       {"name": "hall", "zone": true, "box": [x0, y0, z0, x1, y1, z1],
//        "layers": [layer ids hung directly under this group],
//        "groups": [ ... ]}
//     ],
//     "portals": [                     a doorway: one portal in each of its two zones
//       {"instance": id, "front": "zone on the object's +z side", "back": "the other zone",
//        "closed": false, "disabled": false, "oneWay": false}
//     ]
//   }
//
// Node 1 is the root, its box the union of everything. Layers not named by a group hang under the
// root; each instance hangs under the deepest group whose box holds its position. A portal's
// quad is the portal object's 2048 x 2048 x-y square; its normal points into the zone that lists
// it, so the front zone's side follows the object's +z and the back zone's side its -z.
// "oneWay" writes only the front zone's side; "closed" and "disabled" mark both sides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tools {

struct SceneInstance {
    int32_t id;
    float position[3];
};
struct SceneLayer {
    int32_t id;
    float min[3], max[3];
};

// Checks the description and writes both resources; false with a message naming the field. An
// absent scene (null) gives empty resources.
bool BuildSceneResources(const nlohmann::json& scene, const std::vector<SceneInstance>& instances,
                         const std::vector<SceneLayer>& layers, std::vector<uint8_t>* sceneGraph,
                         std::vector<uint8_t>* visGraph, std::string* error);

}  // namespace tools
