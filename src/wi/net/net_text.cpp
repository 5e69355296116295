// Program text to UTF-8 and back, for the network objects.
#include "wi/net/net_text.h"

#include "base/charset.h"
#include "base/unicode_map.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "wi/model/qwi_arrays.h"
#include "wi/net/web_text.h"

namespace zelk {
namespace {

// The code point a character goes out as; false for a code with no
// character (NUL, the control that codes 0 and 128 both stand for, is one).
bool WireCodePoint(uint8_t code, uint16_t& codePoint) {
  codePoint = HostTextCharacter(code);
  return codePoint != 0 || (kInternalCharacterSet[code] == 0 && (code & 0x7F) == 0);
}

bool IsControl(uint16_t codePoint) {
  return (codePoint < 0x20 && codePoint != '\t') || (codePoint >= 0x7F && codePoint < 0xA0);
}

}  // namespace

int NetTextOfCharacters(QwiTaskSite* task, std::string_view internal, NetTextUse use,
                        std::string& utf8) {
  std::string out;
  out.reserve(internal.size());
  for (size_t k = 0; k < internal.size(); ++k) {
    const uint8_t code = uint8_t(internal[k]);
    uint16_t codePoint = 0;
    std::string why;
    if (!WireCodePoint(code, codePoint))
      why = "The text cannot go whole to the network: its character " + std::to_string(k + 1) +
            " (⎕AV[⎕IO+" + std::to_string(code) + "]) has no Unicode equivalent.";
    else if (use == NetTextUse::kLine && IsControl(codePoint))
      why = "The text goes on one line of a header or a command, which its character " +
            std::to_string(k + 1) + " (the control character ⎕UCS " + std::to_string(codePoint) +
            ") would break.";
    else if (use == NetTextUse::kPath && codePoint == 0)
      why = "The text names a file, and no file name holds the NUL that is its character " +
            std::to_string(k + 1) + ".";
    if (!why.empty()) {
      if (task != nullptr) task->ReportFailure(why);
      return qwi_error::kDomain;
    }
    AppendUtf8(out, codePoint);
  }
  utf8 = std::move(out);
  return 0;
}

int ReadNetText(QwiTaskSite* task, QwiArg argument, uint32_t longest, NetTextUse use,
                std::string& utf8) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape) || shape.type != xarray::kCharacter) return qwi_error::kDomain;
  if (shape.rank > 2 || (shape.rank == 2 && shape.shape[0] != 1)) return qwi_error::kRank;
  const uint64_t start = xarray::kHeaderBytes + 4 * uint64_t(shape.rank);
  if (start + shape.count > shape.length) return qwi_error::kDomain;
  if (shape.count > longest) return qwi_error::kLength;
  const std::string_view internal(reinterpret_cast<const char*>(argument.array + start),
                                  size_t(shape.count));
  return NetTextOfCharacters(task, internal, use, utf8);
}

int NetTextResult(uint8_t* result, std::string_view utf8, int64_t room) {
  return QwiRawText(result, WebTextToInternal(utf8, "utf-8"), room);
}

int NetTextListResult(const std::vector<std::string>& utf8, uint8_t* result, int64_t room) {
  if (utf8.empty()) return QwiRawText(result, {}, room);
  QwiNestedWriter writer(result, room, {uint32_t(utf8.size())});
  for (const std::string& text : utf8) {
    if (int code = writer.Commit(NetTextResult(writer.Next(), text, writer.RoomLeft())); code != 0)
      return code;
  }
  return writer.Finish();
}

int ServerTextResult(uint8_t* result, std::string_view bytes, int64_t room, bool lineEndsAsCr) {
  const std::string text = WebTextToInternal(bytes, {});
  return QwiRawText(result, lineEndsAsCr ? CrLfToCr(text) : text, room);
}

int NetworkWaitRefused(QwiTaskSite* task) {
  if (task != nullptr)
    task->ReportFailure(
        "A request that waits on the network is made by the program's own ⎕WI only, not through \"set\" or the "
        "pairs given to \"new\".");
  return qwi_error::kDomain;
}

}  // namespace zelk
