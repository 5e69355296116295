// The System object's own members.  Everything it does not handle is the
// common members' (QwiObj).
#include "wi/model/qwi_system_object.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/application.h"
#include "app/application_version.h"
#include "app/front_end.h"
#include "components/base/font_family_names.h"
#include "components/base/text_clipboard.h"
#include "components/model/timer_screen_mouse.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/settings/settings.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"

namespace zelk {
namespace {

namespace member {
inline constexpr int kText = 0, kSize = 3, kFile = 18, kDirectory = 19, kAction = 20, kVersion = 50, kPointer = 78, kWorkarea = 106,
                     kXclasses = 110, kAplkeyboard = 113, kOleclasses = 117,
                     kOledoctypes = 118, kPrinters = 127, kOpened = 100, kFonts = 164,
                     kTaskid = 168, kUnicode = 170, kHost = 229, kClose = 265, kDelete = 268,
                     kOpen = 271, kReset = 295, kSignal = 335, kNew = 261, kCreate = 317;
}  // namespace member

constexpr int kOnClose = 10, kOnOpen = 26, kOnDestroy = 27, kOnSignal = 43;

// The screen cursors the pointer numbers stand for: 0 to 3 themselves, 5
// to 14 cursors 4 to 13, 30 to 35 cursors 14 to 19.
int32_t CursorOfPointer(int32_t pointer) {
  if (pointer >= 0 && pointer <= 3) return pointer;
  if (pointer >= 5 && pointer <= 14) return pointer - 1;
  if (pointer >= 30 && pointer <= 35) return pointer - 16;
  return 0;
}

int32_t PointerOfCursor(int32_t cursor) {
  if (cursor >= 0 && cursor <= 3) return cursor;
  if (cursor >= 4 && cursor <= 13) return cursor + 1;
  if (cursor >= 14 && cursor <= 19) return cursor + 16;
  return 0;
}

// The empty 0 by 4 character matrix.
int EmptyCharacterMatrix(uint8_t* result) {
  XArrayMakeEmptyMatrix(result);
  const uint32_t type = 0x80000u | xarray::kCharacter, columns = 4;
  std::memcpy(result + 8, &type, 4);
  std::memcpy(result + 16, &columns, 4);
  return qwi_error::kOk;
}

// The application's version (major times 100, minor times 10, fix), 0,
// then the system's: 1 for a system of version 10 or later, its major and
// minor numbers (the kernel's release here).
int VersionVector(uint8_t* result, int64_t room) {
  int major = 0, minor = 0, fix = 0;
  std::sscanf(ZelkApplicationVersion(), "%d.%d.%d", &major, &minor, &fix);
  int systemMajor = 0, systemMinor = 0;
  struct utsname names {};
  if (uname(&names) == 0) std::sscanf(names.release, "%d.%d", &systemMajor, &systemMinor);
  const double values[5] = {double(major * 100 + minor * 10 + fix), 0,
                            systemMajor >= 10 ? 1.0 : 0.0, double(systemMajor),
                            double(systemMinor)};
  if (int code = XArrayMakeFloatVector(result, values, 5, room); code != 0) return code;
  return qwi_error::kOk;
}

// The clipboard's text, as the text controls read it (host/exchange's
// inverse of what goes out), every character kept.
int ClipboardText(uint8_t* result, int64_t room) {
  std::vector<uint8_t> screen;
  if (!ReadClipboardHostText(screen)) screen.clear();
  return QwiRawText(
      result, ScreenToInternalString(std::string_view(reinterpret_cast<const char*>(screen.data()), screen.size())),
      room);
}

// The text goes to the clipboard whole, as the text controls' copy puts
// it, or is refused with the reason (a NUL, which no text on the clipboard
// holds; a character with no Unicode equivalent).
int PutClipboardText(QwiTaskSite* task, QwiArg argument) {
  std::string utf8, internal;
  if (int code = QwiReadHostText(task, argument, kAnyLength, HostTextUse::kClipboard, utf8); code != 0)
    return code;
  if (int code = XArrayGetRawText(argument.array, argument.bytes, internal, UINT32_MAX); code != 0)
    return code;
  const std::string screen = InternalToScreenString(internal);
  PutClipboardHostText(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(screen.data()), screen.size()),
                       true);
  return qwi_error::kOk;
}

// The documents the desktop handed over, each followed by CR; reading them
// empties the list, unless they do not fit (4), when the list stays.
int DocumentFiles(FrontEnd& frontEnd, uint8_t* result, int64_t room) {
  CZELK* application = ApplicationServingFrontEnd(frontEnd);
  std::string files;
  if (application)
    for (const std::string& path : application->DocumentList()) files += path + '\r';
  if (int code = QwiHostTextResult(result, files, room); code != 0) return code;
  if (application) application->ForgetDocumentList();
  return qwi_error::kOk;
}

// What the desktop asked for with the documents waiting: "print", "open",
// or nothing when none wait.
int DocumentAction(FrontEnd& frontEnd, uint8_t* result, int64_t room) {
  CZELK* application = ApplicationServingFrontEnd(frontEnd);
  const char* action = "";
  if (application && !application->DocumentList().empty())
    action = application->PrintRequested() ? "print" : "open";
  return XArrayMakeString(result, action, room);
}

// The folder that holds the application: its application folder's parent,
// or the program's own folder when it runs from none.
int ApplicationDirectory(FrontEnd& frontEnd, uint8_t* result, int64_t room) {
  const ApplicationFiles& files = frontEnd.application;
  const std::string& place = files.bundle.empty() ? files.executable : files.bundle;
  std::filesystem::path folder = std::filesystem::path(place).lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();
  return QwiHostTextResult(result, folder.parent_path().string(), room);
}

}  // namespace

