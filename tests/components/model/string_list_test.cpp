// The string list: insertion places, searches, the name=value halves, the
// change notifications and the checked indices.
#include "components/model/string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

// A list that counts its change notifications.
class CountingList : public TStringList {
 public:
  void Changed() override { ++changes; }
  int changes = 0;
};

std::string Joined(const TStrings& list) {
  std::string out;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    if (i) out += "|";
    out += list.Get(i).ToStdString();
  }
  return out;
}

TEST(StringList, NameAndValueHalves) {
  struct Case {
    const char* text;
    const char* name;
    const char* value;
  } cases[] = {
      {"a=b=c", "a", "b=c"}, {"=x", "", "x"}, {"abc", "", ""}, {"", "", ""}, {"key=", "key", ""},
  };
  TStringList list;
  for (const Case& c : cases) {
    int32_t i = list.Add(c.text);
    EXPECT_EQ(list.GetName(i).ToStdString(), c.name) << c.text;
    EXPECT_EQ(list.GetValue(i).ToStdString(), c.value) << c.text;
    EXPECT_EQ(list.Names[i].Get().ToStdString(), c.name) << c.text;
  }
}

TEST(StringList, OperationsLeaveTheseEntries) {
  struct Step {
    const char* what;
    void (*op)(TStrings&);
    const char* after;
  } steps[] = {
      {"add", [](TStrings& l) { l.Add("one"); }, "one"},
      {"append", [](TStrings& l) { l.Append("two"); }, "one|two"},
      {"insert past the end appends", [](TStrings& l) { l.Insert(100, "three"); }, "one|two|three"},
      {"insert before the front", [](TStrings& l) { l.Insert(-1, "zero"); }, "zero|one|two|three"},
      {"insert in the middle", [](TStrings& l) { l.Insert(2, "half"); }, "zero|one|half|two|three"},
      {"duplicates are kept", [](TStrings& l) { l.Add("one"); }, "zero|one|half|two|three|one"},
      {"delete", [](TStrings& l) { l.Delete(2); }, "zero|one|two|three|one"},
      {"delete outside", [](TStrings& l) { l.Delete(9); }, "zero|one|two|three|one"},
      {"exchange", [](TStrings& l) { l.Exchange(0, 3); }, "three|one|two|zero|one"},
      {"exchange outside", [](TStrings& l) { l.Exchange(0, 7); }, "three|one|two|zero|one"},
      {"move forward", [](TStrings& l) { l.Move(0, 2); }, "one|two|three|zero|one"},
      {"move back", [](TStrings& l) { l.Move(3, 0); }, "zero|one|two|three|one"},
      {"put", [](TStrings& l) { l.Put(4, "four"); }, "zero|one|two|three|four"},
      {"put a name on a text without =", [](TStrings& l) { l.PutName(0, "n"); }, "n=|one|two|three|four"},
      {"put a value on a text without =", [](TStrings& l) { l.PutValue(1, "v"); }, "n=|=v|two|three|four"},
      {"put a value keeps the name", [](TStrings& l) { l.PutValue(0, "1"); }, "n=1|=v|two|three|four"},
      {"clear", [](TStrings& l) { l.Clear(); }, ""},
  };
  TStringList list;
  for (const Step& s : steps) {
    s.op(list);
    EXPECT_EQ(Joined(list), s.after) << s.what;
  }
}

TEST(StringList, InsertAnswersTheIndexUsed) {
  TStringList list;
  list.Add("a");
  list.Add("b");
  list.Add("c");
  EXPECT_EQ(list.InsertItem(100, "d", nullptr), 3);
  EXPECT_EQ(list.InsertItem(-5, "e", nullptr), 0);
}

TEST(StringList, SearchesFindTheFirstMatchExactly) {
  TStringList list;
  for (const char* s : {"abc", "key", "abc=", "abc=1", "Key", "key"}) list.Add(s);
  EXPECT_EQ(list.IndexOf("key"), 1);
  EXPECT_EQ(list.IndexOf("Key"), 4);
  EXPECT_EQ(list.IndexOf("KEY"), -1);
  // The text abc has no name; abc= and abc=1 both have the name abc.
  EXPECT_EQ(list.IndexOfName("abc"), 2);
  EXPECT_EQ(list.IndexOfName("key"), -1);
  TStringList empty;
  EXPECT_EQ(empty.IndexOf(""), -1);
  EXPECT_EQ(empty.IndexOfName(""), -1);
  int a = 0, b = 0;
  list.PutObject(3, &a);
  list.PutObject(5, &a);
  EXPECT_EQ(list.IndexOfObject(&a), 3);
  EXPECT_EQ(list.IndexOfObject(&b), -1);
  EXPECT_EQ(list.IndexOfObject(nullptr), 0);
}

