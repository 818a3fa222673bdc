#include "DataTestSupport.h"

using datatest::TestCache;
using datatest::TestUnit;

namespace {

struct Recipient : DataUnitEventRecipient {
    int calls = 0;
    DataUnit* unit = nullptr;
    DataUnitEvent* extra = nullptr;  // offered to the unit from inside the handler
    bool extraAccepted = true;
    void OnEvent(DataUnit* u, DataUnitEvent*) {
        ++calls;
        if (extra) extraAccepted = u->AddDependant(extra);
    }
    DataUnitEvent* MakeEvent() {
        return new DataUnitEvent(this, static_cast<DataUnitEventHandler>(&Recipient::OnEvent));
    }
};

}  // namespace

TEST(DataUnit, IdentifiersAndLatency) {
    TestUnit unit((3u << 16) | 18u);
    EXPECT_EQ(unit.GetDatabaseID(), 3);
    EXPECT_FALSE(unit.IsUnique());
    EXPECT_TRUE(TestUnit(0xFFFF).IsUnique());
    EXPECT_FALSE(TestUnit(0x10000).IsUnique());
    EXPECT_EQ(unit.GetState(), eDataUnitNew);
    EXPECT_EQ(unit.GetReferenceCount(), 1);
    EXPECT_EQ(unit.GetAge(), 0xFFFFFFFFu);

    const struct {
        unsigned int priority;
        unsigned int latency;
    } cases[] = {{1, 9000}, {3, 7000}, {10, 0}, {0, 65535}, {11, 65535}, {15, 65535}};
    for (auto c : cases) {
        unit.SetPriority(c.priority);
        EXPECT_EQ(unit.GetMaxLatency(), c.latency) << "priority " << c.priority;
    }
    unit.SetPriority(0x13);
    EXPECT_EQ(unit.GetPriority(), 3u);
}

TEST(DataUnit, FlushableOnlyWhenLoadedUnreferencedAndUnlocked) {
    TestUnit unit(0x10001);
    unit.SetState(eDataUnitValid);
    unit.Release();
    EXPECT_FALSE(unit.CanBeFlushed()) << "valid but the loaded bit is not set yet";
    unit.NotifyAllDependants();
    EXPECT_TRUE(unit.CanBeFlushed());
    unit.SetFlushable(false);
    EXPECT_FALSE(unit.CanBeFlushed());
    unit.SetFlushable(true);
    unit.AddReference();
    EXPECT_FALSE(unit.CanBeFlushed());
}

TEST(DataUnit, DependantsAreToldOnceAndRefusedWhenFinished) {
    Recipient r;
    TestUnit unit(0x10001);
    unit.SetPending(2);
    DataUnitEvent* first = r.MakeEvent();
    ASSERT_TRUE(unit.AddDependant(first));
    EXPECT_EQ(first->m_iReferenceCount, 2);
    first->ReleaseReference();  // the list holds the only reference now
    r.extra = r.MakeEvent();

    EXPECT_EQ(unit.ResourceLoadCompleted(), 1);
    EXPECT_EQ(r.calls, 0);
    EXPECT_EQ(unit.ResourceLoadCompleted(), 0);
    EXPECT_TRUE(unit.IsValid());
    EXPECT_TRUE(unit.IsLoaded());
    EXPECT_EQ(r.calls, 1);
    EXPECT_FALSE(r.extraAccepted) << "a finished unit takes no dependants, not even from its handler";

    DataUnitEvent* late = r.extra;
    EXPECT_FALSE(unit.AddDependant(late));
    EXPECT_EQ(late->m_iReferenceCount, 1);
    delete late;
}

TEST(DataUnit, ReleaseDependantChecksTheList) {
    Recipient r;
    TestUnit a(0x10001), b(0x10002);
    a.SetPending(1);
    b.SetPending(1);
    DataUnitEvent* e1 = r.MakeEvent();
    DataUnitEvent* e2 = r.MakeEvent();
    ASSERT_TRUE(a.AddDependant(e1));
    ASSERT_TRUE(a.AddDependant(e2));
    EXPECT_FALSE(b.ReleaseDependant(e2)) << "registered with another unit";
    EXPECT_TRUE(a.ReleaseDependant(e2));
    EXPECT_EQ(e2->m_iReferenceCount, 1);
    EXPECT_EQ(e2->next, nullptr);
    EXPECT_EQ(e1->next, nullptr);
    delete e2;
    e1->ReleaseReference();
    a.Invalidate();
    EXPECT_EQ(r.calls, 1);
}

TEST(DataUnit, InvalidateClearsPendingAndDestructionDropsDependants) {
    Recipient r;
    auto* unit = new TestUnit(0x10001);
    unit->SetPending(3);
    DataUnitEvent* e = r.MakeEvent();
    ASSERT_TRUE(unit->AddDependant(e));
    e->ReleaseReference();
    delete unit;  // the event goes with it, its handler uncalled
    EXPECT_EQ(r.calls, 0);

    TestUnit other(0x10002);
    other.SetPending(3);
    other.Invalidate();
    EXPECT_EQ(other.GetPendingCount(), 0);
    EXPECT_TRUE(other.IsInvalid());
    EXPECT_TRUE(other.IsLoaded());
}

TEST(DataUnit, UniqueUnitLeavesItsCacheAtZeroReferences) {
    TestCache cache;
    DataUnit* unique = cache.CreateUniqueDataUnit(eDataTypeWaveform);
    ASSERT_NE(unique, nullptr);
    unique->Validate();
    EXPECT_EQ(cache.NumEntries(), 1);
    unique->Release();
    EXPECT_EQ(cache.NumEntries(), 0);

    DataUnit* stored = cache.Get(0x50001);
    ASSERT_NE(stored, nullptr);
    stored->Release();
    EXPECT_TRUE(cache.DoesExist(0x50001)) << "a database unit stays at reference count 0";
}
