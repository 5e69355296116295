// Program text to UTF-8 and back, for the interface objects.
#include "wi/model/qwi_host_text.h"

#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "wi/model/qwi_arrays.h"

namespace zelk {

int QwiHostTextOfCharacters(QwiTaskSite* task, std::string_view internal, HostTextUse use,
                            std::string& utf8) {
  std::string why;
  if (InternalToHostText(internal, use, utf8, &why)) return 0;
  if (task != nullptr) task->ReportFailure(why);
  return qwi_error::kDomain;
}

namespace {

// The characters of a text argument (a character scalar, vector or one-row
// matrix) as they lie: 0, or the code of QwiReadHostText.
int ReadCharacters(QwiTaskSite* task, QwiArg argument, uint32_t longest, std::string_view& internal) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape) || shape.type != xarray::kCharacter) return qwi_error::kDomain;
  if (shape.rank > 2 || (shape.rank == 2 && shape.shape[0] != 1)) return qwi_error::kRank;
  const uint64_t start = xarray::kHeaderBytes + 4 * uint64_t(shape.rank);
  if (start + shape.count > shape.length) return qwi_error::kDomain;
  if (shape.count > longest) {
    if (task != nullptr)
      task->ReportFailure("The text has " + std::to_string(shape.count) + " characters; at most " +
                          std::to_string(longest) + " are taken.");
    return qwi_error::kLength;
  }
  internal = std::string_view(reinterpret_cast<const char*>(argument.array + start), size_t(shape.count));
  return 0;
}

}  // namespace

int QwiReadHostText(QwiTaskSite* task, QwiArg argument, uint32_t longest, HostTextUse use,
                    std::string& utf8) {
  std::string_view internal;
  if (int code = ReadCharacters(task, argument, longest, internal); code != 0) return code;
  return QwiHostTextOfCharacters(task, internal, use, utf8);
}

int QwiScreenTextOfCharacters(QwiTaskSite* task, std::string_view internal, std::string& screen) {
  std::string why;
  if (InternalToScreenText(internal, screen, &why)) return 0;
  if (task != nullptr) task->ReportFailure(why);
  return qwi_error::kDomain;
}

int QwiReadScreenText(QwiTaskSite* task, QwiArg argument, uint32_t longest, std::string& screen) {
  std::string_view internal;
  if (int code = ReadCharacters(task, argument, longest, internal); code != 0) return code;
  return QwiScreenTextOfCharacters(task, internal, screen);
}

int QwiHostTextResult(uint8_t* result, std::string_view utf8, int64_t room) {
  return QwiRawText(result, HostTextToInternal(utf8), room);
}

int QwiHostTextListResult(const std::vector<std::string>& utf8, uint8_t* result, int64_t room) {
  if (utf8.empty()) return QwiRawText(result, {}, room);
  QwiNestedWriter writer(result, room, {uint32_t(utf8.size())});
  for (const std::string& text : utf8) {
    if (int code = writer.Commit(QwiHostTextResult(writer.Next(), text, writer.RoomLeft())); code != 0)
      return code;
  }
  return writer.Finish();
}

}  // namespace zelk
