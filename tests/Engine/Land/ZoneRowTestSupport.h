// A row of zones down -z for the visibility tests: zone z + 1 lies past the wall at the far end of
// zone z, and doorways (or closed doors) in the walls join them. The scene tool's portals and the
// doorways' quads come from one list of doors, and a brute force over every chain of doorways
// answers which zones the camera sees.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Land/EngineVisGraph.h"
#include "Engine/Math/VECTOR3D.h"
#include "tools/lib/SceneWriter.h"

namespace landtest {

// A doorway in the wall between zone `wall` and the next, over [x0, x1] x [y0, y1]; closed, a door.
struct Door {
    int wall;
    float x0, y0, x1, y1;
    bool closed;
};

class ZoneRow {
public:
    using Window = std::array<double, 4>;  // {x0, y0, x1, y1} in units of the distance ahead

    // `far`: the z of the wall at the far end of a zone.
    ZoneRow(int zones, float (*far)(int zone)) : m_iZones(zones), m_pFar(far) {}

    // The doors' objects, ids from `firstId` on, each at the middle of its doorway, and their portals.
    void Describe(int firstId, nlohmann::json& portals, std::vector<tools::SceneInstance>& instances) const {
        for (size_t d = 0; d < doors.size(); ++d) {
            const Door& door = doors[d];
            const int id = firstId + static_cast<int>(d);
            instances.push_back({id, {(door.x0 + door.x1) / 2, (door.y0 + door.y1) / 2, m_pFar(door.wall)}});
            // The object's +z points back into the nearer zone.
            portals.push_back({{"instance", id},
                               {"front", "z" + std::to_string(door.wall)},
                               {"back", "z" + std::to_string(door.wall + 1)},
                               {"closed", door.closed}});
        }
    }

    // The doorways' quads in the loaded graph, as their objects would set them: the portals come
    // in the list's order, front side and back side. Asserts.
    void SetPortalQuads() const {
        std::vector<int> next(static_cast<size_t>(m_iZones), 0);
        for (const Door& door : doors)
            for (int side : {door.wall, door.wall + 1}) {
                EngineVisGraphZone* zone = g_VisGraph.GetZone(side);
                ASSERT_LT(next[side], zone->m_daPortals.Count());
                Portal& p = zone->m_daPortals[next[side]++];
                ASSERT_EQ(p.m_usTargetZone, side == door.wall ? door.wall + 1 : door.wall);
                const float z = m_pFar(door.wall);
                p.m_avCorners[0] = VECTOR3D(door.x0, door.y0, z);
                p.m_avCorners[1] = VECTOR3D(door.x0, door.y1, z);
                p.m_avCorners[2] = VECTOR3D(door.x1, door.y1, z);
                p.m_avCorners[3] = VECTOR3D(door.x1, door.y0, z);
                p.m_vNormal = VECTOR3D(0, 0, side == door.wall ? 1.0f : -1.0f);
            }
    }

    // The brute force: the camera's zone and every zone at the end of a chain of open doorways
    // from it, each doorway seen through the window of the one before (the first through the
    // view; the walk looks past the far plane), in the eye's projection onto planes across z.
    // `close` is set when an overlap is too near zero for float arithmetic to be sure of it.
    //
    // The walk may also look through a doorway with the whole view instead of the window before
    // it: a zone first met as not visible waits on the stack with the view's frustum, and when it
    // has been made visible by the time it is taken, it is walked with that frustum. So with
    // `loose` a doorway passes when it overlaps either: the engine's zones lie between the two.
    std::set<int> Seen(const VECTOR3D& eye, int cameraZone, const Window& view, bool loose,
                       bool& close) const {
        std::set<int> seen = {cameraZone};
        Reach(eye, cameraZone, cameraZone, view, view, loose, seen, close);
        return seen;
    }

    std::vector<Door> doors;

private:
    void Reach(const VECTOR3D& eye, int cameraZone, int zone, const Window& w, const Window& view, bool loose,
               std::set<int>& seen, bool& close) const {
        for (const Door& d : doors) {
            if (d.wall != zone || d.closed) continue;
            const double ahead = eye.z - m_pFar(zone);
            const Window door = {(d.x0 - eye.x) / ahead, (d.y0 - eye.y) / ahead, (d.x1 - eye.x) / ahead,
                                 (d.y1 - eye.y) / ahead};
            bool pass = false;
            for (int k = 0; k < (loose ? 2 : 1); ++k) {
                const Window& t = k == 0 ? w : view;
                const double ox = std::min(t[2], door[2]) - std::max(t[0], door[0]);
                const double oy = std::min(t[3], door[3]) - std::max(t[1], door[1]);
                if (std::fabs(ox) < 1e-4 || std::fabs(oy) < 1e-4) close = true;
                pass = pass || (ox > 0 && oy > 0);
            }
            if (!pass) continue;
            const bool first = seen.insert(zone + 1).second;
            // A closed door out of the camera's zone marks the zone behind it never visible this
            // pass, open doorways beside it or not: it is listed, but not walked on from.
            if (ClosedDoorIn(zone) && zone == cameraZone) continue;
            if (zone + 2 < m_iZones && (first || !loose))
                Reach(eye, cameraZone, zone + 1, door, view, loose, seen, close);
        }
    }
    bool ClosedDoorIn(int wall) const {
        return std::any_of(doors.begin(), doors.end(),
                           [&](const Door& d) { return d.wall == wall && d.closed; });
    }

    int m_iZones;
    float (*m_pFar)(int zone);
};

}  // namespace landtest
