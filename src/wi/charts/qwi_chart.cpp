// The Chart and Series objects: every member reads or writes a field of
// the chart control or of one series record; a change redraws the chart
// unless the program has suspended its update.
#include "wi/charts/qwi_chart.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/charset.h"
#include "base/unicode_map.h"
#include "components/dialogs/file_dialogs.h"
#include "components/dialogs/printer.h"
#include "components/graphics/canvas.h"
#include "components/graphics/fonts.h"
#include "components/graphics/metafile.h"
#include "components/model/control.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_error_text.h"
#include "host/files/host_paths.h"
#include "platform/gfx/pict_codec.h"
#include "wi/drawing/qwi_draw.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"

namespace zelk {
namespace {

using namespace qwi_error;

namespace member {
inline constexpr int kEnabled = 5, kVisible = 6, kCaption = 8, kBorder = 12, kStyle = 13, kColour = 14,
                     kUpdate = 15, kPicture = 35, kMargin = 55, kBitmap = 75, kWorkArea = 106, kType = 173,
                     kMonochrome = 174, kBarWidth = 175, kSubtitle = 176, kNote = 177, kXScale = 178,
                     kYAltScale = 180, kXMajorTicks = 181, kYAltMinorTicks = 186, kXIntercept = 187,
                     kXAltIntercept = 188, kYIntercept = 189, kXLabels = 190, kYAltLabels = 192,
                     kXAxisLabel = 193, kYAltAxisLabel = 195, kColourTitle = 196, kColourLegend = 200,
                     kFontTitle = 201, kFontLegend = 204, kPlaceTitle = 205, kPlaceNote = 206,
                     kPlaceLegend = 207, kLineWidth = 208, kAxisWidth = 209, kGridWidth = 210,
                     kXLogScale = 211, kYAltLogScale = 213, kValues = 214, kXValues = 215, kYValues = 216,
                     kHighValues = 217, kLowValues = 218, kOpenValues = 219, kCloseValues = 220,
                     kMarker = 221, kFillMarker = 222, kColourMarker = 223, kUseAltScale = 224,
                     kLineType = 225, kFillPattern = 226, kCopy = 266, kHide = 270, kShow = 278,
                     kPrint = 283, kDraw = 318, kSave = 324, kChartToPoint = 336, kPointToChart = 337,
                     kChartAltToPoint = 338, kPointToChartAlt = 339;
}  // namespace member

constexpr uint32_t kLongestText = 999;
constexpr int32_t kNoColour = -1;
constexpr int32_t kDefaultColour = -2;

constexpr const char* kChartTypeNames[] = {"line",       "scatter",  "bar",        "stair",
                                           "area",       "hilo",     "candle",     "stackedbar",
                                           "horizbar",   "horizstackedbar", "pie", "mixed"};
constexpr int32_t kSeriesKinds = 7;  // a series may be one of the first seven kinds
constexpr const char* kPlacementNames[] = {"top",    "topleft",    "topright", "bottom", "bottomleft",
                                           "bottomright", "left", "right"};
// The markers' characters as Unicode code points, marker 1 to 14.
constexpr uint32_t kMarkerCodePoints[14] = {0x2B,   0xD7,   0x2A,   0x25CB, 0x233D, 0x2296, 0x2206,
                                            0x2207, 0x22C4, 0x2395, 0x2191, 0x2193, 0x2190, 0x2192};

std::string Lowered(std::string text) {
  for (char& c : text) c = char(std::tolower(uint8_t(c)));
  return text;
}

// A name argument (type, placement), lowered; 12 for anything else or a
// name longer than `limit`.
int ReadName(QwiArg argument, uint32_t limit, std::string& name) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return kDomain;
  if (shape.count == 0 && (shape.type == xarray::kCharacter || shape.type != xarray::kNested)) {
    name.clear();
    return 0;
  }
  if (XArrayGetStringAlloc(argument.array, argument.bytes, name) != 0 || name.size() > limit) return kDomain;
  name = Lowered(name);
  return 0;
}

// A string member: an empty vector clears it, a character array becomes
// the text the chart draws (the screen set), every character as it will
// come back, or refused with the reason told.
int ReadText(QwiTaskSite* task, QwiArg argument, std::string& text) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return kDomain;
  if (shape.count == 0 && shape.rank <= 1) {
    text.clear();
    return 0;
  }
  const int code = QwiReadScreenText(task, argument, kAnyLength, text);
  return code == kFileIo || code == kRank ? code : (code != 0 ? kDomain : 0);
}

int ReadFlag(QwiArg argument, bool& flag) {
  return XArrayGetBool(argument.array, argument.bytes, flag) != 0 ? kDomain : 0;
}

int ReadInt(QwiArg argument, int32_t& value) {
  return XArrayGetInt(argument.array, argument.bytes, value) != 0 ? kDomain : 0;
}

// A numeric scalar, vector or one-row matrix as doubles: 12 for characters
// and nested arrays, 16 for another shape, 68 when memory is short.
int ReadNumberList(QwiArg argument, std::vector<double>& values) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return kDomain;
  // Numbers given to ⎕WI after the member's name come as a vector of
  // scalars.
  const bool scalars = shape.type == xarray::kNested && shape.rank == 1;
  if (shape.type != xarray::kBoolean && shape.type != xarray::kInteger && shape.type != xarray::kFloat && !scalars)
    return kDomain;
  if (shape.rank > 2 || (shape.rank == 2 && shape.shape[0] != 1)) return kRank;
  try {
    values.assign(size_t(shape.count), 0.0);
  } catch (const std::bad_alloc&) {
    return kFileIo;
  }
  for (uint64_t i = 0; i < shape.count; ++i) {
    bool failed = false;
    values[size_t(i)] = XArrayElementAsFloat(i, argument.array, argument.bytes, failed);
    if (failed) return kDomain;
  }
  return 0;
}

