// COPY and PCOPY.  The saved workspace is read, checked and laid out in a
// block of its own (as LOAD reads one), its state indicator cleared so that
// every name shows its global value.  The objects chosen there become copy
// records (a value object as it lies in that block, or a function's listed
// lines).  Then the active workspace is kept whole in a second block and
// the records are defined in it; anything that fails on the way (no room,
// no free symbol, a line that does not tokenize) puts the kept workspace
// back, so the command defines all its objects or none.  No file is written.
#include "interpreter/commands/workspace_copy.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/charset.h"
#include "interpreter/commands/file_command_scope.h"
#include "interpreter/commands/name_groups.h"
#include "interpreter/commands/workspace_commands.h"
#include "interpreter/commands/workspace_image.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/time_stamp.h"
#include "interpreter/sysfn/definition_text.h"
#include "interpreter/sysfn/name_services.h"

namespace zelk {

namespace {

constexpr uint32_t kCopyBufferBytes = 268;

uint8_t KindOf(const Workspace& ws, int64_t binding) {
  return ws.u8(binding + symrec::kKind) & symrec::kKindMask;
}

bool IsCopyableKind(uint8_t kind) {
  return kind == symkind::kVariable || kind == symkind::kGroup || IsDefinedFunctionKind(kind);
}

// One object chosen in the saved workspace.
struct CopyRecord {
  NameText name;
  uint8_t kind = 0;                  // its symbol kind there
  uint32_t value = 0;                // a variable's or group's value object there
  std::vector<DefinitionRow> lines;  // a function's or operator's listing, header first
  bool locked = false;
  bool external = false;             // declared from a library: flag, kind and result kept
  uint16_t signature = 0;
  bool otherName = false;            // a function whose header names another: never fixed
};

// The name list of the command, put in the copy buffer of the host block,
// from where the objects are chosen.  False after COPY BUFFER FULL.
bool FillCopyBuffer(Workspace& ws, const std::vector<uint8_t>& list) {
  if (list.size() > kCopyBufferBytes) {
    PrintCommandMessage(ws, "copy buffer full");
    return false;
  }
  std::memset(ws.at(host::kCopyBuffer, kCopyBufferBytes), 0, kCopyBufferBytes);
  if (!list.empty()) std::memcpy(ws.at(host::kCopyBuffer, int64_t(list.size())), list.data(), list.size());
  return true;
}

// Reads the saved workspace into a block of its own and leaves its levels.
// Null after the message (the active workspace is untouched either way).
std::unique_ptr<Workspace> ReadCopySource(Workspace& ws, const std::string& path, int32_t library) {
  LoadedImage image = ReadWorkspaceImage(ws, path, library);
  if (!image.memory) return nullptr;
  try {
    ClearStateIndicator(*image.memory);
  } catch (const std::bad_alloc&) {
    // Memory the system refused is no fault of the file: WS FULL of the
    // command, the active workspace as it was.
    throw;
  } catch (...) {
    PrintCommandMessage(ws, "ws invalid");
    return nullptr;
  }
  return std::move(image.memory);
}

// Chooses the objects of the saved workspace and makes their records.
class CopyChooser {
 public:
  explicit CopyChooser(Workspace& source) : source_(source) {}

  // Every named object of a copyable kind, in symbol-table order.
  bool ChooseAll() {
    const uint32_t count = source_.u16(hdr::kUserRecordCount);
    for (uint32_t k = 0; k < count; ++k) {
      const int64_t record = hdr::kUserRecords + symrec::kRecordBytes * int64_t(k);
      if (source_.u8(record + symrec::kNameLength) == 0) continue;
      const int64_t binding = FindGlobalBinding(source_, record);
      if (!IsCopyableKind(KindOf(source_, binding))) continue;
      const int64_t end = SymbolNameText(source_, TokenOfRecord(record));
      const uint8_t* text = source_.at(hdr::kNumberText, end - hdr::kNumberText);
      if (text[0] == ch::kQuad) continue;
      if (!WriteObjectToCopy(NameText(text, text + (end - hdr::kNumberText)), record)) return false;
    }
    return true;
  }

