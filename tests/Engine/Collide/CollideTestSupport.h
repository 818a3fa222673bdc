// Fixtures of the collision tests: one flat floor over a 16 x 16 landscape, template rows of three
// definitions, unique static models with sphere or box trees, and objects placed on the floor
// whose game-side halves record the collision messages they receive.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Engine/Collide/Collide.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/QFLObject.h"
#include "Engine/World/TemplateDataBase.h"
#include "Engine/World/WorldTestSupport.h"

namespace collidetest {

constexpr DatabaseID kTemplateDb = 0x31;
// Rows: 0 "Door" type 1, 1 "Empty" type 2, 2 "Split" type 2.
constexpr int kDoorRow = 0, kEmptyRow = 1, kSplitRow = 2;

// What one object was told.
struct Received {
    Object* other;
    int otherType;
    int mySpheres;
    int otherSpheres;
    int firstOwnNode;
};

class Recorder : public QFLObject {
public:
    explicit Recorder(Object* o) : QFLObject(o) {}
    int ReceiveCollision(Param_Collide* m) override {
        got.push_back(
            {m->m_pOther, m->m_nOtherType, m->m_pMySpheres ? m->m_pMySpheres->Count() : -1,
             m->m_pOtherSpheres ? m->m_pOtherSpheres->Count() : -1,
             m->m_pMySpheres && m->m_pMySpheres->Count() > 0 ? (*m->m_pMySpheres)[0].m_nOwnNode : -1});
        return 1;
    }
    std::vector<Received> got;
};

// A node of a test tree: parent index (-1 for the root), model-space sphere or box.
struct TreeNode {
    int parent;
    VECTOR3D centre;
    float radius;  // for boxes: half extent of a cube
};

// A unique static model (the caller releases it) whose sphere (or box) tree is given node by node; children
// follow their parent's first child through next-sibling links in the order listed.
inline StaticModel* TreeModel(const std::vector<TreeNode>& nodes, BTREE_TYPE type = eBTreeSpheres) {
    StaticModel* m = g_Modeldb.CreateUniqueStaticModel(nullptr);
    const int n = static_cast<int>(nodes.size());
    m->AllocateBoundingNodes(n, type);
    for (int i = 0; i < n; ++i) m->GetChildren()[i] = {0, 0};
    for (int i = 1; i < n; ++i) {
        const int p = nodes[static_cast<size_t>(i)].parent;
        if (m->GetChildren()[p].first == 0) {
            m->GetChildren()[p].first = static_cast<int16_t>(i);
        } else {
            int c = m->GetChildren()[p].first;
            while (m->GetChildren()[c].second != 0) c = m->GetChildren()[c].second;
            m->GetChildren()[c].second = static_cast<int16_t>(i);
        }
    }
    for (int i = 0; i < n; ++i) {
        const TreeNode& t = nodes[static_cast<size_t>(i)];
        if (type == eBTreeSpheres) {
            m->GetSpheres()[i] = BoundingSphere(t.centre, t.radius);
        } else {
            const float r = t.radius;
            m->GetBoxNodes()[i].box = BoundingBox(t.centre - VECTOR3D(r, r, r), VECTOR3D(2 * r, 0, 0),
                                                  VECTOR3D(0, 2 * r, 0), VECTOR3D(0, 0, 2 * r));
        }
    }
    // The model's own volumes enclose its root, as the model tool writes them: objects take
    // their world bounds from these.
    const VECTOR3D c = n > 0 ? nodes[0].centre : VECTOR3D();
    const float r = n > 0 ? nodes[0].radius : 0.0f;
    BoundingSphere all(c, type == eBTreeSpheres ? r : r * std::sqrt(3.0f));
    m->SetBoundingSphere(&all);
    m->SetBoundingBox(BoundingBox(c - VECTOR3D(r, r, r), VECTOR3D(2 * r, 0, 0), VECTOR3D(0, 2 * r, 0),
                                  VECTOR3D(0, 0, 2 * r)));
    return m;
}

class CollideTest : public ::testing::Test {
public:
    void SetUp() override {
        g_Land.Reset();
        g_Land.SetSize(16, 16);
        ASSERT_EQ(g_Land.AddLayer(16, 16, VECTOR3D(0, 0, 0)), 0);
        Layer* l = g_Land.GetLayer(0);
        for (int z = 0; z <= 16; ++z)
            for (int x = 0; x <= 16; ++x) l->SetVertHeight(x, z, 0.0f);
        l->GetVisibilitySet().Add(0);
        l->UpdateBoundingBox();
        const int first = g_Templatedb.AddObjectTemplates(3, kTemplateDb);
        ASSERT_EQ(first, 0);
        g_Templatedb(kDoorRow)->SetClass(worldtest::kDoor, 1);
        g_Templatedb(kEmptyRow)->SetClass(worldtest::kEmpty, 2);
        g_Templatedb(kSplitRow)->SetClass(worldtest::kSplit, 2);
        for (int i = 0; i < 3; ++i) g_Templatedb(i)->SetFlagBits(ObjectTemplate::kResolved);
        g_Collide.Init();
        g_Collide.GetFilter().Init(2);
        g_Collide.GetFilter().TestAllDefault(true);
        g_Collide.GetFilter().RevertToDefaults();
    }
    void TearDown() override {
        g_Collide.ClearCollideSweepCache();
        for (auto& o : objects) {
            g_ObjectManager.RemoveFromDestroyQueue(o.get());
            g_Land.DisassociateObjectFromLayers(o.get());
            o->SetQFLObject(NullQFLObject::Get());
            o->Free();
        }
        objects.clear();
        for (Model* m : models) m->Release();
        models.clear();
        g_Collide.Reset();
        g_Templatedb.RemoveDatabase(kTemplateDb);
        g_Land.Reset();
        Layer::FreeLinkNodeHeap();
    }

