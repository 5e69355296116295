#include "interpreter/engine/symbols.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/charset.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/parse_tables.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

// Capitals in internal codes; small letters stay ASCII-small → internal small.
std::string Name(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    if (c >= 'A' && c <= 'Z') out.push_back(char(ch::kCapitalA + (c - 'A')));
    else if (c >= 'a' && c <= 'z') out.push_back(char(ch::kSmallA + (c - 'a')));
    else if (c == '#') out.push_back(char(ch::kQuad));
    else out.push_back(c);
  }
  return out;
}

void PutName(Workspace& ws, const std::string& name) {
  std::memset(ws.at(symhdr::kNameBuffer, 30), 0, 30);
  std::memcpy(ws.at(symhdr::kNameBuffer, int64_t(name.size())), name.data(), name.size());
}

struct Lookup {
  int notFound;
  uint32_t freeRecord;
  uint32_t position;
};

Lookup Find(Workspace& ws, std::string_view ascii) {
  const std::string name = Name(ascii);
  PutName(ws, name);
  Lookup l{};
  l.notFound = LookupSymbol(ws, &l.freeRecord, &l.position, int(name.size()));
  return l;
}

// Adds a name as the tokenizer does and folds its name object into the heap.
uint32_t Add(Workspace& ws, std::string_view ascii) {
  ws.setU32(hdr::kNameAllocation, ws.u32(hdr::kStackPointer));
  const Lookup l = Find(ws, ascii);
  EXPECT_EQ(l.notFound, 1) << ascii;
  EXPECT_NE(l.freeRecord, 0u) << ascii;
  const uint32_t position = AddSymbol(ws, l.freeRecord, int(ascii.size()));
  EXPECT_TRUE(AddSymbolReference(ws, hdr::kFixedRecords + position));
  ReclaimScratchArea(ws);
  EXPECT_EQ(VerifyHeap(ws), "");
  return position;
}

int64_t UserRecord(int index) { return hdr::kFixedRecords + 16 * int64_t(index); }

void Occupy(Workspace& ws, int first, int last) {
  for (int i = first; i <= last; ++i) {
    ws.setU32(UserRecord(i), 0x03000000u | uint32_t(i));  // names nobody types
    ws.setU8(UserRecord(i) + symrec::kNameLength, 3);
    ws.setU8(UserRecord(i) + symrec::kKind, symkind::kVariable);
  }
}

TEST(SymbolTable, BucketsByFirstLetter) {
  auto ws = test::MakeClearWorkspace();
  EXPECT_EQ(Add(*ws, "A"), 16u * 16);
  EXPECT_EQ(Add(*ws, "B"), 16u * 54);
  EXPECT_EQ(Add(*ws, "a"), 16u * 17);  // small letters share the bucket of their capital
  EXPECT_EQ(Add(*ws, "#TS"), 16u * 1004);  // ⎕ names go to the last bucket
  const Lookup a = Find(*ws, "a");
  EXPECT_EQ(a.notFound, 0);
  EXPECT_EQ(a.position, 16u * 17);
  EXPECT_EQ(Find(*ws, "A").position, 16u * 16);
}

TEST(SymbolTable, FullBucketsWrapAround) {
  struct Row {
    int firstTaken, lastTaken;
    uint32_t expectedRecord;
  } rows[] = {
      {966, 1003, 1004},  // bucket Z taken: the next free record
      {966, 1041, 16},    // to the end: wraps to the first user record
  };
  for (const Row& r : rows) {
    auto ws = test::MakeClearWorkspace();
    Occupy(*ws, r.firstTaken, r.lastTaken);
    EXPECT_EQ(Add(*ws, "ZQ") / 16, r.expectedRecord);
    EXPECT_EQ(Add(*ws, "ZQ2") / 16, r.expectedRecord + 1);
  }
  auto ws = test::MakeClearWorkspace();
  Occupy(*ws, 16, 1041);
  const Lookup l = Find(*ws, "ZQ");
  EXPECT_EQ(l.notFound, 1);
  EXPECT_EQ(l.freeRecord, 0u);
  EXPECT_EQ(l.position, 0u);
}