  // The names of the list: a word is a name, (V) the words in the rows of
  // the character variable V.  False when a listing found no room.
  bool ChooseListed(const uint8_t* list, size_t length) {
    size_t i = 0;
    while (i < length) {
      if (IsBlankOrTab(list[i]) || list[i] == 0) {
        ++i;
        continue;
      }
      if (list[i] == ch::kLeftParen) {
        const uint8_t* close = std::find(list + i, list + length, ch::kRightParen);
        const std::vector<NameText> inner = SplitWords(list + i + 1, size_t(close - list) - i - 1);
        i = size_t(close - list) + (close == list + length ? 0 : 1);
        if (inner.size() != 1) continue;  // the command entry admits no such item
        std::vector<NameText> held;
        if (!NamesHeldBy(inner[0], &held)) {
          PrintNotFoundName(inner[0]);
          continue;
        }
        for (const NameText& name : held)
          if (!CopyNamedObject(name)) return false;
        continue;
      }
      const size_t start = i;
      while (i < length && !IsBlankOrTab(list[i]) && list[i] != ch::kLeftParen && list[i] != 0) ++i;
      if (!CopyNamedObject(NameText(list + start, list + i))) return false;
    }
    return true;
  }

  std::vector<CopyRecord>& records() { return records_; }
  const std::vector<NameText>& notFound() const { return notFound_; }

 private:
  // The record of one object, once per name.  False when a function's
  // listing finds no room in the saved workspace.
  bool WriteObjectToCopy(const NameText& name, int64_t record) {
    if (!chosen_.insert(name).second) return true;
    const int64_t binding = FindGlobalBinding(source_, record);
    CopyRecord r;
    r.name = name;
    r.kind = KindOf(source_, binding);
    const uint32_t value = source_.u32(binding + symrec::kValue);
    if (!IsDefinedFunctionKind(r.kind)) {
      r.value = value;
    } else {
      std::vector<std::vector<uint8_t>> lines;
      if (!ListFunctionObjectLines(source_, value, &lines)) return false;
      for (std::vector<uint8_t>& line : lines) r.lines.emplace_back(std::move(line));
      const uint8_t flags = source_.u8(value + line::kFlagsByte);
      r.locked = (flags & fnobj::kLocked) != 0;
      r.external = (flags & fnobj::kExternal) != 0;
      r.signature = source_.u16(value + fnobj::kSignature);
      // Fixing the lines defines the name the header gives, which must be
      // the name copied.
      FunctionHeader header;
      r.otherName = !ReadFunctionHeader(source_, value, &header) ||
                    header.function != TokenOfRecord(record);
    }
    records_.push_back(std::move(r));
    return true;
  }

  // A name of the list; a group brings its members that the saved
  // workspace holds (a member group as a group only).
  bool CopyNamedObject(const NameText& name) {
    const int64_t record = CopyableRecord(name);
    if (record == 0) {
      PrintNotFoundName(name);
      return true;
    }
    if (!WriteObjectToCopy(name, record)) return false;
    const int64_t binding = FindGlobalBinding(source_, record);
    if (KindOf(source_, binding) != symkind::kGroup) return true;
    for (const NameText& member : GroupMembers(source_, source_.u32(binding + symrec::kValue))) {
      const int64_t held = CopyableRecord(member);
      if (held != 0 && !WriteObjectToCopy(member, held)) return false;
    }
    return true;
  }

  // The symbol record of a name that holds a copyable object, or 0.  A
  // word longer than a name may be is no name: it is never cut to another.
  int64_t CopyableRecord(const NameText& name) {
    const int64_t record = FindNameRecord(source_, name);
    if (record == 0) return 0;
    return IsCopyableKind(KindOf(source_, FindGlobalBinding(source_, record))) ? record : 0;
  }

