#include "DataTestSupport.h"

#include <cstdlib>
#include <vector>

#include "Engine/Anim/AnimDataBase.h"

using datatest::TestCache;
using datatest::TestUnit;

namespace {

// Identifiers of database 5 that fall in a given bucket.
DataUnitID IdInBucket(unsigned int bucket, int nth) {
    int found = 0;
    for (uint32_t n = 1; n < 0x10000; ++n) {
        DataUnitID id = (5u << 16) | n;
        if (DataCache::BucketOf(id) == bucket && found++ == nth) return id;
    }
    return 0;
}

// Gets a unit and drops the caller's reference (the cache keeps its own on the newest).
void Touch(TestCache& cache, DataUnitID id) {
    DataUnit* unit = cache.Get(id);
    ASSERT_NE(unit, nullptr);
    unit->Release();
}

}  // namespace

TEST(DataCache, LookUpAnswersFromTheNewestUnit) {
    TestCache cache;
    EXPECT_EQ(cache.Get(0), nullptr);
    EXPECT_EQ(cache.Get(0x1234), nullptr) << "unique identifiers are never made by a request";
    DataUnit* unit = cache.Get(0x50001, true, 4);
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->IsValid());
    EXPECT_EQ(unit->GetPriority(), 4u);
    EXPECT_EQ(unit->GetReferenceCount(), 2);  // the caller's and the cache's
    unsigned int age = unit->GetAge();
    DataUnit* again = cache.Get(0x50001);
    EXPECT_EQ(again, unit);
    EXPECT_EQ(unit->GetAge(), age) << "the newest unit answers without a new age";
    EXPECT_EQ(TestUnit::s_iLoads, 1);
    unit->Release();
    unit->Release();
    EXPECT_EQ(cache.NumPending(), 0);
}

TEST(DataCache, FailedLoadLeavesAnInvalidUnit) {
    TestCache cache;
    TestUnit::s_iLoadResult = -13;
    DataUnit* unit = cache.Get(0x50002);
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->IsInvalid());
    EXPECT_EQ(cache.NumInvalid(), 1);
    EXPECT_FALSE(cache.DoesExist(0x50002));
    unit->Release();
    TestUnit::s_iLoadResult = 0;
    DataUnit* later = cache.Get(0x50002);
    EXPECT_TRUE(later->IsInvalid()) << "found again in the invalid state";
    later->Release();
}

TEST(DataCache, LeastRecentlyUsedUnitsGoFirstUnderTheLimit) {
    TestUnit::s_uiSize = 100;
    TestCache cache(350);
    for (uint32_t n = 1; n <= 3; ++n) Touch(cache, 0x50000 | n);
    EXPECT_EQ(cache.GetMemoryUsage(), 300);
    Touch(cache, 0x50001);  // now the newest
    DataUnit* held = cache.Get(0x50002);
    Touch(cache, 0x50004);  // over the limit: the oldest unheld unit (3) goes
    EXPECT_TRUE(cache.DoesExist(0x50001));
    EXPECT_TRUE(cache.DoesExist(0x50002)) << "a held unit is never flushed";
    EXPECT_FALSE(cache.DoesExist(0x50003));
    EXPECT_TRUE(cache.DoesExist(0x50004));
    EXPECT_EQ(cache.GetMemoryUsage(), 300);
    EXPECT_EQ(cache.Debug_GetFlushCount(), 1u);
    held->Release();
}

TEST(DataCache, FlushTargets) {
    TestCache cache;
    for (uint32_t n = 1; n <= 4; ++n) Touch(cache, 0x50000 | n);
    cache.SetMemoryLimit(0);
    EXPECT_EQ(cache.Flush(0), 0) << "no limit, nothing flushed";
    EXPECT_EQ(cache.NumEntries(), 4);
    EXPECT_EQ(cache.Flush(150), 0);
    EXPECT_EQ(cache.NumEntries(), 2);
    EXPECT_EQ(cache.Flush(100000), 1) << "units ran out: the newest is held by the cache";
    EXPECT_EQ(cache.NumEntries(), 1);
}

TEST(DataCache, FindOldestSkipsUnflushableAndPrefersTheLowerBucket) {
    TestCache cache;
    DataUnitID low = IdInBucket(3, 0), high = IdInBucket(90, 0), locked = IdInBucket(1, 0);
    Touch(cache, high);
    Touch(cache, low);
    Touch(cache, locked);
    DataUnit* l = cache.Get(locked);
    l->SetFlushable(false);
    l->Release();
    Touch(cache, IdInBucket(100, 0));  // takes the newest slot
    // Equal ages: the lower bucket wins.
    int bucket = 0;
    for (DataUnit* head = cache.GetNextHashBucket(bucket); head; head = cache.GetNextHashBucket(bucket))
        for (DataUnit* u = head; u; u = u->GetNextHash()) u->SetAge(0);
    EXPECT_EQ(cache.FindOldest(0)->GetID(), low);
    EXPECT_EQ(cache.FindOldest(1), nullptr);
}

