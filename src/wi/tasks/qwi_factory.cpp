// The factory: the built-in makers, and a new object's placement,
// numbering, name-value pairs and opening.
#include "wi/tasks/qwi_factory.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "components/model/form.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "wi/charts/qwi_chart.h"
#include "wi/drawing/qwi_printer.h"
#include "wi/forms/qwi_containers.h"
#include "wi/forms/qwi_controls.h"
#include "wi/forms/qwi_dialogs.h"
#include "wi/forms/qwi_edits.h"
#include "wi/forms/qwi_grid.h"
#include "wi/forms/qwi_menus.h"
#include "wi/forms/qwi_ranges.h"
#include "wi/forms/qwi_rich_edit.h"
#include "wi/forms/qwi_shapes.h"
#include "wi/forms/qwi_timer_bevel_msgbox.h"
#include "wi/forms/qwi_tree.h"
#include "wi/forms/qwi_windows.h"
#include "wi/media/qwi_image.h"
#include "wi/media/qwi_movie.h"
#include "wi/media/qwi_picture.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"
#include "wi/net/qwi_browser.h"
#include "wi/net/qwi_getmail.h"
#include "wi/net/qwi_http_client.h"
#include "wi/net/qwi_sendmail.h"
#include "wi/net/qwi_socket.h"
#include "wi/tasks/qwi_apl_task.h"

