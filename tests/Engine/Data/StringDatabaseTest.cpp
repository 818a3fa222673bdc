#include <cstring>

#include "DataTestSupport.h"
#include "Engine/Core/GameState.h"

using datatest::Id;
using datatest::kStringDb;
using datatest::LoaderFixture;
using datatest::SpinUntil;

namespace {

class StringDatabase : public LoaderFixture {
protected:
    void SetUp() override {
        LoaderFixture::SetUp();
        WriteStrings("strings", kStringDb, 8);
        ASSERT_EQ(AddAndLoad("strings"), 0);
    }

    std::string Text(uint16_t unit, bool async = false, unsigned short size = 64) {
        char buffer[256];
        std::memset(buffer, 'x', sizeof buffer);
        bool done = g_Stringdb.GetStringFromId(Id(unit), buffer, async, size);
        return done ? std::string(buffer) : std::string("(loading)");
    }
};

}  // namespace

TEST_F(StringDatabase, LoadsTheConsoleLanguageSynchronously) {
    const char* expected[] = {"1 en", "1 de", "1 fr", "1 it", "1 es"};
    for (int language = 0; language < 5; ++language) {
        g_GameState.SetLanguage(static_cast<ELanguageID>(language));
        g_Stringdb.FlushAll(true, 0);
        EXPECT_EQ(Text(1), expected[language]) << "language " << language;
    }
    EXPECT_EQ(g_Stringdb.NumPending(), 0);
    EXPECT_EQ(RsrcLoader_PS2::NumRequestsPending(), 0);
}

TEST_F(StringDatabase, LoadsAsynchronouslyAndAsksAgain) {
    g_GameState.SetLanguage(eLanguageItalian);
    Server().HoldDeliveries(true);
    EXPECT_EQ(Text(2, true), "(loading)");
    unsigned short size = 99;
    EXPECT_FALSE(g_Stringdb.GetStringSize(Id(2), size, true));
    EXPECT_EQ(size, 0);
    Server().HoldDeliveries(false);
    ASSERT_TRUE(SpinUntil([] { return g_Stringdb.NumPending() == 0; }));
    EXPECT_EQ(Text(2, true), "2 it");
    EXPECT_TRUE(g_Stringdb.GetStringSize(Id(2), size, true));
    EXPECT_EQ(size, 5);
    DataUnitRetrievalInfo info{Id(2), eDataTypeString, 1, 0};
    DataUnit* unit = g_Stringdb.GetByID(info);
    EXPECT_EQ(unit->GetReferenceCount(), 2) << "only the cache's own reference remained";
    unit->Release();
}

TEST_F(StringDatabase, InvalidAndEmptyTexts) {
    EXPECT_EQ(Text(40), "<invalid>") << "no such unit in the data file";
    EXPECT_EQ(Text(40, false, 4), "<in") << "a short buffer still ends in a zero";
    DataUnitID otherDb = (9u << 16) | 1;
    char buffer[16] = "junk";
    EXPECT_TRUE(g_Stringdb.GetStringFromId(otherDb, buffer, false, sizeof buffer));
    EXPECT_STREQ(buffer, "<invalid>") << "no database holds it";
    EXPECT_TRUE(g_Stringdb.GetStringFromId(0x0042, buffer, false, sizeof buffer));
    EXPECT_STREQ(buffer, "") << "a unique identifier names no stored text";
    unsigned short size = 7;
    EXPECT_TRUE(g_Stringdb.GetStringSize(otherDb, size, false));
    EXPECT_EQ(size, 0);
}

TEST_F(StringDatabase, FailureReportMakesTheUnitInvalid) {
    Server().FailNextRequests(1);
    EXPECT_EQ(Text(3), "<invalid>");
    EXPECT_EQ(g_Stringdb.NumInvalid(), 1);
    EXPECT_EQ(Server().GetStats().failureReports, std::vector<size_t>{1});
    EXPECT_EQ(RsrcLoader_PS2::NumRequestsPending(), 0);
}

TEST_F(StringDatabase, LargeDeliveriesArriveThroughAnAllocatedBuffer) {
    Server().ForceLargeDeliveries(true);
    EXPECT_EQ(Text(4), "4 en");
    EXPECT_EQ(Server().GetStats().largeDeliveries, 1u);
}