TEST(DataCache, FlushEntryOfAHeldUnitMakesItTheFirstCandidate) {
    TestCache cache;
    DataUnit* unit = cache.Get(0x50001);
    Touch(cache, 0x50002);
    EXPECT_FALSE(cache.FlushEntry(0x50001));
    EXPECT_EQ(unit->GetAge(), 0u);
    unit->Release();
    EXPECT_TRUE(cache.FlushEntry(0x50001));
    EXPECT_FALSE(cache.FlushEntry(0x50001));
    EXPECT_TRUE(cache.FlushEntry(0x50002)) << "the newest unit is let go first";
}

TEST(DataCache, FlushAllOfOneDatabase) {
    TestCache cache;
    DataUnit* held = cache.Get(0x50001);
    Touch(cache, 0x50002);
    Touch(cache, 0x60001);
    DataUnit* unique = cache.CreateUniqueDataUnit(eDataTypeWaveform);
    unique->Validate();
    EXPECT_EQ(cache.FlushAll(false, 5), 2) << "every unit of database 5, the held one too";
    EXPECT_EQ(cache.NumEntries(), 2);
    EXPECT_TRUE(cache.DoesExist(0x60001));
    EXPECT_TRUE(cache.DoesExist(unique->GetID()));
    EXPECT_EQ(cache.GetMemoryUsage(), 200);
    EXPECT_EQ(cache.GetNextUniqueID(), unique->GetID() + 1);
    (void)held;  // freed with its database, as a level's end does

    EXPECT_EQ(cache.FlushAll(true, 0), 2);
    EXPECT_EQ(cache.GetNextUniqueID(), 1u);
    EXPECT_EQ(cache.GetAgeCounter(), 0u);
    EXPECT_EQ(cache.NumUnique(), 0);
}

TEST(DataCache, UniqueIdentifiersSkipThoseInUseAfterWrapping) {
    TestCache cache;
    DataUnit* first = cache.CreateUniqueDataUnit(eDataTypeWaveform);   // id 1
    DataUnit* second = cache.CreateUniqueDataUnit(eDataTypeWaveform);  // id 2
    ASSERT_EQ(first->GetID(), 1u);
    ASSERT_EQ(second->GetID(), 2u);
    // Run the counter up to the top by making and dropping units.
    for (uint32_t id = 3; id <= 0xFFFF; ++id) {
        DataUnit* u = cache.CreateUniqueDataUnit(eDataTypeWaveform);
        ASSERT_EQ(u->GetID(), id);
        u->Validate();
        u->Release();
    }
    DataUnit* wrapped = cache.CreateUniqueDataUnit(eDataTypeWaveform);
    EXPECT_EQ(wrapped->GetID(), 3u) << "1 and 2 are still in use";
    for (DataUnit* u : {first, second, wrapped}) {
        u->Validate();
        u->Release();
    }
}

TEST(DataCache, PrefetchAndLocks) {
    TestCache cache;
    EXPECT_EQ(cache.Prefetch(0x20, 0, ePrefetchLock, true), eDataUnitInvalid);
    TestUnit::s_iLoadResult = -4;
    EXPECT_EQ(cache.Prefetch(0x50009, 0, ePrefetchLock, true), eDataUnitInvalid);
    TestUnit::s_iLoadResult = 0;
    DataUnit* bad = cache.Get(0x50009);
    EXPECT_FALSE(bad->IsLocked()) << "an invalid unit is never locked";
    bad->Release();

    EXPECT_EQ(cache.Lock(0x50001, 2), eDataUnitValid);
    DataUnit* unit = cache.Get(0x50001);
    EXPECT_TRUE(unit->IsLocked());
    unit->Release();
    cache.Unlock(0x50001);
    EXPECT_FALSE(unit->IsLocked());

    TestUnit::s_bFinishInLoad = false;
    EXPECT_EQ(cache.Prefetch(0x50002, 0, ePrefetchLeave, true), eDataUnitPending);
    DataUnit* pending = cache.Get(0x50002);
    EXPECT_TRUE(pending->GetPrefetchComponents());
    pending->ResourceLoadCompleted();
    pending->Release();
    TestUnit::s_bFinishInLoad = true;
}

TEST(DataCache, ChooseDataUnitPrefersLoadedEntries) {
    TestCache cache;
    DataUnitID single[] = {0x50007};
    EXPECT_EQ(cache.ChooseDataUnit(single, 1, 0, -1), 0x50007u);
    EXPECT_EQ(TestUnit::s_iLoads, 0) << "a single entry is not prefetched";

    TestUnit::s_bFinishInLoad = false;
    DataUnitID ids[] = {0x50001, 0x50002, 0x50003};
    EXPECT_EQ(cache.ChooseDataUnit(ids, 3, 1, -1), 0x50002u) << "nothing loaded: the first choice";
    EXPECT_TRUE(cache.DoesExist(0x50002)) << "its load has started";
    TestUnit::s_bFinishInLoad = true;
    Touch(cache, 0x50003);
    EXPECT_EQ(cache.ChooseDataUnit(ids, 3, 1, 2), 0x50003u) << "the excluded entry only as a last resort";
    EXPECT_EQ(cache.ChooseDataUnit(ids, 3, 7, -1), 0x50001u) << "an index outside the list is entry 0";
    DataUnit* p = cache.Get(0x50002);
    p->ResourceLoadCompleted();
    p->Release();
}