// Exactly `n` numbers: 20 for another count.
int ReadExactly(QwiArg argument, double* values, uint32_t n) {
  std::vector<double> list;
  if (int code = ReadNumberList(argument, list); code != 0) return code == kRank ? kLength : code;
  if (list.size() != n) return kLength;
  std::copy(list.begin(), list.end(), values);
  return 0;
}

// A result written into the room given; when it does not fit the request
// is told how long it is (and asks again with room enough).
int Fits(QwiObj* object, int code, uint64_t needed) {
  if (code == kWsFull && object->ownerTask != nullptr) object->ownerTask->SetPendingResult(uint32_t(needed));
  return code;
}

int FloatsResult(QwiObj* object, uint8_t* result, int64_t room, const double* values, size_t n) {
  return Fits(object, XArrayMakeFloatVector(result, values, n, room), 24 + 8 * uint64_t(n));
}

int FloatsResult(QwiObj* object, uint8_t* result, int64_t room, const std::vector<double>& values) {
  return FloatsResult(object, result, room, values.data(), values.size());
}

int TextResult(QwiObj* object, uint8_t* result, int64_t room, const std::string& text) {
  return Fits(object, QwiScreenTextResult(result, text, room), 24 + uint64_t(text.size()));
}

int LabelsResult(QwiObj* object, uint8_t* result, int64_t room, const std::vector<std::string>& labels) {
  uint64_t bytes = 64;
  for (const std::string& label : labels) bytes += 24 + label.size();
  return Fits(object, QwiScreenTextListResult(&labels, result, room), bytes);
}

// Labels from a nested vector of texts, a character matrix (a row each),
// a character vector split at each carriage return, or an empty array;
// every character as it will come back, or refused with the reason told.
int ReadLabels(QwiTaskSite* task, QwiArg argument, std::vector<std::string>& labels) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return kDomain;
  labels.clear();
  try {
    if (shape.type == xarray::kNested && shape.rank == 1) {
      std::vector<QwiArg> items;
      if (!QwiNestedItems(argument, items)) return kFileIo;
      for (const QwiArg& item : items) {
        std::string text;
        if (int code = QwiReadScreenText(task, item, kAnyLength, text); code != 0) {
          labels.clear();
          return code == kDomain || code == kFileIo ? code : kDomain;
        }
        labels.push_back(std::move(text));
      }
      return 0;
    }
    if (shape.type != xarray::kCharacter || shape.rank > 2) {
      if (shape.count == 0 && shape.rank == 1) return 0;
      return kDomain;
    }
    const uint8_t* data = argument.array + xarray::kHeaderBytes + 4 * shape.rank;
    if (shape.rank == 2) {
      const uint32_t rows = shape.shape[0], columns = shape.shape[1];
      for (uint32_t r = 0; r < rows; ++r) {
        std::string_view row(reinterpret_cast<const char*>(data) + uint64_t(r) * columns, columns);
        while (!row.empty() && uint8_t(row.back()) == ch::kBlank) row.remove_suffix(1);
        std::string label;
        if (int code = QwiScreenTextOfCharacters(task, row.substr(0, kLongestText), label); code != 0) {
          labels.clear();
          return code;
        }
        labels.push_back(std::move(label));
      }
      return 0;
    }
    // A scalar or a vector: pieces between carriage returns.
    std::string_view text(reinterpret_cast<const char*>(data), size_t(shape.count));
    if (text.empty()) return 0;
    for (;;) {
      const size_t cr = text.find('\r');
      std::string label;
      if (int code = QwiScreenTextOfCharacters(task, text.substr(0, std::min<size_t>(cr, kLongestText)), label);
          code != 0) {
        labels.clear();
        return code;
      }
      labels.push_back(std::move(label));
      if (cr == std::string_view::npos) break;
      text.remove_prefix(cr + 1);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    labels.clear();
    return kFileIo;
  }
}

