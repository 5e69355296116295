// The list box, edit field and combo box objects.
#include "wi/forms/qwi_edits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "components/controls/combo_box.h"
#include "components/lists/list_box.h"
#include "components/text/rich_edit.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "platform/framework/pane.h"
#include "platform/framework/theme_painter.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"
#include "wi/model/qwi_tables.h"

namespace zelk {

namespace {

constexpr int32_t kBlack = 0;
constexpr int32_t kWhite = 0xFFFFFF;
// The longest item a list or combo box takes; a longer one is refused.
constexpr size_t kMaxItem = 1023;
constexpr uint32_t kMaxComboText = 1023;
// The edit's style bit that keeps its scroll bars shown while there is
// nothing to scroll.
constexpr int32_t kEditBarsStay = 0x40000;

void StoreWord(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }

// A control's texts (the screen set) as a character matrix of the
// interpreter's characters, one row per text padded with blanks; 4 (with the size needed told to the
// task) when it does not fit.
int CharacterMatrixResult(QwiObj* object, const std::vector<std::string>& rows, uint8_t* result,
                          int64_t room) {
  size_t width = 0;
  for (const std::string& row : rows) width = std::max(width, row.size());
  const uint64_t count = uint64_t(rows.size()) * width;
  const uint64_t bytes = 20 + ((count + 3) & ~uint64_t(3));
  if (bytes > 0x7FFFFFFF) return qwi_error::kWsFull;
  if (int64_t(bytes) > room) {
    if (object->ownerTask != nullptr) object->ownerTask->SetPendingResult(uint32_t(bytes));
    return qwi_error::kWsFull;
  }
  StoreWord(result, 0);
  StoreWord(result + 4, uint32_t(bytes));
  StoreWord(result + 8, 0x80000u | xarray::kCharacter);
  StoreWord(result + 12, uint32_t(rows.size()));
  StoreWord(result + 16, uint32_t(width));
  uint8_t* at = result + 20;
  for (const std::string& row : rows) {
    for (size_t k = 0; k < width; ++k)
      *at++ = k < row.size() ? ScreenToInternalChar(uint8_t(row[k])) : uint8_t(' ');
  }
  while ((at - result) % 4 != 0) *at++ = 0;
  return 0;
}

// An integer vector of the values.
int IntVectorResult(QwiObj* object, const std::vector<int32_t>& values, uint8_t* result,
                    int64_t room) {
  const uint64_t bytes = 16 + 4 * uint64_t(values.size());
  if (bytes > 0x7FFFFFFF) return qwi_error::kWsFull;
  if (int64_t(bytes) > room) {
    if (object->ownerTask != nullptr) object->ownerTask->SetPendingResult(uint32_t(bytes));
    return qwi_error::kWsFull;
  }
  StoreWord(result, 0);
  StoreWord(result + 4, uint32_t(bytes));
  StoreWord(result + 8, 0x40000u | xarray::kInteger);
  StoreWord(result + 12, uint32_t(values.size()));
  for (size_t k = 0; k < values.size(); ++k) StoreWord(result + 16 + 4 * k, uint32_t(values[k]));
  return 0;
}

// The items of a list argument, in the screen set of the controls' text: a character vector
// cut at every CR (the piece after the last one an item too, an empty
// vector none), or a character matrix, one item per row with all its
// columns.  12 for anything else; 20, with the reason told, for an item
// longer than kMaxItem.
int ReadItems(QwiTaskSite* task, QwiArg argument, std::vector<std::string>& items) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape) || shape.type != xarray::kCharacter) return qwi_error::kDomain;
  if (shape.rank != 1 && shape.rank != 2) return qwi_error::kDomain;
  const uint8_t* data = argument.array + xarray::kHeaderBytes + 4 * shape.rank;
  // Each item as it will come back, or the whole list refused with the
  // reason told.
  int refused = 0;
  auto item = [&](const uint8_t* from, size_t n) {
    std::string text;
    if (refused == 0 && n > kMaxItem) {
      if (task != nullptr)
        task->ReportFailure("An item holds at most " + std::to_string(kMaxItem) + " characters; item " +
                            std::to_string(items.size() + 1) + " has " + std::to_string(n) + ".");
      refused = qwi_error::kLength;
    }
    if (refused == 0)
      refused = QwiScreenTextOfCharacters(task, std::string_view(reinterpret_cast<const char*>(from), n), text);
    items.push_back(std::move(text));
  };
  try {
    if (shape.rank == 2) {
      const size_t width = shape.shape[1];
      for (uint32_t row = 0; row < shape.shape[0]; ++row) item(data + size_t(row) * width, width);
      return refused;
    }
    if (shape.count == 0) return 0;
    size_t start = 0;
    for (size_t k = 0; k < shape.count; ++k) {
      if (data[k] == 13) {
        item(data + start, k - start);
        start = k + 1;
      }
    }
    item(data + start, size_t(shape.count) - start);
  } catch (const std::bad_alloc&) {
    return qwi_error::kFileIo;
  }
  return refused;
}

