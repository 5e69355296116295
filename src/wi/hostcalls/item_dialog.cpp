// Item dialogs built from a character matrix.
#include "wi/hostcalls/item_dialog.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/apl_task_local.h"
#include "app/host_call_families.h"
#include "components/controls/buttons.h"
#include "components/controls/edit.h"
#include "components/controls/label.h"
#include "components/model/form.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "platform/os/event.h"
#include "platform/os/key_codes.h"

namespace zelk {

namespace {

using namespace item_field;

// The hook tests answer the dialog with.
ItemDialogShownHook& ShownHook() {
  static ItemDialogShownHook hook;
  return hook;
}

// The largest frame side a dialog is made with: larger frames make no
// window.
constexpr int32_t kLargestSide = 8192;

int16_t Word16(const uint8_t* c) { return int16_t(uint16_t(c[0] << 8 | c[1])); }

void StoreWord32(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }

// The dialog's form: a control per item, each click hands its item to the
// definition's rules, and the controls then show the definition's values.
class ItemDialogForm : public TForm {
 public:
  // `texts`: each row's text as its control shows it (the screen set).
  ItemDialogForm(ItemDialogDefinition& definition, const HostRect16& bounds, const std::vector<std::string>& texts)
      : definition_(definition) {
    SetDescriptor("");
    SetLeft(bounds.left);
    SetTop(bounds.top);
    SetClientWidth(bounds.right - bounds.left);
    SetClientHeight(bounds.bottom - bounds.top);
    CloseClicksCancel = false;
    controls_.assign(definition.Rows(), nullptr);
    for (uint32_t row = 0; row < definition.Rows(); ++row) controls_[row] = MakeItem(row, texts[row]);
    // Return and Enter are a click on item 1 (the key rule of
    // ItemDialogFilter): the application presses the form's default button.
    if (!controls_.empty() && controls_[0] != nullptr) {
      const uint8_t* first = definition.Row(0);
      if (definition.Type(0) == item_type::kButton && first[kEnds] != 0) {
        static_cast<TButton*>(controls_[0])->Default.Set(true);
      } else {
        DefaultButton = controls_[0];
      }
    }
    ShowValues();
  }

  const std::vector<TControl*>& Controls() const { return controls_; }
  int32_t EndingItem() const { return ending_; }

  // The editable texts in the interpreter's characters, by row (empty for
  // other items).  A field holds no more than a result row does.
  std::vector<std::string> EditTexts() const {
    std::vector<std::string> texts(controls_.size());
    for (size_t row = 0; row < controls_.size(); ++row)
      if (auto* edit = dynamic_cast<TEdit*>(controls_[row]))
        texts[row] = ScreenToInternalString(edit->GetText().ToStdString());
    return texts;
  }

  void ItemClicked(TObject* sender) {
    const auto found = std::find(controls_.begin(), controls_.end(), sender);
    if (found == controls_.end()) return;
    const int32_t item = int32_t(found - controls_.begin()) + 1;
    const bool ends = definition_.Hit(item);
    ShowValues();
    if (ends && ending_ == 0) {
      ending_ = item;
      ModalResult = item;
    }
  }

 private:
  TControl* MakeItem(uint32_t row, const std::string& text) {
    const HostRect16 r = definition_.Rect(row);
    TControl* control = nullptr;
    switch (definition_.Type(row)) {
      case item_type::kButton:
        control = new TButton(this);
        break;
      case item_type::kCheckBox:
        control = new TCheckBox(this);
        break;
      case item_type::kRadioButton:
        control = new TRadioButton(this);
        break;
      case item_type::kEditText: {
        auto* edit = new TEdit(this);
        edit->SetMaxLength(kLongestText);
        control = edit;
        break;
      }
      default: {
        auto* label = new TLabel(this);
        label->AutoSize.Set(false);
        control = label;
        break;
      }
    }
    control->ParentControl.Set(this);
    if (definition_.Type(row) == item_type::kEditText) {
      control->SetText(AnsiString(text));
    } else {
      control->Caption.Set(AnsiString(text));
    }
    // Radio buttons follow their own groups (the definition's), not the
    // form's one group.
    if (auto* radio = dynamic_cast<TRadioButton*>(control)) LeaveEnclosingRadioGroup(radio);
    control->Left.Set(r.left);
    control->Top.Set(r.top);
    control->Width.Set(std::max(0, int32_t(r.right) - r.left));
    control->Height.Set(std::max(0, int32_t(r.bottom) - r.top));
    if (definition_.Disabled(row)) control->Enabled.Set(false);
    control->OnClick.Set(this, &ItemDialogForm::ItemClicked);
    return control;
  }