// The first colour of a colour argument: -1 (none) is 12 when `noneRefused`.
int FirstColour(QwiArg argument, int32_t& colour, int32_t* second = nullptr) {
  int32_t foreground = 0, background = 0;
  if (int code = QwiParseColours(argument, foreground, background); code != 0) return code;
  colour = foreground;
  if (second != nullptr) *second = background;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Chart

QwiChart::QwiChart(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = qwi_chart::kChartClass;
  TComponent* owner = parentObject != nullptr ? parentObject->nativeControl : nullptr;
  try {
    chart_ = new MChart(owner);
    if (LView* view = QwiParentView(owner)) chart_->ParentControl.Set(view);
  } catch (...) {
    delete chart_;
    throw 0;
  }
  nativeControl = chart_;
  font = &chart_->Font;
  autodraw = true;
}

void QwiChart::Redraw() {
  if (chart_ != nullptr && !chart_->UpdateSuspended) chart_->Refresh();
}

int QwiChart::Get(int member, uint8_t* result, int64_t room) {
  MChart& c = *chart_;
  double h = 1, v = 1;
  QwiScaleUnits(this, h, v, false);
  switch (member) {
    case member::kCaption: return TextResult(this, result, room, c.Title);
    case member::kBorder: return XArrayMakeBool(result, c.Border);
    case member::kStyle: return XArrayMakeInt(result, int32_t(c.Style));
    case member::kUpdate: return XArrayMakeBool(result, !c.UpdateSuspended);
    case member::kPicture: {
      std::unique_ptr<TMetafile> picture;
      try {
        picture = c.MakePicture();
      } catch (...) {
      }
      if (!picture) return kFileIo;
      std::vector<uint8_t> bytes;
      try {
        if (const gfx::Picture* recorded = picture->GetPicture()) bytes = gfx::WritePict(*recorded);
      } catch (...) {
        return kFileIo;
      }
      if (int64_t(bytes.size()) + 16 >= room - 256) {
        if (ownerTask != nullptr) ownerTask->SetPendingResult(uint32_t(bytes.size() + 16 + 256 + 8));
        return kWsFull;
      }
      const uint32_t words = uint32_t((bytes.size() + 3) / 4);
      const uint32_t header[4] = {0, 16 + 4 * words, 0x40000u | xarray::kInteger, words};
      std::memcpy(result, header, sizeof header);
      std::memset(result + 16, 0, 4 * size_t(words));
      if (!bytes.empty()) std::memcpy(result + 16, bytes.data(), bytes.size());
      return 0;
    }
    case member::kMargin: {
      const double values[4] = {c.MarginLeft / h, c.MarginRight / h, c.MarginTop / v, c.MarginBottom / v};
      return FloatsResult(this, result, room, values, 4);
    }
    case member::kBitmap: {
      std::unique_ptr<Graphics::TBitmap> bitmap;
      try {
        bitmap = c.MakeBitmap();
      } catch (...) {
      }
      if (!bitmap) return kFileIo;
      return QwiMatrixFromBitmap(this, result, bitmap.get(), room);
    }
    case member::kWorkArea: {
      const double values[4] = {c.PlotTop / v, c.PlotLeft / h,
                                (c.GetClientHeight() - c.PlotBottom - c.PlotTop) / v,
                                (c.GetClientWidth() - c.PlotRight - c.PlotLeft) / h};
      return FloatsResult(this, result, room, values, 4);
    }
    case member::kType:
      return TextResult(this, result, room, c.ChartType >= 0 && c.ChartType <= 11 ? kChartTypeNames[c.ChartType] : "unknown");
    case member::kMonochrome: return XArrayMakeBool(result, c.Monochrome);
    case member::kBarWidth: return XArrayMakeInt(result, c.BarWidth);
    case member::kSubtitle: return TextResult(this, result, room, c.Subtitle);
    case member::kNote: return TextResult(this, result, room, c.Note);
    case member::kXScale:
    case member::kXScale + 1:
    case member::kYAltScale: {
      const ChartRange& r = member == member::kXScale ? c.XScale : member == member::kYAltScale ? c.YAltScale : c.YScale;
      const double values[2] = {r.Min, r.Max};
      return FloatsResult(this, result, room, values, 2);
    }
    case member::kXMajorTicks:
    case member::kXMajorTicks + 1:
    case member::kXMajorTicks + 2:
    case member::kXMajorTicks + 3:
    case member::kXMajorTicks + 4:
    case member::kYAltMinorTicks: {
      const int k = member - member::kXMajorTicks;
      ChartAxisMarks* marks[3] = {&c.XMarks, &c.YMarks, &c.YAltMarks};
      return FloatsResult(this, result, room, k % 2 == 0 ? marks[k / 2]->MajorTicks : marks[k / 2]->MinorTicks);
    }
    case member::kXIntercept: return XArrayMakeFloat(result, c.YAxisAt);
    case member::kXAltIntercept: return XArrayMakeFloat(result, c.YAltAxisAt);
    case member::kYIntercept: return XArrayMakeFloat(result, c.XAxisAt);
    case member::kXLabels:
    case member::kXLabels + 1:
    case member::kYAltLabels: {
      const ChartAxisMarks* marks[3] = {&c.XMarks, &c.YMarks, &c.YAltMarks};
      const auto& labels = marks[member - member::kXLabels]->Labels;
      if (labels.empty()) return TextResult(this, result, room, "");
      return LabelsResult(this, result, room, labels);
    }
    case member::kXAxisLabel: return TextResult(this, result, room, c.XAxisLabel);
    case member::kXAxisLabel + 1: return TextResult(this, result, room, c.YAxisLabel);
    case member::kYAltAxisLabel: return TextResult(this, result, room, c.YAltAxisLabel);
    case member::kColourTitle:
    case member::kColourTitle + 1:
    case member::kColourTitle + 2:
    case member::kColourTitle + 3:
    case member::kColourLegend: {
      const int32_t colours[5] = {c.TitleColour, c.NoteColour, c.AxisColour, c.GridColour, c.LegendColour};
      return XArrayMakeInt(result, colours[member - member::kColourTitle]);
    }
    case member::kFontTitle:
    case member::kFontTitle + 1:
    case member::kFontTitle + 2:
    case member::kFontLegend: {
      const int k = member - member::kFontTitle;
      const TFont* own[4] = {c.TitleFont.get(), c.NoteFont.get(), c.AxisFont.get(), c.LegendFont.get()};
      const double ratios[4] = {c.TitleSizeRatio, c.NoteSizeRatio, c.AxisSizeRatio, c.LegendSizeRatio};
      const TFont& f = own[k] != nullptr ? *own[k] : c.Font;
      std::string fontName = f.GetName().ToStdString();
      if (Lowered(fontName) == "zelk upright") fontName = "ZELK Mac";
      if (room < int64_t(160 + fontName.size())) return Fits(this, kWsFull, 160 + fontName.size());
      QwiNestedWriter writer(result, room, {4});
      if (int code = writer.Commit(QwiHostTextResult(writer.Next(), fontName, writer.RoomLeft())); code != 0)
        return code;
      const double size = ratios[k] != 0 ? ratios[k] : double(std::abs(f.GetHeight()));
      if (int code = writer.Commit(XArrayMakeFloat(writer.Next(), size)); code != 0) return code;
      if (int code = writer.Commit(XArrayMakeInt(writer.Next(), f.GetStyle() & 15)); code != 0) return code;
      if (int code = writer.Commit(XArrayMakeString(writer.Next(), "mac", writer.RoomLeft())); code != 0)
        return code;
      return writer.Finish();
    }
    case member::kPlaceTitle:
    case member::kPlaceNote:
    case member::kPlaceLegend: {
      const int32_t place = member == member::kPlaceTitle  ? c.TitlePlacement
                            : member == member::kPlaceNote ? c.NotePlacement
                                                           : c.LegendPlacement;
      if (place == chart_placement::kNone) return TextResult(this, result, room, "");
      return TextResult(this, result, room, place >= 0 && place < 8 ? kPlacementNames[place] : "unknown");
    }
    case member::kLineWidth: return XArrayMakeInt(result, c.LineWidth);
    case member::kAxisWidth: return XArrayMakeInt(result, c.AxisWidth);
    case member::kGridWidth: return XArrayMakeInt(result, c.GridWidth);
    case member::kXLogScale: return XArrayMakeBool(result, c.XLogScale);
    case member::kXLogScale + 1: return XArrayMakeBool(result, c.YLogScale);
    case member::kYAltLogScale: return XArrayMakeBool(result, c.YAltLogScale);
    case member::kCopy:
      if (int code = QwiMayUseClipboard(ownerTask, ClipboardUse::kReplace); code != 0) return code;
      try {
        c.CopyToClipboard();
      } catch (...) {
        return kFileIo;
      }
      return XArrayMakeEmptyMatrix(result);
    case member::kPrint:
      if (int code = Print(); code != 0) return code;
      return XArrayMakeEmptyMatrix(result);
    default: return QwiVisctrl::Get(member, result, room);
  }
}

int QwiChart::Set(int member, QwiArg argument) {
  switch (member) {
    case member::kDraw: return Draw(argument);
    case member::kSave: return Save(argument);
    case member::kChartToPoint:
    case member::kPointToChart:
    case member::kChartAltToPoint:
    case member::kPointToChartAlt: return Convert(member, argument);
    default: break;
  }
  // Members of the chart's own redraw it once they changed it; the others
  // belong to the control (and may destroy the object).
  const bool own = member == member::kCaption || member == member::kBorder || member == member::kStyle || member == 21 ||
                   member == member::kColour || member == member::kUpdate || member == member::kMargin ||
                   (member >= member::kType && member <= member::kYAltLogScale);
  if (!own) return QwiVisctrl::Set(member, argument);
  const int code = Assign(member, argument);
  if (code == 0) Redraw();
  return code;
}

int QwiChart::Assign(int member, QwiArg argument) {
  MChart& c = *chart_;
  double h = 1, v = 1;
  QwiScaleUnits(this, h, v, false);
  switch (member) {
    case member::kCaption: {
      std::string text;
      if (int code = ReadText(ownerTask, argument, text); code != 0) return code;
      c.Title = text;
      return 0;
    }
    case member::kBorder: return ReadFlag(argument, c.Border);
    case member::kStyle: {
      int32_t style = 0;
      if (int code = ReadInt(argument, style); code != 0) return code;
      c.Style = uint32_t(style);
      return 0;
    }
    case member::kColour: {
      int32_t foreground = 0, background = 0;
      if (int code = QwiResolveColours(this, argument, foreground, background); code != 0) return code;
      c.ForeColour = foreground == kDefaultColour ? 0 : foreground;
      c.BackColour = background == kDefaultColour ? 0xFFFFFF : background;
      return 0;
    }
    case member::kUpdate: {
      bool update = true;
      if (int code = ReadFlag(argument, update); code != 0) return code;
      c.UpdateSuspended = !update;
      return 0;
    }
    case member::kMargin: {
      double values[4];
      if (int code = ReadExactly(argument, values, 4); code != 0) return code;
      c.MarginLeft = ChartTrunc(values[0] * h);
      c.MarginRight = ChartTrunc(values[1] * h);
      c.MarginTop = ChartTrunc(values[2] * v);
      c.MarginBottom = ChartTrunc(values[3] * v);
      return 0;
    }
    case member::kWorkArea:
    case member::kXScale:
    case member::kXScale + 1:
    case member::kYAltScale:
    case member::kXAltIntercept: return kDomain;
    case member::kType: {
      std::string name;
      if (ReadName(argument, kLongestText, name) != 0) return kDomain;
      for (int32_t k = 0; k < 12; ++k) {
        if (name == kChartTypeNames[k]) {
          c.ChartType = k;
          return 0;
        }
      }
      return kDomain;
    }
    case member::kMonochrome: return ReadFlag(argument, c.Monochrome);
    case member::kBarWidth: {
      double value = 0;
      if (int code = ReadExactly(argument, &value, 1); code != 0) return code;
      c.BarWidth = ChartTrunc(value);
      return 0;
    }
    case member::kSubtitle: return ReadText(ownerTask, argument, c.Subtitle);
    case member::kNote: return ReadText(ownerTask, argument, c.Note);
    case member::kXMajorTicks:
    case member::kXMajorTicks + 1:
    case member::kXMajorTicks + 2:
    case member::kXMajorTicks + 3:
    case member::kXMajorTicks + 4:
    case member::kYAltMinorTicks: {
      std::vector<double> ticks;
      if (int code = ReadNumberList(argument, ticks); code != 0) return code;
      const int k = member - member::kXMajorTicks;
      ChartAxisMarks* marks[3] = {&c.XMarks, &c.YMarks, &c.YAltMarks};
      (k % 2 == 0 ? marks[k / 2]->MajorTicks : marks[k / 2]->MinorTicks) = std::move(ticks);
      return 0;
    }
    case member::kXIntercept:
    case member::kYIntercept: {
      double value = 0;
      if (int code = ReadExactly(argument, &value, 1); code != 0) return code;
      (member == member::kXIntercept ? c.XIntercept : c.YIntercept) = value;
      return 0;
    }
    case member::kXLabels:
    case member::kXLabels + 1:
    case member::kYAltLabels: {
      std::vector<std::string> labels;
      if (int code = ReadLabels(ownerTask, argument, labels); code != 0) return code;
      ChartAxisMarks* marks[3] = {&c.XMarks, &c.YMarks, &c.YAltMarks};
      marks[member - member::kXLabels]->Labels = std::move(labels);
      return 0;
    }
    case member::kXAxisLabel: return ReadText(ownerTask, argument, c.XAxisLabel);
    case member::kXAxisLabel + 1: return ReadText(ownerTask, argument, c.YAxisLabel);
    case member::kYAltAxisLabel: return ReadText(ownerTask, argument, c.YAltAxisLabel);
    case member::kColourTitle:
    case member::kColourTitle + 1:
    case member::kColourTitle + 2:
    case member::kColourTitle + 3:
    case member::kColourLegend: {
      int32_t colour = 0;
      if (int code = FirstColour(argument, colour); code != 0) return code;
      int32_t* colours[5] = {&c.TitleColour, &c.NoteColour, &c.AxisColour, &c.GridColour, &c.LegendColour};
      *colours[member - member::kColourTitle] = colour == kDefaultColour ? 0 : colour;
      return 0;
    }
    case member::kFontTitle:
    case member::kFontTitle + 1:
    case member::kFontTitle + 2:
    case member::kFontLegend: {
      const int k = member - member::kFontTitle;
      std::unique_ptr<TFont>* own[4] = {&c.TitleFont, &c.NoteFont, &c.AxisFont, &c.LegendFont};
      double* ratios[4] = {&c.TitleSizeRatio, &c.NoteSizeRatio, &c.AxisSizeRatio, &c.LegendSizeRatio};
      QwiArrayShape shape;
      if (!QwiReadShape(argument, shape)) return kDomain;
      std::vector<QwiArg> items;
      if (shape.type == xarray::kCharacter) {
        items.push_back(argument);
      } else if (shape.type == xarray::kNested && shape.rank == 1 && QwiNestedItems(argument, items)) {
        if (items.size() > 4) return kLength;
      } else {
        return kDomain;
      }
      // Everything is read before the font changes.
      std::string fontName;
      double size = 0;
      bool sizeGiven = false;
      int32_t style = 0;
      bool styleGiven = false;
      if (!items.empty()) {
        QwiArrayShape s;
        if (!QwiReadShape(items[0], s)) return kDomain;
        if (s.count != 0)
          if (int code = QwiReadHostText(ownerTask, items[0], kLongestText, HostTextUse::kLine, fontName); code != 0)
            return code == kLength ? kLength : kDomain;
      }
      if (items.size() >= 2) {
        QwiArrayShape s;
        if (!QwiReadShape(items[1], s)) return kDomain;
        if (s.count != 0) {
          if (XArrayGetFloatAt(items[1].array, items[1].bytes, size, 0) != 0) return kDomain;
          sizeGiven = true;
        }
      }
      if (items.size() >= 3) {
        QwiArrayShape s;
        if (!QwiReadShape(items[2], s)) return kDomain;
        if (s.count != 0) {
          if (XArrayGetInt(items[2].array, items[2].bytes, style) != 0) return kDomain;
          styleGiven = true;
        }
      }
      if (!*own[k]) {
        auto copy = std::make_unique<TFont>();
        copy->Assign(c.Font);
        *own[k] = std::move(copy);
      }
      TFont& f = **own[k];
      if (!fontName.empty()) f.SetName(AnsiString(Lowered(fontName) == "zelk upright" ? "ZELK Mac" : fontName));
      if (sizeGiven) {
        if (size > 1) {
          f.SetHeight(ChartTrunc(size));
          *ratios[k] = 0;
        } else {
          *ratios[k] = size;
        }
      }
      if (styleGiven) f.SetStyle(style & 15);
      return 0;
    }
    case member::kPlaceTitle:
    case member::kPlaceNote:
    case member::kPlaceLegend: {
      std::string name;
      if (ReadName(argument, kLongestText, name) != 0) return kDomain;
      int32_t place = -1;
      if (member == member::kPlaceLegend) {
        if (name == "top") place = chart_placement::kTop;
        else if (name == "left") place = chart_placement::kLeft;
        else if (name == "right") place = chart_placement::kRight;
        else if (name == "none" || name.empty()) place = chart_placement::kNone;
      } else {
        for (int32_t k = 0; k < 6; ++k)
          if (name == kPlacementNames[k]) place = k;
      }
      if (place < 0) return kDomain;
      (member == member::kPlaceTitle ? c.TitlePlacement
       : member == member::kPlaceNote ? c.NotePlacement
                                      : c.LegendPlacement) = place;
      return 0;
    }
    case member::kLineWidth: return ReadInt(argument, c.LineWidth);
    case member::kAxisWidth: return ReadInt(argument, c.AxisWidth);
    case member::kGridWidth: return ReadInt(argument, c.GridWidth);
    case member::kXLogScale: return ReadFlag(argument, c.XLogScale);
    case member::kXLogScale + 1: return ReadFlag(argument, c.YLogScale);
    case member::kYAltLogScale: return ReadFlag(argument, c.YAltLogScale);
    default: return QwiVisctrl::Set(member, argument);
  }
}

int QwiChart::Draw(QwiArg argument) {
  // The chart converts chart values for ('scale' 7) by the transforms of
  // its latest drawing, and draws the list over every drawing of itself.
  const int code = QwiVisctrl::Set(member::kDraw, argument);
  if (drawContext != nullptr && !drawContext->chartUnits) {
    auto units = std::make_unique<DrawChartUnits>();
    MChart* c = chart_;
    units->yToPixel = [c](double y) { return double(c->YToPixel(y)); };
    units->xToPixel = [c](double x) { return double(c->XToPixel(x)); };
    units->yLengthToPixels = [c](double h) { return double(c->YLengthToPixels(h)); };
    units->xLengthToPixels = [c](double w) { return double(c->XLengthToPixels(w)); };
    units->pixelsToYLength = [c](double n) { return c->PixelsToYLength(n); };
    units->pixelsToXLength = [c](double n) { return c->PixelsToXLength(n); };
    drawContext->chartUnits = std::move(units);
  }
  if (drawContext != nullptr && !chart_->DrawOver) {
    chart_->DrawOver = [this](TCanvas& canvas) {
      if (drawContext != nullptr && autodraw) drawContext->ReplayOn(&canvas);
    };
  }
  return code;
}

void QwiChart::NotifyPaint() { QwiFireEvent(this, qwi::kEventPaint); }

int QwiChart::Convert(int member, QwiArg argument) {
  double point[2];
  if (int code = ReadExactly(argument, point, 2); code != 0) return code;
  double h = 1, v = 1;
  QwiScaleUnits(this, h, v, false);
  MChart& c = *chart_;
  const bool alternate = member == member::kChartAltToPoint || member == member::kPointToChartAlt;
  c.AltScaleActive = alternate;
  double out[2];
  if (member == member::kChartToPoint || member == member::kChartAltToPoint) {
    out[0] = c.YToPixel(point[0]) / v;
    out[1] = c.XToPixel(point[1]) / h;
  } else {
    out[0] = c.PixelToY(ChartTrunc(point[0] * v));
    out[1] = c.PixelToX(ChartTrunc(point[1] * h));
  }
  c.AltScaleActive = false;
  uint8_t* place = QwiAllocLargeResult(this, 64);
  if (place == nullptr) return kFileIo;
  return XArrayMakeFloatVector(place, out, 2, 64);
}

int QwiChart::Save(QwiArg argument) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return kDomain;
  QwiArg nameArgument = argument;
  int kind = 0;  // a picture
  if (shape.type == xarray::kNested) {
    std::vector<QwiArg> items;
    if (shape.rank != 1 || !QwiNestedItems(argument, items)) return kDomain;
    if (items.size() != 2) return kLength;
    nameArgument = items[0];
    bool bitmap = false;
    if (ReadFlag(items[1], bitmap) != 0) return kDomain;
    kind = bitmap ? 2 : 0;
  }
  std::string given;
  QwiArrayShape nameShape;
  if (!QwiReadShape(nameArgument, nameShape)) return kDomain;
  if (nameShape.count != 0)
    if (int code = QwiReadHostText(ownerTask, nameArgument, kLongestText, HostTextUse::kPath, given); code != 0)
      return code == kLength ? kLength : kDomain;
  // A name in either form of a path, as every file name a program gives;
  // one that has no POSIX form is refused with the reason.
  std::string path;
  if (!given.empty() && !HostPathConvert(given, PathForm::kPosix, path)) {
    if (ownerTask != nullptr)
      ownerTask->ReportFailure("Cannot write the chart to " + given + ": the name is no path this system can use");
    return kFileIo;
  }
  // A name the program gave (not the user's choice in the dialog).
  QwiWrittenFiles written(ownerTask);
  const std::string named = path;  // what a failure's reason names
  if (!path.empty())
    if (int code = written.Confine(path); code != 0) return code;
  if (given.empty()) {
    try {
      TSaveDialog dialog;
      dialog.Filter = "PICT files|PICT";
      dialog.FileName = "";
      if (!dialog.Execute()) return 0;
      // The dialog answers a colon path.
      path = PosixFromColon(dialog.FileName.ToStdString().substr(0, kLongestText + 1));
    } catch (...) {
      return kFileIo;
    }
    kind = 0;
  }
  std::string failure;
  // A folder that is not there is the reason the user can act on, whatever
  // else (an empty chart) would keep the chart from being drawn.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat folderStatus {};
  if (::stat(folder.c_str(), &folderStatus) != 0)
    failure = HostErrorText(errno);
  else if (!S_ISDIR(folderStatus.st_mode))
    failure = HostErrorText(ENOTDIR);
  else if (chart_->SaveToFile(path, kind, &failure) == 0)
    return 0;
  if (ownerTask != nullptr)
    ownerTask->ReportFailure("Cannot write the chart to " + (named.empty() ? path : named) + ": " +
                             QwiTextAsNamed(ownerTask, failure, path, named));
  return kFileIo;
}