// Scroll-bar style bits shared by the list and the edits: 16 the vertical
// bar, 64 the horizontal one; `autoBit` tells the bars' hiding while there
// is nothing to scroll off: hiding when `autoBitHides`, else staying.
int ScrollStyle(const CScrollBars& bars, int32_t autoBit, bool autoBitHides) {
  int32_t style = 0;
  const int32_t which = bars.GetScrollBars();
  if (which & 2) style |= 16;
  if (which & 1) style |= 64;
  bool horizontal = false, vertical = false;
  bars.GetAutoHide(horizontal, vertical);
  if (((style & 16) && vertical == autoBitHides) || ((style & 64) && horizontal == autoBitHides)) style |= autoBit;
  return style;
}

void SetScrollStyle(CScrollBars& bars, int32_t style, int32_t autoBit, bool autoBitHides) {
  bars.SetScrollBars(((style & 16) ? 2 : 0) | ((style & 64) ? 1 : 0));
  const bool hide = ((style & autoBit) != 0) == autoBitHides;
  bars.SetAutoHide(hide, hide);
}

// The control's border on (1) or off (0): 12 for anything but a boolean.
int SetBorderFlag(BorderStyleOwner& control, QwiArg argument) {
  bool flag = false;
  if (XArrayGetBool(argument.array, argument.bytes, flag) != 0) return qwi_error::kDomain;
  control.BorderStyle.Set(flag ? 1 : 0);
  return 0;
}

// The colours of a text control: the foreground to its font (black by
// default), the background to the control (white by default).
int SetTextColours(QwiObj* object, TControl& control, QwiArg argument) {
  int32_t fore = 0, back = 0;
  if (int code = QwiResolveColours(object, argument, fore, back); code != 0) return code;
  control.Font.Get()->SetColor(fore == qwi::kColourDefault ? kBlack : fore);
  control.Color.Set(back == qwi::kColourDefault ? kWhite : back);
  return 0;
}

// The style word of an edit component (see QwiTextArea::Style).
int32_t EditStyle(TRichEdit& edit, int32_t barsBit, bool barsBitHides, bool keepsTabs, bool keepFlag20000) {
  int32_t style = ScrollStyle(edit, barsBit, barsBitHides);
  const int32_t alignment = edit.GetAlignment();
  if (alignment == 1) style |= 1;
  if (alignment == -1) style |= 2;
  if (edit.GetWordWrap() || keepsTabs) style |= 4;
  if (edit.GetWordWrap()) style |= 32;
  if (!edit.GetDisplayFlag()) style |= 0x400;
  if (edit.GetReadOnly()) style |= 0x1000;
  if (keepsTabs) style |= 0x2000;
  if (keepFlag20000) style |= 0x20000;
  return style;
}

void SetEditStyle(TRichEdit& edit, int32_t style, int32_t barsBit, bool barsBitHides) {
  switch (style & 3) {
    case 0: edit.Alignment.Set(-2); break;
    case 1: edit.Alignment.Set(1); break;
    case 2: edit.Alignment.Set(-1); break;
    default: break;
  }
  edit.WordWrap.Set((style & 4) != 0 && (style & 32) != 0);
  SetScrollStyle(edit, style, barsBit, barsBitHides);
  edit.DisplayFlag.Set((style & 0x400) == 0);
  edit.ReadOnly.Set((style & 0x1000) != 0);
  edit.wants_tab = (style & 0x2000) != 0;
  edit.Refresh();
}

}  // namespace

namespace qwi {

int ReadTextInt(QwiArg argument, int32_t& value) {
  const int code = XArrayGetInt(argument.array, argument.bytes, value);
  return code == 0 ? 0 : code == qwi_error::kWsFull ? qwi_error::kDomain : code;
}

}  // namespace qwi

// --- List ----------------------------------------------------------------------------

QwiListBox::QwiListBox(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = 6;
  TListBox* list = MakeComponent<TListBox>(this, parentObject);
  // The list comes with a vertical bar only; a horizontal one is made too
  // (out of use) so that the style can ask for either.
  if (list->GetHorizontalBar() == nullptr) {
    const int32_t inUse = list->GetScrollBars();
    list->CreateScrollBars(0, -1, true, -1, 0, true, true);
    list->SetScrollBars(inUse);
  }
  list->BorderStyle.Set(1);
}

