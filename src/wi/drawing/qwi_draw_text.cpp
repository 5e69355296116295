// The text commands: "text" draws characters at a place and "textsize"
// measures them; both walk a text the same way, piece by piece and line by
// line.
#include "wi/drawing/qwi_draw_commands.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "components/graphics/canvas.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_members.h"

namespace zelk {

namespace {

using namespace qwi_error;
using namespace draw_internal;

constexpr size_t kTextPiece = 510;

// Walks a text the way "text" and "textsize" do: pieces of at most 510
// host characters between control characters.
struct TextWalk {
  int32_t lineHeight = 0;
  int32_t backWidth = 0;
  // piece(x, y, text) draws or measures and answers the piece's width.
  template <typename Piece>
  void Run(const std::string& chars, uint32_t rows, uint32_t columns, int32_t x0, int32_t y0,
           int32_t leftEdge, Piece piece, int32_t& maxX, int32_t& lines) {
    int32_t x = x0, y = y0;
    std::string pending;
    lines = chars.empty() ? 0 : 1;
    maxX = x0;
    auto flush = [&](bool move) {
      if (!pending.empty()) {
        const int32_t w = piece(x, y, pending);
        if (move) x += w;
        maxX = std::max(maxX, x + (move ? 0 : w));
      }
      pending.clear();
    };
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t c = 0; c < columns; ++c) {
        const uint8_t ch = uint8_t(chars[size_t(r) * columns + c]);
        switch (ch) {
          case 13:
            flush(false);
            y += lineHeight;
            x = x0;
            ++lines;
            break;
          case 10:
          case 138:
            flush(true);
            y += lineHeight;
            ++lines;
            break;
          case 141:
            flush(true);
            x = leftEdge;
            break;
          case 140: flush(true); break;
          case 8:
          case 136:
            flush(true);
            x = std::max(leftEdge, x - backWidth);
            break;
          default:
            pending.push_back(char(InternalToScreenChar(ch)));
            if (pending.size() >= kTextPiece) flush(true);
        }
      }
      if (rows > 1 && r + 1 < rows) {
        flush(false);
        y += lineHeight;
        x = x0;
        ++lines;
      }
    }
    flush(false);
  }
};

}  // namespace

int DrawCommands::Text() {
  const size_t n = args.size() + 1;
  if (n < 4 || n > 6) return kLength;
  if (n == 5) return kDomain;
  std::string chars;
  uint32_t rows = 0, columns = 0;
  if (!ReadCharacters(args[0], chars, rows, columns)) return kDomain;
  double y = 0, x = 0, extra = 0;
  if (ReadNumber(args[1], y) != 0 || ReadNumber(args[2], x) != 0) return kDomain;
  if (n == 6 && (ReadNumber(args[3], extra) != 0 || ReadNumber(args[4], extra) != 0)) return kDomain;
  const int32_t y0 = ctx.PixelY(y), x0 = ctx.PixelX(x);
  TBrush* brush = canvas->Brush();
  const int32_t style = brush->GetStyle(), colour = brush->Color();
  Graphics::TBitmap* pattern = brush->Bitmap();
  brush->SetBitmap(nullptr);
  if (canvas->clientFlags & 1u) {
    brush->SetStyle(0);
    brush->SetColor(ctx.textBackColour_);
  } else {
    brush->SetStyle(1);
  }
  struct Restore {
    TBrush* brush;
    int32_t style, colour;
    Graphics::TBitmap* pattern;
    ~Restore() {
      brush->SetStyle(style);
      brush->SetColor(colour);
      brush->SetBitmap(pattern);
    }
  } restore{brush, style, colour, pattern};
  if (chars.empty()) return 0;
  TextWalk walk;
  walk.lineHeight = canvas->TextHeight(std::string("MyMy"));
  walk.backWidth = canvas->TextWidth(std::string("M"));
  int32_t maxX = 0, lines = 0;
  walk.Run(chars, rows, columns, x0, y0, 0,
           [&](int32_t px, int32_t py, const std::string& piece) {
             canvas->TextOut(px, py, piece);
             return canvas->TextWidth(piece);
           },
           maxX, lines);
  return 0;
}

int DrawCommands::MeasureText() {
  // Texts are all checked before anything is measured.
  struct Item {
    std::string chars;
    uint32_t rows, columns;
  };
  std::vector<Item> texts;
  for (const QwiArg& arg : args) {
    Item item;
    if (!ReadCharacters(arg, item.chars, item.rows, item.columns)) return kDomain;
    texts.push_back(std::move(item));
  }
  if (canvas == nullptr) return kNonce;
  TextWalk walk;
  walk.lineHeight = canvas->TextHeight(std::string("MyMy"));
  walk.backWidth = canvas->TextWidth(std::string("M"));
  std::vector<std::pair<double, double>> sizes;
  for (const Item& item : texts) {
    int32_t maxX = 0, lines = 0;
    walk.Run(item.chars, item.rows, item.columns, 0, 0, 0,
             [&](int32_t, int32_t, const std::string& piece) { return canvas->TextWidth(piece); }, maxX,
             lines);
    if (item.rows > 1 || item.chars.empty()) lines = std::max<int32_t>(lines, int32_t(item.rows));
    const double h = double(walk.lineHeight) * lines, w = maxX;
    if (ctx.chartUnitsOn_ && ctx.chartUnits)
      sizes.emplace_back(ctx.chartUnits->pixelsToYLength(h), ctx.chartUnits->pixelsToXLength(w));
    else
      sizes.emplace_back(h / ctx.scaleY_, w / ctx.scaleX_);
  }
  uint8_t* out = QwiAllocLargeResult(ctx.owner_, 36 * uint64_t(sizes.size()) + 80);
  if (out == nullptr) return kFileIo;
  const int64_t room = 36 * int64_t(sizes.size()) + 80;
  if (sizes.size() == 1) {
    const double pair[2] = {sizes[0].first, sizes[0].second};
    return XArrayMakeFloatVector(out, pair, 2, room);
  }
  if (sizes.empty()) return XArrayMakeFloatVector(out, nullptr, 0, room);
  QwiNestedWriter writer(out, room, {uint32_t(sizes.size())});
  for (const auto& s : sizes) {
    const double pair[2] = {s.first, s.second};
    if (int code = writer.Commit(XArrayMakeFloatVector(writer.Next(), pair, 2, writer.RoomLeft()));
        code != 0)
      return code;
  }
  return writer.Finish();
}

}  // namespace zelk