int QwiChart::Print() {
  if (!TakePrinterFlag()) return kFileLocked;
  struct Release {
    ~Release() { ReleasePrinterFlag(); }
  } release;
  TPrinter& printer = Printer();
  printer.jobTitle = name.empty() ? "Chart" : InternalToHostTextMarked(name, HostTextUse::kPath);
  printer.jobFolder = QwiPrintFolder(ownerTask);
  printer.jobRecord = &QwiPrintRecord(ownerTask);
  // A server session's pages are its own, noted as they take their name.
  printer.jobWatch = QwiPrintWatch(ownerTask);
  try {
    printer.BeginDoc();
  } catch (...) {
    if (ownerTask != nullptr)
      ownerTask->ReportFailure(printer.LastError().empty() ? "Cannot open the printer" : printer.LastError());
    return kFileIo;
  }
  // The chart fills the page's width or height, keeping its own shape.
  const int32_t pageW = printer.PageWidth.Get(), pageH = printer.PageHeight.Get();
  const int32_t cw = std::max<int32_t>(1, chart_->GetClientWidth()), ch = std::max<int32_t>(1, chart_->GetClientHeight());
  int32_t width = pageW, height = pageH;
  if (height > 0 && double(cw) / ch <= double(width) / height)
    width = ChartTrunc(height * double(cw) / ch);
  else
    height = ChartTrunc(width * double(ch) / cw);
  bool failed = false;
  try {
    if (width > 0 && height > 0) chart_->PaintOn(*printer.Canvas(), width, height);
    printer.EndDoc();
  } catch (...) {
    failed = true;
    try {
      printer.Abort();
    } catch (...) {
    }
  }
  // A page the destination did not take is kept as a file: the task is
  // told why and where.
  if (!printer.LastError().empty()) {
    if (ownerTask != nullptr) ownerTask->ReportFailure(printer.LastError());
    return kFileIo;
  }
  // Pages that took a file the user did not choose for them: he is told where.
  if (ownerTask != nullptr && !printer.PlaceNotice().empty()) ownerTask->TellUser(printer.PlaceNotice());
  return failed ? kFileIo : 0;
}