TListBox* QwiListBox::List() const { return dynamic_cast<TListBox*>(nativeControl); }

int QwiListBox::Style() const {
  TListBox* list = List();
  int32_t style = ScrollStyle(*list, 128, false);
  if (list->GetMultiSelect()) style |= 1;
  if (list->GetHidePartialRows()) style |= 2;
  return style;
}

void QwiListBox::SetStyle(int32_t style) {
  TListBox* list = List();
  list->MultiSelect.Set((style & 1) != 0);
  list->SetHidePartialRows((style & 2) != 0);
  SetScrollStyle(*list, style, 128, false);
}

int QwiListBox::Get(int member, uint8_t* result, int64_t room) {
  TListBox* list = List();
  if (list == nullptr) return QwiVisctrl::Get(member, result, room);
  switch (member) {
    case 11: {
      std::vector<std::string> rows;
      const TListBoxStrings& items = list->Items();
      for (int32_t k = 0; k < items.GetCount(); ++k) rows.push_back(items.Get(k).ToStdString());
      return CharacterMatrixResult(this, rows, result, room);
    }
    case 2: {
      std::vector<int32_t> chosen;
      if (list->GetMultiSelect()) {
        for (int32_t k = 0; k < list->Items().GetCount(); ++k) {
          if (list->GetSelected(k)) chosen.push_back(k + 1);
        }
      } else if (const int32_t index = list->GetItemIndex(); index >= 0) {
        chosen.push_back(index + 1);
      }
      return IntVectorResult(this, chosen, result, room);
    }
    case 12: return XArrayMakeBool(result, list->GetBorderStyle() != 0);
    case 13: return XArrayMakeInt(result, Style());
    case 165: return XArrayMakeInt(result, 1 + std::max(list->GetTopIndex(), 0));
    default: return QwiVisctrl::Get(member, result, room);
  }
}

int QwiListBox::SetValue(QwiArg argument) {
  TListBox* list = List();
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return qwi_error::kDomain;
  const int32_t count = list->Items().GetCount();
  if (list->GetMultiSelect()) {
    // Numbers as a simple vector or as the scalars that follow the member.
    std::vector<double> numbers(std::max<uint64_t>(shape.count, 1));
    uint32_t given = 0;
    for (int32_t k = 0; k < count; ++k) list->SetSelected(k, false);
    if (shape.count > 0) {
      if (int code = QwiReadNumbers(argument, numbers.data(), uint32_t(numbers.size()), given);
          code != 0)
        return code;
    }
    for (uint32_t k = 0; k < given; ++k) {
      const double number = numbers[k];
      if (number != std::floor(number) || number < -2147483648.0 || number > 2147483647.0)
        return qwi_error::kDomain;
      const int32_t index = int32_t(number);
      if (index == -1) {
        for (int32_t j = 0; j < count; ++j) list->SetSelected(j, true);
        break;
      }
      if (index >= 1 && index <= count) list->SetSelected(index - 1, true);
    }
    list->Refresh();
    return 0;
  }
  if (shape.count == 0) {
    for (int32_t k = 0; k < count; ++k) list->SetSelected(k, false);
  } else {
    if (shape.count != 1) return qwi_error::kDomain;
    int32_t index = 0;
    if (XArrayGetIntAt(argument.array, argument.bytes, index, 0) != 0) return qwi_error::kDomain;
    if (index >= 1 && index <= count) list->SetItemIndex(index - 1);
  }
  list->Refresh();
  return 0;
}

int QwiListBox::Set(int member, QwiArg argument) {
  TListBox* list = List();
  if (list == nullptr) return QwiVisctrl::Set(member, argument);
  switch (member) {
    case 11: {
      std::vector<std::string> items;
      if (int code = ReadItems(ownerTask, argument, items); code != 0) return code;
      list->Clear();
      for (const std::string& item : items) list->Items().Add(AnsiString(item));
      return 0;
    }
    case 2: return SetValue(argument);
    case 12: return SetBorderFlag(*list, argument);
    case 13: {
      int32_t style = 0;
      if (int code = qwi::ReadTextInt(argument, style); code != 0) return code;
      SetStyle(style);
      return 0;
    }
    case 14: return SetTextColours(this, *list, argument);
    case 165: {
      int32_t first = 0;
      if (int code = qwi::ReadTextInt(argument, first); code != 0) return code;
      list->TopIndex.Set(first - 1);
      return 0;
    }
    default: return QwiVisctrl::Set(member, argument);
  }
}