  // The words in the rows of a character scalar, vector or matrix variable.
  bool NamesHeldBy(const NameText& name, std::vector<NameText>* names) {
    const int64_t record = FindNameRecord(source_, name);
    if (record == 0) return false;
    const int64_t binding = FindGlobalBinding(source_, record);
    if (KindOf(source_, binding) != symkind::kVariable) return false;
    const uint32_t value = source_.u32(binding + symrec::kValue);
    const uint32_t rank = ArrayRank(source_, value);
    if (source_.u8(value + obj::kType) != etype::kCharacter || rank > 2) return false;
    const uint64_t count = ElementCount(source_, value);
    if (count == 0) return true;
    const uint64_t width = rank == 2 ? source_.u32(value + obj::kShape + 4) : count;
    const uint8_t* data = source_.at(value + obj::kShape + 4 * int64_t(rank), int64_t(count));
    for (uint64_t row = 0; row < count; row += width) {
      const std::vector<NameText> words = SplitWords(data + row, size_t(width));
      names->insert(names->end(), words.begin(), words.end());
    }
    return true;
  }

  void PrintNotFoundName(const NameText& name) {
    if (reported_.insert(name).second) notFound_.push_back(name);
  }

  Workspace& source_;
  std::vector<CopyRecord> records_;
  std::set<NameText> chosen_;
  std::vector<NameText> notFound_;
  std::set<NameText> reported_;
};

// The active workspace as it stood before the first record was defined,
// kept in a block of its own.  Putting it back undoes every definition.
class SavedForCopy {
 public:
  // False when no block can be had (nothing has changed).
  bool Save(Workspace& ws) {
    try {
      image_ = std::make_unique<Workspace>(ws.blockBytes(), ws.vocabulary());
    } catch (const std::exception&) {
      return false;
    }
    const uint32_t heapTop = ws.u32(hdr::kHeapTop);
    const uint32_t stackPointer = ws.u32(hdr::kStackPointer);
    std::memcpy(image_->at(0, heapTop), ws.at(0, heapTop), heapTop);
    std::memcpy(image_->at(stackPointer, ws.size() - stackPointer),
                ws.at(stackPointer, ws.size() - stackPointer), ws.size() - stackPointer);
    cursor_ = ws.statementCursor;
    return true;
  }

  // The workspace as it was; the session's output column stays where the
  // output left it.
  void ReloadAfterCopy(Workspace& ws) {
    const uint16_t column = ws.u16(hdr::kOutputColumn);
    ws.ExchangeMemory(*image_);
    image_.reset();
    ws.setU16(hdr::kOutputColumn, column);
    ws.statementCursor = cursor_;
  }

 private:
  std::unique_ptr<Workspace> image_;
  Workspace::StatementCursor cursor_;
};

// Defines the records in the active workspace, in order.
class CopyDefiner {
 public:
  CopyDefiner(Workspace& ws, const Workspace& source, bool protect)
      : ws_(ws), source_(source), protect_(protect) {}

  // 0 when every record was defined or refused by name; else the error
  // code that stopped the copy, with the workspace to be put back.
  uint16_t DefineAll(const std::vector<CopyRecord>& records) {
    for (const CopyRecord& r : records) {
      // Long names are made below the name-allocation pointer, as while
      // a line is read: nothing lies there now.
      ws_.setU32(hdr::kNameAllocation, ws_.u32(hdr::kStackPointer) & ~3u);
      const int64_t record = FindNameRecord(ws_, r.name);
      const uint8_t kind =
          record == 0 ? symkind::kUndefined : KindOf(ws_, FindGlobalBinding(ws_, record));
      if (r.otherName || (kind != symkind::kUndefined && (protect_ || !IsCopyableKind(kind)))) {
        // A shared name is not replaced: ⎕SVR, ⎕EX or ERASE ends its share.
        notCopied_.push_back(r.name);
        continue;
      }
      const uint16_t failed = IsDefinedFunctionKind(r.kind) ? DefineFunction(r, kind)
                                                            : DefineValue(r, kind);
      if (failed != 0) return failed;
    }
    return 0;
  }

  const std::vector<NameText>& notCopied() const { return notCopied_; }
  bool damage() const { return damage_; }

