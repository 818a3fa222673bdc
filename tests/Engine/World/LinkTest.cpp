#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/World/LinkManager.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Shared/DataResource.h"

namespace {
namespace linktest_cpp {

LinkTableClass& Table() { return g_ObjectManager.GetLinkTable(); }

TEST(ObjectLinkTest, ReferencesAndTheLastInFirstOutFreeStack) {
    Object* a = g_ObjectManager.NewObject();
    Object* b = g_ObjectManager.NewObject();
    EXPECT_EQ(Table().AddLink(nullptr), 0);
    EXPECT_EQ(Table().ReleaseStart(0), 1);
    EXPECT_EQ(Table().NumLinks(), 0);

    ObjectLink la1(a), la2(a), lb(b);
    EXPECT_EQ(la1.GetLinkValue(), 1);
    EXPECT_EQ(la2.GetLinkValue(), 1);  // two links share one entry
    EXPECT_EQ(lb.GetLinkValue(), 2);
    EXPECT_EQ(Table().GetReferenceCount(1), 2);
    la1.ReleaseObject();
    EXPECT_EQ(la2.GetObject(), a);  // the other stays valid

    // b freed: its link reads null once, gives its reference back, and the slot is reused only then.
    g_ObjectManager.FreeObject(b);
    EXPECT_EQ(Table().NumFree(), 0);
    EXPECT_EQ(lb.GetLinkValue(), 2);
    EXPECT_EQ(lb.GetObject(), nullptr);
    EXPECT_EQ(lb.GetLinkValue(), 0);
    EXPECT_EQ(Table().NumFree(), 1);

    // The slot freed last is taken first.
    Object* c = g_ObjectManager.NewObject();
    Object* d = g_ObjectManager.NewObject();
    ObjectLink lc(c);
    EXPECT_EQ(lc.GetLinkValue(), 2);
    la2.ReleaseObject();  // entry 1 free now
    ObjectLink ld(d);
    EXPECT_EQ(ld.GetLinkValue(), 1);
    EXPECT_EQ(a->GetLinkID(), 0);
}

TEST(ObjectLinkTest, SwapRetargetsEveryLinkAndCopiesTakeTheirOwnReference) {
    Object* a = g_ObjectManager.NewObject();
    Object* b = g_ObjectManager.NewObject();
    ObjectLink l1(a);
    ObjectLink l2(l1);
    EXPECT_EQ(Table().GetReferenceCount(1), 2);
    Table().Swap(1, b);
    EXPECT_EQ(l1.GetObject(), b);
    EXPECT_EQ(l2.GetObject(), b);
    EXPECT_EQ(a->GetLinkID(), 0);
    EXPECT_EQ(b->GetLinkID(), 1);

    ObjectLink l3;
    l3 = l2;
    EXPECT_EQ(Table().GetReferenceCount(1), 3);
    const ObjectLink& self = l3;
    l3 = self;  // self-assignment keeps the reference
    EXPECT_EQ(l3.GetObject(), b);
    EXPECT_EQ(Table().GetReferenceCount(1), 3);
}

TEST(ObjectLinkTest, FreeAllReportsUnreleasedLinksAndStartsAgainAtOne) {
    Object* a = g_ObjectManager.NewObject();
    ObjectLink l1(a), l2(a);
    testing::internal::CaptureStderr();
    Table().FreeAll();
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Found 2 unreleased link(s) to unknown OBJID 0!"), std::string::npos) << report;
    EXPECT_EQ(Table().NumLinks(), 0);
    EXPECT_EQ(Table().NumFree(), 0);

    ErrorSink::Clear();
    EXPECT_EQ(l1.GetObject(), nullptr);  // a handle that outlived the table
    auto errors = ErrorSink::Take();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Object link: 1 beyond array bounds!  May exhibit odd behavior!");
    EXPECT_EQ(l1.GetLinkValue(), 1);  // it keeps its index
    EXPECT_EQ(Table().ReleaseStart(5), 0);
    EXPECT_EQ(ErrorSink::Take().at(0), "tried to release bad link ID: 5");

    a->SetLinkID(0);
    Object* b = g_ObjectManager.NewObject();
    ObjectLink lb(b);
    EXPECT_EQ(lb.GetLinkValue(), 1);
}

TEST(ObjectLinkTest, SaveFormIsThePositionInTheSavesObjectTable) {
    Object* a = g_ObjectManager.NewObject();
    Object* b = g_ObjectManager.NewObject();
    Object* table[] = {b, a};
    g_EngineLoadSave.SetObjectPointerTable(table, 2);
    ObjectLink toA(a), none, toGone(g_ObjectManager.NewObject());
    g_ObjectManager.FreeObject(toGone.GetObjectConst());
    unsigned char bytes[16] = {};
    {
        DataResource out(eDataResourceWrite, 0, bytes, sizeof bytes, false);
        toA.Save(&out);
        none.Save(&out);
        toGone.Save(&out);
        out.Write(7);  // outside the table
    }
    const unsigned char expected[12] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);