TEST(SymbolTable, MissingNameProbesEveryRecordAndReportsTheFirstFree) {
  auto ws = test::MakeClearWorkspace();
  Occupy(*ws, 966, 1041);
  Occupy(*ws, 16, 20);
  const Lookup l = Find(*ws, "ZEBRA");
  EXPECT_EQ(l.notFound, 1);
  EXPECT_EQ(l.freeRecord, uint32_t(UserRecord(21)));
}

TEST(SymbolTable, LongNamesLiveInNameObjects) {
  auto ws = test::MakeClearWorkspace();
  const uint32_t position = Add(*ws, "ALPHA");
  const int64_t record = hdr::kFixedRecords + position;
  const uint32_t object = ws->u32(record);
  EXPECT_EQ(ws->u32(object + obj::kBackPointer), uint32_t(record));
  EXPECT_EQ(ws->u32(object + obj::kSize), 16u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ws->at(object + 8, 5)), 5), Name("ALPHA"));
  // Same length, other letters: a different record.
  EXPECT_EQ(Find(*ws, "ALPHB").notFound, 1);
  EXPECT_EQ(Find(*ws, "ALPHA").notFound, 0);
  EXPECT_EQ(Find(*ws, "ALPH").notFound, 1);

  // The name's text for listings.
  const int64_t end = SymbolNameText(*ws, position / 8);
  EXPECT_EQ(ws->u16(hdr::kNumberTextLength), 5);
  EXPECT_EQ(end, hdr::kNumberText + 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ws->at(hdr::kNumberText, 5)), 5),
            Name("ALPHA"));

  // The last reference frees the record and its name object.
  DropSymbolReference(*ws, record);
  for (int b = 0; b < 16; ++b) EXPECT_EQ(ws->u8(record + b), 0);
  EXPECT_EQ(ws->u32(hdr::kHeapTop), FirstHeapObject(*ws));
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(SymbolTable, ReferenceCounts) {
  auto ws = test::MakeClearWorkspace();
  const int64_t record = hdr::kFixedRecords + Add(*ws, "XY");
  EXPECT_TRUE(AddSymbolReference(*ws, record));
  EXPECT_EQ(ws->u16(record + symrec::kReferences), 2);
  DropSymbolReference(*ws, record);
  EXPECT_EQ(ws->u8(record + symrec::kNameLength), 2);
  DropSymbolReference(*ws, record);
  EXPECT_EQ(ws->u8(record + symrec::kNameLength), 0);
  // A record that is already free: the counts no longer agree with the lines.
  EXPECT_EQ(test::RaisedCode(*ws, [&] { DropSymbolReference(*ws, record); }), -1);

  ws->setU16(record + symrec::kReferences, 0xFFFF);
  ws->setU8(record + symrec::kNameLength, 2);
  EXPECT_FALSE(AddSymbolReference(*ws, record));
  EXPECT_EQ(ws->u16(record + symrec::kReferences), 0xFFFF);

  // Fixed records are never counted down.
  const int64_t io = hdr::kFixedRecords + 16;
  DropSymbolReference(*ws, io);
  EXPECT_EQ(ws->u8(io + symrec::kNameLength), 3);
}

TEST(SymbolTable, FixedRecordsAreNeverProbed) {
  auto ws = test::MakeClearWorkspace();
  std::string io = Name("#io");
  for (char& c : io) c = char(uint8_t(c) & 0x7F);
  PutName(*ws, io);
  uint32_t freeRecord = 0, position = 0;
  EXPECT_EQ(LookupSymbol(*ws, &freeRecord, &position, 3), 1);
  EXPECT_EQ(SymbolNameText(*ws, 2), hdr::kNumberText + 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ws->at(hdr::kNumberText, 3)), 3), io);
}

TEST(SymbolTable, SystemNamesTakeValueAndKindFromTheHeader) {
  auto ws = test::MakeClearWorkspace();
  ws->setU32(symhdr::kNewSystemValue, 4 * 35);
  ws->setU8(symhdr::kNewSystemKind, symkind::kSystemFunction);
  const int64_t record = hdr::kFixedRecords + Add(*ws, "#FX");
  EXPECT_EQ(ws->u32(record + symrec::kValue), 4u * 35);
  EXPECT_EQ(ws->u8(record + symrec::kKind), symkind::kSystemFunction);
  EXPECT_EQ(kClassByKind[symkind::kSystemFunction], syn::kSystemFunction);
  EXPECT_EQ(kNameClassOfKind[symkind::kUndefined], 0);
}

}  // namespace
}  // namespace zelk