 private:
  // The value object moves across as it lay in the saved workspace; the
  // name's old value goes first, so that its room serves the new one.
  uint16_t DefineValue(const CopyRecord& r, uint8_t kind) {
    if (kind != symkind::kUndefined) damage_ |= EraseNameValue(ws_, r.name);
    const uint32_t size = source_.u32(r.value + obj::kSize);
    int64_t record = FindNameRecord(ws_, r.name);
    uint64_t need = uint64_t(size) + kHeapMargin;
    if (record == 0 && r.name.size() > size_t(symrec::kShortNameLength))
      need += nameobj::SizeFor(uint32_t(r.name.size())) + 4 + obj::kHeaderBytes + kStackMargin;
    if (!HasRoom(need)) return errc::kWsFull;
    if (record == 0) {
      record = AddNewName(ws_, r.name.data(), uint32_t(r.name.size()));
      if (record == 0) return errc::kSymbolTableFull;
    }
    if (ws_.u16(record + symrec::kReferences) == symrec::kMaxReferences) return errc::kSystemLimit;
    const uint32_t object = AllocateRawObject(ws_, size - uint32_t(obj::kHeaderBytes));
    ws_.setU8(object + obj::kFlags, source_.u8(r.value + obj::kFlags));
    ws_.setU16(object + obj::kLineWord, source_.u16(r.value + obj::kLineWord));
    std::memcpy(ws_.at(object + obj::kHeaderBytes, size - obj::kHeaderBytes),
                source_.at(r.value + obj::kHeaderBytes, size - obj::kHeaderBytes),
                size - obj::kHeaderBytes);
    const int64_t binding = FindGlobalBinding(ws_, record);
    AddSymbolReference(ws_, record);
    SetOwner(ws_, object, obj::kOwnerSymbol, uint32_t(binding));
    ws_.setU32(binding + symrec::kValue, object);
    ws_.setU8(binding + symrec::kKind,
              uint8_t(r.kind | (ws_.u8(binding + symrec::kKind) & symrec::kLocalised)));
    return 0;
  }

  // The listing is fixed as a definition typed at the keyboard would be; a
  // row the line processor would run instead refuses the whole function,
  // which is then not copied.
  uint16_t DefineFunction(const CopyRecord& r, uint8_t kind) {
    const int64_t old = FindNameRecord(ws_, r.name);
    const uint16_t token = uint16_t(old == 0 ? 0 : TokenOfRecord(old));
    const bool running = IsDefinedFunctionKind(kind) && FunctionOnStateIndicator(ws_, token);
    DefinitionReplacing replacing;
    replacing.anyValue = true;
    int64_t record = 0;
    const int64_t refused =
        FixDefinitionReplacingVariable(ws_, r.lines, r.locked, r.name, &record, &replacing);
    if (refused != -1) {
      // Running out of room or of symbols ends the copy; any other refusal
      // (a row the line processor would run, a function still running)
      // leaves this one object out.
      const uint16_t error = replacing.rowError;
      if (error == errc::kWsFull || error == errc::kSymbolTableFull || error == errc::kSystemLimit)
        return error;
      notCopied_.push_back(r.name);
      return 0;
    }
    if (running) damage_ |= DamageFunctionLevels(ws_, token);
    if (r.external) {
      const int64_t binding = FindGlobalBinding(ws_, record);
      const uint32_t function = ws_.u32(binding + symrec::kValue);
      ws_.orU8(function + line::kFlagsByte, fnobj::kExternal);
      ws_.setU16(function + fnobj::kSignature,
                 uint16_t(ws_.u16(function + fnobj::kSignature) | (r.signature & fnobj::kHasResult)));
      ws_.setU8(binding + symrec::kKind,
                uint8_t((ws_.u8(binding + symrec::kKind) & ~3u) | (r.kind & 3u)));
    }
    return 0;
  }

  // Whether `need` bytes lie free above the heap top, once its holes are
  // closed if need be.
  bool HasRoom(uint64_t need) {
    auto free = [&] { return uint64_t(ws_.u32(hdr::kStackPointer)) - ws_.u32(hdr::kHeapTop); };
    if (free() > need) return true;
    ForceCompaction(ws_);
    return free() > need;
  }