    DataResource in(eDataResourceRead, 0, bytes, sizeof bytes, false);
    ObjectLink r1, r2, r3, r4;
    EXPECT_EQ(r1.Load(&in), 0);
    EXPECT_EQ(r2.Load(&in), 0);
    EXPECT_EQ(r3.Load(&in), 0);
    EXPECT_EQ(r4.Load(&in), 0);
    EXPECT_EQ(r1.GetObject(), a);
    EXPECT_EQ(r2.GetLinkValue(), 0);
    EXPECT_EQ(r3.GetLinkValue(), 0);
    EXPECT_EQ(r4.GetLinkValue(), 0);
    g_EngineLoadSave.SetObjectPointerTable(nullptr, 0);
}

TEST(ObjectLinkTest, LinkListDropsDeadLinksInOrderAndIsMarkedChanged) {
    Object* owner = g_ObjectManager.NewObject();
    Object* a = g_ObjectManager.NewObject();
    Object* b = g_ObjectManager.NewObject();
    Object* c = g_ObjectManager.NewObject();
    LinkManager& links = owner->GetLinkManager();
    links.AddLink(a);
    links.AddLink(b);
    links.AddLink(c);
    links.SetChanged(0);
    EXPECT_FALSE(owner->ShouldSave());
    g_ObjectManager.FreeObject(b);
    EXPECT_EQ(links.GetObject(1), nullptr);
    EXPECT_EQ(links.GetCount(), 2);
    EXPECT_EQ(links.GetObject(1), c);  // the next link moved up
    EXPECT_TRUE(owner->ShouldSave());
    ObjectLink keep(a);
    const int entry = a->GetLinkID();
    EXPECT_EQ(Table().GetReferenceCount(entry), 2);
    g_ObjectManager.FreeObject(owner);  // releases its own links
    EXPECT_EQ(links.GetCount(), 0);
    EXPECT_EQ(links.GetChanged(), 1);
    EXPECT_EQ(Table().GetReferenceCount(entry), 1);
}

TEST(ObjectLinkTest, LinkListGrowsByFourKeepingOrderAndReferences) {
    // The first block is the list's own; growing past it moves the links to the heap.
    Object* owner = g_ObjectManager.NewObject();
    Object* targets[9];
    LinkManager& links = owner->GetLinkManager();
    const int capacities[9] = {4, 4, 4, 8, 8, 8, 8, 12, 12};
    for (int i = 0; i < 9; ++i) {
        targets[i] = g_ObjectManager.NewObject();
        links.AddLink(targets[i]);
        EXPECT_EQ(links.GetCapacity(), capacities[i]) << i;
    }
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(links.GetObject(i), targets[i]) << i;
        EXPECT_EQ(Table().GetReferenceCount(targets[i]->GetLinkID()), 1) << i;
    }
    g_ObjectManager.FreeObject(targets[2]);
    EXPECT_EQ(links.GetObject(2), nullptr);
    EXPECT_EQ(links.GetObject(2), targets[3]);
    EXPECT_EQ(links.GetCount(), 8);
    const int last = targets[8]->GetLinkID();
    links.RemoveAllLinks();
    EXPECT_EQ(links.GetCount(), 0);
    EXPECT_EQ(links.GetCapacity(), 0);
    EXPECT_EQ(Table().GetReferenceCount(last), 0);
    for (Object* o : targets)
        if (o != targets[2]) g_ObjectManager.FreeObject(o);
    g_ObjectManager.FreeObject(owner);
}

// ---- Limits of the 16-bit handles -----------------------------------------------------------------

TEST(ObjectLinkTest, ReferenceCountSaturatesWithAnErrorAndPinsTheEntry) {
    Object* a = g_ObjectManager.NewObject();
    for (int i = 0; i < 0xFFFF; ++i) Table().AddLink(a);
    EXPECT_EQ(Table().GetReferenceCount(1), 0xFFFF);
    ErrorSink::Clear();
    EXPECT_EQ(Table().AddLink(a), 1);
    EXPECT_EQ(Table().GetReferenceCount(1), 0xFFFF);
    EXPECT_EQ(ErrorSink::Take().at(0), "Object link: 1 has too many references!");
    // A saturated count no longer counts down: the entry is never handed to another object.
    Table().ReleaseStart(1);
    EXPECT_EQ(Table().GetReferenceCount(1), 0xFFFF);
    g_ObjectManager.FreeObject(a);
    EXPECT_EQ(Table().NumFree(), 0);
}

TEST(ObjectLinkDeathTest, GrowthPastTheLastHandleIsFatal) {
    EXPECT_DEATH(
        {
            Object* a = g_ObjectManager.NewObject();
            for (int i = 0; i <= LinkTableClass::kMaxEntries; ++i) Table().InsertObject(a);
        },
        "Object link table is full: 65535 entries!");
}

}  // namespace linktest_cpp
}  // namespace
