// The server's answers to its client's questions about the workspace: the
// same workspace queries a task of the window application answers its own
// windows with.  Nothing the client sends is trusted: a symbol handle is
// checked against the symbol table before it is read, counts and sizes are
// bounded, and a request whose items are missing or of the wrong kind is
// refused with DOMAIN ERROR.
#include <algorithm>
#include <string>
#include <vector>

#include "host/exchange/char_translation.h"
#include "interpreter/commands/workspace_queries.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/sysfn/host_name_services.h"
#include "server/link_step.h"
#include "server/server_task.h"

namespace zelk {

namespace {

// A name listing's rows are at most this wide (a name has at most 30
// characters) and its rows at most the symbol table's records.
constexpr int32_t kWidestNameRow = 255;
// A stop-line request looks at this many lines at most.
constexpr int32_t kMostStopLines = 4096;
// The longest external declaration sent.
constexpr size_t kDeclarationRoom = 4096;
// A value larger than this is not sent.
constexpr uint32_t kLargestValueSent = 0xA00000;
// A name to look up is no longer than this.
constexpr uint32_t kLongestName = 255;

// The items of a request, checked before use.
class Items {
 public:
  explicit Items(const APLLink& link) : link_(link) {}
  bool Int(uint32_t index, int32_t& out) const {
    if (index >= link_.ItemCount()) return false;
    const uint32_t kind = link_.ItemKind(index);
    if (kind != link_item::kInteger && kind != link_item::kHandle) return false;
    out = link_.GetInt(index);
    return true;
  }
  // A string item, or a null taken as the empty string.
  bool Text(uint32_t index, std::string& out) const {
    if (index >= link_.ItemCount()) return false;
    const uint32_t kind = link_.ItemKind(index);
    if (kind != link_item::kString && kind != link_item::kNull) return false;
    uint32_t length = 0;
    const char* text = link_.GetString(index, &length);
    out.assign(text ? text : "", text ? length : 0);
    return true;
  }