namespace zelk {

namespace {

// The classes that may stand directly below the System object, and those
// that may be made as children.
constexpr int32_t kTopLevelClasses[] = {0, 1, 2, 15, 20, 21, 39, 40, 41, 44, 46, 50, 54, 55, 56, 57, 58};
constexpr int32_t kChildClasses[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                     12, 13, 14, 15, 16, 17, 18, 21, 22, 26, 27, 28,
                                     29, 30, 33, 34, 36, 37, 38, 51, 52, 53, 54, 60};
constexpr int32_t kSystemClass = 19, kPageClass = 26, kSeriesClass = 52;
// The classes whose objects reach the network: Browser, Socket, Getmail,
// Sendmail, HTTPClient.
constexpr int32_t kNetworkClasses[] = {53, 55, 56, 57, 58};
// The parents a Label may have besides windows, frames and pages.
constexpr int32_t kLabelParents[] = {3, 6, 8, 9, 17, 27, 28, 30, 33, 34, 51};

template <size_t N>
bool Among(const int32_t (&list)[N], int32_t value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

bool IsNetworkClass(int32_t classId) { return Among(kNetworkClasses, classId); }

// A class's name after its article: "a Button", "an Edit".
std::string WithArticle(std::string_view className) {
  const bool vowel = !className.empty() && std::string_view("AEIOUaeiou").find(className[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(className);
}

// The smallest number from 10 up that no object of the tree uses as its
// tie or its host window number.
int32_t FreeWindowNumber(QwiSystem* system) {
  std::vector<int32_t> used;
  for (QwiObj* object = system; object != nullptr; object = QwiNextObject(object)) {
    used.push_back(object->tie);
    used.push_back(object->hostWindowNumber);
  }
  int32_t number = 10;
  while (std::find(used.begin(), used.end(), number) != used.end()) ++number;
  return number;
}

void AppendChild(QwiObj* parent, QwiObj* child) {
  QwiObj** link = &parent->firstChild;
  while (*link != nullptr) link = &(*link)->nextSibling;
  *link = child;
  child->nextSibling = nullptr;
}

// The class name: the argument, or the first item of a nested vector; in
// UTF-8 as given, and with its letters small.
int ReadClassName(QwiArg argument, std::vector<QwiArg>& items, std::string& given, std::string& lowered) {
  QwiArg classArgument = argument;
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return qwi_error::kDomain;
  if (shape.type == xarray::kNested) {
    if (shape.rank != 1 || !QwiNestedItems(argument, items) || items.empty())
      return qwi_error::kDomain;
    classArgument = items[0];
  }
  // Every character counts: a NUL or ⍬ makes the name no class's.
  std::string text;
  if (XArrayGetRawText(classArgument.array, classArgument.bytes, text, qwi::kMaxMemberName) != 0)
    return qwi_error::kDomain;
  given = InternalToHostTextMarked(text, HostTextUse::kText);
  lowered = given;
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return 0;
}

}  // namespace

namespace {
constexpr QwiMakerTable BuiltInMakers() {
  QwiMakerTable table{};
  table.makers[0] = QwiMakeForm;
  table.makers[1] = QwiMakeDialog;
  table.makers[2] = QwiMakeDocument;
  table.makers[3] = QwiMakeButton;
  table.makers[4] = QwiMakeLabel;
  table.makers[5] = QwiMakeIcon;
  table.makers[6] = QwiMakeListBox;
  table.makers[7] = QwiMakeEdit;
  table.makers[8] = QwiMakeRadioButton;
  table.makers[9] = QwiMakeCheckBox;
  table.makers[10] = QwiMakeMovie;
  table.makers[11] = QwiMakeLine;
  table.makers[12] = QwiMakeRectangle;
  table.makers[13] = QwiMakeRoundRect;
  table.makers[14] = QwiMakeArc;
  table.makers[15] = QwiMakeTimer;
  table.makers[16] = QwiMakeScrollBar;
  table.makers[17] = QwiMakeCombo;
  table.makers[18] = QwiMakePicture;
  table.makers[20] = QwiMakePrinter;
  table.makers[21] = QwiMakeMenu;
  table.makers[22] = QwiMakeFrame;
  table.makers[26] = QwiMakePage;
  table.makers[27] = QwiMakeSelector;
  table.makers[28] = QwiMakeProgressBar;
  table.makers[29] = QwiMakeRichEdit;
  table.makers[30] = QwiMakeSpinner;
  table.makers[33] = QwiMakeTrackBar;
  table.makers[34] = QwiMakeTree;
  table.makers[36] = QwiMakeGrid;
  table.makers[37] = QwiMakeBevel;
  table.makers[38] = QwiMakeSplitter;
  table.makers[39] = QwiMakeMsgBox;
  table.makers[40] = QwiMakeDlgOpen;
  table.makers[41] = QwiMakeDlgSave;
  table.makers[44] = QwiMakeDlgDirectory;
  table.makers[46] = QwiMakeDlgColour;
  table.makers[50] = QwiMakeAPLTask;
  table.makers[51] = QwiMakeChart;
  table.makers[52] = QwiMakeSeries;
  table.makers[53] = QwiMakeBrowser;
  table.makers[54] = QwiMakeImage;
  table.makers[55] = QwiMakeSocket;
  table.makers[56] = QwiMakeGetMail;
  table.makers[57] = QwiMakeSendMail;
  table.makers[58] = QwiMakeHTTPClient;
  table.makers[60] = QwiMakeToolButton;
  return table;
}
}  // namespace

const QwiMakerTable& QwiBuiltInMakers() {
  static constexpr QwiMakerTable kMakers = BuiltInMakers();
  return kMakers;
}

bool QwiClassAllowedUnder(int32_t child, int32_t parent, bool parentHasControl) {
  if (QwiObj::IsWindowClass(child) && QwiObj::IsWindowClass(parent)) return true;
  if (child >= 3 && child != 26 && child != 52 && parent == 0) return true;
  // A page belongs in a tab control only: a frame or another page cannot
  // take it as a tab.
  if (child >= 3 && child != 26 && (parent == 22 || parent == 26)) return true;
  if (child == 15 && parentHasControl) return true;
  if (child == 26 && parent == 27) return true;
  if (child == 21 && parent == 21) return true;
  if (child == 52 && parent == 51) return true;
  if (child == 54 && parent == 18) return true;
  return child == 4 && Among(kLabelParents, parent);
}

int QwiCreateObject(QwiSystem* system, std::string_view firstName, std::string_view rest,
                    QwiArg argument, bool replacing) {
  QwiTaskSite* task = system->ownerTask;
  std::string whole(firstName);
  if (!rest.empty()) whole += "." + std::string(rest);
  const auto refuse = [&](int code, const std::string& why) { return QwiRefusal(task, code, why); };
  std::vector<QwiArg> items;
  std::string given, lowered;
  if (int code = ReadClassName(argument, items, given, lowered); code != 0)
    return refuse(code, "new takes a class name, alone or first in a list of name-value pairs.");
  std::string_view spelling;
  const int32_t classId = QwiClassIdFromName(lowered, &spelling);
  if (classId < 0) {
    // A name of letters is told; another (control characters, a long one)
    // is not written into the message.
    const bool plain = !given.empty() && given.size() <= 64 &&
                       std::all_of(given.begin(), given.end(), [](char c) { return c > ' ' && c < 0x7F; });
    return refuse(qwi_error::kDomain, plain ? "There is no class " + given + "." : "There is no such class.");
  }

  // The parent and the new object's name.
  QwiObj* parent = system;
  std::string_view name = firstName;
  if (!rest.empty()) {
    const auto noParent = [&] {
      return refuse(qwi_error::kNoSuchObject, "Cannot make " + QwiNameForReason(whole) + ": there is no object " +
                                                  QwiNameForReason(QwiFirstMissingName(system, firstName, rest)) +
                                                  ".");
    };
    if (!QwiNamesSystem(firstName)) {
      parent = QwiChildNamed(system, firstName);
      if (parent == nullptr) return noParent();
    }
    std::string_view left = rest;
    name = QwiNextNamePart(left);
    while (!left.empty()) {
      parent = QwiChildNamed(parent, name);
      if (parent == nullptr) return noParent();
      name = QwiNextNamePart(left);
    }
  } else if (QwiNamesSystem(firstName)) {
    return refuse(qwi_error::kDomain, QwiNameForReason(firstName) + " names the System object: no object is made "
                                                                     "in its place.");
  }
  if (name.empty()) return refuse(qwi_error::kDomain, "Cannot make " + QwiNameForReason(whole) + ": a name is empty.");
  QwiObj* const existing = QwiChildNamed(parent, name);
  if (existing != nullptr && !replacing)
    return refuse(qwi_error::kDomain, "There is already an object " + QwiNameForReason(whole) +
                                          ": delete it first, or make the new one with create.");
  if (name.size() > QwiObj::kMaxName)
    return refuse(qwi_error::kLength, "An object's name holds at most " + std::to_string(QwiObj::kMaxName) +
                                          " characters.");
  const QwiMakerTable& makers = system->makers ? *system->makers : QwiBuiltInMakers();
  const QwiMaker maker = makers.makers[size_t(classId)];
  // A class no object of which is made here, wherever it is asked for.
  if (maker == nullptr && !Among(kTopLevelClasses, classId) && !Among(kChildClasses, classId))
    return refuse(qwi_error::kDomain, classId == kSystemClass
                                          ? std::string("The System object is the task's own: no other is made.")
                                          : "Objects of the class " + std::string(spelling) + " are not made here.");
  if (parent == system) {
    if (!Among(kTopLevelClasses, classId))
      return refuse(qwi_error::kDomain, "Cannot make " + QwiNameForReason(whole) + ": " + WithArticle(spelling) +
                                            " is made inside another object, not alone.");
  } else if (!QwiClassAllowedUnder(classId, parent->classNumber, parent->nativeControl != nullptr) ||
             !Among(kChildClasses, classId)) {
    const std::string place = classId == kPageClass     ? "; its place is in a Selector."
                              : classId == kSeriesClass ? "; its place is in a Chart."
                                                        : ".";
    return refuse(qwi_error::kDomain, "Cannot make " + QwiNameForReason(whole) + ": " + WithArticle(spelling) +
                                          " cannot be made inside " + WithArticle(parent->className) + place);
  }
  // This class's objects are not built here.
  if (maker == nullptr)
    return refuse(qwi_error::kNonce, "Objects of the class " + std::string(spelling) + " cannot be made here.");

  // An object that reaches the network from this machine (its loopback
  // services too) is a server session's only as the user allows; asked
  // before anything of it is made.
  if (IsNetworkClass(classId) &&
      !QwiMayReachNetwork(system->ownerTask, {"asks to make a " + std::string(spelling) +
                                                  " object on this computer. It can reach every network service "
                                                  "this computer reaches, this computer's own included.",
                                              {}, "Allow it?"}))
    return qwi_error::kRefused;
  // An Image object needs the image library, loaded at run time.
  if (classId == 54 && maker == QwiMakeImage && QwiLoadMagickWand(system->ownerTask) != 0)
    return qwi_error::kFileNotInSystem;
  // The first Browser starts the web-view service; without it the class is not available.
  if (classId == 53 && maker == QwiMakeBrowser && QwiInitWebAdapter(system->ownerTask) != 1) return qwi_error::kNonce;
  // A Movie needs the media library and its plug-ins.
  if (classId == 10 && maker == QwiMakeMovie && !QwiMovieServicesAvailable(system->ownerTask))
    return qwi_error::kNoSuchObject;

  const bool isWindow = QwiObj::IsWindowClass(classId);
  // The window it replaces, made and not yet opened, is not opened for it;
  // it is opened later as before if the new one is refused.
  const bool existingPending = existing != nullptr && system->pendingWindow == existing;
  if (existingPending) system->pendingWindow = nullptr;
  const auto keepExisting = [&] {
    if (existingPending && system->pendingWindow == nullptr) system->pendingWindow = existing;
  };
  if (isWindow) QwiOpenPendingWindow(system);

  QwiObj* object = nullptr;
  try {
    object = maker(system->ownerTask, name, parent);
  } catch (int) {
    object = nullptr;
  } catch (const std::bad_alloc&) {
    object = nullptr;
  }
  if (object == nullptr) {
    keepExisting();
    return refuse(qwi_error::kFileIo, "The " + std::string(spelling) + " object could not be made: there is not "
                                                                        "enough memory for it.");
  }
  if (object->classNumber < 0) object->classNumber = isWindow ? 0 : classId;
  object->name = std::string(name);
  object->parent = parent;
  AppendChild(parent, object);
  object->className = spelling;
  if (isWindow) system->pendingWindow = object;

  if (object->classNumber == 0) {
    object->tie = object->hostWindowNumber = FreeWindowNumber(system);
    // The form knows itself a program's window by its number.
    if (auto* form = dynamic_cast<TForm*>(object->nativeControl))
      form->HostWindowNumber = object->hostWindowNumber;
  } else {
    object->tie = system->nextTie++;
    object->hostWindowNumber = -1;
  }
  object->HookDefaultEvents();

  if (int code = QwiApplyNameValuePairs(object, items, 1, true); code != 0) {
    object->UndoMaking();
    object->Destroy();
    keepExisting();
    return code;
  }
  // The new object is whole: the one it replaces goes, with its children.
  if (existing != nullptr) existing->Destroy();
  if (system->pendingWindow != object && classId != 20) {
    object->opened = true;
    QwiFireEvent(object, 26);
  }
  return 0;
}

}  // namespace zelk