    // A static model whose sphere (or box) tree is given node by node (TreeModel), freed with
    // the test.
    StaticModel* Tree(const std::vector<TreeNode>& nodes, BTREE_TYPE type = eBTreeSpheres) {
        StaticModel* m = TreeModel(nodes, type);
        models.push_back(m);
        return m;
    }
    // One sphere as the whole tree (lines never meet it: it has no polygons).
    StaticModel* Ball(float r) { return Tree({{-1, VECTOR3D(0, 0, 0), r}}); }
    // One box leaf without polygons: lines meet it at its box.
    StaticModel* Block(float half) { return Tree({{-1, VECTOR3D(0, 0, 0), half}}, eBTreeBoxes); }

    // An object of a template row with a model, at a position, on the floor's object list.
    Object* Place(Model* model, const VECTOR3D& at, int row = kDoorRow, float boundRadius = -1.0f) {
        objects.push_back(std::make_unique<Object>());
        Object* o = objects.back().get();
        BoundingSphereAndBox b;
        const float r =
            boundRadius >= 0.0f ? boundRadius : (model ? model->GetBoundingSphere().radius : 0.0f);
        const VECTOR3D c = model ? model->GetBoundingSphere().center : VECTOR3D();
        b.sphere = BoundingSphere(c, r);
        b.box = BoundingBox(c - VECTOR3D(r, r, r), VECTOR3D(2 * r, 0, 0), VECTOR3D(0, 2 * r, 0),
                            VECTOR3D(0, 0, 2 * r));
        g_Templatedb(row)->SetBounding(&b);
        SimpleFrame f;
        f.position = at;
        o->MakeObject(row, g_Templatedb(row), &f, true);
        g_Templatedb(row)->FreeBounding();
        if (model) o->SetModelID(model->GetID());
        auto rec = std::make_unique<Recorder>(o);
        o->SetQFLObject(rec.get());
        recorders.push_back(std::move(rec));
        g_Land.AssociateObjectToLayers(o, 0);
        // Collision reads the model once the object has been set up for it.
        if (Model* m = o->GetModel(1)) m->Release(0);
        return o;
    }
    // An object the test has freed: its record and recorder go, as the object manager's free hands
    // the record back, so that a long run does not pile up every object it ever placed.
    void Drop(Object* o) {
        std::erase_if(recorders,
                      [o](const std::unique_ptr<Recorder>& r) { return r->GetEngineObject() == o; });
        std::erase_if(objects, [o](const std::unique_ptr<Object>& p) { return p.get() == o; });
    }
    Recorder& Rec(Object* o) { return *static_cast<Recorder*>(o->GetQFLObjectUnchecked()); }

    // Another flat layer over part of the floor, every layer seeing every other.
    int AddFlat(LayerType type, int x, int z, int w, int d, float y) {
        const int index = g_Land.NumLayers();
        EXPECT_EQ(
            g_Land.AddLayer(static_cast<unsigned>(w), static_cast<unsigned>(d),
                            VECTOR3D(static_cast<float>(x) * 2048.0f, 0, static_cast<float>(z) * 2048.0f)),
            0);
        Layer* l = g_Land.GetLayer(index);
        l->SetType(type);
        for (int zz = 0; zz <= d; ++zz)
            for (int xx = 0; xx <= w; ++xx) l->SetVertHeight(xx, zz, y);
        for (int i = 0; i < g_Land.NumLayers(); ++i) {
            Layer* k = g_Land.GetLayer(i);
            while (k->GetVisibilitySet().Count() > 0) k->GetVisibilitySet().RemoveLast();
            for (int j = 0; j < g_Land.NumLayers(); ++j) k->GetVisibilitySet().Add(static_cast<uint16_t>(j));
            k->UpdateBoundingBox();
        }
        return index;
    }

    // Moves an object the way movers do.
    void Move(Object* o, const VECTOR3D& to) {
        g_Land.PreMove(o);
        o->SetPosition(to);
        o->Moved();
        g_Land.PostMove(o);
    }
    // Starts the next frame of the object update as the object manager does.
    void NextFrame() {
        g_Collide.ClearCollideSweepCache();
        g_Collide.ClearCollideHash();
        g_GameState.IncrementUniqueCollisionNumber();
    }

    worldtest::UseTestDefinitions defs;
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<Model*> models;
};

}  // namespace collidetest
