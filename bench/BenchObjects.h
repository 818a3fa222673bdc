// Objects in the world for the benchmarks that place them: one template row (row 0, a class of
// object type 1) with the collision service set up to test it, and box models of 12 two-sided
// triangles under a box tree of a root and two leaves, with the model's own bounding volumes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Collide/Collide.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Include/ThreadSafe.h"

// An object of the row at `at`, bounded by a sphere of `radius` round its origin (and the cube
// round that), kept in `objects`; not yet in the landscape's cells.
inline Object* PlaceObject(std::vector<std::unique_ptr<Object>>& objects, int row, const VECTOR3D& at,
                           float radius) {
    objects.push_back(std::make_unique<Object>());
    Object* o = objects.back().get();
    BoundingSphereAndBox b;
    b.sphere = BoundingSphere(VECTOR3D(), radius);
    b.box = BoundingBox(VECTOR3D(-radius, -radius, -radius), VECTOR3D(2 * radius, 0, 0),
                        VECTOR3D(0, 2 * radius, 0), VECTOR3D(0, 0, 2 * radius));
    g_Templatedb(row)->SetBounding(&b);
    SimpleFrame f;
    f.position = at;
    o->MakeObject(row, g_Templatedb(row), &f, true);
    g_Templatedb(row)->FreeBounding();
    return o;
}

// Row 0 of database 0x7E, and the collision service testing everything by default.
inline void OneRowWorld() {
    g_Templatedb.AddObjectTemplates(1, 0x7E);
    g_Templatedb(0)->SetClass(0x10001, 1);
    g_Templatedb(0)->SetFlagBits(ObjectTemplate::kResolved);
    g_Collide.Init();
    g_Collide.GetFilter().Init(1);
    g_Collide.GetFilter().TestAllDefault(true);
    g_Collide.GetFilter().RevertToDefaults();
}

// A box of 12 two-sided triangles with half extents h, as a box tree of a root and two leaves.
inline StaticModel* BoxModel(const VECTOR3D& h) {
    StaticModel* m = g_Modeldb.CreateUniqueStaticModel(nullptr);
    m->AllocateVertices(8);
    for (int i = 0; i < 8; ++i)
        m->GetVertices()[i] = VECTOR3D(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
    static const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    m->AllocatePolygons(12, false);
    for (int f = 0; f < 6; ++f) {
        const uint16_t* q = faces[f];
        m->GetPolygons()[2 * f] = POLYGON{{q[0], q[1], q[2], 0}, 0, POLYGON::kTwoSided};
        m->GetPolygons()[2 * f + 1] = POLYGON{{q[0], q[2], q[3], 0}, 0, POLYGON::kTwoSided};
    }
    m->AllocateBoundingNodes(3, eBTreeBoxes);
    m->GetChildren()[0] = {1, 0};
    m->GetChildren()[1] = {0, 2};
    m->GetChildren()[2] = {0, 0};
    const BoundingBox box(-h, VECTOR3D(2 * h.x, 0, 0), VECTOR3D(0, 2 * h.y, 0), VECTOR3D(0, 0, 2 * h.z));
    for (int n = 0; n < 3; ++n) m->GetBoxNodes()[n].box = box;
    for (int leaf = 1; leaf <= 2; ++leaf) {
        BTreeBoxNode& n = m->GetBoxNodes()[leaf];
        n.pPolygons = static_cast<uint32_t*>(ThreadSafeMalloc(6 * sizeof(uint32_t)));
        n.iCapacity = n.iCount = 6;
        for (int i = 0; i < 6; ++i) n.pPolygons[i] = static_cast<uint32_t>((leaf - 1) * 6 + i);
    }
    // The model's own volumes, as the model tool writes them: objects take their world bounds
    // from these.
    BoundingSphere s(VECTOR3D(0, 0, 0), h.Mag());
    m->SetBoundingSphere(&s);
    m->SetBoundingBox(box);
    return m;
}