void QwiListBox::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int member : {11, 2, 13, 12, 21, 165}) memberFlags[member] = 1;
  eventFlags[23] = 1;
}

void QwiListBox::ChangeClosure(TObject*) { NotifyChange(); }

void QwiListBox::HookEvent(int code) {
  if (code == 23) {
    if (TListBox* list = List()) list->OnChange.Set(this, &QwiListBox::ChangeClosure);
    return;
  }
  QwiVisctrl::HookEvent(code);
}

// --- Text areas ----------------------------------------------------------------------

void QwiUseControlTextSize(TRichEdit* edit) { edit->Font.Get()->Size.Set(ThemePainter::kControlFontSize); }

QwiTextArea::QwiTextArea(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject, bool keepsTabs,
                         int32_t barsBit, bool barsBitHides)
    : QwiVisctrl(task, objectName, parentObject),
      keepsTabs(keepsTabs),
      barsBit_(barsBit),
      barsBitHides_(barsBitHides) {}

TRichEdit* QwiTextArea::TextEdit() const { return dynamic_cast<TRichEdit*>(nativeControl); }

int QwiTextArea::Style() const { return EditStyle(*TextEdit(), barsBit_, barsBitHides_, keepsTabs, keepFlag20000); }

void QwiTextArea::SetStyle(int32_t style) {
  keepsTabs = (style & 0x2000) != 0;
  keepFlag20000 = (style & 0x20000) != 0;
  SetEditStyle(*TextEdit(), style, barsBit_, barsBitHides_);
}

int QwiTextArea::Get(int member, uint8_t* result, int64_t room) {
  TRichEdit* edit = TextEdit();
  if (edit == nullptr) return QwiVisctrl::Get(member, result, room);
  const bool method = QwiIsMethod(member);
  if (method && room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
  switch (member) {
    case 0: return QwiGetEditText(edit, result, room, false);
    case 63: return QwiGetEditText(edit, result, room, true);
    case 7: return QwiGetEditSelection(edit, result, room);
    case 12: return XArrayMakeBool(result, edit->GetBorderStyle() != 0);
    case 13: return XArrayMakeInt(result, Style());
    case 26: return XArrayMakeInt(result, edit->GetMaxLength());
    case 77: return XArrayMakeBool(result, edit->CanUndo());
    case 263: edit->Clear(); break;
    case 266:
    case 267:
    case 272:
      if (int code = QwiEditClipboard(ownerTask, edit, member); code != 0) return code;
      break;
    case 297: edit->Undo(); break;
    default: return QwiVisctrl::Get(member, result, room);
  }
  return XArrayMakeEmptyMatrix(result);
}

int QwiTextArea::Set(int member, QwiArg argument) {
  TRichEdit* edit = TextEdit();
  if (edit == nullptr) return QwiVisctrl::Set(member, argument);
  switch (member) {
    case 0:
    case 63: {
      // The program's own change of the text is no change the user made.
      programChange_ = true;
      const int code = QwiSetEditText(ownerTask, edit, argument, member == 63);
      programChange_ = false;
      edit->SetModified(false);
      return code;
    }
    case 7: return QwiSetEditSelection(edit, argument);
    case 12: return SetBorderFlag(*edit, argument);
    case 13: {
      int32_t style = 0;
      if (int code = qwi::ReadTextInt(argument, style); code != 0) return code;
      SetStyle(style);
      return 0;
    }
    case 14: return SetTextColours(this, *edit, argument);
    case 26: {
      int32_t limit = 0;
      if (int code = qwi::ReadTextInt(argument, limit); code != 0) return code;
      edit->MaxLength.Set(limit);
      return 0;
    }
    default: return QwiVisctrl::Set(member, argument);
  }
}

void QwiTextArea::ChangeClosure(TObject*) {
  TRichEdit* edit = TextEdit();
  if (edit == nullptr || programChange_ || !edit->GetModified()) return;
  NotifyChange();
  edit->SetModified(false);
}

void QwiTextArea::HookEvent(int code) {
  TRichEdit* edit = TextEdit();
  if (edit != nullptr && code == 23) {
    edit->OnChange.Set(this, &QwiTextArea::ChangeClosure);
    return;
  }
  QwiVisctrl::HookEvent(code);
}

// --- Edit ----------------------------------------------------------------------------

QwiEdit::QwiEdit(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiTextArea(task, objectName, parentObject, false, kEditBarsStay, false) {
  classNumber = 7;
  TRichEdit* edit = MakeComponent<TRichEdit>(this, parentObject);
  QwiUseControlTextSize(edit);
  edit->WordWrap.Set(false);
  edit->ScrollBars.Set(0);
}

// The caption is the text.
int QwiEdit::Get(int member, uint8_t* result, int64_t room) {
  if (member == qwi::kMemberCaption && Edit() != nullptr) return QwiTextArea::Get(0, result, room);
  return QwiTextArea::Get(member, result, room);
}

int QwiEdit::Set(int member, QwiArg argument) {
  if (member == qwi::kMemberCaption && Edit() != nullptr) return QwiTextArea::Set(0, argument);
  return QwiTextArea::Set(member, argument);
}

void QwiEdit::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int member : {0, 63, 7, 13, 12, 77, 21, 26, 263, 266, 267, 272, 297}) memberFlags[member] = 1;
  eventFlags[23] = eventFlags[22] = 1;
}