  void ShowValues() {
    for (uint32_t row = 0; row < controls_.size(); ++row) {
      const uint8_t type = definition_.Type(row);
      if (type != item_type::kCheckBox && type != item_type::kRadioButton) continue;
      const bool on = definition_.Row(row)[kValue] != 0;
      if (auto* check = dynamic_cast<TCheckBox*>(controls_[row])) check->SetChecked(on);
      if (auto* radio = dynamic_cast<TRadioButton*>(controls_[row])) radio->SetChecked(on);
    }
  }

  ItemDialogDefinition& definition_;
  std::vector<TControl*> controls_;
  int32_t ending_ = 0;
};

// The definition variable's value in the task's workspace: the offset of a
// character matrix owned by the symbol record at `symbol`, or 0.  Every
// offset is checked against the image, so a record that no longer holds
// the variable (the workspace changed under it) finds nothing.
uint32_t DefinitionValue(Workspace& ws, uint32_t symbol) {
  const uint64_t size = ws.size();
  if (symbol == 0 || uint64_t(symbol) + 8 > size) return 0;
  const uint32_t value = ws.u32(symbol + 4);
  if (value < 4 || uint64_t(value) + obj::kShape + 8 > size) return 0;
  if (ws.u32(value + obj::kBackPointer) != symbol ||
      (ws.u8(value + obj::kTag) & (obj::kFree | obj::kOwnerKindMask)) != obj::kOwnerSymbol)
    return 0;
  if (ws.u8(value + obj::kType) != etype::kCharacter || ws.u16(value + obj::kRankBytes) != 8)
    return 0;
  const uint64_t count =
      uint64_t(ws.u32(value + obj::kShape)) * uint64_t(ws.u32(value + obj::kShape + 4));
  if (uint64_t(value) + obj::kShape + 8 + count > size ||
      obj::kShape + 8 + count > ws.u32(value + obj::kSize))
    return 0;
  return value;
}

}  // namespace

// --- the definition ------------------------------------------------------------------

bool ItemDialogDefinition::Assign(const uint8_t* characters, uint32_t rows, uint32_t columns) {
  if (rows == 0 || columns < kLeastColumns) return false;
  bytes_.assign(characters, characters + uint64_t(rows) * columns);
  rows_ = rows;
  columns_ = columns;
  return true;
}

uint8_t ItemDialogDefinition::Type(uint32_t row) const {
  return uint8_t((Row(row)[kType] | Row(row)[kFlags]) & ~item_type::kDisabled);
}

bool ItemDialogDefinition::Disabled(uint32_t row) const {
  return ((Row(row)[kType] | Row(row)[kFlags]) & item_type::kDisabled) != 0;
}

HostRect16 ItemDialogDefinition::Rect(uint32_t row) const {
  const uint8_t* c = Row(row);
  return HostRect16{Word16(c), Word16(c + 2), Word16(c + 4), Word16(c + 6)};
}

std::string ItemDialogDefinition::Text(uint32_t row) const {
  const uint8_t* c = Row(row) + kText;
  const uint32_t most = std::min<uint32_t>(columns_ - kText, kLongestText);
  uint32_t n = 0;
  while (n < most && c[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(c), n);
}

bool ItemDialogDefinition::Hit(int32_t item) {
  if (item < 1 || uint32_t(item) > rows_) return false;
  const uint32_t row = uint32_t(item - 1);
  uint8_t* c = Row(row);
  const uint8_t type = Type(row);
  if (type == item_type::kCheckBox) {
    c[kValue] = c[kValue] != 0 ? 0 : 1;
  } else if (type == item_type::kRadioButton && c[kValue] == 0) {
    for (uint32_t other = 0; other < rows_; ++other) {
      uint8_t* o = Row(other);
      if (other != row && Type(other) == item_type::kRadioButton && o[kGroup] == c[kGroup] &&
          o[kValue] != 0) {
        o[kValue] = 0;
        break;
      }
    }
    c[kValue] = 1;
  }
  return c[kEnds] != 0;
}

void ItemDialogDefinition::MarkChosen(int32_t item) {
  if (item >= 1 && uint32_t(item) <= rows_) Row(uint32_t(item - 1))[kChosen] = 1;
}

uint64_t ItemDialogDefinition::ResultBytes(uint32_t rows) {
  return (20 + uint64_t(rows) * kResultColumns + 3) & ~uint64_t(3);
}

int ItemDialogDefinition::WriteResult(const std::vector<std::string>& editTexts,
                                      uint8_t* destination, int64_t room) const {
  const uint64_t length = ResultBytes(rows_);
  if (room < 0 || length > uint64_t(room) || length > UINT32_MAX) return xarray::kWsFull;
  std::memset(destination, 0, length);
  StoreWord32(destination + 4, uint32_t(length));
  StoreWord32(destination + 8, xarray::kCharacterMatrixType);
  StoreWord32(destination + 12, rows_);
  StoreWord32(destination + 16, kResultColumns);
  for (uint32_t row = 0; row < rows_; ++row) {
    uint8_t* out = destination + 20 + uint64_t(row) * kResultColumns;
    std::memcpy(out, Row(row), kText);
    const std::string text =
        Type(row) == item_type::kEditText && row < editTexts.size() ? editTexts[row] : Text(row);
    std::memcpy(out + kText, text.data(), std::min<size_t>(text.size(), kLongestText));
  }
  return 0;
}

// --- the dialog ----------------------------------------------------------------------

bool ItemDialogFilter(TForm* /*dialog*/, const os::Event& event, int32_t& item) {
  if (event.kind != os::EventKind::KeyDown && event.kind != os::EventKind::AutoKey) return false;
  if (event.char_code != 13 && event.char_code != 3) return false;
  item = 1;
  return true;
}

ItemDialogShownHook SetItemDialogShownHook(ItemDialogShownHook hook) {
  return std::exchange(ShownHook(), std::move(hook));
}

int ShowItemDialog(ItemDialogDefinition& definition, const HostRect16& bounds,
                   std::vector<std::string>& editTexts, std::string* why) {
  const int32_t width = int32_t(bounds.right) - bounds.left;
  const int32_t height = int32_t(bounds.bottom) - bounds.top;
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide)
    return xarray::kDomain;
  // Each text as its control shows it, every character as it will come
  // back; a text that cannot is refused before anything is shown.
  std::vector<std::string> texts(definition.Rows());
  for (uint32_t row = 0; row < definition.Rows(); ++row) {
    std::string reason;
    if (!InternalToScreenText(definition.Text(row), texts[row], &reason)) {
      if (why != nullptr) *why = "Item " + std::to_string(row + 1) + " of the dialog: " + reason;
      return xarray::kDomain;
    }
  }
  auto* form = new ItemDialogForm(definition, bounds, texts);
  form->Modal = true;
  // The hook runs from a copy: it may replace itself while it runs.
  if (const ItemDialogShownHook hook = ShownHook()) {
    form->Show();
    hook(ItemDialogView{form, form->Controls()});
  }
  form->ShowModal();
  if (TForm::BeingDestroyed() != form) {
    editTexts = form->EditTexts();
    const int32_t item = form->EndingItem();
    if (item != 0) definition.MarkChosen(item);
    delete form;
  }
  return 0;
}

int RunItemDialog(uint8_t* destination, int64_t room) {
  HostCallState& state = GetTaskHostCallState();
  if (state.dialogDefinition == 0) return xarray::kDomain;
  auto* task = dynamic_cast<APLTaskLocal*>(HostCallTask());
  if (task == nullptr || task->GetWorkspace() == nullptr) return hostcall::kNotOffered;
  Workspace& ws = *task->GetWorkspace();
  const uint32_t value = DefinitionValue(ws, state.dialogDefinition);
  if (value == 0) return xarray::kDomain;
  const uint32_t rows = ws.u32(value + obj::kShape);
  const uint32_t columns = ws.u32(value + obj::kShape + 4);
  ItemDialogDefinition definition;
  if (!definition.Assign(ws.at(value + obj::kShape + 8, uint64_t(rows) * columns), rows, columns))
    return xarray::kDomain;
  if (room < 0 || ItemDialogDefinition::ResultBytes(rows) > uint64_t(room)) return xarray::kWsFull;
  std::vector<std::string> editTexts;
  std::string why;
  if (int code = ShowItemDialog(definition, state.dialogBounds, editTexts, &why); code != 0) {
    state.failureReason = why;
    return code;
  }
  // The variable shows the values and chosen flags the dialog left (found
  // again: it is the same variable unless the workspace changed meanwhile).
  if (DefinitionValue(ws, state.dialogDefinition) == value) {
    for (uint32_t row = 0; row < rows; ++row) {
      uint8_t* target = ws.at(value + obj::kShape + 8 + uint64_t(row) * columns, columns);
      target[kValue] = definition.Row(row)[kValue];
      target[kChosen] = definition.Row(row)[kChosen];
    }
  }
  return definition.WriteResult(editTexts, destination, room);
}

}  // namespace zelk