void QwiChart::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int m : {8, 12, 13, 15, 21, 35, 55, 75, 106, 266, 283, 324, 336, 337, 338, 339}) memberFlags[m] = 1;
  for (int m = member::kType; m <= member::kYAltLogScale; ++m) memberFlags[m] = 1;
}

// ---------------------------------------------------------------------------
// Series

int QwiSetSeriesValues(ChartSeries& series, QwiArg argument) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return kDomain;
  const bool scalars = shape.type == xarray::kNested && shape.rank == 1;
  if (shape.type != xarray::kBoolean && shape.type != xarray::kInteger && shape.type != xarray::kFloat && !scalars)
    return kDomain;
  if (shape.rank > 2) return kRank;
  // Where the x values and the values lie in the ravel.
  uint64_t n = shape.count;
  bool withX = false;
  uint64_t xStart = 0, xStep = 1, vStart = 0, vStep = 1;
  if (shape.rank == 2) {
    const uint64_t rows = shape.shape[0], columns = shape.shape[1];
    if (rows == 1) {
      n = columns;
    } else if (rows == 2) {
      n = columns;
      withX = true;
      vStart = columns;
    } else if (columns == 1) {
      n = rows;
    } else if (columns == 2) {
      n = rows;
      withX = true;
      xStep = vStep = 2;
      vStart = 1;
    } else {
      return kRank;
    }
  }
  std::vector<double> values, xValues;
  try {
    values.resize(size_t(n));
    if (withX) xValues.resize(size_t(n));
  } catch (const std::bad_alloc&) {
    return kFileIo;
  }
  for (uint64_t i = 0; i < n; ++i) {
    bool failed = false;
    values[size_t(i)] = XArrayElementAsFloat(vStart + i * vStep, argument.array, argument.bytes, failed);
    if (withX) xValues[size_t(i)] = XArrayElementAsFloat(xStart + i * xStep, argument.array, argument.bytes, failed);
    if (failed) return kDomain;
  }
  series.Values = std::move(values);
  series.HasValues = true;
  series.XValues = std::move(xValues);
  series.HasXValues = withX;
  return 0;
}

