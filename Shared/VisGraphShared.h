// What the level tool and the engine share of the scene graph (resource 38) and the visibility
// graph (resource 39): the node kinds, the node and portal flag bits and the zone record.
#pragma once

#include <cstdint>

namespace visgraph {

constexpr uint16_t kSceneGraphResourceType = 38;
constexpr uint16_t kVisGraphResourceType = 39;

// Node record kinds of resource 38.
enum : uint32_t {
    kNodeGroup = 0,
    kNodeNamedGroup = 1,
    kNodeObject = 2,
    kNodeLayer = 3,
    kNodeSkipped = 4,
};

// Bytes of a node record before its payload: kind, reserved, parent, first child, next sibling
// and the box.
constexpr uint32_t kNodeHeaderBytes = 4 + 4 + 2 + 2 + 2 + 24;
constexpr int kMaxNodeName = 31;

// Portal flag bits.
enum : uint16_t {
    kPortalDisabled = 0x1,
    kPortalClosed = 0x2,
    kPortalNormalAlongZ = 0x4,
};

// Zone flag bits.
enum : uint16_t {
    kZoneVisible = 0x1,
    kZoneNeverVisible = 0x2,
};

// The zone record both sides use; the engine's zone adds its portals and stamp.
struct VisGraphZone {
    uint16_t m_usFlags = 0;
    uint16_t m_Node = 0;

    void SetNeverVisible(bool on) {
        m_usFlags =
            static_cast<uint16_t>(on ? (m_usFlags | kZoneNeverVisible) : (m_usFlags & ~kZoneNeverVisible));
    }
};

}  // namespace visgraph