TEST(StringList, ChangeNotifications) {
  CountingList list;
  list.Clear();
  EXPECT_EQ(list.changes, 0) << "clearing an empty list";
  list.Add("a");
  list.Add("b");
  EXPECT_EQ(list.changes, 2);
  list.changes = 0;
  list.Put(0, "a");
  EXPECT_EQ(list.changes, 1) << "put of the same text";
  int object = 0;
  list.PutObject(0, &object);
  EXPECT_EQ(list.changes, 1) << "objects are not changes";
  list.Exchange(0, 5);
  list.Move(7, 0);
  EXPECT_EQ(list.changes, 3) << "exchange and move outside still tell";
  list.Delete(5);
  EXPECT_EQ(list.changes, 3) << "delete outside tells nobody";
  list.Clear();
  EXPECT_EQ(list.changes, 4) << "clearing two entries tells once";
}

TEST(StringList, AssignCopiesTextAndObjectsAndSplitsAfresh) {
  TStringList from;
  int x = 0;
  from.AddObject("a=1", &x);
  from.Add("b");
  CountingList to;
  to.Add("old");
  to.changes = 0;
  to.Assign(from);
  EXPECT_EQ(Joined(to), "a=1|b");
  EXPECT_EQ(to.GetObject(0), &x);
  EXPECT_EQ(to.GetValue(0).ToStdString(), "1");
  EXPECT_EQ(to.changes, 4);  // the clear, two adds and the closing change
  to.Assign(to);
  EXPECT_EQ(Joined(to), "a=1|b") << "assigning a list to itself keeps it";
}

TEST(StringList, ValuesOfMissingNamesReadEmptyAndWriteByAppending) {
  TStringList list;
  list.Add("colour=red");
  list.Add("size");
  EXPECT_EQ(list.Values["colour"].Get().ToStdString(), "red");
  EXPECT_EQ(list.Values["shape"].Get().ToStdString(), "");
  EXPECT_EQ(list.Values["size"].Get().ToStdString(), "") << "a text without = has no name";
  list.Values["shape"].Set("round");
  list.Values["colour"].Set("blue");
  EXPECT_EQ(Joined(list), "colour=blue|size|shape=round");
}

TEST(StringList, EveryIndexIsChecked) {
  TStringList list;
  list.Add("only");
  for (int32_t bad : {-1, 1, 100}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(list.Get(bad), EStringListError);
    EXPECT_THROW(list.Put(bad, "x"), EStringListError);
    EXPECT_THROW(list.GetObject(bad), EStringListError);
    EXPECT_THROW(list.PutObject(bad, nullptr), EStringListError);
    EXPECT_THROW(list.GetName(bad), EStringListError);
    EXPECT_THROW(list.PutName(bad, "n"), EStringListError);
    EXPECT_THROW(list.GetValue(bad), EStringListError);
    EXPECT_THROW(list.PutValue(bad, "v"), EStringListError);
    EXPECT_THROW(list.Strings[bad].Get(), EStringListError);
  }
  EXPECT_EQ(Joined(list), "only");
  try {
    list.Get(7);
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (7)");
    EXPECT_EQ(e.Index(), 7);
  }
}

TEST(StringList, PropertyHandlesShareNothing) {
  TStringList list;
  list.Add("a");
  list.Add("b");
  auto first = list.Strings[0];
  auto second = list.Strings[1];
  second.Set("B");
  EXPECT_EQ(first.Get().ToStdString(), "a");
  EXPECT_STREQ(second.CStr(), "B");
  EXPECT_EQ(list.Count.Get(), 2);
}

TEST(StringList, DestructionLeavesObjectsAlone) {
  // An object the list never frees: it outlives the list untouched.
  std::vector<int> owned{1, 2, 3};
  {
    TStringList list;
    list.AddObject("x", &owned);
  }
  EXPECT_EQ(owned.size(), 3u);
}

}  // namespace
}  // namespace zelk
