#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "DataTestSupport.h"
#include "ConsoleSdk/Exception/Exception.h"
#include "Include/ExceptionHandler.h"
#include "Include/IOPExceptionServer.h"
#include "Shared/DataResource.h"

using datatest::kStringDb;
using datatest::LoaderFixture;
using datatest::SpinUntil;

namespace {

// A unit of the string type that asks for many resources and counts what arrives.
class ManyResources : public DataUnit {
public:
    explicit ManyResources(DataUnitID id) : DataUnit(id, true) {}
    EDataType GetType() const override { return eDataTypeString; }
    int Load() override { return 0; }
    bool Take(DataResource& stream) {
        if (!stream.IsValid()) {
            ++errors;
            lastError = stream.GetErrorCode();
            ResourceLoadCompleted();
            return false;
        }
        ++calls;
        ResourceLoadCompleted();
        return true;
    }
    int calls = 0;
    int errors = 0;
    int lastError = 0;
};

RsrcRequest StringRequest() {
    RsrcRequest r;
    r.m_dwResourceType = String::kResourceType;
    r.m_pHandler = static_cast<RsrcHandler>(&ManyResources::Take);
    return r;
}

class Loader : public LoaderFixture {
protected:
    void SetUp() override {
        LoaderFixture::SetUp();
        WriteStrings("strings", kStringDb, 2);
        ASSERT_EQ(AddAndLoad("strings"), 0);
    }
};

uint16_t Half(const std::vector<uint8_t>& d, size_t at) { return uint16_t(d[at] | d[at + 1] << 8); }
uint32_t Word(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

}  // namespace

TEST_F(Loader, FortyRequestsTravelAsThirtyTwoAndEight) {
    ManyResources unit((uint32_t(kStringDb) << 16) | 1);
    unit.SetPending(40);
    std::vector<RsrcRequest> requests(40, StringRequest());
    EXPECT_EQ(m_pLoader->LoadResources(&unit, requests.data(), 40), 0);
    ASSERT_TRUE(SpinUntil([&] { return unit.IsValid(); }));
    EXPECT_EQ(unit.calls, 40);
    EXPECT_EQ(Server().GetStats().batchSizes, (std::vector<size_t>{32, 8}));
    EXPECT_EQ(unit.GetReferenceCount(), 1) << "every reference the loader took is given back";
    EXPECT_EQ(RsrcLoader_PS2::NumRequestsPending(), 0);
}

TEST_F(Loader, RequestsTakeTheUnitsPriorityAndLatency) {
    ManyResources unit((uint32_t(kStringDb) << 16) | 2);
    unit.SetPriority(3);
    unit.SetPending(2);
    RsrcRequest own = StringRequest();
    RsrcRequest fixed = StringRequest();
    fixed.SetPriority(8);
    fixed.m_dwMaxLatency = 123;
    fixed.m_dwSourceOffset = 2;
    fixed.m_dwByteCount = 3;
    RsrcRequest both[] = {own, fixed};
    ASSERT_EQ(m_pLoader->LoadResources(&unit, both, 2), 0);
    ASSERT_TRUE(SpinUntil([&] { return unit.IsValid(); }));
    std::vector<uint8_t> batch = Server().GetStats().lastBatch;
    ASSERT_EQ(batch.size(), 56u);
    EXPECT_EQ((Word(batch, 4) >> 8) & 0xF, 3u);
    EXPECT_EQ(Half(batch, 8), 2);  // unit number
    EXPECT_EQ(Half(batch, 10), 0x400);
    EXPECT_EQ(Half(batch, 12), 0xFFFF);
    EXPECT_EQ(Half(batch, 14), 7000);
    EXPECT_EQ(Word(batch, 20), 0xFFFFFFFFu);
    EXPECT_EQ((Word(batch, 28 + 4) >> 8) & 0xF, 8u);
    EXPECT_EQ(Half(batch, 28 + 14), 123);
    EXPECT_EQ(Word(batch, 28 + 16), 2u);
    EXPECT_EQ(Word(batch, 28 + 20), 3u);
    EXPECT_EQ(unit.calls, 2);
}

TEST_F(Loader, UnitWithoutADataFileIsRefused) {
    ManyResources unit(0x00090001);
    RsrcRequest r = StringRequest();
    EXPECT_EQ(m_pLoader->LoadResources(&unit, &r, 1), -13);
    EXPECT_EQ(unit.GetReferenceCount(), 1);
    EXPECT_EQ(RsrcLoader_PS2::NumRequestsPending(), 0);
}

TEST_F(Loader, FailureReportsReachTheHandlersAsErrorStreams) {
    ManyResources unit((uint32_t(kStringDb) << 16) | 1);
    unit.SetPending(3);
    Server().FailNextRequests(3);
    std::vector<RsrcRequest> requests(3, StringRequest());
    ASSERT_EQ(m_pLoader->LoadResources(&unit, requests.data(), 3), 0);
    ASSERT_TRUE(SpinUntil([&] { return unit.IsValid(); }));
    EXPECT_EQ(unit.errors, 3);
    EXPECT_EQ(unit.lastError, -4);
    EXPECT_EQ(Server().GetStats().failureReports, std::vector<size_t>{3});
}

using LoaderDeathTest = Loader;

// A read that fails on the I/O processor is no failed request: the module reports it as fatal and
// the program stops with the colour of the report (out of memory yellow, a read error magenta).
TEST_F(LoaderDeathTest, AFatalReadStopsTheProgramThroughTheExceptionServer) {
    struct Case {
        uint32_t function;
        const char* halt;
    };
    for (const Case& c : {Case{sdk::iop::kFatalOutOfMemory, "BGCOLOR=0x007f7f"},
                          Case{sdk::iop::kFatalReadError, "BGCOLOR=0x7f007f"}}) {
        EXPECT_EXIT(
            {
                g_fDisableExceptionHandling = 1;
                InitializeIOPExceptionHandler();
                ManyResources unit((uint32_t(kStringDb) << 16) | 1);
                unit.SetPending(1);
                Server().FailNextReadFatally(c.function);
                RsrcRequest r = StringRequest();
                m_pLoader->LoadResources(&unit, &r, 1);
                SpinUntil([&] { return unit.IsValid(); });
                std::fprintf(stderr, "calls %d errors %d\n", unit.calls, unit.errors);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(sdk::kExitHalt), c.halt);
    }
}

TEST_F(Loader, InvalidatedUnitGetsNoCall) {
    ManyResources unit((uint32_t(kStringDb) << 16) | 1);
    unit.SetPending(1);
    Server().HoldDeliveries(true);
    RsrcRequest r = StringRequest();
    ASSERT_EQ(m_pLoader->LoadResources(&unit, &r, 1), 0);
    unit.Invalidate();
    Server().HoldDeliveries(false);
    ASSERT_TRUE(SpinUntil([] { return RsrcLoader_PS2::NumRequestsPending() == 0; }));
    EXPECT_EQ(unit.calls + unit.errors, 0);
    EXPECT_EQ(unit.GetReferenceCount(), 1);
}

TEST_F(Loader, SixtyFifthOutstandingRequestOpensASecondBlock) {
    ManyResources unit((uint32_t(kStringDb) << 16) | 1);
    unit.SetPending(65);
    Server().HoldDeliveries(true);
    std::vector<RsrcRequest> requests(65, StringRequest());
    ASSERT_EQ(m_pLoader->LoadResources(&unit, requests.data(), 65), 0);
    EXPECT_EQ(RsrcLoader_PS2::NumRequestBlocks(), 2);
    EXPECT_EQ(RsrcLoader_PS2::NumFreeRecords(), 63);
    EXPECT_EQ(RsrcLoader_PS2::NumRequestsPending(), 65);
    Server().HoldDeliveries(false);
    ASSERT_TRUE(SpinUntil([&] { return unit.IsValid(); }));
    EXPECT_EQ(RsrcLoader_PS2::NumFreeRecords(), 128);
}

TEST_F(Loader, OpenFileMapsTheAnswer) {
    const struct {
        int answer;
        int result;
        int handle;
    } cases[] = {{-8, -14, 0}, {-1, -4, 0}, {-4, -13, 0}, {-2, -3, 0}, {-99, -2, 0}, {5, 0, 5}};
    for (auto c : cases) {
        sdk::iop::TheFileServer().InjectError(0, c.answer, 1);
        int handle = 77;
        EXPECT_EQ(m_pLoader->OpenFile("cdrom0:\\any.xdu", handle, 0x101), c.result) << c.answer;
        EXPECT_EQ(handle, c.handle) << c.answer;
    }
    const int table[][2] = {{-8, -14}, {-7, -1}, {-6, -10}, {-5, -10}, {-4, -13}, {-3, -10},
                            {-2, -3},  {-1, -4}, {0, 0},    {3, -2},   {-9, -2}};
    for (auto [from, to] : table) EXPECT_EQ(RsrcLoader_PS2::IOPErrorToTalvoError(from), to) << from;
}

TEST_F(Loader, CheckValueCoversHeaderAndBothEnds) {
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
    uint8_t header[16] = {16, 0, 0, 0, 44, 1, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9};
    uint32_t check = RsrcLoader_PS2::CheckValue(header, data.data(), 300);
    data[150] ^= 0xFF;  // the middle is not covered
    EXPECT_EQ(RsrcLoader_PS2::CheckValue(header, data.data(), 300), check);
    data[299] ^= 0xFF;
    EXPECT_NE(RsrcLoader_PS2::CheckValue(header, data.data(), 300), check);
    data[299] ^= 0xFF;
    header[8] = 1;  // the reserved word is covered
    EXPECT_NE(RsrcLoader_PS2::CheckValue(header, data.data(), 300), check);
}

namespace {

// A console thread that sends one unit's requests through the loader.
struct Sender {
    RsrcLoader_PS2* loader;
    ManyResources* unit;
    int count;
    int result = 1;
    std::atomic<bool> returned{false};
};

void SendFromThread(void* p) {
    auto* s = static_cast<Sender*>(p);
    RsrcRequest requests[4] = {StringRequest(), StringRequest(), StringRequest(), StringRequest()};
    s->result = s->loader->LoadResources(s->unit, requests, s->count);
    s->returned = true;
}

int StartSender(Sender& sender, int priority, uint8_t* stack) {
    ThreadParam p{&SendFromThread, stack, 4096, priority, nullptr, "sender"};
    int id = CreateThread(&p);
    if (id > 0) StartThread(id, &sender);
    return id;
}

}  // namespace

// A refused send ends its own requests, even when another thread's batch took the shared batch
// array the moment the send lock was left.
TEST_F(Loader, FailedSendEndsItsOwnRequestsWhenAnotherBatchFollowsAtOnce) {
    constexpr uint32_t kRequests = RsrcLoader_PS2::kRequestServer;
    ManyResources first((uint32_t(kStringDb) << 16) | 1), refused((uint32_t(kStringDb) << 16) | 1),
        next((uint32_t(kStringDb) << 16) | 2);
    first.SetPending(1);
    refused.SetPending(3);
    next.SetPending(2);
    // The first batch stays on the I/O processor, so the next sender waits inside the send lock.
    sdk::iop::HoldRequests(kRequests, true);
    RsrcRequest r = StringRequest();
    ASSERT_EQ(m_pLoader->LoadResources(&first, &r, 1), 0);
    ASSERT_TRUE(SpinUntil([] { return sdk::iop::HeldRequestCount() == 1; }));
    sdk::iop::FailNextCalls(kRequests, 1, SIF_RPC_E_IOP_DOWN);

    static uint8_t stacks[2][4096];
    Sender a{m_pLoader, &refused, 3};
    Sender b{m_pLoader, &next, 2};
    // Both outrank this thread and the loader's own: each runs at once up to where it waits.
    ASSERT_GT(StartSender(a, 3, stacks[0]), 0);  // waits for the held batch, inside the lock
    ASSERT_GT(StartSender(b, 2, stacks[1]), 0);  // waits for the lock; takes it when a leaves
    EXPECT_FALSE(a.returned);
    EXPECT_FALSE(b.returned);

    sdk::iop::ReleaseHeldRequests();
    ASSERT_TRUE(SpinUntil([&] { return a.returned && b.returned; }));
    ASSERT_TRUE(SpinUntil([&] { return first.IsValid() && refused.IsValid() && next.IsValid(); }));
    EXPECT_EQ(refused.errors, 3);
    EXPECT_EQ(refused.calls, 0);
    EXPECT_EQ(refused.lastError, -4);
    EXPECT_EQ(next.calls, 2) << "the batch that followed was delivered, not ended as the refused one";
    EXPECT_EQ(next.errors, 0);
    EXPECT_EQ(first.calls, 1);
    ASSERT_TRUE(SpinUntil([] { return RsrcLoader_PS2::NumRequestsPending() == 0; }));
    for (ManyResources* u : {&first, &refused, &next}) EXPECT_EQ(u->GetReferenceCount(), 1);
}

// The resource server's promise at volume: every request ends exactly once, delivered or failed,
// whether its data came inline or through a buffer, failed on the I/O processor, named a resource
// the data file lacks, or arrived with a bad check value and was asked for again.
TEST_F(Loader, EveryRequestEndsExactlyOnceAtVolume) {
    constexpr int kUnits = 16;
    constexpr int kPerUnit = 32;
    std::vector<std::unique_ptr<ManyResources>> units;
    for (int u = 0; u < kUnits; ++u) {
        // Units 1 and 2 are in the data file; unit 9 is not, so each of its requests fails.
        const uint16_t number = u % 5 == 4 ? 9 : uint16_t(1 + u % 2);
        units.push_back(std::make_unique<ManyResources>((uint32_t(kStringDb) << 16) | number));
        units.back()->SetPending(kPerUnit);
    }
    Server().ResetStats();
    Server().FailNextRequests(40);
    Server().CorruptNextCheckValues(25);
    std::vector<RsrcRequest> requests(kPerUnit, StringRequest());
    for (int u = 0; u < kUnits; ++u) {
        Server().ForceLargeDeliveries(u % 2 == 1);
        ASSERT_EQ(m_pLoader->LoadResources(units[u].get(), requests.data(), kPerUnit), 0) << u;
        if (u % 4 == 3) sdk::KernelYield();  // let some arrive while others are still being sent
    }
    ASSERT_TRUE(SpinUntil([&] {
        for (auto& u : units)
            if (!u->IsValid()) return false;
        return RsrcLoader_PS2::NumRequestsPending() == 0;
    }));
    Server().ForceLargeDeliveries(false);
    int failures = 0;
    for (int u = 0; u < kUnits; ++u) {
        EXPECT_EQ(units[u]->calls + units[u]->errors, kPerUnit) << u;
        if (u % 5 == 4) {
            EXPECT_EQ(units[u]->calls, 0) << u;
        }
        EXPECT_EQ(units[u]->GetReferenceCount(), 1) << u;
        failures += units[u]->errors;
    }
    const auto stats = Server().GetStats();
    const size_t served = stats.inlineDeliveries + stats.largeDeliveries + stats.failures;
    EXPECT_EQ(served, size_t(kUnits * kPerUnit + 25)) << "the 25 bad deliveries were asked for again";
    EXPECT_EQ(size_t(failures), stats.failures);
    EXPECT_GE(failures, 3 * kPerUnit) << "every request for the missing resource failed";
    EXPECT_EQ(RsrcLoader_PS2::NumFreeRecords(), RsrcLoader_PS2::NumRequestBlocks() * 64);
}