QwiSystemObject::QwiSystemObject(QwiTaskSite* site, APLTask& task)
    : QwiSystem(site), task_(task) {}

void QwiSystemObject::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiDescribeObject(memberFlags, eventFlags);
  for (int m : {member::kNew, member::kClose, member::kDelete, member::kOpen, member::kCreate})
    memberFlags[m] = 0;
  for (int e : {kOnClose, kOnOpen, kOnDestroy}) eventFlags[e] = 0;
  for (int m : {0, 3, 14, 17, 18, 19, 20, 35, 50, 58, 75, 78, 95, 106, 107, 110, 113, 117, 118,
                164, 168, 170, 229, 260, member::kReset, member::kSignal})
    memberFlags[m] = 1;
  for (int e : {37, 38, 39, kOnSignal}) eventFlags[e] = 1;
}

bool QwiSystemObject::Signal() {
  if (!owningAPLObject) return false;
  return QwiFireEvent(owningAPLObject, kOnSignal, int32_t(task_.identification)) == qwi::kQueued;
}

int QwiSystemObject::Get(int m, uint8_t* result, int64_t room) {
  FrontEnd& frontEnd = task_.GetFrontEnd();
  double horizontal = 1, vertical = 1;
  QwiScaleUnits(this, horizontal, vertical, false);
  switch (m) {
    case member::kText:
    case member::kUnicode:
      if (int code = QwiMayUseClipboard(ownerTask, ClipboardUse::kRead); code != 0) return code;
      return ClipboardText(result, room);
    case member::kSize: {
      if (!Screen) return qwi_error::kNonce;
      const double size[2] = {Screen->GetHeight() / vertical, Screen->GetWidth() / horizontal};
      return XArrayMakeFloatVector(result, size, 2, room);
    }
    case member::kFile:
    case member::kAction:
      // The documents the desktop handed over are the user's, for his own
      // sessions: a server session sees none, as a session does when none
      // came, and leaves the list to them.
      if (QwiIsServerSession(ownerTask)) return XArrayMakeString(result, "", room);
      return m == member::kFile ? DocumentFiles(frontEnd, result, room) : DocumentAction(frontEnd, result, room);
    case member::kDirectory:
      // Where the program lies tells the folders of the user's machine (his
      // home's path among them): a server session's program reaches this
      // machine's files only through names inside the folders it is
      // given, and learns no path of it, as it sees no document list.
      if (QwiIsServerSession(ownerTask)) return XArrayMakeString(result, "", room);
      return ApplicationDirectory(frontEnd, result, room);
    case member::kWorkarea: {
      // Windows may take the whole screen: there is no global menu bar.
      if (!Screen) return qwi_error::kNonce;
      const double area[4] = {0, 0, Screen->GetHeight() / vertical, Screen->GetWidth() / horizontal};
      return XArrayMakeFloatVector(result, area, 4, room);
    }
    case member::kPointer:
      return XArrayMakeInt(result, PointerOfCursor(CursorOfPointer(pointer_)));
    case member::kVersion:
      return VersionVector(result, room);
    case 35:
    case 75:
      if (int code = QwiMayUseClipboard(ownerTask, ClipboardUse::kRead); code != 0) return code;
      return m == 35 ? QwiClipboardPicture(this, result, room) : QwiClipboardBitmap(this, result, room);
    case 260:
      return XArrayMakeBool(result, QwiToolTipsEnabled());
    case member::kXclasses:
    case member::kOleclasses:
    case member::kOledoctypes:
      return EmptyCharacterMatrix(result);
    case member::kAplkeyboard:
      return XArrayMakeInt(result, frontEnd.settings.block.apl_keyboard ? 1 : 0);
    case member::kPrinters:
    case member::kClose:
    case member::kDelete:
    case member::kOpen:
      return qwi_error::kDomain;
    case member::kFonts:
      return FontFamilyNames(result, room);
    case member::kTaskid:
      return XArrayMakeInt(result, int32_t(task_.identification));
    case member::kHost:
      return XArrayMakeBytes(result, nullptr, 0, room);
    case member::kReset:
      // The whole interface goes; the System object stays, fresh.
      Destroy();
      QwiClearEventQueue(this);
      tie = 0;
      data.reset();
      scaleMode = 1;
      foreground = background = -1;
      aquaadjust = false;
      propertySet.reset();
      return XArrayMakeEmptyMatrix(result);
    case member::kSignal:
      Signal();
      return XArrayMakeEmptyMatrix(result);
    default:
      return QwiObj::Get(m, result, room);
  }
}

