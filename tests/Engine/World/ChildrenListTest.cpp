// Children lists: the child-list record of a saved object and the frame update that moves children
// onto a parent that moved.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/Save/EngineLoadSave.h"
#include "Engine/World/ChildrenList.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Shared/DataResource.h"

namespace {
namespace childrenlisttest_cpp {

ObjectManager& OM() { return g_ObjectManager; }

std::vector<int> Words(const unsigned char* bytes, unsigned int size) {
    std::vector<int> out(size / 4);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int>(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                                  static_cast<unsigned>(bytes[4 * i + 3]) << 24);
    return out;
}

std::vector<unsigned char> Bytes(const std::vector<int>& words) {
    std::vector<unsigned char> out;
    for (int w : words)
        for (int b = 0; b < 4; ++b)
            out.push_back(static_cast<unsigned char>(static_cast<unsigned>(w) >> (8 * b)));
    return out;
}

int ChainLength() {
    int n = 0;
    for (ChildrenListNode* node = OM().GetFirstChildList(); node; node = node->m_pNext) ++n;
    return n;
}

ChildrenListNode* LastList() {
    ChildrenListNode* node = OM().GetFirstChildList();
    while (node && node->m_pNext) node = node->m_pNext;
    return node;
}

class ChildrenListTest : public testing::Test {
protected:
    void TearDown() override {
        g_EngineLoadSave.SetObjectPointerTable(nullptr, 0);
        OM().FreeAllObjects();
        OM().ClearAllLists();
    }
    // Saves the object's child-list record; the words written.
    std::vector<int> Save(Object* object) {
        unsigned char bytes[256] = {};
        DataResource out(eDataResourceWrite, 0, bytes, sizeof bytes, false);
        EXPECT_EQ(OM().SaveChildObjectList(&out, object), 0);
        return Words(bytes, out.BytesWritten());
    }
    // Loads a record for the object; the result and the bytes read.
    int Load(std::vector<unsigned char> bytes, Object* object, unsigned int* read = nullptr) {
        DataResource in(eDataResourceRead, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        const int e = OM().LoadChildObjectList(&in, object);
        if (read) *read = in.BytesRead();
        return e;
    }
};

TEST_F(ChildrenListTest, AnObjectWithoutChildrenSavesASingleZeroAndLoadsNoList) {
    Object* lone = OM().NewObject();
    Object* parent = OM().NewObject();
    OM().AddChild(parent, OM().NewObject());
    EXPECT_EQ(Save(lone), std::vector<int>{0});

    unsigned int read = 0;
    EXPECT_EQ(Load(Bytes({0, 99, 99}), lone, &read), 0);
    EXPECT_EQ(read, 4u);  // nothing follows the 0
    EXPECT_EQ(ChainLength(), 1);
    EXPECT_EQ(lone->GetChildList(), nullptr);
}

TEST_F(ChildrenListTest, RecordHoldsParentChildrenBySaveIndexAndTheReservedValue) {
    Object* parent = OM().NewObject();
    Object* a = OM().NewObject();
    Object* gone = OM().NewObject();
    Object* c = OM().NewObject();
    for (Object* child : {a, gone, c}) OM().AddChild(parent, child);
    OM().FindChildList(parent)->SetReserved(0x1234);
    OM().FreeObject(gone);
    Object* saved[] = {parent, a, c};
    g_EngineLoadSave.SetObjectPointerTable(saved, 3);
    const std::vector<int> record = Save(parent);
    EXPECT_EQ(record, (std::vector<int>{1, 0, 3, 1, -1, 2, 0x1234}));

    // Restored objects: the list goes at the end of the chain and becomes the parent's, with an
    // empty link where the child was gone. The has-children flag is left to the parent's flags.
    OM().AddChild(OM().NewObject(), OM().NewObject());  // a list already in the chain
    Object* restored[] = {OM().NewObject(), OM().NewObject(), OM().NewObject()};
    g_EngineLoadSave.SetObjectPointerTable(restored, 3);
    const int before = ChainLength();
    unsigned int read = 0;
    ASSERT_EQ(Load(Bytes(record), restored[0], &read), 0);
    EXPECT_EQ(read, 28u);
    EXPECT_EQ(ChainLength(), before + 1);
    ChildrenListNode* list = LastList();
    EXPECT_EQ(restored[0]->GetChildList(), list);
    EXPECT_FALSE(restored[0]->HasChildren());
    EXPECT_EQ(list->GetParent(), restored[0]);
    ASSERT_EQ(list->GetChildren().GetCount(), 3);
    EXPECT_EQ(list->GetChildren().GetLink(0).GetObject(), restored[1]);
    EXPECT_EQ(list->GetChildren().GetLink(1).GetLinkValue(), 0);
    EXPECT_EQ(list->GetChildren().GetLink(2).GetObject(), restored[2]);
    EXPECT_EQ(list->GetReserved(), 0x1234u);
    restored[0]->SetHasChildren(true);
    EXPECT_EQ(OM().FindChildList(restored[0]), list);
}

TEST_F(ChildrenListTest, LoadedArrayHoldsTheSmallestMultipleOfFourAboveTheCount) {
    Object* parent = OM().NewObject();
    Object* table[] = {parent};
    g_EngineLoadSave.SetObjectPointerTable(table, 1);
    const struct {
        int count, capacity;
    } cases[] = {{0, 4}, {1, 4}, {3, 4}, {4, 8}, {7, 8}, {8, 12}, {40, 44}};
    for (const auto& c : cases) {
        std::vector<int> record = {1, 0, c.count};
        record.insert(record.end(), static_cast<size_t>(c.count), -1);
        record.push_back(0);
        ASSERT_EQ(Load(Bytes(record), parent), 0) << c.count;
        EXPECT_EQ(LastList()->GetChildren().GetCount(), c.count);
        EXPECT_EQ(LastList()->GetChildren().GetCapacity(), c.capacity) << c.count;
    }
}

TEST_F(ChildrenListTest, ACountTheRecordCannotHoldLoadsNoList) {
    Object* parent = OM().NewObject();
    Object* table[] = {parent};
    g_EngineLoadSave.SetObjectPointerTable(table, 1);
    const std::vector<int> records[] = {
        {1, 0, -1, 0}, {1, 0, 0x7FFFFFFF, 0}, {1, 0, 3, -1, -1}, {1, 0, 2, -1, -1}, {1, 0}};
    for (const std::vector<int>& r : records) {
        EXPECT_NE(Load(Bytes(r), parent), 0) << r[2];
        EXPECT_EQ(ChainLength(), 0);
        EXPECT_EQ(parent->GetChildList(), nullptr);
    }
}

// ---- The frame update -------------------------------------------------------------------------------

class ChildrenFramesTest : public ChildrenListTest {
protected:
    void SetUp() override {
        parent = OM().NewObject();
        parent->SetLayerIndex(0);
        parent->SetPosition(VECTOR3D(100.0f, 2.0f, 300.0f));
        parent->SetRecalcLighting(false);
    }
    ChildrenListNode* List() { return OM().FindChildList(parent); }
    Object* Child() {
        Object* child = OM().NewObject();
        OM().AddChild(parent, child);
        return child;
    }
    Object* parent = nullptr;
};

TEST_F(ChildrenFramesTest, OnlyAParentInTheWorldThatMovedCarriesItsChildren) {
    Object* child = Child();
    const struct {
        int layer;
        bool moved;
        bool follows;
    } cases[] = {{0, false, false}, {-1, true, false}, {0, true, true}};
    for (const auto& c : cases) {
        child->SetPosition(VECTOR3D(0.0f, 0.0f, 0.0f));
        parent->SetLayerIndex(c.layer);
        parent->SetParentMoved(c.moved);
        EXPECT_TRUE(List()->UpdateChildrenFrames());
        EXPECT_EQ(child->GetPosition().x, c.follows ? 100.0f : 0.0f) << c.layer << c.moved;
        EXPECT_EQ(parent->ParentHasMoved(), c.moved && !c.follows);
        if (c.follows) {
            EXPECT_FALSE(child->ShouldRecalcLighting());
        }
    }
}

// A landscape-associated child is taken off its layer before the move and placed on the layer
// under its new position after it. No layer exists here: the pre-move drops the association of
// a child without a layer, and the post-move searches the ground again for one with a layer.
TEST_F(ChildrenFramesTest, AChildOnTheLandscapeIsMovedBetweenPreMoveAndPostMove) {
    Object* free = Child();
    Object* noLayer = Child();
    Object* onLayer = Child();
    noLayer->SetIsAssociatedToLandscape(true);
    onLayer->SetLayerIndex(0);
    onLayer->SetIsAssociatedToLandscape(true);
    parent->SetParentMoved(true);
    EXPECT_TRUE(List()->UpdateChildrenFrames());
    for (Object* child : {free, noLayer, onLayer}) {
        EXPECT_EQ(child->GetPosition().z, 300.0f);
        EXPECT_FALSE(child->HasBeenPreMoved());
    }
    EXPECT_FALSE(noLayer->IsAssociatedToLandscape());
    EXPECT_EQ(onLayer->GetLayerIndex(), -1);
}

TEST_F(ChildrenFramesTest, GoneChildrenAreDroppedAndTheLastOneEmptiesTheList) {
    Object* first = Child();
    Object* second = Child();
    Object* third = Child();
    OM().FreeObject(first);
    parent->SetParentMoved(true);
    // The last entry moves into the gone one's place and waits for the next frame.
    EXPECT_TRUE(List()->UpdateChildrenFrames());
    ASSERT_EQ(List()->GetChildren().GetCount(), 2);
    EXPECT_EQ(List()->GetChildren().GetLink(0).GetObject(), third);
    EXPECT_EQ(third->GetPosition().x, 0.0f);
    EXPECT_EQ(second->GetPosition().x, 100.0f);

    // Both gone, over the frame update: the second moves into the first place and is skipped;
    // the next frame finds it gone, the list reports empty and is released.
    OM().FreeObject(second);
    OM().FreeObject(third);
    parent->SetParentMoved(true);
    OM().UpdateObjects();
    ASSERT_EQ(ChainLength(), 1);
    EXPECT_EQ(List()->GetChildren().GetCount(), 1);
    EXPECT_TRUE(parent->HasChildren());
    parent->SetParentMoved(true);
    OM().UpdateObjects();
    EXPECT_EQ(ChainLength(), 0);
    EXPECT_EQ(parent->GetChildList(), nullptr);
    EXPECT_FALSE(parent->HasChildren());
}

}  // namespace childrenlisttest_cpp
}  // namespace
