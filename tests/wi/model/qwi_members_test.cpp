// The members every object has, the "set" method, user properties and the
// value helpers.
#include <gtest/gtest.h>

#include <algorithm>

#include "components/graphics/fonts.h"
#include "components/model/string_list.h"
#include "wi/model/qwi_arrays.h"
#include "wi/qwi_test_support.h"

namespace zelk::qwi_test {
namespace {

const std::string kDelta(1, char(123));

class QwiMembersTest : public QwiTreeTest {
 protected:
  QwiMembersTest() {
    EXPECT_EQ(New("T", "", "timer"), 0);
    timer = Find("T");
  }
  int Get(QwiObj* object, int member, int64_t room = 4096) {
    return object->Get(member, result, room);
  }
  QwiObj* timer = nullptr;
};

TEST_F(QwiMembersTest, DataIsStoredWholeAndTooLongAResultIsReported) {
  EXPECT_EQ(Get(timer, 9), 28);
  const Bytes value = Nested({Text("abc"), Ints({1, 2, 3}), Nested({Int(4)})});
  ASSERT_EQ(timer->Set(9, Arg(value)), 0);
  ASSERT_EQ(Get(timer, 9), 0);
  EXPECT_EQ(Bytes(result, result + value.size()), value);
  EXPECT_EQ(Get(timer, 9, int64_t(value.size()) - 1), 4);
  EXPECT_EQ(site.pendingResult, value.size());
  // A damaged array is refused and the old value kept.
  Bytes damaged = value;
  damaged[4] = 0xFF;
  EXPECT_EQ(timer->Set(9, Arg(damaged)), 12);
  ASSERT_EQ(Get(timer, 9), 0);
  EXPECT_EQ(Bytes(result, result + value.size()), value);
}

TEST_F(QwiMembersTest, ColourArguments) {
  const struct {
    const char* name;
    Bytes argument;
    int code;
    int32_t foreground, background;
  } cases[] = {
      {"one value", Int(7), 0, 7, -3},
      {"two values", Ints({7, -2}), 0, 7, -2},
      {"a triple", Ints({255, 0, 0}), 0, 255, -3},
      {"two triples", Ints({0, 0, 1, 1, 2, 3}), 0, 65536, 3 * 65536 + 2 * 256 + 1},
      {"nearly integral floats", Floats({1.0000001, 0, 0.9999995}), 0, 65536 + 1, -3},
      {"four values", Ints({1, 2, 3, 4}), 20, -3, -3},
      {"no values", Ints({}), 20, -3, -3},
      {"out of range", Ints({256, 0, 0}), 12, -3, -3},
      {"a fraction", Floats({1.5}), 12, -3, -3},
      {"characters", Text("red"), 12, -3, -3},
      {"nested numbers, as ⎕WI passes several", Nested({Int(7), Int(-2)}), 0, 7, -2},
      {"a nested triple", Nested({Int(0), Int(0), Int(255)}), 0, 255 * 65536, -3},
      {"nested with a character", Nested({Int(1), Text("a")}), 12, -3, -3},
      {"nested with a vector", Nested({Ints({1, 2})}), 12, -3, -3},
      {"a 2 by 2 matrix", Array(xarray::kInteger, {2, 2}, Data<int32_t>({1, 2, 3, 4})), 16, -3, -3},
      {"a 1 by 1 matrix", Array(xarray::kInteger, {1, 1}, Data<int32_t>({9})), 0, 9, -3},
      {"rank 3", Array(xarray::kInteger, {1, 1, 1}, Data<int32_t>({9})), 16, -3, -3},
  };
  for (const auto& c : cases) {
    int32_t foreground = 0, background = 0;
    const int code = QwiParseColours(Arg(c.argument), foreground, background);
    EXPECT_EQ(code, c.code) << c.name;
    if (code == 0) {
      EXPECT_EQ(foreground, c.foreground) << c.name;
      EXPECT_EQ(background, c.background) << c.name;
    }
  }
}

TEST_F(QwiMembersTest, ColourMemberStoresAndResolvesOneLevelUp) {
  ASSERT_EQ(timer->Set(14, Arg(Ints({255, 0, 0}))), 0);
  ASSERT_EQ(Get(timer, 14), 0);
  EXPECT_EQ(Int32(result + 16), 255);
  EXPECT_EQ(Int32(result + 20), -1) << "the background is kept";
  ASSERT_EQ(system.Set(14, Arg(Int(-1))), 0);
  EXPECT_EQ(system.foreground, -2) << "no parent to take it from";
  EXPECT_EQ(timer->Set(14, QwiArg{}), 0);
  EXPECT_EQ(timer->foreground, 255);
  // Resolving: -1 takes the parent's stored colour, -2 when that is -1.
  timer->foreground = -1;
  system.foreground = 99;
  int32_t foreground = 0, background = 0;
  ASSERT_EQ(QwiResolveColours(timer, QwiArg{}, foreground, background), 0);
  EXPECT_EQ(foreground, 99);
  EXPECT_EQ(background, -2);
  ASSERT_EQ(QwiResolveColours(timer, Arg(Ints({5, 6})), foreground, background), 0);
  EXPECT_EQ(timer->foreground, 5);
  EXPECT_EQ(background, 6);
}

TEST_F(QwiMembersTest, ScaleNameTieAndUnits) {
  EXPECT_EQ(timer->Set(17, Arg(Int(7))), 12);
  EXPECT_EQ(timer->scaleMode, 1);
  EXPECT_EQ(timer->Set(17, Arg(Int(3))), 0);
  ASSERT_EQ(Get(timer, 17), 0);
  EXPECT_EQ(Int32(result + 12), 3);
  EXPECT_EQ(timer->Set(16, Arg(Text(std::string(36, 'n')))), 20);
  EXPECT_EQ(timer->Set(16, Arg(Text(std::string(35, 'n')))), 0);
  EXPECT_EQ(system.Set(16, Arg(Text("S"))), 12);
  ASSERT_EQ(Get(timer, 16), 0);
  EXPECT_EQ(TextOf(result), std::string(35, 'n'));
  ASSERT_EQ(Get(timer, 58), 0);
  EXPECT_EQ(Word(result + 4), 116u);
  double units[12];
  std::memcpy(units, result + 20, sizeof units);
  EXPECT_EQ(units[0], 16);
  EXPECT_EQ(units[1], 8);
  EXPECT_DOUBLE_EQ(units[11], 72 / 25.4);
  EXPECT_EQ(Get(timer, 58, 115), 4);
  double horizontal = 0, vertical = 0;
  QwiScaleUnits(timer, horizontal, vertical, true);
  EXPECT_EQ(vertical, 16) << "the parent's mode";
  timer->scaleMode = 42;
  QwiScaleUnits(timer, horizontal, vertical, false);
  EXPECT_EQ(horizontal, 8) << "an unknown mode counts as mode 1";
}

TEST_F(QwiMembersTest, ListsOfPropertiesMethodsEventsAndClasses) {
  ASSERT_EQ(QwiSetUserProperty(timer, kDelta + "zeta", Arg(Int(1))), 0);
  ASSERT_EQ(QwiSetUserProperty(timer, kDelta + "alpha", Arg(Int(2))), 0);
  ASSERT_EQ(Get(timer, 96), 0);
  const std::vector<std::string> properties = TextsOf(result);
  ASSERT_GE(properties.size(), 2u);
  EXPECT_EQ(properties[properties.size() - 2], kDelta + "alpha");
  EXPECT_EQ(properties.back(), kDelta + "zeta");
  EXPECT_TRUE(std::is_sorted(properties.begin(), properties.end() - 2));
  EXPECT_NE(std::find(properties.begin(), properties.end(), Internal("children")),
            properties.end());

  ASSERT_EQ(Get(timer, 97), 0);
  std::vector<std::string> expected;
  for (const char* m : {"Close", "Create", "Delete", "New", "Open", "Send", "Set", "Trigger"})
    expected.push_back(Internal(m));
  EXPECT_EQ(TextsOf(result), expected);

  ASSERT_EQ(Get(timer, 98), 0);
  EXPECT_EQ(TextsOf(result), (std::vector<std::string>{Internal("onClose"), Internal("onDestroy"),
                                                       Internal("onOpen"), Internal("onSend")}));

  EXPECT_EQ(Get(timer, 95), 12) << "classes only on the System object";
  ASSERT_EQ(Get(&system, 95), 0);
  const std::vector<std::string> classes = TextsOf(result);
  EXPECT_EQ(classes.size(), 50u) << "one name per class number";
  EXPECT_NE(std::find(classes.begin(), classes.end(), Internal("Form")), classes.end());
  EXPECT_EQ(std::find(classes.begin(), classes.end(), Internal("Window")), classes.end());

  EXPECT_EQ(Get(timer, 96, 40), 4) << "a list that does not fit";
}

TEST_F(QwiMembersTest, SelfChildrenClassOpenedAndAquaadjust) {
  ASSERT_EQ(New("F", "", Internal("WINDOW")), 0);
  ASSERT_EQ(New("F", "B", "button"), 0);
  ASSERT_EQ(New("F", "C", "check"), 0);
  QwiObj* form = Find("F");
  ASSERT_EQ(Get(form, 38), 0);
  EXPECT_EQ(TextOf(result), Internal("Window"));
  ASSERT_EQ(Get(form, 32), 0);
  EXPECT_EQ(TextsOf(result), (std::vector<std::string>{"F.B", "F.C"}));
  ASSERT_EQ(Get(timer, 32), 0);
  EXPECT_EQ(TextOf(result), "") << "no children: the empty vector";
  ASSERT_EQ(Get(Find("F", "C"), 99), 0);
  EXPECT_EQ(TextOf(result), "F.C");
  ASSERT_EQ(Get(timer, 100), 0);
  EXPECT_EQ(Word(result + 12) >> 31, 1u);
  EXPECT_EQ(timer->Set(107, Arg(Int(1))), 0);
  EXPECT_TRUE(timer->aquaadjust);
  EXPECT_EQ(timer->Set(107, Arg(Int(2))), 12);
  EXPECT_EQ(Get(timer, 21), 12) << "no font";
  EXPECT_EQ(timer->Set(21, Arg(Text("Geneva"))), 12);
  EXPECT_EQ(Get(timer, 5), 12) << "not a common member";
}

TEST_F(QwiMembersTest, FontSizeFollowsTheScaleMode) {
  TFont font;
  timer->font = &font;
  timer->scaleMode = 3;
  ASSERT_EQ(timer->Set(21, Arg(Nested({Text(""), Int(20), Int(1 + 16)}))), 0);
  EXPECT_EQ(font.GetHeight(), 20);
  EXPECT_EQ(font.GetStyle() & 15, 1);
  ASSERT_EQ(Get(timer, 21), 0);
  ASSERT_EQ(Word(result + 12), 4u);
  auto item = [&](int k) { return result + Word(result + 16 + 4 * k); };
  EXPECT_EQ(Word(item(1) + 8), uint32_t(xarray::kInteger));
  EXPECT_EQ(Int32(item(1) + 12), 20);
  EXPECT_EQ(Int32(item(2) + 12), 1);
  EXPECT_EQ(TextOf(item(3)), Internal("mac"));
  // In mode 1 the size is points over the vertical unit factor, a float.
  timer->scaleMode = 1;
  ASSERT_EQ(timer->Set(21, Arg(Nested({Text(""), Int(2)}))), 0);
  EXPECT_EQ(font.GetSize(), 32);
  ASSERT_EQ(Get(timer, 21), 0);
  EXPECT_EQ(Word(item(1) + 8), uint32_t(xarray::kFloat));
  EXPECT_EQ(timer->Set(21, Arg(Nested({Text(""), Int(2), Int(0), Int(0), Int(0)}))), 20);
  EXPECT_EQ(timer->Set(21, Arg(Int(2))), 12);
  EXPECT_EQ(Get(timer, 21, 70), 4) << "64 bytes are held back";
  timer->font = nullptr;
}

TEST_F(QwiMembersTest, StateListsAssignedPropertiesThenHandlers) {
  ASSERT_EQ(QwiSetProperties(timer, Arg(Nested({Text("data"), Int(5), Text("tie"), Int(77)}))), 0);
  ASSERT_EQ(Handler(timer, 24, "click"), 0);
  ASSERT_EQ(Get(timer, 101), 0);
  ASSERT_EQ(Word(result + 12), 3u);
  ASSERT_EQ(Word(result + 16), 2u);
  auto item = [&](int k) { return result + Word(result + 20 + 4 * k); };
  EXPECT_EQ(TextOf(item(0)), Internal("data"));
  EXPECT_EQ(Int32(item(1) + 12), 5);
  EXPECT_EQ(TextOf(item(2)), Internal("tie"));
  EXPECT_EQ(Int32(item(3) + 12), 77);
  EXPECT_EQ(TextOf(item(4)), Internal("onClick"));
  EXPECT_EQ(TextOf(item(5)), "click");
  // After a close, "opened" is listed too.
  ASSERT_EQ(timer->Get(265, result, sizeof result), 0);
  ASSERT_EQ(Get(timer, 101), 0);
  EXPECT_EQ(Word(result + 12), 4u);
  EXPECT_EQ(Get(timer, 101, 60), 4);
}

TEST_F(QwiMembersTest, SetMethodAppliesPairsUpToTheFirstFailure) {
  EXPECT_EQ(QwiSetProperties(timer, Arg(Text("data"))), 12);
  EXPECT_EQ(QwiSetProperties(timer, Arg(Nested({Text("data")}))), 20);
  EXPECT_EQ(QwiSetProperties(timer, Arg(Nested({Text("tie"), Int(3), Text("scale"), Int(9),
                                                Text("data"), Int(1)}))),
            12);
  EXPECT_EQ(timer->tie, 3);
  EXPECT_TRUE(timer->propertySet.test(24));
  EXPECT_FALSE(timer->propertySet.test(17));
  EXPECT_EQ(timer->data, nullptr);
  EXPECT_EQ(QwiSetProperties(timer, Arg(Nested({Text("tie"), Int(3), Text("data")}))), 12);
  EXPECT_EQ(QwiSetProperties(timer, Arg(Nested({Text("onclick"), Text("x")}))), 12)
      << "no event names";
  ASSERT_EQ(QwiSetProperties(timer, Arg(Nested({Text(kDelta + "u"), Int(4)}))), 0);
  EXPECT_FALSE(timer->propertySet.test(10));
}

TEST_F(QwiMembersTest, UserPropertiesAndTheChildTasksSharedList) {
  EXPECT_EQ(QwiGetUserProperty(timer, kDelta + "x", result, sizeof result), 28);
  ASSERT_EQ(QwiSetUserProperty(timer, kDelta + "x", Arg(Int(1))), 0);
  ASSERT_EQ(QwiSetUserProperty(timer, kDelta + "x", Arg(Text("two"))), 0);
  ASSERT_EQ(QwiGetUserProperty(timer, kDelta + "x", result, sizeof result), 0);
  EXPECT_EQ(TextOf(result), "two");
  EXPECT_EQ(QwiGetUserProperty(timer, kDelta + "x", result, 19), 4);
  EXPECT_EQ(site.pendingResult, 20u);
  EXPECT_EQ(QwiGetUserProperty(timer, kDelta + "X", result, sizeof result), 28) << "exact names";
  // A child task's System object uses the list of the object that started it.
  QwiSystem child(&site);
  child.owningAPLObject = timer;
  ASSERT_EQ(QwiGetUserProperty(&child, kDelta + "x", result, sizeof result), 0);
  ASSERT_EQ(QwiSetUserProperty(&child, kDelta + "y", Arg(Int(3))), 0);
  EXPECT_EQ(QwiGetUserProperty(timer, kDelta + "y", result, sizeof result), 0);
  child.owningAPLObject = nullptr;
  child.Destroy();
}

TEST_F(QwiMembersTest, TriggerCloseAndOpen) {
  EXPECT_EQ(timer->Set(280, Arg(Text("onclick"))), 0);
  EXPECT_TRUE(Queued().empty()) << "no handler: nothing";
  EXPECT_EQ(timer->Set(280, Arg(Text("click"))), 12);
  ASSERT_EQ(Handler(timer, 24, "c"), 0);
  EXPECT_EQ(timer->Set(280, Arg(Text("onclick"))), 0);
  EXPECT_EQ(Queued().size(), 1u);
  // Close with 0 asks when there is an onClose handler.
  ASSERT_EQ(Handler(timer, 10, "x"), 0);
  EXPECT_EQ(timer->Set(265, Arg(Int(0))), 0);
  EXPECT_TRUE(timer->opened);
  EXPECT_EQ(Queued().size(), 2u);
  EXPECT_EQ(timer->Set(265, Arg(Int(1))), 0);
  EXPECT_FALSE(timer->opened);
  EXPECT_EQ(timer->Set(100, Arg(Int(1))), 0);
  EXPECT_TRUE(timer->opened);
  EXPECT_EQ(timer->Set(100, Arg(Int(0))), 0);
  EXPECT_FALSE(timer->opened);
  ASSERT_EQ(timer->Get(271, result, sizeof result), 0);
  EXPECT_TRUE(timer->opened);
  EXPECT_EQ(Word(result + 8), 0x80007u) << "methods give the empty matrix";
  ASSERT_EQ(timer->Get(268, result, sizeof result), 0);
  EXPECT_EQ(Find("T"), nullptr);
}

TEST_F(QwiMembersTest, LargeResultsAndStringHelpers) {
  uint8_t* first = QwiAllocLargeResult(timer, 4);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(system.pendingLargeResult);
  EXPECT_EQ(system.pendingLargeResult->size(), 20u);
  EXPECT_EQ(Word(first + 8), 0x80007u);
  uint8_t* second = QwiAllocLargeResult(timer, 5000);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(system.pendingLargeResult->size(), 5000u);
  ASSERT_EQ(QwiRawText(second, "abc", 5000), 0);
  QwiTrimLargeResult(&system);
  EXPECT_EQ(system.pendingLargeResult->size(), 20u);

  std::string text;
  ASSERT_EQ(QwiGetStringNoAmpersands(nullptr, Arg(Text(Internal("&Save && Quit&"))), text, 100), 0);
  EXPECT_EQ(text, "Save & Quit");
  EXPECT_EQ(QwiGetStringNoAmpersands(nullptr, Arg(Int(1)), text, 100), 12);

  const std::vector<std::string> strings{"one", "two"};
  ASSERT_EQ(QwiStringListResult(&strings, result, sizeof result), 0);
  EXPECT_EQ(TextsOf(result), (std::vector<std::string>{Internal("one"), Internal("two")}));
  TStrings list;
  list.Add("three");
  ASSERT_EQ(QwiStringListResult(&list, result, sizeof result), 0);
  EXPECT_EQ(TextsOf(result), (std::vector<std::string>{Internal("three")}));
  ASSERT_EQ(QwiStringListResult(static_cast<const TStrings*>(nullptr), result, sizeof result), 0);
  EXPECT_EQ(TextOf(result), "");
  EXPECT_EQ(QwiStringListResult(&strings, result, 30), 4);
}

}  // namespace
}  // namespace zelk::qwi_test