  Workspace& ws_;
  const Workspace& source_;
  bool protect_;
  std::vector<NameText> notCopied_;
  bool damage_ = false;
};

// Defines the records, keeping the active workspace whole until all are
// defined.  Returns what the command returns.
int DefineCopyRecords(Workspace& ws, const Workspace& source, std::vector<CopyRecord>& records,
                      bool protect) {
  SavedForCopy saved;
  if (!saved.Save(ws)) {
    PrintMessage(ws, errc::kWsFull);
    return command::kRefused;
  }
  CopyDefiner definer(ws, source, protect);
  uint16_t failed = 0;
  bool reported = false;
  try {
    failed = definer.DefineAll(records);
  } catch (const RecoveryJump&) {
    // An error the engine raised has been reported by its own error
    // processing; the levels it may have left are put back with the rest.
    failed = ws.u16(hdr::kErrorCode) != 0 ? ws.u16(hdr::kErrorCode) : errc::kWsFull;
    reported = true;
  }
  if (failed != 0) {
    saved.ReloadAfterCopy(ws);
    if (!reported) PrintMessage(ws, failed);
    return failed == errc::kWsFull ? command::kRefused : command::kRan;
  }
  PrintNameReport(ws, "not copied> ", definer.notCopied());
  if (definer.damage()) PrintSiDamage(ws);
  return command::kRan;
}

int CopyFromWorkspace(Workspace& ws, const CommandArguments& a, bool protect) {
  const bool listed = !a.list.empty();
  const std::optional<std::string> path = ExistingUnlockedFile(ws, a);
  if (!path) return command::kRefused;
  if (listed && !FillCopyBuffer(ws, a.list)) return command::kRefused;
  // Looked at before the command holds attentions off: a wait for the
  // record (another process holds it) is stopped by an attention, and
  // nothing is copied then.
  const std::optional<std::string> origin = ServerThatMadeWorkspaceFile(ws, *path);
  FileCommandScope scope(ws);
  const std::unique_ptr<Workspace> source = ReadCopySource(ws, *path, a.library);
  if (!source) return command::kRefused;
  if (!(a.flags & cmdflag::kSilent)) {
    static constexpr char kSaved[] = "saved  ";
    OutputChars(ws, reinterpret_cast<const uint8_t*>(kSaved), uint32_t(sizeof kSaved - 1));
    PrintTimeStamp(ws, UnpackClock(source->u32(hdr::kSaveTime), source->u32(hdr::kSaveDate)));
    OutputChar(ws, ch::kNewline);
  }
  CopyChooser chooser(*source);
  bool chosen = false;
  try {
    chosen = listed ? chooser.ChooseListed(ws.at(host::kCopyBuffer, kCopyBufferBytes),
                                           a.list.size())
                    : chooser.ChooseAll();
  } catch (const std::bad_alloc&) {
    // Memory the system refused is no fault of the file: WS FULL of the
    // command, the active workspace as it was.
    throw;
  } catch (...) {
    // Whatever the saved workspace holds that its check let pass and the
    // choosing cannot read refuses it; the active workspace never saw it.
    PrintCommandMessage(ws, "ws invalid");
    return command::kRefused;
  }
  PrintNameReport(ws, "not found> ", chooser.notFound());
  if (!chosen) {
    PrintMessage(ws, errc::kWsFull);
    return command::kRefused;
  }
  if (chooser.records().empty()) return command::kRan;
  const int answer = DefineCopyRecords(ws, *source, chooser.records(), protect);
  // The objects of a server session's workspace make the one they come
  // into the server's (functions its own ⎕LX runs among them).
  if (answer == command::kRan) MarkCopiedFromServerFile(ws, *path, origin);
  return answer;
}

}  // namespace

int CopyCommand(Workspace& ws, const CommandArguments& a) { return CopyFromWorkspace(ws, a, false); }

int ProtectedCopyCommand(Workspace& ws, const CommandArguments& a) {
  return CopyFromWorkspace(ws, a, true);
}

}  // namespace zelk