QwiSeries::QwiSeries(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiObj(task, parentObject) {
  classNumber = qwi_chart::kSeriesClass;
  auto* chart = dynamic_cast<QwiChart*>(parentObject);
  try {
    if (chart != nullptr && chart->Chart() != nullptr) {
      record_ = chart->Chart()->AddSeries();
    } else {
      ownRecord_ = std::make_unique<ChartSeries>();
      record_ = ownRecord_.get();
    }
    // Points without x values stand at 1, 2, ..., as the values read back.
    record_->FirstX = 1;
  } catch (...) {
    throw 0;
  }
  (void)objectName;
}

QwiSeries::~QwiSeries() {
  // A destroyed series is no longer drawn and no longer shapes the axes.
  if (ownRecord_ == nullptr && record_ != nullptr) {
    if (QwiChart* chart = ParentChart()) {
      chart->Chart()->RemoveSeries(record_);
      chart->Redraw();
    }
  }
  record_ = nullptr;
}

QwiChart* QwiSeries::ParentChart() const {
  auto* chart = dynamic_cast<QwiChart*>(parent);
  return chart != nullptr && chart->Chart() != nullptr ? chart : nullptr;
}

void QwiSeries::RedrawChart() {
  if (QwiChart* chart = ParentChart()) chart->Redraw();
}

int QwiSeries::Get(int member, uint8_t* result, int64_t room) {
  ChartSeries& s = *record_;
  switch (member) {
    case member::kEnabled: return XArrayMakeBool(result, s.Enabled);
    case member::kVisible: return XArrayMakeBool(result, s.Visible);
    case member::kCaption: return TextResult(this, result, room, s.HasCaption ? s.Caption : std::string());
    case member::kColour: return XArrayMakeInt(result, s.Colour);
    case member::kType:
      return TextResult(this, result, room, s.Kind >= 0 && s.Kind < kSeriesKinds ? kChartTypeNames[s.Kind] : "unknown");
    case member::kLineWidth: return XArrayMakeInt(result, s.LineWidth);
    case member::kValues: {
      const size_t n = size_t(s.HasXValues ? std::min(s.XCount(), s.Count()) : s.Count());
      const uint64_t bytes = 20 + 16 * uint64_t(n);
      if (bytes > 0x7FFFFFFF) return kFileIo;
      if (int64_t(bytes) > room) return Fits(this, kWsFull, bytes);
      uint8_t* out = result;
      const uint32_t header[5] = {0, uint32_t(20 + 16 * n), 0x80000u | xarray::kFloat, 2, uint32_t(n)};
      std::memcpy(out, header, sizeof header);
      uint8_t* at = out + sizeof header;
      for (size_t i = 0; i < n; ++i) {
        const double x = s.HasXValues ? s.XValues[i] : double(i + 1);
        std::memcpy(at + 8 * i, &x, 8);
        std::memcpy(at + 8 * (n + i), &s.Values[i], 8);
      }
      return 0;
    }
    case member::kXValues: return FloatsResult(this, result, room, s.HasXValues ? s.XValues : std::vector<double>{});
    case member::kYValues:
    case member::kCloseValues: return FloatsResult(this, result, room, s.HasValues ? s.Values : std::vector<double>{});
    case member::kHighValues: return FloatsResult(this, result, room, s.HighValues);
    case member::kLowValues: return FloatsResult(this, result, room, s.LowValues);
    case member::kOpenValues: return FloatsResult(this, result, room, s.OpenValues);
    case member::kMarker: {
      if (s.Marker < 1 || s.Marker > 14) return XArrayMakeBytes(result, nullptr, 0, room);
      const uint8_t character = UnicodeToInternalChar(kMarkerCodePoints[s.Marker - 1]);
      return XArrayMakeBytes(result, &character, 1, room);
    }
    case member::kFillMarker: return XArrayMakeBool(result, s.FillMarker);
    case member::kColourMarker: return XArrayMakeIntPair(result, s.MarkerColour, s.MarkerFillColour);
    case member::kUseAltScale: return XArrayMakeBool(result, s.UseAltScale);
    case member::kLineType: return XArrayMakeInt(result, s.LineType);
    case member::kFillPattern: return XArrayMakeInt(result, s.FillPattern);
    case member::kHide:
    case member::kShow:
      s.Visible = member == member::kShow;
      RedrawChart();
      return XArrayMakeEmptyMatrix(result);
    default: return QwiObj::Get(member, result, room);
  }
}

int QwiSeries::Set(int member, QwiArg argument) {
  const int code = Assign(member, argument);
  if (code != 0) return code;
  const bool always = member == member::kVisible || member == member::kEnabled;
  const bool ours = always || (member >= member::kType && member <= member::kFillPattern) ||
                    member == member::kCaption || member == member::kColour;
  if (ours && (always || (record_->Enabled && record_->Visible))) RedrawChart();
  return 0;
}

int QwiSeries::Assign(int member, QwiArg argument) {
  ChartSeries& s = *record_;
  switch (member) {
    case member::kEnabled: return ReadFlag(argument, s.Enabled);
    case member::kVisible: return ReadFlag(argument, s.Visible);
    case member::kCaption: {
      std::string text;
      if (int code = ReadText(ownerTask, argument, text); code != 0) return code;
      s.Caption = text;
      s.HasCaption = !text.empty();
      return 0;
    }
    case member::kColour: {
      int32_t colour = 0;
      if (int code = FirstColour(argument, colour); code != 0) return code;
      if (colour == kNoColour) return kDomain;
      s.Colour = colour;
      return 0;
    }
    case member::kType: {
      std::string name;
      if (ReadName(argument, 99, name) != 0) return kDomain;
      for (int32_t k = 0; k < kSeriesKinds; ++k) {
        if (name == kChartTypeNames[k]) {
          s.Kind = k;
          return 0;
        }
      }
      return kDomain;
    }
    case member::kLineWidth: {
      int32_t width = 0;
      if (ReadInt(argument, width) != 0 || width < 1) return kDomain;
      s.LineWidth = width;
      return 0;
    }
    case member::kValues: return QwiSetSeriesValues(s, argument);
    case member::kXValues:
    case member::kYValues:
    case member::kHighValues:
    case member::kLowValues:
    case member::kOpenValues:
    case member::kCloseValues: {
      std::vector<double> values;
      if (int code = ReadNumberList(argument, values); code != 0) return code;
      switch (member) {
        case member::kXValues:
          s.XValues = std::move(values);
          s.HasXValues = true;
          break;
        case member::kHighValues:
          s.HighValues = std::move(values);
          s.HasHigh = true;
          break;
        case member::kLowValues:
          s.LowValues = std::move(values);
          s.HasLow = true;
          break;
        case member::kOpenValues:
          s.OpenValues = std::move(values);
          s.HasOpen = true;
          break;
        default:
          s.Values = std::move(values);
          s.HasValues = true;
          break;
      }
      return 0;
    }
    case member::kMarker: {
      QwiArrayShape shape;
      if (!QwiReadShape(argument, shape)) return kDomain;
      if (shape.type != xarray::kCharacter) return kDomain;
      if (shape.rank > 1) return kRank;
      if (shape.count > 1) return kLength;
      int32_t marker = 0;
      if (shape.count == 1) {
        const uint8_t c = argument.array[xarray::kHeaderBytes + 4 * shape.rank];
        if (c != ch::kBlank) {
          marker = -1;
          for (int32_t k = 0; k < 14; ++k)
            if (c == UnicodeToInternalChar(kMarkerCodePoints[k])) marker = k + 1;
          if (marker < 0) return kDomain;
        }
      }
      s.Marker = marker;
      s.MarkerSet = true;
      return 0;
    }
    case member::kFillMarker: return ReadFlag(argument, s.FillMarker);
    case member::kColourMarker: {
      int32_t first = 0, second = 0;
      if (int code = FirstColour(argument, first, &second); code != 0) return code;
      if (first == kNoColour) return kDomain;
      s.MarkerColour = first;
      s.MarkerFillColour = (second == -1 || second == -2 || second == -3) ? first : second;
      return 0;
    }
    case member::kUseAltScale: return ReadFlag(argument, s.UseAltScale);
    case member::kLineType:
    case member::kFillPattern: {
      int32_t value = 0;
      const int32_t most = member == member::kLineType ? 4 : 6;
      if (ReadInt(argument, value) != 0 || value < 0 || value > most) return kDomain;
      if (member == member::kLineType) {
        s.LineType = value;
        s.LineTypeSet = true;
      } else {
        s.FillPattern = value;
        s.FillPatternSet = true;
      }
      return 0;
    }
    default: return QwiObj::Set(member, argument);
  }
}

void QwiSeries::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiObj::Describe(memberFlags, eventFlags);
  for (int m : {5, 6, 8, 14, 173, 208, 270, 278}) memberFlags[m] = 1;
  for (int m = member::kValues; m <= member::kFillPattern; ++m) memberFlags[m] = 1;
}

QwiObj* QwiMakeChart(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiChart(task, name, parent);
}

QwiObj* QwiMakeSeries(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiSeries(task, name, parent);
}

}  // namespace zelk
