// The session control codes on a session text.
#include "app/session_control_codes.h"

#include <algorithm>
#include <array>

namespace zelk {

namespace {

// The colours of codes 101 to 108: black, white, red, green, blue, cyan,
// dark red and yellow as 0x00BBGGRR.
constexpr std::array<uint32_t, 8> kOutputColours = {0x000000, 0xFFFFFF, 0x0000FF, 0x008000,
                                                     0xFF0000, 0xFFFF00, 0x000080, 0x00FFFF};

std::string& CaretLine(SessionCursorText& text) { return text.lines[size_t(text.line)]; }

}  // namespace

uint32_t SessionOutputColour(int code) {
  return code >= 101 && code <= 108 ? kOutputColours[size_t(code - 101)] : 0;
}

void PlaceSessionCursor(SessionCursorText& text, int32_t column, int32_t line) {
  column = std::clamp(column, 0, kWidestCursorColumn);
  if (line < 0) line = text.line;
  while (int32_t(text.lines.size()) <= line) text.lines.emplace_back();
  std::string& target = text.lines[size_t(line)];
  if (int32_t(target.size()) < column) target.append(size_t(column) - target.size(), ' ');
  text.line = line;
  text.column = column;
}

SessionControlEffect ApplySessionControl(SessionCursorText& text, int code) {
  SessionControlEffect effect;
  const int32_t line = text.line, column = text.column;
  switch (code) {
    case 1:
      text = SessionCursorText{};
      effect.clearedAll = true;
      break;
    case 2:
      text.line = 0;
      text.column = 0;
      break;
    case 3:
      text.column = 0;
      break;
    case 4: PlaceSessionCursor(text, column, line - 1); break;
    case 5: PlaceSessionCursor(text, column, line + 1); break;
    case 6: PlaceSessionCursor(text, column - 1, line); break;
    case 7: PlaceSessionCursor(text, column + 1, line); break;
    case 10:
      if (size_t(column) < CaretLine(text).size()) CaretLine(text).resize(size_t(column));
      break;
    case 11:
      if (size_t(column) < CaretLine(text).size()) CaretLine(text).resize(size_t(column));
      text.lines.resize(size_t(line) + 1);
      break;
    case 16: PlaceSessionCursor(text, column, line); break;
    case 17:
      text.lines.insert(text.lines.begin() + line, std::string());
      PlaceSessionCursor(text, column, line);
      break;
    case 18:
      if (size_t(column) < CaretLine(text).size()) CaretLine(text).erase(size_t(column), 1);
      break;
    case 19:
      CaretLine(text).insert(std::min(size_t(column), CaretLine(text).size()), 1, ' ');
      break;
    case 35:
      effect.beep = true;
      break;
    default:
      if (code >= 101 && code <= 108) effect.colour = SessionOutputColour(code);
      break;
  }
  return effect;
}

}  // namespace zelk