int QwiSystemObject::Set(int m, QwiArg argument) {
  FrontEnd& frontEnd = task_.GetFrontEnd();
  switch (m) {
    case member::kText:
    case member::kUnicode:
      if (int code = QwiMayUseClipboard(ownerTask, ClipboardUse::kReplace); code != 0) return code;
      return PutClipboardText(ownerTask, argument);
    case member::kPointer: {
      int32_t pointer = 0;
      if (int code = XArrayGetInt(argument.array, argument.bytes, pointer); code != 0) return code;
      pointer_ = CursorOfPointer(pointer) == 0 ? 0 : pointer;
      // The screen's cursor is shown over every window of the application:
      // a server session's shows over its own windows only.
      if (QwiIsServerSession(ownerTask))
        *programCursor = CursorOfPointer(pointer);
      else if (Screen)
        Screen->SetCursor(CursorOfPointer(pointer));
      return qwi_error::kOk;
    }
    case 35:
    case 75:
      if (int code = QwiMayUseClipboard(ownerTask, ClipboardUse::kReplace); code != 0) return code;
      return m == 35 ? QwiPutClipboardPicture(argument) : QwiPutClipboardBitmap(argument);
    case 260: {
      // Tool tips show or not in every window, the user's too: a server
      // session does not turn them off or on.
      if (QwiIsServerSession(ownerTask)) return qwi_error::kRefused;
      bool flag = false;
      if (XArrayGetBool(argument.array, argument.bytes, flag) != 0) return qwi_error::kDomain;
      QwiSetToolTipsEnabled(flag);
      return qwi_error::kOk;
    }
    case member::kOpened:
    case member::kClose:
      return qwi_error::kDomain;
    case member::kAplkeyboard: {
      // The keyboard is the user's, in every window, and kept in his
      // preferences: a server session does not change it.
      if (QwiIsServerSession(ownerTask)) return qwi_error::kRefused;
      int32_t choice = 0;
      if (int code = XArrayGetInt(argument.array, argument.bytes, choice); code != 0) return code;
      static constexpr int32_t kModes[4] = {4, 3, 1, 2};
      if (choice < 0 || choice > 3) return qwi_error::kDomain;
      SetKeyboardMode(frontEnd.settings.block, kModes[choice]);
      for (APLShell* shell : frontEnd.Shells())
        shell->BroadcastToWindows(window_kind::kAny, session_message::kKeyboardMode);
      return qwi_error::kOk;
    }
    case member::kSignal: {
      if (!Signal() || !argument.Given()) return qwi_error::kOk;
      std::unique_ptr<std::vector<uint8_t>> copy;
      try {
        copy = std::make_unique<std::vector<uint8_t>>(argument.array,
                                                      argument.array + argument.bytes);
      } catch (const std::bad_alloc&) {
        return qwi_error::kFileIo;
      }
      // The parent's newest record already carrying data keeps it.
      QwiAttachEventData(owningAPLObject->System(), copy);
      return qwi_error::kOk;
    }
    default:
      return QwiObj::Set(m, argument);
  }
}

}  // namespace zelk
