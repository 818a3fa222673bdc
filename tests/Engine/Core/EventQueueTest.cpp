#include <cstring>
#include <functional>
#include <vector>

#include "Engine/Core/CoreTestSupport.h"
#include "Engine/Core/EventQueue.h"

namespace {
namespace eventqueuetest_cpp {

using coretest::ClockTest;

// A queue that records what fired and answers with the test's handler (0 when none).
struct LoggingQueue : EventQueue {
    std::vector<unsigned int> fired;  // types, in firing order
    std::function<int(unsigned int type, void* data, unsigned int id)> handler;
    int ProcessEvent(unsigned int type, void* data, unsigned int id) override {
        fired.push_back(type);
        return handler ? handler(type, data, id) : 0;
    }
};

class EventQueueTest : public ClockTest {
protected:
    LoggingQueue queue;
};

TEST_F(EventQueueTest, EventsFireOnceInQueueOrderAndArePurgedNextPass) {
    queue.QueueEvent(7, nullptr, 0, 0);
    queue.QueueEvent(3, nullptr, 0, 0);
    queue.QueueEvent(5, nullptr, 0, 0);
    EXPECT_EQ(queue.ProcessQueuedEvents(), 0);
    EXPECT_EQ(queue.fired, (std::vector<unsigned int>{7, 3, 5}));
    // Finished records stay, marked, until the next pass purges them.
    EXPECT_EQ(queue.Size(), 3);
    EXPECT_TRUE(queue[0]->IsMarkedForDeletion());
    EXPECT_EQ(queue.ProcessQueuedEvents(), 0);
    EXPECT_EQ(queue.Size(), 0);
    EXPECT_EQ(queue.fired.size(), 3u);
}

TEST_F(EventQueueTest, TimedEventIsDueWhenItsIntervalHasPassed) {
    SetNow(1000);
    queue.QueueEvent(1, nullptr, 0, 500);
    SetNow(1499);
    queue.ProcessQueuedEvents();
    EXPECT_TRUE(queue.fired.empty());
    SetNow(1500);
    queue.ProcessQueuedEvents();
    EXPECT_EQ(queue.fired.size(), 1u);
}

TEST_F(EventQueueTest, TimedEventsCountAcrossAClockWrap) {
    SetNow(0xFFFFFF00u);
    queue.QueueEvent(1, nullptr, 0, 0x200);
    SetNow(0xFFu);  // 0x1FF ms later
    queue.ProcessQueuedEvents();
    EXPECT_TRUE(queue.fired.empty());
    SetNow(0x100u);
    queue.ProcessQueuedEvents();
    EXPECT_EQ(queue.fired.size(), 1u);
}

TEST_F(EventQueueTest, PausedEventKeepsItsRemainingTime) {
    SetNow(1000);
    queue.QueueEvent(1, nullptr, 0, 500);
    SetNow(1200);
    queue[0]->Pause();
    SetNow(50000);
    queue.ProcessQueuedEvents();
    EXPECT_TRUE(queue.fired.empty());
    queue[0]->UnPause();  // 300 ms were left
    SetNow(50299);
    queue.ProcessQueuedEvents();
    EXPECT_TRUE(queue.fired.empty());
    SetNow(50300);
    queue.ProcessQueuedEvents();
    EXPECT_EQ(queue.fired.size(), 1u);
}

TEST_F(EventQueueTest, UntimedEventFiresEvenWhenPaused) {
    queue.QueueEvent(1, nullptr, 0, 0);
    queue[0]->Pause();
    queue.ProcessQueuedEvents();
    EXPECT_EQ(queue.fired.size(), 1u);
}

TEST_F(EventQueueTest, ResumingAnEventThatWasNotPausedLeavesItsTimeAlone) {
    SetNow(100000);
    queue.QueueEvent(1, nullptr, 0, 500);
    queue[0]->UnPause();
    SetNow(100500);
    queue.ProcessQueuedEvents();
    EXPECT_EQ(queue.fired.size(), 1u);
}

TEST_F(EventQueueTest, EventQueuedDuringAPassFiresInTheSamePass) {
    queue.QueueEvent(1, nullptr, 0, 0);
    queue.handler = [this](unsigned int type, void*, unsigned int) {
        if (type == 1) queue.QueueEvent(2, nullptr, 0, 0);
        return 0;
    };
    queue.ProcessQueuedEvents();
    EXPECT_EQ(queue.fired, (std::vector<unsigned int>{1, 2}));
}

TEST_F(EventQueueTest, HandlerReturning2EndsThePassAndFiresAgainNextPass) {
    queue.QueueEvent(1, nullptr, 0, 0);
    queue.QueueEvent(2, nullptr, 0, 0);
    queue.QueueEvent(3, nullptr, 0, 0);
    int calls = 0;
    queue.handler = [&](unsigned int type, void*, unsigned int) { return type == 2 && calls++ == 0 ? 2 : 0; };
    EXPECT_EQ(queue.ProcessQueuedEvents(), 2);
    EXPECT_EQ(queue.fired, (std::vector<unsigned int>{1, 2}));
    EXPECT_EQ(queue.ProcessQueuedEvents(), 0);
    EXPECT_EQ(queue.fired, (std::vector<unsigned int>{1, 2, 2, 3}));
}

TEST_F(EventQueueTest, OtherResultsKeepTheEventAndThePassReturnsTheLastResult) {
    queue.QueueEvent(1, nullptr, 0, 0);
    queue.QueueEvent(2, nullptr, 0, 0);
    queue.handler = [](unsigned int type, void*, unsigned int) { return type == 1 ? 5 : 7; };
    EXPECT_EQ(queue.ProcessQueuedEvents(), 7);
    EXPECT_EQ(queue.ProcessQueuedEvents(), 7);
    EXPECT_EQ(queue.fired, (std::vector<unsigned int>{1, 2, 1, 2}));
    EXPECT_EQ(queue.Size(), 2);
}

TEST_F(EventQueueTest, PassReturnsZeroWhenNothingWasDue) {
    queue.QueueEvent(1, nullptr, 0, 100);
    EXPECT_EQ(queue.ProcessQueuedEvents(), 0);
    EXPECT_TRUE(queue.fired.empty());
}

TEST_F(EventQueueTest, HandlerThatEmptiesTheQueueEndsThePassWithItsResult) {
    queue.QueueEvent(1, nullptr, 0, 0);
    queue.QueueEvent(2, nullptr, 0, 0);
    queue.handler = [this](unsigned int, void*, unsigned int) {
        queue.DeleteAll();
        return 9;
    };
    EXPECT_EQ(queue.ProcessQueuedEvents(), 9);
    EXPECT_EQ(queue.fired.size(), 1u);
    EXPECT_EQ(queue.Size(), 0);
}

TEST_F(EventQueueTest, HandlerThatDeletesItselfEndsThePass) {
    queue.QueueEvent(1, nullptr, 0, 0);
    queue.handler = [this](unsigned int, void*, unsigned int) {
        queue.Delete(0);
        return 4;
    };
    EXPECT_EQ(queue.ProcessQueuedEvents(), 4);
    EXPECT_EQ(queue.Size(), 0);
}

TEST_F(EventQueueTest, RecordMarkedDuringThePassDoesNotFire) {
    queue.QueueEvent(1, nullptr, 0, 0);
    queue.QueueRecurringEvent(2, nullptr, 0, 0);
    queue.handler = [this](unsigned int type, void*, unsigned int) {
        if (type == 1) queue.MarkForDeletion(1);
        return 0;
    };
    queue.ProcessQueuedEvents();
    queue.ProcessQueuedEvents();
    EXPECT_EQ(queue.fired, (std::vector<unsigned int>{1}));
    EXPECT_EQ(queue.Size(), 0);
}

TEST_F(EventQueueTest, RecurringEventIsRenewedWithANewIdAfterEachFiring) {
    SetNow(100);
    unsigned int first = queue.QueueRecurringEvent(4, nullptr, 0, 50);
    SetNow(150);
    queue.ProcessQueuedEvents();
    ASSERT_EQ(queue.Size(), 2);
    EXPECT_TRUE(queue[0]->IsMarkedForDeletion());
    Event* renewal = queue[1];
    EXPECT_NE(renewal->EventId(), first);
    EXPECT_EQ(renewal->EventType(), 4u);
    EXPECT_EQ(renewal->Interval(), 50u);
    EXPECT_TRUE(renewal->IsRecurringEvent());
    EXPECT_EQ(renewal->StartStamp(), 150u);
    SetNow(199);
    queue.ProcessQueuedEvents();
    EXPECT_EQ(queue.fired.size(), 1u);
    SetNow(200);
    queue.ProcessQueuedEvents();
    EXPECT_EQ(queue.fired.size(), 2u);
}

TEST_F(EventQueueTest, RecurringEventWithoutIntervalFiresOncePerPass) {
    queue.QueueRecurringEvent(4, nullptr, 0, 0);
    queue.ProcessQueuedEvents();
    queue.ProcessQueuedEvents();
    queue.ProcessQueuedEvents();
    EXPECT_EQ(queue.fired.size(), 3u);
    EXPECT_EQ(queue.Size(), 2);  // the marked one and the live renewal
}

TEST_F(EventQueueTest, RecurringRenewalCarriesAFreshCopyOfTheData) {
    int value = 1234;
    queue.QueueRecurringEvent(4, &value, sizeof value, 10);
    const void* original = queue[0]->EventData();
    SetNow(10);
    queue.ProcessQueuedEvents();
    ASSERT_EQ(queue.Size(), 2);
    EXPECT_NE(queue[1]->EventData(), original);
    EXPECT_EQ(*static_cast<int*>(queue[1]->EventData()), 1234);
}

TEST_F(EventQueueTest, QueuingCopiesTheDataAndTakesTheBlockFromTheSource) {
    char text[] = "abc";
    Event event(9, text, sizeof text);
    void* block = event.EventData();
    ASSERT_NE(block, nullptr);
    EXPECT_NE(block, static_cast<void*>(text));
    queue.QueueEvent(event, 0);
    EXPECT_EQ(event.EventData(), nullptr);
    EXPECT_EQ(event.EventDataSize(), 0u);
    EXPECT_EQ(queue[0]->EventData(), block);
    text[0] = 'z';
    EXPECT_STREQ(static_cast<char*>(queue[0]->EventData()), "abc");
}

TEST_F(EventQueueTest, UniqueEventMatchesFinishedRecordsAndLeavesTheSourceItsData) {
    unsigned int id = queue.QueueEvent(6, nullptr, 0, 0);
    queue.ProcessQueuedEvents();  // now finished, still stored
    ASSERT_TRUE(queue[0]->IsMarkedForDeletion());
    int value = 5;
    Event event(6, &value, sizeof value);
    EXPECT_EQ(queue.QueueUniqueEvent(event, 0), id);
    EXPECT_EQ(queue.Size(), 1);
    EXPECT_NE(event.EventData(), nullptr);
    // The recurring form sets the source's flag even when it queues nothing.
    EXPECT_EQ(queue.QueueUniqueRecurringEvent(event, 0), id);
    EXPECT_TRUE(event.IsRecurringEvent());
    EXPECT_EQ(queue.QueueUniqueEvent(8, &value, sizeof value, 0), id + 1);
}

TEST_F(EventQueueTest, IdsContinueAfterDeleteAll) {
    queue.QueueEvent(1, nullptr, 0, 0);
    queue.QueueEvent(1, nullptr, 0, 0);
    EXPECT_EQ(queue.NextEventId(), 2u);  // reserves id 2
    queue.DeleteAll();
    EXPECT_EQ(queue.Size(), 0);
    EXPECT_EQ(queue.Capacity(), 0);
    EXPECT_EQ(queue.QueueEvent(1, nullptr, 0, 0), 3u);
}

TEST_F(EventQueueTest, StorageGrowsByFourAndAlwaysExceedsTheCount) {
    const int expected[] = {4, 4, 4, 8, 8, 8, 8, 12};
    for (int i = 0; i < 8; ++i) {
        queue.QueueEvent(1, nullptr, 0, 0);
        EXPECT_EQ(queue.Capacity(), expected[i]) << "after " << i + 1;
    }
}

TEST_F(EventQueueTest, LookUpsByIdAndTypeIncludeMarkedRecords) {
    queue.QueueEvent(1, nullptr, 0, 0);
    unsigned int second = queue.QueueEvent(2, nullptr, 0, 100);
    queue.QueueEvent(2, nullptr, 0, 100);
    queue.MarkForDeletion(1);
    EXPECT_EQ(queue.GetQueuedEventIndexById(second), 1);
    EXPECT_EQ(queue.GetQueuedEventIndexByType(2), 1);
    EXPECT_EQ(queue.GetQueuedEventByType(2), queue[1]);
    EXPECT_EQ(queue.GetQueuedEventIndexById(99), -1);
    EXPECT_EQ(queue.GetQueuedEventByType(99), nullptr);
}

TEST_F(EventQueueTest, DeleteKeepsTheOrderOfTheOthers) {
    queue.QueueEvent(1, nullptr, 0, 0);
    queue.QueueEvent(2, nullptr, 0, 0);
    queue.QueueEvent(3, nullptr, 0, 0);
    queue.Delete(1);
    queue.ProcessQueuedEvents();
    EXPECT_EQ(queue.fired, (std::vector<unsigned int>{1, 3}));
}

TEST_F(EventQueueTest, EngineQueueFiresEachEventOnce) {
    g_eqTimedEvents.QueueEvent(1, nullptr, 0, 0);
    EXPECT_EQ(g_eqTimedEvents.ProcessQueuedEvents(), 0);
    EXPECT_EQ(g_eqTimedEvents.ProcessQueuedEvents(), 0);
    EXPECT_EQ(g_eqTimedEvents.Size(), 0);
}

}  // namespace eventqueuetest_cpp
}  // namespace