 private:
  const APLLink& link_;
};

}  // namespace

bool ServerTask::ServeWorkspaceQuery(const LinkHeader& h) {
  const Items items(link_);
  int32_t a = 0, b = 0, c = 0;
  std::string text, name;
  auto refuse = [&](uint32_t status) {
    link_.SendError(status);
    link_.RetireReply();
    return true;
  };
  auto send = [&] {
    link_.Send();
    link_.RetireReply();
    return true;
  };
  // A handle from the client: a symbol record in use, or 0.
  auto record = [&](int32_t handle) -> int64_t { return IsUsedSymbolRecord(ws_, handle) ? handle : 0; };

  switch (h.code) {
    case link_code::kCountNames: {
      if (!items.Int(0, a)) return refuse(errc::kDomain);
      uint32_t longest = 0;
      const uint32_t count = CountNamesOfClass(ws_, a, longest);
      link_.AddInt(int32_t(count));
      link_.AddInt(int32_t(longest));
      return send();
    }
    case link_code::kListNames: {
      if (!items.Int(0, a) || !items.Int(1, b) || !items.Int(2, c)) return refuse(errc::kDomain);
      // There are never more names than records, nor names wider than a
      // row of kWidestNameRow: a larger request is refused, not allocated.
      if (b < 0 || c < 0 || c > kWidestNameRow || uint32_t(b) > SymbolRecordCount(ws_))
        return refuse(errc::kLength);
      std::vector<uint8_t> rows(size_t(b) * size_t(c));
      if (!rows.empty()) ListNamesForHost(ws_, a, rows.data(), rows.size(), uint32_t(b), uint32_t(c));
      link_.StartReply(rows.size() + 64);
      link_.AddString(std::string(rows.begin(), rows.end()));
      return send();
    }
    case link_code::kGetDefinition: {
      if (!items.Text(0, name)) return refuse(errc::kDomain);
      const WorkspaceDefinition definition = DefinitionOfName(ws_, name, false);
      const bool none = definition.code == -1 || definition.text.empty();
      link_.StartReply(definition.text.size() + 4096);
      link_.AddInt(definition.code);
      link_.AddString(none ? std::string() : definition.text);
      link_.AddInt(none ? 0 : int32_t(definition.time));
      link_.AddInt(none ? 0 : int32_t(definition.date));
      return send();
    }
    case link_code::kFixDefinition: {
      if (!items.Text(0, text) || !items.Int(1, a) || !items.Text(2, name)) return refuse(errc::kDomain);
      int32_t errorLine = -1;
      const int code = FixEditedText(ws_, text, a == 1, name, false, errorLine);
      link_.AddInt(code);
      link_.AddInt(errorLine);
      return send();
    }
    case link_code::kCountSymbols:
      link_.AddInt(int32_t(SymbolRecordCount(ws_)));
      return send();
    case link_code::kBeginSymbols:
    case link_code::kEndSymbols:
      symbolCursor_ = 0;
      return send();
    case link_code::kNextSymbol:
      // The cursor is the server's own: a record that has gone since the
      // last step is simply passed.
      symbolCursor_ = NextUsedSymbol(ws_, symbolCursor_);
      link_.AddHandle(int32_t(symbolCursor_));
      return send();
    case link_code::kFindSymbol: {
      if (!items.Text(0, name)) return refuse(errc::kDomain);
      int64_t found = 0;
      if (name.size() <= kLongestName)
        found = FindSymbolRecord(ws_, reinterpret_cast<const uint8_t*>(name.data()), uint32_t(name.size()));
      link_.AddHandle(int32_t(found));
      return send();
    }
    case link_code::kGetSymbolName:
    case link_code::kGetNameClass:
    case link_code::kGetValueFlags:
    case link_code::kIsChartable:
    case link_code::kGetExternalDeclaration:
    case link_code::kGetVariableType: {
      if (!items.Int(0, a)) return refuse(errc::kDomain);
      const int64_t r = record(a);
      switch (h.code) {
        case link_code::kGetSymbolName:
          link_.AddString(SymbolNameOf(ws_, r));
          break;
        case link_code::kGetNameClass:
          link_.AddInt(SymbolNameClass(ws_, r));
          break;
        case link_code::kGetValueFlags:
          link_.AddInt(SymbolValueFlags(ws_, r));
          break;
        case link_code::kIsChartable:
          link_.AddInt(SymbolIsChartable(ws_, r) ? 1 : 0);
          break;
        case link_code::kGetExternalDeclaration:
          link_.AddString(ExternalDeclarationText(ws_, r, kDeclarationRoom));
          break;
        default:
          link_.AddInt(int32_t(VariableTypeWord(ws_, r)));
          break;
      }
      return send();
    }
    case link_code::kHasLatentExpression:
      link_.AddInt(HasLatentExpression(ws_) ? 1 : 0);
      return send();
    case link_code::kGetMountEntryWidth:
      link_.AddInt(MountRowWidth());
      return send();
    case link_code::kGetMountTable:
      link_.AddString(MountTableText(ws_));
      return send();
    case link_code::kSetMountTable:
      // Exactly the table: nothing shorter is padded, nothing longer cut.
      if (!items.Text(0, text)) return refuse(errc::kDomain);
      if (!ReplaceMountTable(ws_, text)) return refuse(errc::kLength);
      return send();
    case link_code::kGetStopLines: {
      if (!items.Text(0, name) || !items.Int(1, a)) return refuse(errc::kDomain);
      std::vector<uint8_t> flags(size_t(std::clamp(a, int32_t(0), kMostStopLines)));
      if (StopLineFlags(ws_, name, flags) != 0) {
        link_.AddInt(-1);
        return send();
      }
      std::vector<int32_t> lines;
      for (size_t i = 1; i < flags.size(); ++i)
        if (flags[i]) lines.push_back(int32_t(i));
      link_.StartReply(lines.size() * 24 + 64);
      link_.AddInt(int32_t(lines.size()));
      for (int32_t line : lines) link_.AddInt(line);
      return send();
    }
    case link_code::kSetStopLine:
      if (!items.Text(0, name) || !items.Int(1, a) || !items.Int(2, b)) return refuse(errc::kDomain);
      link_.AddInt(SetStopLineFlag(ws_, name, a, b != 0));
      return send();
    case link_code::kIsSIDamaged:
      link_.AddInt(StateIndicatorDamaged(ws_) ? 1 : 0);
      return send();
    case link_code::kGetSIText: {
      if (!items.Int(0, a) || !items.Int(1, b) || !items.Int(2, c)) return refuse(errc::kDomain);
      const auto si = StateIndicatorHostText(ws_, a, b != 0 ? 1 : 0, c != 0, pair_);
      if (si) {
        link_.StartReply(si->size() + 64);
        link_.AddString(*si);
      } else {
        link_.AddItem(link_item::kString, nullptr);
      }
      return send();
    }
    case link_code::kFetchVariable:
    case link_code::kGetVariableValue: {
      if (!items.Int(0, a)) return refuse(errc::kDomain);
      std::vector<uint8_t> value;
      int code = VariableExchangeArray(ws_, record(a), value, kLargestValueSent);
      if (code == errc::kWsFull) code = errc::kSystemLimit;
      if (code == 0) link_.StartReply(value.size() + 4096);
      if (h.code == link_code::kFetchVariable) link_.AddInt(code);
      link_.AddItem(link_item::kArray, code == 0 ? value.data() : nullptr);
      return send();
    }
    default:
      return false;
  }
}

int ServerTask::TaskEditRequest(const std::string& name, int mode, int afterError) {
  std::string hostName;
  for (char c : name) hostName += char(InternalToHostChar(uint8_t(c), pair_));
  Flush();
  return OnLink([&] {
    link_.StartRequest(link_code::kRequestEdit);
    link_.AddString(hostName);
    link_.AddInt(mode);
    link_.AddInt(afterError);
    // The editor the program waits for waits for a person: an ending of
    // this process reaches the client while it is open.
    EndingWatch watch;
    link_.Transact();
    NoteAttention();
    for (;;) {
      const LinkHeader& h = ReceiveTellingAnEnding(watch);
      if (h.code == link_code::kEndSession) EndFromClient();
      if (h.code != link_code::kEditDone) {
        DispatchClientRequest(h);
        continue;
      }
      NoteAttention();
      const int result = link_.ItemCount() > 0 && link_.ItemKind(0) == link_item::kInteger ? link_.GetInt(0) : 0;
      link_.StartReply();
      link_.Send();
      link_.RetireReply();
      return result;
    }
  });
}

}  // namespace zelk
