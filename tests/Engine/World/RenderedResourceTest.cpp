// Rendered resources outlive the frames that use them; data units queued by a frame are released
// at the end of the next one.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Data/DataUnit.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/World/ObjectManager.h"

namespace {
namespace renderedresourcetest_cpp {

class CountingResource : public RenderedResource {
public:
    explicit CountingResource(int* destroyed) : m_pDestroyed(destroyed) {}
    ~CountingResource() override { ++*m_pDestroyed; }
    void FreeMemory() override { ++freed; }
    int freed = 0;

private:
    int* m_pDestroyed;
};

// A loaded unit whose references the test watches; it is never flushed (not unique).
class Unit : public DataUnit {
public:
    Unit() : DataUnit(0x10001, true) {}
    EDataType GetType() const override { return eDataTypeTexture; }
    int Load() override { return 0; }
};

class RenderedResourceTest : public testing::Test {
protected:
    void TearDown() override { RenderedResource::DeleteUnusedResources(); }
};

TEST_F(RenderedResourceTest, ADeletedResourceLivesUntilItsUsesHaveRunDown) {
    int destroyed = 0;
    auto* r = new CountingResource(&destroyed);
    r->IncRefCount();
    r->IncRefCount();
    const int before = RenderedResource::NumActiveResources();
    r->Delete();
    RenderedResource::FreeUnusedResources();  // 2 -> 1
    RenderedResource::FreeUnusedResources();  // 1 -> 0
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(r->freed, 2);
    RenderedResource::FreeUnusedResources();  // deleted and unused: destroyed
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(RenderedResource::NumActiveResources(), before - 1);
}

TEST_F(RenderedResourceTest, LiveResourcesStayListedAndCountersNeverGoNegative) {
    int destroyed = 0;
    auto* r = new CountingResource(&destroyed);
    EXPECT_EQ(r->DecRefCount(), 0);
    for (int i = 0; i < 3; ++i) RenderedResource::FreeUnusedResources();
    EXPECT_EQ(r->freed, 3);
    EXPECT_EQ(r->RefCount(), 0);
    EXPECT_EQ(destroyed, 0);
    r->Delete();
    RenderedResource::DeleteUnusedResources();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RenderedResourceTest, ImmediateDeletionIgnoresTheUseCounter) {
    int destroyed = 0;
    auto* a = new CountingResource(&destroyed);
    auto* b = new CountingResource(&destroyed);
    a->IncRefCount();
    a->Delete();
    RenderedResource::DeleteUnusedResources();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(b->IsDeleted());
    b->Delete();
    RenderedResource::DeleteUnusedResources();
    EXPECT_EQ(destroyed, 2);
}

TEST_F(RenderedResourceTest, DeletingAResourceDirectlyTakesItOffTheActiveList) {
    int destroyed = 0;
    const int before = RenderedResource::NumActiveResources();
    auto* r = new CountingResource(&destroyed);
    EXPECT_EQ(RenderedResource::NumActiveResources(), before + 1);
    delete r;  // outside the sweep: the sweep must not meet it again
    EXPECT_EQ(RenderedResource::NumActiveResources(), before);
    RenderedResource::FreeUnusedResources();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RenderedResourceTest, ThousandsOfResourcesSweptOverManyFrames) {
    int destroyed = 0;
    std::vector<CountingResource*> all;
    for (int i = 0; i < 5000; ++i) {
        auto* r = new CountingResource(&destroyed);
        for (int u = 0; u < i % 4; ++u) r->IncRefCount();
        if (i % 2 == 0) r->Delete();
        all.push_back(r);
    }
    for (int frame = 0; frame < 4; ++frame) RenderedResource::FreeUnusedResources();
    EXPECT_EQ(destroyed, 2500);
    for (size_t i = 1; i < all.size(); i += 2) all[i]->Delete();
    RenderedResource::FreeUnusedResources();
    EXPECT_EQ(destroyed, 5000);
}

TEST(RenderedResourceManagerTest, UnitsQueuedInAFrameAreReleasedAtTheEndOfTheNext) {
    RenderedResourceManager m;
    Unit unit;
    ASSERT_EQ(unit.GetReferenceCount(), 1);
    m.AddResource(&unit);  // frame N
    EXPECT_EQ(unit.GetReferenceCount(), 2);
    m.ReleaseResources();  // end of frame N: the other list is emptied
    EXPECT_EQ(unit.GetReferenceCount(), 2);
    m.ReleaseResources();  // end of frame N + 1
    EXPECT_EQ(unit.GetReferenceCount(), 1);
    EXPECT_EQ(m.Count(0) + m.Count(1), 0);
}

TEST(RenderedResourceManagerTest, ReleaseAllEmptiesBothLists) {
    RenderedResourceManager m;
    Unit unit;
    m.AddResource(&unit);
    m.ReleaseResources();
    m.AddResource(&unit);
    m.AddResource(&unit);
    EXPECT_EQ(unit.GetReferenceCount(), 4);
    m.ReleaseAllResources();
    EXPECT_EQ(unit.GetReferenceCount(), 1);
    EXPECT_EQ(m.Count(0) + m.Count(1), 0);
}

TEST(RenderedResourceManagerTest, ManyFramesOfManyUnitsBalanceTheReferences) {
    RenderedResourceManager m;
    std::vector<Unit> units(300);
    for (int frame = 0; frame < 200; ++frame) {
        for (int i = 0; i < 300; i += 1 + frame % 3) m.AddResource(&units[static_cast<size_t>(i)]);
        m.ReleaseResources();
    }
    m.ReleaseResources();
    for (const Unit& u : units) EXPECT_EQ(u.GetReferenceCount(), 1);
}

// What the frame loop, the object update and the level's release call: each must do its work, or
// held units and deleted resources pile up.
TEST_F(RenderedResourceTest, TheFrameAndTheLevelReleaseSweepAndDelete) {
    Unit unit;
    const int refs = unit.GetReferenceCount();
    g_RenderedResources.AddResource(&unit);
    g_RenderedResources.ReleaseResources();  // the frame that queued it ends
    EXPECT_EQ(unit.GetReferenceCount(), refs + 1);
    g_RenderedResources.ReleaseResources();  // and the next one
    EXPECT_EQ(unit.GetReferenceCount(), refs);

    g_RenderedResources.AddResource(&unit);
    g_RenderedResources.ReleaseResources();
    g_RenderedResources.AddResource(&unit);
    EXPECT_EQ(unit.GetReferenceCount(), refs + 2);
    g_RenderedResources.ReleaseAllResources();  // freeing a level: both lists at once
    EXPECT_EQ(unit.GetReferenceCount(), refs);

    int destroyed = 0;
    auto* r = new CountingResource(&destroyed);
    r->IncRefCount();
    r->Delete();
    RenderedResource::FreeUnusedResources();  // first step of the object update
    EXPECT_EQ(r->freed, 1);
    EXPECT_EQ(destroyed, 0);
    r->IncRefCount();
    RenderedResource::DeleteUnusedResources();  // the level's end: used or not
    EXPECT_EQ(destroyed, 1);
}

// An owner destroying a unit a frame still holds takes it out of the lists first, so the next
// release does not touch freed memory; other units keep their reference.
TEST_F(RenderedResourceTest, AForgottenUnitIsNotReleasedButTheOthersAre) {
    auto* doomed = new Unit;
    Unit kept;
    const int refs = kept.GetReferenceCount();
    g_RenderedResources.AddResource(doomed);
    g_RenderedResources.AddResource(&kept);
    g_RenderedResources.ReleaseResources();
    g_RenderedResources.AddResource(doomed);
    g_RenderedResources.Forget(doomed);
    delete doomed;
    g_RenderedResources.ReleaseAllResources();
    EXPECT_EQ(kept.GetReferenceCount(), refs);
    EXPECT_EQ(g_RenderedResources.Count(0) + g_RenderedResources.Count(1), 0);
}

}  // namespace renderedresourcetest_cpp
}  // namespace
