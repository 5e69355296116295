// The program's numbered windows (10 to 99) and the drawing of Toolbox call
// lists on the current window, for the task's port.  A numbered window is
// an ordinary Window or Document object named "{wn" and the number, made by
// the "new" request; here it gets its number, place, size, title, limits
// and frame, and is found again by its number.  Everything runs on the
// main thread.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/host_call_families.h"
#include "app/shell_window.h"
#include "base/toolbox_calls.h"
#include "components/application/application.h"
#include "components/dialogs/printer.h"
#include "components/graphics/canvas.h"
#include "components/model/form.h"
#include "components/text/rich_edit.h"
#include "host/calls/host_call_channel.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "platform/framework/window.h"
#include "wi/forms/qwi_windows.h"
#include "wi/tasks/qwi_factory.h"
#include "wi/tasks/qwi_host_windows.h"
#include "wi/tasks/qwi_task_port.h"

namespace zelk {

namespace {

constexpr int kWsFull = 4;
constexpr int kDomain = 12;
constexpr int kNotOffered = 24;
constexpr int kNotFound = 88;

constexpr int32_t kFirstHostWindow = 10;
constexpr int32_t kLastHostWindow = 99;
constexpr int32_t kPrinterPage = 2;
// Reads 1 to 99 answer a number for the window's drawing surface.
constexpr int32_t kPortBase = kToolboxPortBase;
// The most characters appended to a text control at once.
constexpr size_t kAppendPiece = 1000;
// The longest title kept.
constexpr int32_t kMostTitle = 255;
// The framework's limit for "none".
constexpr int32_t kNoSizeLimit = 16000;

namespace sub {
constexpr int32_t kCurrentWindow = 100;
constexpr int32_t kSelect = 105;
constexpr int32_t kSendBehind = 106;
constexpr int32_t kText = 112;
constexpr int32_t kWindowTable = 113;
constexpr int32_t kFontHeight = 117;
constexpr int32_t kTextSize = 118;
constexpr int32_t kWordWrap = 119;
constexpr int32_t kHighlight = 120;
constexpr int32_t kNothing = 122;
}  // namespace sub

// The settings of an open request.
namespace setting {
constexpr int kTop = 0, kLeft = 1, kBottom = 2, kRight = 3, kVisible = 4, kFrame = 5,
              kInFront = 6, kMinHeight = 9, kMinWidth = 10, kMaxHeight = 11, kMaxWidth = 12,
              kContents = 13, kBoxes = 14;
}  // namespace setting

TRichEdit* TextControlOf(QwiObj* object) {
  auto* document = dynamic_cast<QwiDocument*>(object);
  return document != nullptr ? document->textArea : nullptr;
}

TForm* FormOf(QwiObj* object) {
  return object != nullptr ? dynamic_cast<TForm*>(object->nativeControl) : nullptr;
}

int SingleInteger(const uint8_t* value, uint64_t bytes, int32_t& n) {
  return XArrayGetInt(value, bytes, n) == 0 ? 0 : kDomain;
}

}  // namespace

int32_t& QwiTaskPort::CurrentHostWindow() { return HostCallStateOf(task_).currentWindow; }

QwiObj* FindHostWindowObject(QwiSystem* system, int32_t number) {
  if (system == nullptr || number < kFirstHostWindow || number > kLastHostWindow) return nullptr;
  for (QwiObj* object = QwiNextObject(system); object != nullptr; object = QwiNextObject(object)) {
    if (object->classNumber == 0 && object->hostWindowNumber == number) return object;
  }
  return nullptr;
}

TForm* FindProgramHostWindow(QwiSystem* system, APLTask& task, int32_t number) {
  if (hostwindow::IsSession(number)) return task.shell ? task.shell->sessionWindow : nullptr;
  return FormOf(FindHostWindowObject(system, number));
}

int QwiTaskPort::HostWindowRead(int32_t subFunction, int32_t a2, uint8_t* result, uint64_t room) {
  if (subFunction >= 1 && subFunction <= kLastHostWindow) {
    if (room < xarray::kIntegerScalarBytes) return kWsFull;
    if (subFunction == kPrinterPage) {
      if (!Printer().Printing()) return kDomain;
    } else if (FindProgramHostWindow(system_.get(), task_, subFunction) == nullptr) {
      return kNotFound;
    }
    return XArrayMakeInt(result, kPortBase + subFunction);
  }
  switch (subFunction) {
    case sub::kCurrentWindow:
      if (room < xarray::kIntegerScalarBytes) return kWsFull;
      return XArrayMakeInt(result, CurrentHostWindow());
    case sub::kText: {
      TRichEdit* text = TextControlOf(FindHostWindowObject(system_.get(), a2));
      if (text == nullptr) return kNotFound;
      const int32_t length = text->GetTextLength();
      if (room < uint64_t(length) + 20) return kWsFull;
      return XArrayMakeBytes(result, text->GetTextPtr(), uint32_t(length), int64_t(room));
    }
    case sub::kWindowTable: {
      constexpr uint32_t kCount = 100;
      constexpr uint32_t kBytes = 16 + 4 * kCount;
      if (room < kBytes) return kWsFull;
      int32_t table[kCount] = {};
      if (task_.shell && task_.shell->sessionWindow) table[1] = 2;
      if (Printer().Printing()) table[2] = 1;
      for (int32_t n = kFirstHostWindow; n <= kLastHostWindow; ++n) {
        QwiObj* object = FindHostWindowObject(system_.get(), n);
        if (object != nullptr) table[n] = TextControlOf(object) != nullptr ? 2 : 1;
      }
      const uint32_t header[4] = {0, kBytes, 0x40000u | xarray::kInteger, kCount};
      std::memcpy(result, header, 16);
      std::memcpy(result + 16, table, sizeof table);
      return 0;
    }
    default:
      return kNotOffered;
  }
}

int QwiTaskPort::HostWindowWrite(int32_t subFunction, int32_t a2, const uint8_t* value,
                                 uint64_t bytes) {
  int32_t n = 0;
  switch (subFunction) {
    case sub::kCurrentWindow:
      if (SingleInteger(value, bytes, n) != 0) return kDomain;
      CurrentHostWindow() = n;
      return 0;
    case sub::kSelect:
    case sub::kSendBehind: {
      if (SingleInteger(value, bytes, n) != 0) return kDomain;
      TForm* form = FindProgramHostWindow(system_.get(), task_, n);
      if (form == nullptr) return kNotFound;
      // The window system here raises windows but cannot lower one: a
      // window sent behind stays where it is.
      if (subFunction == sub::kSelect) {
        form->Show();
        form->Select();
      }
      return 0;
    }
    case sub::kText: {
      QwiObj* object = FindHostWindowObject(system_.get(), a2);
      if (object == nullptr) return kNotFound;
      TRichEdit* text = TextControlOf(object);
      if (text == nullptr || bytes < 12 || value[8] != xarray::kCharacter) return kDomain;
      // The characters in ravel order, whatever the rank.
      const uint32_t rank = (uint32_t(value[10]) | uint32_t(value[11]) << 8) / 4;
      uint64_t count = 1;
      for (uint32_t k = 0; k < rank; ++k) {
        uint32_t extent;
        if (12 + 4 * uint64_t(k) + 4 > bytes) return kDomain;
        std::memcpy(&extent, value + 12 + 4 * k, 4);
        count *= extent;
      }
      const uint64_t start = 12 + 4 * uint64_t(rank);
      if (start + count > bytes) return kDomain;
      for (uint64_t done = 0; done < count;) {
        const size_t piece = size_t(std::min<uint64_t>(kAppendPiece, count - done));
        const int32_t end = text->GetTextLength();
        text->SetSelection(end, end);
        text->InsertText(value + start + done, int32_t(piece), -1);
        done += piece;
      }
      return 0;
    }
    case sub::kFontHeight:
    case sub::kTextSize:
    case sub::kWordWrap: {
      QwiObj* object = FindHostWindowObject(system_.get(), a2);
      if (object == nullptr) return kNotFound;
      TRichEdit* text = TextControlOf(object);
      if (text == nullptr || SingleInteger(value, bytes, n) != 0) return kDomain;
      if (subFunction == sub::kFontHeight) {
        text->Font.Get()->SetHeight(n);
      } else if (subFunction == sub::kTextSize) {
        text->Font.Get()->TextTraits()->size = int16_t(n);
        text->FontNameChanged();
      } else {
        text->SetWordWrap(n >= 0);
      }
      return 0;
    }
    case sub::kHighlight: {
      if (FindHostWindowObject(system_.get(), a2) == nullptr) return kNotFound;
      // The frame shows the active window; a program's highlight does not
      // change which one that is.
      return SingleInteger(value, bytes, n);
    }
    case sub::kNothing:
      return 0;
    default:
      return kNotOffered;
  }
}

int QwiTaskPort::CloseHostWindow(int32_t number) {
  if (number < kFirstHostWindow || number > kLastHostWindow) return kNotOffered;
  if (QwiObj* object = FindHostWindowObject(system_.get(), number)) object->Destroy();
  if (CurrentHostWindow() == number) CurrentHostWindow() = 1;
  return 0;
}

int QwiTaskPort::SetUpHostWindow(int32_t number, const int32_t* settings, const uint8_t* title,
                                 int32_t titleLength) {
  // The name the open request gave the object, in internal characters.
  std::string name;
  for (char c : "{wn" + std::to_string(number)) name.push_back(char(HostToInternalChar(uint8_t(c))));
  QwiObj* object = nullptr;
  for (QwiObj* o = QwiNextObject(system_.get()); o != nullptr; o = QwiNextObject(o)) {
    if (o->classNumber == 0 && o->name == name) {
      object = o;
      break;
    }
  }
  if (object == nullptr) return kDomain;
  object->hostWindowNumber = number;
  CurrentHostWindow() = number;
  TForm* form = FormOf(object);
  if (form == nullptr) return kDomain;
  form->HostWindowNumber = number;
  TRichEdit* text = TextControlOf(object);
  if (settings[setting::kContents] == 1 && text != nullptr) text->SetReadOnly(true);

  const int16_t top = int16_t(settings[setting::kTop]), left = int16_t(settings[setting::kLeft]);
  const int16_t bottom = int16_t(settings[setting::kBottom]);
  const int16_t right = int16_t(settings[setting::kRight]);
  form->MoveWindowTo(left, top);
  form->ResizeWindowTo(std::max(0, right - left), std::max(0, bottom - top));
  if (titleLength >= 0) {
    const int32_t length = std::min(titleLength, kMostTitle);
    form->SetCaption(AnsiString(std::string(reinterpret_cast<const char*>(title), size_t(length))));
  }
  // The limits of the user's resizing, set after the program's own size:
  // a maximum of 0 or less is no limit.
  auto most = [](int32_t v) { return v <= 0 ? kNoSizeLimit : int32_t(int16_t(v)); };
  form->SetMinMaxSize(os::Rect{std::max(0, int32_t(int16_t(settings[setting::kMinHeight]))),
                               std::max(0, int32_t(int16_t(settings[setting::kMinWidth]))),
                               most(settings[setting::kMaxHeight]),
                               most(settings[setting::kMaxWidth])});

  // The frame: kinds 0 and 8 resizable, 8 and 12 with a zoom box; bit 0 of
  // the last setting a close box.
  const int32_t frame = settings[setting::kFrame];
  const bool resizable = frame == 0 || frame == 8;
  const bool zoom = frame == 8 || frame == 12;
  const bool closeBox = (settings[setting::kBoxes] & 1) != 0;
  uint32_t attributes = form->GetAttributes();
  auto put = [&attributes](uint32_t bits, bool on) {
    attributes = on ? attributes | bits : attributes & ~bits;
  };
  put(window_attr::kResizable | window_attr::kSizeBox, resizable);
  put(window_attr::kZoomable, zoom);
  put(window_attr::kCloseBox, closeBox);
  form->SetAttributes(attributes);

  // Opened as a program's window is (its onOpen), then shown or hidden.
  const bool visible = settings[setting::kVisible] != 0;
  object->visible = visible;
  object->shownWithOpening = visible;
  QwiOpenObject(object);
  if (visible) {
    form->Show();
    if (settings[setting::kInFront] != 0) form->Select();
    // The new window is drawn before the call returns, so that drawing
    // that follows at once is not painted over by its first update.
    if (TApplication* application = TApplication::Application()) application->UpdateWindows();
  } else {
    form->Hide();
  }
  return 0;
}

}  // namespace zelk
