// Fixtures of the collider tests: a collider bound to a collider object with a foot sphere and two
// body spheres, meshes with polygons in one box node, and the per-frame order the movers follow.
#pragma once

#include <array>
#include <cmath>
#include <functional>

#include "CollideTestSupport.h"
#include "Engine/Collide/CollideUtils.h"
#include "Engine/Collide/Collider.h"
#include "Include/ThreadSafe.h"
#include "support/QuadMeshModel.h"

namespace collidetest {

// Node 0 root, 1 foot, 2 body, 3 head; the foot's centre is 30 above the object's position.
constexpr int kFoot = 1;
constexpr float kLeafRadius = 30.0f;

class ColliderTest : public CollideTest {
public:
    void TearDown() override {
        for (Collider* c : colliders) {
            // The collider object belongs to the fixture; unbind so the collider does not destroy it.
            c->SetColliderObject(nullptr, false);
            g_Collide.FreeCollider(c);
        }
        colliders.clear();
        for (ModelWalking* w : walkers) g_Collide.FreeModelWalk(w);
        walkers.clear();
        shape = nullptr;
        extraPolys = nullptr;
        CollideTest::TearDown();
    }

    // A model walk for `host` with the hero's walkable slope; freed with the test.
    ModelWalking* ModelWalk(Object* host) {
        ModelWalking* w = g_Collide.AllocateModelWalk(host, 0.76604f, 0.4f);
        walkers.push_back(w);
        return w;
    }

    StaticModel* HeroShape() {
        StaticModel* m = Tree({{-1, VECTOR3D(0, 90, 0), 95},
                               {0, VECTOR3D(0, 30, 0), kLeafRadius},
                               {0, VECTOR3D(0, 90, 0), kLeafRadius},
                               {0, VECTOR3D(0, 150, 0), kLeafRadius}});
        m->SetBoundingBox(BoundingBox(VECTOR3D(-95, -5, -95), VECTOR3D(190, 0, 0), VECTOR3D(0, 190, 0),
                                      VECTOR3D(0, 0, 190)));
        return m;
    }

    // A mover and its collider object at a position; the collider's last position is set by one
    // still frame.
    struct Mover {
        Object* body;
        Object* shape;
        Collider* collider;
    };
    Mover MakeMover(const VECTOR3D& at, bool sliding = false) {
        Mover m;
        m.body = Place(nullptr, at, kEmptyRow);
        m.shape = Place(shape ? shape : (shape = HeroShape()), at, kEmptyRow);
        m.collider = g_Collide.AllocateCollider();
        colliders.push_back(m.collider);
        m.collider->SetWalkablePolySlope(0.76604f);
        m.collider->SetSlideablePolySlope(0.4f);
        m.collider->SetColliderObject(m.shape, false);
        m.collider->SetFootNode(kFoot);
        m.collider->SetSlidingAllowed(sliding);
        VECTOR3D c;
        Step(m, at, c);
        return m;
    }

    // One frame of a mover in the movers' order: move to `to`, bracket the sweep, gather what the
    // sweep touched and the landscape, resolve. Returns the mover's final position.
    VECTOR3D Step(Mover& m, const VECTOR3D& to, VECTOR3D& correction, bool horizontal = false,
                  ModelWalking* walker = nullptr) {
        NextFrame();
        Move(m.body, to);
        Collider* c = m.collider;
        c->PreCollisionDetection(to, 0, walker);
        c->SetHorizontalResponse(horizontal);
        CollideList list;
        g_Collide.CollideSweep(m.shape, list, Collide::kMultiSphere | Collide::kAllLeaves, 3, 0);
        c->PostCollisionDetection();
        for (int i = 0; i < list.Count(); ++i)
            c->AddToPolySoup(list[i].m_pOther, &list[i].m_daDetectorSpheres);
        c->AddLandscapeToPolySoup(eSlopeRejectWalkable, 0);
        if (extraPolys) extraPolys(c);
        c->ResolveCollisions(correction, m.body);
        return m.body->GetPosition();
    }

    // A quad whose plane normal (third, second, first vertex) faces `facing`.
    static void Facing(VECTOR3D* q, const VECTOR3D& facing) { quadmesh::Facing(q, facing); }

    // A static model holding the given quads (world-sized, model space) in one box node.
    StaticModel* Mesh(const std::vector<std::array<VECTOR3D, 4>>& quads, bool triangles = false) {
        StaticModel* m = quadmesh::QuadMeshModel(quads, VECTOR3D(), triangles);
        models.push_back(m);
        return m;
    }

    // A wall across x = at.x facing -x: 2000 wide along z, 600 tall, 40 thick (both faces).
    StaticModel* WallModel() {
        std::array<VECTOR3D, 4> front = {VECTOR3D(0, 0, -1000), VECTOR3D(0, 600, -1000),
                                         VECTOR3D(0, 600, 1000), VECTOR3D(0, 0, 1000)};
        std::array<VECTOR3D, 4> back = {VECTOR3D(40, 0, -1000), VECTOR3D(40, 600, -1000),
                                        VECTOR3D(40, 600, 1000), VECTOR3D(40, 0, 1000)};
        Facing(front.data(), VECTOR3D(-1, 0, 0));
        Facing(back.data(), VECTOR3D(1, 0, 0));
        return Mesh({front, back});
    }

    StaticModel* shape = nullptr;
    std::function<void(Collider*)> extraPolys;
    std::vector<Collider*> colliders;
    std::vector<ModelWalking*> walkers;
};

}  // namespace collidetest