namespace {

std::vector<DataUnitID> Chain(TestCache& cache, unsigned int bucket) {
    std::vector<DataUnitID> ids;
    int index = static_cast<int>(bucket);
    DataUnit* head = cache.GetNextHashBucket(index);
    if (head && index == static_cast<int>(bucket) + 1)
        for (DataUnit* u = head; u; u = u->GetNextHash()) ids.push_back(u->GetID());
    return ids;
}

}  // namespace

// Renewed units go to the end of their chain, also after the last one left it; a walk over the
// buckets passes empty ones and ends after the last used one.
TEST(DataCache, RenewedUnitsJoinTheEndOfTheirChain) {
    TestCache cache;
    const DataUnitID a = IdInBucket(7, 0), b = IdInBucket(7, 1), c = IdInBucket(7, 2), d = IdInBucket(7, 3);
    for (DataUnitID id : {a, b, c}) Touch(cache, id);
    EXPECT_EQ(Chain(cache, 7), (std::vector<DataUnitID>{a, b, c}));
    Touch(cache, a);
    EXPECT_EQ(Chain(cache, 7), (std::vector<DataUnitID>{b, c, a}));
    Touch(cache, IdInBucket(9, 0));    // the cache lets go of its newest unit
    EXPECT_TRUE(cache.FlushEntry(a));  // the last of the chain leaves
    Touch(cache, b);
    EXPECT_EQ(Chain(cache, 7), (std::vector<DataUnitID>{c, b}));
    Touch(cache, d);  // arrives at the head, then is renewed to the end
    Touch(cache, c);
    EXPECT_EQ(Chain(cache, 7), (std::vector<DataUnitID>{b, d, c}));

    int index = 8;
    ASSERT_NE(cache.GetNextHashBucket(index), nullptr);
    EXPECT_EQ(index, 10) << "bucket 8 is empty; bucket 9 holds a unit";
    EXPECT_EQ(cache.GetNextHashBucket(index), nullptr);
    EXPECT_EQ(index, DataCache::kNumBuckets);
    index = -1;
    EXPECT_EQ(cache.GetNextHashBucket(index), nullptr);
    EXPECT_EQ(cache.NumEntries(), 4);
}

// The cache's own reference follows the unit each look-up finds. A unique unit that loses it while
// nobody else holds it leaves the cache during the look-up, and the unit found still renews its
// age at the end of its chain.
TEST(DataCache, TheCachesReferenceFollowsTheUnitFound) {
    TestCache cache;
    const DataUnitID a = IdInBucket(7, 0), b = IdInBucket(7, 1), c = IdInBucket(7, 2);
    for (DataUnitID id : {a, b, c}) Touch(cache, id);
    DataUnit* ua = cache.Get(a);
    EXPECT_EQ(ua->GetReferenceCount(), 2) << "the caller's and the cache's";
    DataUnit* ub = cache.Get(b);
    EXPECT_EQ(ua->GetReferenceCount(), 1) << "the cache let go of the unit it held before";
    EXPECT_EQ(ub->GetReferenceCount(), 2);
    EXPECT_EQ(Chain(cache, 7), (std::vector<DataUnitID>{c, a, b}));
    const unsigned int age = cache.GetAgeCounter();
    EXPECT_EQ(ub->GetAge(), age - 1);
    ua->Release();
    ub->Release();

    DataUnit* unique = cache.CreateUniqueDataUnit(eDataTypeWaveform);
    unique->Validate();
    const DataUnitID uid = unique->GetID();
    DataUnit* again = cache.Get(uid);
    ASSERT_EQ(again, unique);
    EXPECT_EQ(cache.GetMRUDataUnit(), unique);
    again->Release();
    unique->Release();  // only the cache holds it now
    EXPECT_TRUE(cache.DoesExist(uid));
    DataUnit* found = cache.Get(c);
    EXPECT_FALSE(cache.DoesExist(uid)) << "released by the look-up, the unique unit flushed itself";
    EXPECT_EQ(found->GetReferenceCount(), 2);
    EXPECT_EQ(cache.GetMRUDataUnit(), found);
    EXPECT_EQ(Chain(cache, 7), (std::vector<DataUnitID>{a, b, c}));
    found->Release();
}

// The animation cache is emptied by its destructor at program end, after every test; a unit still
// held then is reported, and the report must find the debug output alive.
TEST(DataCacheExitTest, AProgramEndingWithAHeldUnitReportsItAndExitsCleanly) {
    EXPECT_EXIT(
        {
            DataUnit* held = g_Animdb.CreateUniqueDataUnit(eDataTypeAnimation);
            if (!held) std::_Exit(3);
            held->DataUnit::Validate();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "freed with a reference count of [1-9]");
}
