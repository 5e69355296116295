// The Movie object: construction with its shape and player, the members
// and methods, opening a file, the playing rule and the end of a movie.
#include "wi/media/qwi_movie.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

#include "components/dialogs/file_dialogs.h"
#include "host/exchange/exchange_arrays.h"
#include "host/files/host_paths.h"
#include "platform/gfx/port.h"
#include "platform/os/movie_engine.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"

namespace zelk {
namespace {

namespace member {
inline constexpr int kStyle = 13, kColour = 14, kFile = 18, kFont = 21, kPlaying = 27,
                     kMovieRef = 30, kPosition = 40, kVolume = 41, kAnchors = 73, kAlign = 74,
                     kRange = 79, kHide = 270, kPlay = 274, kRewind = 276, kShow = 278,
                     kStop = 279, kPreview = 287, kPoster = 288;
}  // namespace member

constexpr int32_t kShapeWidth = 320, kShapeHeight = 240;

bool NoController(int32_t style) {
  return (style & (qwi_movie::kNoController | qwi_movie::kLooping)) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The shape

TMovieShape::TMovieShape(TComponent* owner) : TWinControl(this, owner) {
  frame_width_ = kShapeWidth;
  frame_height_ = kShapeHeight;
}

void TMovieShape::Draw(const os::Rect* update_port_rect) {
  LPane::Draw(update_port_rect);
  if (IsVisible()) FirePaint();
}

void TMovieShape::DrawSelf(gfx::Port& port) {
  // The pictures go here while the player is the shape's display and its
  // own pane is hidden; otherwise the player draws them over the shape.
  if (movie == nullptr || movie->player == nullptr) return;
  TMediaPlayer* player = movie->player;
  if (player->GetDisplayPane() != this || player->GetMovie() == nullptr || player->IsVisible())
    return;
  player->DrawMovie(port, CalcLocalFrameRect());
}

// ---------------------------------------------------------------------------
// Services

namespace {

MovieServicesCheck& StandIn() {
  static MovieServicesCheck check;
  return check;
}

}  // namespace

void QwiSetMovieServicesCheck(MovieServicesCheck check) { StandIn() = std::move(check); }

bool QwiMovieServicesAvailable(QwiTaskSite* task) {
  std::string why;
  if (StandIn() ? StandIn()(why) : os::MovieServicesAvailable(why)) return true;
  if (task != nullptr) task->ReportFailure("Movies cannot be played: " + why + ".");
  return false;
}

QwiObj* QwiMakeMovie(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiMovie(task, name, parent);
}

// ---------------------------------------------------------------------------
// Construction

QwiMovie::QwiMovie(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = qwi_movie::kMovieClass;
  TComponent* owner = parentObject != nullptr ? parentObject->nativeControl : nullptr;
  LView* view = QwiParentView(owner);
  try {
    shape = new TMovieShape(owner);
    if (view != nullptr) shape->ParentControl.Set(view);
    player = new TMediaPlayer(owner);
    if (view != nullptr) player->ParentControl.Set(view);
  } catch (...) {
    delete player;
    delete shape;
    throw 0;
  }
  shape->movie = this;
  nativeControl = shape;
  font = shape->Font.Get();
  shape->ResizeFrameTo(kShapeWidth, kShapeHeight, false);
  // The player sits centred over the shape's bottom edge until a movie
  // gives both their size.
  const os::Point at = shape->GetFrameLocation();
  player->PlaceInSuperFrameAt(
      at.h + (shape->GetFrameWidth() - player->GetFrameWidth()) / 2,
      at.v + shape->GetFrameHeight() - player->GetFrameHeight(), false);
  player->OnMovieEnd.Set(this, &QwiMovie::MovieEnded);
}

QwiMovie::~QwiMovie() {
  if (shape != nullptr && nativeControl == shape) shape->movie = nullptr;
  delete player;
}

// ---------------------------------------------------------------------------
// Placement and visibility

void QwiMovie::FitPlayerToShape() {
  if (shape == nullptr || player == nullptr || nativeControl == nullptr) return;
  const os::Point at = shape->GetFrameLocation();
  player->PlaceInSuperFrameAt(at.h, at.v, false);
  player->ResizeFrameTo(shape->GetFrameWidth(), shape->GetFrameHeight(), true);
  player->Refresh();
}

void QwiMovie::UpdatePlayerVisibility() {
  if (shape == nullptr || player == nullptr || nativeControl == nullptr) return;
  const bool show = shape->GetOwnVisible() && !NoController(style);
  if (show)
    player->Show();
  else
    player->Hide();
  shape->Refresh();
}

void QwiMovie::ShowNativeControl(bool show) {
  QwiVisctrl::ShowNativeControl(show);
  UpdatePlayerVisibility();
}

// ---------------------------------------------------------------------------
// Members

void QwiMovie::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  memberFlags[member::kFont] = 0;
  for (int m : {member::kFile, member::kPlaying, member::kStyle, member::kRange,
                member::kPosition, member::kMovieRef, member::kVolume, member::kRewind,
                member::kPlay, member::kStop, member::kPoster, member::kPreview})
    memberFlags[m] = 1;
  eventFlags[qwi_movie::kEventMovieEnd] = 1;
}

int32_t QwiMovie::Playing() {
  switch (player->State.Get()) {
    case media_state::kPlaying: return 1;
    case media_state::kStopped:
    case media_state::kOpened: {
      const int32_t position = player->GetPosition();
      if (position == player->GetDuration()) return 2;
      return position != 0 ? 1 : 0;
    }
    case media_state::kControlled: return -2;
    default: return -1;
  }
}

int32_t QwiMovie::PlayMethod() {
  if (player->GetMovie() == nullptr) return -1;
  if (player->GetPosition() == player->GetDuration()) return 2;
  stoppedByProgram = false;
  player->Play();
  return player->State.Get() == media_state::kPlaying ? 1 : -1;
}

int QwiMovie::Get(int m, uint8_t* result, int64_t room) {
  if (player == nullptr) return QwiVisctrl::Get(m, result, room);
  const bool haveMovie = player->GetMovie() != nullptr;
  switch (m) {
    case member::kStyle:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeInt(result, style);
    case member::kFile:
      return QwiStringResult(result, haveMovie ? fileNamed_ : std::string(), room);
    case member::kPlaying:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeInt(result, Playing());
    case member::kMovieRef:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeInt(result, haveMovie ? moviesOpened : 0);
    case member::kPosition:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeInt(result, haveMovie ? player->GetPosition() : 0);
    case member::kVolume:
      if (room < int64_t(xarray::kFloatScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeFloat(result, player->GetVolume());
    case member::kRange:
      if (room < 24) return qwi_error::kWsFull;
      return XArrayMakeIntPair(result, 0, player->GetDuration());
    case member::kPlay:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeInt(result, PlayMethod());
    case member::kRewind:
    case member::kStop:
    case member::kPreview:
    case member::kPoster:
      if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
      if (m == member::kStop) stoppedByProgram = true;
      if (haveMovie) {
        if (m == member::kRewind) player->Rewind();
        if (m == member::kStop) player->Stop();
        if (m == member::kPreview) player->Preview();
        if (m == member::kPoster) player->ShowPoster();
      }
      return XArrayMakeEmptyMatrix(result);
    case member::kHide:
    case member::kShow: {
      const int code = QwiVisctrl::Get(m, result, room);
      UpdatePlayerVisibility();
      return code;
    }
    default: return QwiVisctrl::Get(m, result, room);
  }
}

int QwiMovie::Set(int m, QwiArg argument) {
  if (player == nullptr) return QwiVisctrl::Set(m, argument);
  switch (m) {
    case qwi::kMemberWhere:
    case qwi::kMemberSize:
    case qwi::kMemberExtent: {
      const int code = QwiVisctrl::Set(m, argument);
      if (code == 0) FitPlayerToShape();
      return code;
    }
    case qwi::kMemberVisible: {
      const int code = QwiVisctrl::Set(m, argument);
      UpdatePlayerVisibility();
      return code;
    }
    case member::kStyle: {
      int32_t value = 0;
      if (XArrayGetInt(argument.array, argument.bytes, value) != 0) return qwi_error::kDomain;
      style = value;
      // Takes effect when the next file is opened.
      player->SetShowController(!NoController(style));
      return 0;
    }
    case member::kColour: {
      int32_t foreground = 0, background = 0;
      return QwiResolveColours(this, argument, foreground, background);
    }
    case member::kFile: return OpenFile(argument);
    case member::kPosition: {
      int32_t value = 0;
      if (XArrayGetInt(argument.array, argument.bytes, value) != 0) return qwi_error::kDomain;
      if (player->GetMovie() != nullptr) player->SetPosition(value);
      return 0;
    }
    case member::kVolume: return SetVolume(argument);
    case member::kAnchors:
    case member::kAlign: {
      const int code = QwiVisctrl::Set(m, argument);
      if (code == 0) {
        if (m == member::kAnchors)
          player->SetFrameBinding(shape->GetFrameBinding());
        else
          player->Align.Set(shape->Align.Get());
        FitPlayerToShape();
      }
      return code;
    }
    default: return QwiVisctrl::Set(m, argument);
  }
}

int QwiMovie::SetVolume(QwiArg argument) {
  double values[2] = {0, 0};
  uint32_t count = 0;
  if (!argument.Given() || QwiReadNumbers(argument, values, 2, count) != 0 || count != 1 ||
      !(values[0] >= -1.0 && values[0] <= 1.0))
    return qwi_error::kDomain;
  player->SetVolume(values[0]);
  return 0;
}

int QwiMovie::OpenFile(QwiArg argument) {
  std::string name, path;
  QwiArrayShape shape_;
  if (argument.Given() && QwiReadShape(argument, shape_) && shape_.count == 0) {
    TOpenDialog dialog;
    dialog.Filter = qwi_movie::kOpenFilter;
    dialog.FileName = "";
    AnsiString chosen;
    if (!dialog.Execute() || !dialog.GetFile(0, chosen)) return 0;
    name = chosen.c_str();
  } else if (int code = QwiReadHostText(ownerTask, argument, kAnyLength, HostTextUse::kPath, name); code != 0) {
    return code;
  } else {
    // A name the program gave (not the user's choice in the dialog).
    if (!HostPathConvert(name, PathForm::kPosix, path))
      return QwiRefusal(ownerTask, qwi_error::kFileIo, "Movie file: " + name + " is no file name this system takes.");
    if (int confined = QwiConfinePath(ownerTask, path); confined != 0) return confined;
  }
  // What the player opens: for a server session the confined path; the
  // messages and the file read back say the name the program gave.
  const bool confined = !path.empty() && ownerTask != nullptr && ownerTask->Gate() != nullptr;
  player->FileName = AnsiString(confined ? path : name);
  if (player->Open() != 0 || player->State.Get() <= media_state::kNoMovie) {
    const std::string why = !player->GetLastErrorText().empty() ? player->GetLastErrorText()
                            : !path.empty() && !std::filesystem::exists(path) ? std::string("no such file")
                                                                              : std::string("no movie that plays here");
    return QwiRefusal(ownerTask, qwi_error::kFileIo, "Cannot open the movie file " + name + ": " + QwiTextAsNamed(ownerTask, why, path, name));
  }
  fileNamed_ = name;
  ++moviesOpened;
  player->SetDisplayPane(shape);
  // The shape takes the player's box: the movie's own size, with the
  // controller bar beneath it when there is one.
  const os::Rect box = player->GetMovieBox();
  shape->ResizeFrameTo(box.right - box.left, box.bottom - box.top, true);
  FitPlayerToShape();
  UpdatePlayerVisibility();
  player->SetPosition(0);
  return 0;
}

// ---------------------------------------------------------------------------
// The end of a movie

void QwiMovie::MovieEnded(TObject*) {
  if ((style & qwi_movie::kLooping) != 0 && !stoppedByProgram) {
    player->Rewind();
    player->Play();
  }
  QwiFireEvent(this, qwi_movie::kEventMovieEnd);
}

}  // namespace zelk
