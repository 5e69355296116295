// Handler records, the event ring and the event service's sub-functions.
#include <gtest/gtest.h>

#include "wi/qwi_test_support.h"

namespace zelk::qwi_test {
namespace {

class QwiEventsTest : public QwiTreeTest {
 protected:
  QwiEventsTest() {
    EXPECT_EQ(New("F", "", "form"), 0);
    EXPECT_EQ(New("F", "B", "button"), 0);
    form = Find("F");
    button = Find("F", "B");
  }
  int Service(int subFunction, int32_t argument = 0, int64_t room = 4096) {
    return QwiEventService(&system, subFunction, argument, result, room);
  }
  Bytes Masks(uint32_t pass, uint32_t queue) {
    return Array(xarray::kBoolean, {2, 32}, Data<uint32_t>({pass, queue}));
  }
  QwiObj* form = nullptr;
  QwiObj* button = nullptr;
};

TEST_F(QwiEventsTest, HandlersQueueOnlyWithText) {
  ASSERT_EQ(Handler(button, 24, ""), 0);
  EXPECT_EQ(QwiFireEvent(button, 24), qwi::kNotQueued);
  EXPECT_EQ(QwiFindEventHandler(button, 24), nullptr);
  ASSERT_EQ(QwiGetEventHandler(button, 24, result, sizeof result), 0);
  EXPECT_EQ(TextOf(result), "");
  ASSERT_EQ(Handler(button, 24, "go"), 0);
  EXPECT_EQ(QwiFireEvent(button, 24, 1, 2, 3, 4), qwi::kQueued);
  ASSERT_EQ(QwiGetEventHandler(button, 24, result, sizeof result), 0);
  EXPECT_EQ(TextOf(result), "go");
  EXPECT_EQ(QwiSetEventHandler(button, 24, Arg(Int(1))), 12);
  EXPECT_EQ(QwiSetEventHandler(button, 24, Arg(Array(xarray::kCharacter, {1, 2}, {'a', 'b'}))),
            12);
  // A new text replaces the record; the queued event keeps the old one.
  QwiHandlerRecord* old = QwiFindEventHandler(button, 24);
  ASSERT_EQ(Handler(button, 24, "again"), 0);
  EXPECT_EQ(system.ring[system.head].handler, old);
  EXPECT_EQ(old->object, nullptr);
  EXPECT_EQ(old->referenceCount, 1);
  EXPECT_EQ(button->handlers->next, nullptr) << "one record per code";
}

TEST_F(QwiEventsTest, WindowFirstNotificationsQueueTheFormsRecordFirst) {
  ASSERT_EQ(Handler(form, 24, "form"), 0);
  ASSERT_EQ(Handler(button, 24, "button"), 0);
  ASSERT_EQ(Handler(button, 3, "down"), 0);
  ASSERT_EQ(Handler(button, 25, "double"), 0);
  button->NotifyClick();
  EXPECT_EQ(Queued(), (std::vector<std::pair<int32_t, int32_t>>{{10, 24}, {10000, 24}}));
  button->NotifyMouseDown(1, 0x31, 40, 30);
  const QwiEventRecord& down = system.ring[(system.head + 2) % kQwiRingSize];
  EXPECT_EQ(down.eventCode, 3);
  EXPECT_EQ(down.arguments, (std::array<int32_t, 4>{30, 40, 1, 1})) << "y, x, button, modifiers";
  EXPECT_EQ(down.time, 1234);
  EXPECT_EQ(down.mouseVertical, 5);
  EXPECT_EQ(down.mouseHorizontal, 6);
  button->NotifyDblClick();
  form->NotifyDblClick();
  EXPECT_EQ(system.count, 4) << "no window first for a double click";
}

TEST_F(QwiEventsTest, TheRingDropsItsOldestRecordWhenFull) {
  ASSERT_EQ(Handler(button, 24, "c"), 0);
  for (int k = 0; k < 201; ++k) QwiFireEvent(button, 24, k);
  EXPECT_EQ(system.count, 200);
  EXPECT_EQ(system.ring[system.head].arguments[0], 1) << "the first click is gone";
  EXPECT_EQ(QwiFindEventHandler(button, 24)->referenceCount, 201);
  Bytes matrix(20 + 36 * 200);
  ASSERT_EQ(QwiEventService(&system, 3, 0, matrix.data(), int64_t(matrix.size()) - 1), 4);
  EXPECT_EQ(system.count, 200) << "a matrix that does not fit leaves the ring";
  ASSERT_EQ(QwiEventService(&system, 3, 0, matrix.data(), int64_t(matrix.size())), 0);
  EXPECT_EQ(Word(matrix.data() + 12), 200u);
  EXPECT_EQ(Word(matrix.data() + 16), 9u);
  EXPECT_EQ(Int32(matrix.data() + 20 + 5 * 4), 1);
  EXPECT_EQ(Int32(matrix.data() + 20 + 36 * 199 + 5 * 4), 200);
  EXPECT_EQ(system.count, 0);
  EXPECT_EQ(QwiFindEventHandler(button, 24)->referenceCount, 1);
  ASSERT_EQ(Service(3), 0);
  EXPECT_EQ(Word(result + 12), 0u);
  EXPECT_EQ(Word(result + 16), 9u);
}

TEST_F(QwiEventsTest, TakingEventsWithHandles) {
  ASSERT_EQ(Service(4), 0);
  EXPECT_EQ(Word(result + 12), 0u) << "an empty ring: an empty vector";
  QwiQueueEvent(&system, 6, 0, 9, 8, 7, 6, nullptr);
  ASSERT_EQ(Handler(button, 24, "clicked"), 0);
  QwiFireEvent(button, 24);
  ASSERT_EQ(Service(4), 0);
  ASSERT_EQ(Word(result + 12), 10u);
  EXPECT_EQ(Int32(result + 16 + 4 * 5), 9);
  EXPECT_EQ(Int32(result + 16 + 36), 0) << "no handler: handle 0";
  EXPECT_EQ(Service(6, 0), 12);
  ASSERT_EQ(Service(4), 0);
  const int32_t handle = Int32(result + 16 + 36);
  EXPECT_NE(handle, 0);
  EXPECT_EQ(QwiFindEventHandler(button, 24)->referenceCount, 2);
  ASSERT_EQ(Service(6, handle), 0);
  EXPECT_EQ(TextOf(result), "clicked");
  EXPECT_EQ(QwiFindEventHandler(button, 24)->referenceCount, 1);
  EXPECT_EQ(Service(6, handle), 12) << "a handle is good once";
  EXPECT_EQ(Service(6, 12345), 12) << "a handle never handed out";
  // A record taken into a buffer too small is gone, and so is its reference.
  QwiFireEvent(button, 24);
  EXPECT_EQ(Service(4, 0, 55), 4);
  EXPECT_EQ(system.count, 0);
  EXPECT_EQ(QwiFindEventHandler(button, 24)->referenceCount, 1);
}

TEST_F(QwiEventsTest, WaitingForAnEventPausesUntilOneComesOrAnInterrupt) {
  ASSERT_EQ(Handler(button, 24, "c"), 0);
  site.onPause = [&] {
    if (site.pauses == 3) QwiFireEvent(button, 24);
  };
  ASSERT_EQ(Service(5), 0);
  EXPECT_EQ(site.pauses, 3);
  EXPECT_EQ(Int32(result + 16 + 4), 24);
  QwiReleaseHandler(system.TakeHandedOutHandler(Int32(result + 16 + 36)));
  site.onPause = [&] { site.interrupt = site.pauses == 5; };
  EXPECT_EQ(Service(5), 120);
}

TEST_F(QwiEventsTest, TheNextEventBecomesTheCurrentEvent) {
  ASSERT_EQ(Service(8), 0);
  EXPECT_EQ(Int32(result + 16 + 4), 999) << "no current event";
  ASSERT_EQ(Service(9), 0);
  EXPECT_EQ(TextOf(result), "");
  ASSERT_EQ(Service(7, 1), 0);
  EXPECT_EQ(Word(result + 12), 0u);
  EXPECT_EQ(site.pauses, 1) << "an empty ring pauses when asked";
  EXPECT_GE(site.flushes, 1);

  ASSERT_EQ(Handler(button, 24, "clicked"), 0);
  QwiQueueEvent(&system, 6, 0, 0, 0, 0, 0, nullptr);
  QwiFireEvent(button, 24, 1, 2, 3, 4);
  auto data = std::make_unique<Bytes>(Text("extra"));
  ASSERT_EQ(QwiAttachEventData(&system, data), 0);
  EXPECT_EQ(data, nullptr);
  auto more = std::make_unique<Bytes>(Text("more"));
  EXPECT_EQ(QwiAttachEventData(&system, more), 68);
  EXPECT_NE(more, nullptr) << "the caller keeps it";

  ASSERT_EQ(Service(7), 0);
  EXPECT_EQ(Word(result + 12), 9u) << "the raw event first, as numbers";
  ASSERT_EQ(Service(7), 0);
  EXPECT_EQ(TextOf(result), "clicked");
  EXPECT_EQ(QwiFindEventHandler(button, 24)->referenceCount, 1);
  ASSERT_EQ(Service(8), 0);
  EXPECT_EQ(Int32(result + 16), 10000);
  EXPECT_EQ(Int32(result + 16 + 4), 24);
  EXPECT_EQ(Int32(result + 16 + 32), 4);
  ASSERT_EQ(Service(9), 0);
  EXPECT_EQ(TextOf(result), "extra");
  EXPECT_EQ(Service(9, 0, 20), 4);
  ASSERT_EQ(QwiCurrentEventObjectName(&system, result, sizeof result), 0);
  EXPECT_EQ(TextOf(result), "F.B");
  EXPECT_EQ(QwiCurrentEventObjectName(&system, result, 391), 4);
  button->Destroy();
  ASSERT_EQ(QwiCurrentEventObjectName(&system, result, sizeof result), 0);
  EXPECT_EQ(TextOf(result), "");
  // An interrupt while polling gives an empty vector.
  QwiQueueEvent(&system, 6, 0, 0, 0, 0, 0, nullptr);
  site.interrupt = true;
  ASSERT_EQ(Service(7), 0);
  EXPECT_EQ(Word(result + 12), 0u);
  EXPECT_FALSE(site.interrupt) << "the interrupt is cleared";
  EXPECT_EQ(system.count, 1);
}

TEST_F(QwiEventsTest, MasksAndOtherSubFunctions) {
  ASSERT_EQ(Service(2), 0);
  EXPECT_EQ(Word(result + 20), 0xFFFFFFFFu);
  EXPECT_EQ(Word(result + 24), 0u);
  EXPECT_EQ(Service(2, 0, 27), 4);
  ASSERT_EQ(QwiSetEventMask(&system, 2, 0, Arg(Masks(0x80000001u, 0x6u))), 0);
  EXPECT_EQ(system.passMask, 0x80000001u);
  EXPECT_EQ(system.queueMask, 0x6u);
  ASSERT_EQ(Service(2), 0);
  EXPECT_EQ(Bytes(result, result + 28), Masks(0x80000001u, 0x6u));
  EXPECT_EQ(QwiSetEventMask(&system, 2, 0, Arg(Ints({1, 0}))), 12);
  EXPECT_EQ(QwiSetEventMask(&system, 2, 0,
                            Arg(Array(xarray::kInteger, {2, 32}, Bytes(256, 0)))),
            0)
      << "an integer matrix of zeros and ones";
  EXPECT_EQ(system.passMask, 0u);
  EXPECT_EQ(QwiSetEventMask(&system, 3, 0, Arg(Masks(0, 0))), 24);
  EXPECT_EQ(QwiSetEventMask(&system, 1, 7, Arg(Masks(0, 0))), 88);
  EXPECT_EQ(Service(1, 7), 88);
  EXPECT_EQ(Service(10), 24);
  EXPECT_EQ(Service(0), 24);
}

TEST_F(QwiEventsTest, ClearingEmptiesTheRingAndTheCurrentEvent) {
  ASSERT_EQ(Handler(button, 24, "c"), 0);
  QwiFireEvent(button, 24);
  QwiFireEvent(button, 24);
  ASSERT_EQ(Service(7), 0);
  ASSERT_EQ(QwiClearEventQueue(&system), 0);
  EXPECT_EQ(system.count, 0);
  EXPECT_EQ(system.head, 0);
  EXPECT_EQ(system.currentEvent.eventCode, 999);
  EXPECT_EQ(system.currentEventObject, nullptr);
  EXPECT_EQ(QwiFindEventHandler(button, 24)->referenceCount, 1);
}

}  // namespace
}  // namespace zelk::qwi_test