TEST_F(StringDatabase, LeastRecentlyUsedTextsGoUnderTheMemoryLimit) {
    unsigned int one = sizeof(String) + 5;  // "n en" and its zero
    g_Stringdb.SetMemoryLimit(3 * one);
    for (uint16_t n = 1; n <= 3; ++n) EXPECT_EQ(Text(n), std::to_string(n) + " en");
    EXPECT_EQ(g_Stringdb.NumEntries(), 3);
    EXPECT_EQ(Text(1), "1 en");  // 1 becomes the newest
    EXPECT_EQ(Text(4), "4 en");  // over the limit: 2 is the oldest
    EXPECT_TRUE(g_Stringdb.DoesExist(Id(1)));
    EXPECT_FALSE(g_Stringdb.DoesExist(Id(2)));
    EXPECT_TRUE(g_Stringdb.DoesExist(Id(3)));
    EXPECT_TRUE(g_Stringdb.DoesExist(Id(4)));
    EXPECT_LE(g_Stringdb.GetMemoryUsage(), int(3 * one));
    g_Stringdb.SetMemoryLimit(StringDataBase::kDefaultMemoryLimit);
}

TEST_F(StringDatabase, ACheckValueMismatchIsSentAgainWithoutCallingTheHandler) {
    Server().CorruptNextCheckValues(1);
    EXPECT_EQ(Text(5), "5 en");
    auto stats = Server().GetStats();
    EXPECT_EQ(stats.inlineDeliveries, 2u) << "the corrupt delivery and the one sent again";
    EXPECT_EQ(stats.batchSizes, (std::vector<size_t>{1, 1}));
    EXPECT_EQ(RsrcLoader_PS2::NumRequestsPending(), 0);
    DataUnitRetrievalInfo info{Id(5), eDataTypeString, 1, 0};
    DataUnit* unit = g_Stringdb.GetByID(info);
    EXPECT_TRUE(unit->IsValid());
    unit->Release();
}

TEST_F(StringDatabase, DeliveriesFollowDeadlines) {
    Server().HoldDeliveries(true);
    for (auto [unit, priority] : {std::pair<uint16_t, unsigned>{1, 1}, {2, 9}, {3, 5}}) {
        DataUnitRetrievalInfo info{Id(unit), eDataTypeString, 1, priority};
        g_Stringdb.GetByID(info)->Release();
    }
    ASSERT_TRUE(SpinUntil([&] { return Server().QueuedCount() == 3; }));
    Server().HoldDeliveries(false);
    ASSERT_TRUE(SpinUntil([] { return g_Stringdb.NumPending() == 0; }));
    EXPECT_EQ(Server().GetStats().deliveredUnits, (std::vector<uint16_t>{2, 3, 1}))
        << "latencies 1000, 5000 and 9000 ms";
}

TEST_F(StringDatabase, RemovingADatabaseDropsItsUnits) {
    EXPECT_EQ(Text(1), "1 en");
    EXPECT_EQ(Text(2), "2 en");
    dbman.ReleaseAllDatabases();
    dbman.RemoveUnreferenced();
    EXPECT_EQ(dbman.NumDatabases(), 0);
    EXPECT_EQ(g_Stringdb.NumEntries(), 0);
    EXPECT_EQ(sdk::iop::TheFileServer().OpenFileCount(), 0);
}

TEST_F(StringDatabase, FlushingWaitsForTheRequestsOfAnInvalidatedUnit) {
    // A handler that refuses its resource invalidates the unit while its other requests are out.
    Server().SetDeliveryDelay(100000);
    DataUnitRetrievalInfo info{Id(3), eDataTypeString, 1, 0};
    DataUnit* unit = g_Stringdb.GetByID(info);
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(unit->IsPending());
    unit->Invalidate();
    unit->Release();
    ASSERT_GT(RsrcLoader_PS2::NumRequestsPending(), 0);
    g_Stringdb.FlushAll(true, 0);
    EXPECT_EQ(RsrcLoader_PS2::NumRequestsPending(), 0) << "the unit was freed under its own request";
    EXPECT_EQ(g_Stringdb.NumEntries(), 0);
    Server().SetDeliveryDelay(0);
}