void QwiEdit::LimitClosure(TObject*) { NotifyLimit(); }

void QwiEdit::HookEvent(int code) {
  TRichEdit* edit = Edit();
  if (edit != nullptr && code == 22) {
    edit->OnMaxLengthExceeded.Set(this, &QwiEdit::LimitClosure);
    return;
  }
  QwiTextArea::HookEvent(code);
}

// --- Combo ---------------------------------------------------------------------------

QwiCombo::QwiCombo(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = 17;
  MakeComponent<TComboBox>(this, parentObject);
}

TComboBox* QwiCombo::Combo() const { return dynamic_cast<TComboBox*>(nativeControl); }

int QwiCombo::Get(int member, uint8_t* result, int64_t room) {
  TComboBox* combo = Combo();
  if (combo == nullptr) return QwiVisctrl::Get(member, result, room);
  switch (member) {
    case 0: return QwiScreenTextResult(result, combo->GetText(), room);
    case 2: {
      std::vector<int32_t> chosen;
      if (const int32_t index = combo->GetItemIndex(); index >= 0) chosen.push_back(index + 1);
      return IntVectorResult(this, chosen, result, room);
    }
    case 11: {
      return CharacterMatrixResult(this, combo->ItemTexts(), result, room);
    }
    case 13: {
      const int32_t style = combo->GetStyle();
      return XArrayMakeInt(result, style == 1 || style == 2 ? style : 0);
    }
    case 26: return XArrayMakeInt(result, 0);
    default: return QwiVisctrl::Get(member, result, room);
  }
}

int QwiCombo::Set(int member, QwiArg argument) {
  TComboBox* combo = Combo();
  if (combo == nullptr) return QwiVisctrl::Set(member, argument);
  switch (member) {
    case 0: {
      std::string text;
      if (int code = QwiReadScreenText(ownerTask, argument, kMaxComboText, text); code != 0) return code;
      combo->Text.Set(AnsiString(text));
      return 0;
    }
    case 2: {
      QwiArrayShape shape;
      if (!QwiReadShape(argument, shape)) return qwi_error::kDomain;
      if (shape.count == 0) {
        combo->SelectNone();
        return 0;
      }
      int32_t index = 0;
      if (int code = qwi::ReadTextInt(argument, index); code != 0) return code;
      combo->ItemIndex.Set(index - 1);
      return 0;
    }
    case 11: {
      std::vector<std::string> items;
      if (int code = ReadItems(ownerTask, argument, items); code != 0) return code;
      combo->Clear();
      for (const std::string& item : items) combo->Items.Add(AnsiString(item));
      return 0;
    }
    case 13: {
      int32_t style = 0;
      if (int code = qwi::ReadTextInt(argument, style); code != 0) return code;
      if ((style & 3) != 3) combo->Style.Set(style & 3);
      return 0;
    }
    case 14: return SetTextColours(this, *combo, argument);
    case 26: {
      int32_t ignored = 0;
      return qwi::ReadTextInt(argument, ignored);
    }
    default: return QwiVisctrl::Set(member, argument);
  }
}

void QwiCombo::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int member : {0, 11, 2, 13, 26, 21, 7, 63}) memberFlags[member] = 1;
  eventFlags[23] = 1;
}

void QwiCombo::ChangeClosure(TObject*) { NotifyChange(); }

void QwiCombo::HookEvent(int code) {
  if (code == 23) {
    if (TComboBox* combo = Combo()) combo->OnChange.Set(this, &QwiCombo::ChangeClosure);
    return;
  }
  QwiVisctrl::HookEvent(code);
}

// --- the makers ------------------------------------------------------------------------

QwiObj* QwiMakeListBox(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiListBox(task, name, parent);
}
QwiObj* QwiMakeEdit(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiEdit(task, name, parent);
}
QwiObj* QwiMakeCombo(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiCombo(task, name, parent);
}

}  // namespace zelk
