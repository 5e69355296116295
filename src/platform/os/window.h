// A top-level window of the desktop with a pixel surface of its own.  The
// window keeps its state here (title, bounds, visibility, zoom and collapse
// states, size limits) and applies it to the system window at once; the
// content is drawn into the backing store, a Cairo image surface, and the
// dirty rectangles of the store are presented to the screen by Present.  An
// expose from the system re-presents the store without redrawing.
//
// The store holds the part of the content that can be seen, as the window
// system keeps a window: the part on the screens while the window is shown
// (rounded out to whole blocks of kStoreGrain pixels), a single pixel until
// it is first shown, what it showed last while it is hidden again.  A window
// sized far beyond the screen costs no more than the screen, and one never
// shown nothing, until more of it is shown; what comes into view then is
// reported for drawing.  Drawing in local coordinates
// goes to the store's pixel at the local point minus StoreOrigin().
#pragma once

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/geometry.h"

struct SDL_Window;

namespace zelk::os {

struct X11Presenter;

// The longest side a window's content may have: X places windows with
// 16-bit coordinates.
inline constexpr int32_t kLongestWindowSide = 32767;
// The store's edges lie on multiples of this many pixels of the content: a
// window moved a little at the screen's edge keeps its store.
inline constexpr int32_t kStoreGrain = 64;

enum class WindowKind : uint8_t {
  Document,      // title bar, close, zoom and collapse boxes, grow box as its attributes say
  FixedDialog,   // a dialog with a title bar that cannot be moved by its content
  MovableModal,  // a modal dialog with a title bar
  Modal,         // a modal dialog without a title bar
  Floating,      // a utility palette above the documents
  Plain,         // no decoration at all
  Popup,         // a menu or list that pops up over a window, no decoration
  Tooltip,       // a help tag
};

// Window attribute bits: the decorations a window shows.
namespace window_attribute {
inline constexpr uint32_t kCloseBox = 0x1;
inline constexpr uint32_t kZoomBox = 0x6;  // both halves of the full zoom
inline constexpr uint32_t kCollapseBox = 0x8;
inline constexpr uint32_t kResizable = 0x10;
}  // namespace window_attribute

// The widths of the frame around the content: title bar and borders.
struct FrameInsets {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
};

class Window {
 public:
  // A new, hidden window whose content lies at the given global rectangle.
  Window(WindowKind kind, const Rect& global_content, const std::string& title,
         uint32_t attributes);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The window of an SDL window id, or null.
  static Window* FromId(uint32_t id);
  // Every window, in the order they were made.
  static const std::vector<Window*>& All();
  // The window in front among the visible ones (the last selected), or null.
  static Window* Front();
  // Every window, front to back: the last selected first.
  static std::vector<Window*> FrontToBack();

  uint32_t Id() const { return id_; }
  WindowKind Kind() const { return kind_; }
  SDL_Window* SystemWindow() const { return sdl_window_; }
  // The X window behind it (0 under other drivers).
  unsigned long SystemHandle() const { return system_handle_; }

  // The owner of the window in the layer above (the framework's window), for
  // dispatch; the window does not use it.
  void* Owner() const { return owner_; }
  void SetOwner(void* owner) { owner_ = owner; }

  // The title as the window system shows it, in UTF-8.
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);

  uint32_t Attributes() const { return attributes_; }
  void ChangeAttributes(uint32_t set, uint32_t clear);

  // Content and frame in global coordinates.
  Rect ContentBounds() const { return content_; }
  // The content's bounds as the system reports them now (the retained
  // bounds when there is no system window).
  Rect SystemContentBounds() const;
  Rect FrameBounds() const;
  FrameInsets Insets() const;

  // Moves the content's top-left corner to the global point.
  void MoveContentTo(int32_t left, int32_t top);
  // Resizes the content, kept within the size limits; the store keeps the
  // pixels that remain and the new parts are reported by the next
  // TakeUpdateRegion.
  void ResizeContentTo(int32_t width, int32_t height);
  // Size limits of the content; a maximum of 0 means none.
  void SetSizeLimits(int32_t min_width, int32_t min_height, int32_t max_width,
                     int32_t max_height);

  void Show();
  // Shows the window without activating it or giving it the keyboard, just
  // below `front` (under every window when null): the window with the
  // keyboard keeps it, and stays in front of this one.
  void ShowBehind(Window* front);
  void Hide();
  bool IsVisible() const { return visible_; }
  // Brings the window to the front and makes it the active window.  A
  // window that holds the keyboard focus already, with no other activation
  // on its way, asks the window system for nothing: asked again and again
  // (a program that shows its window on a timer), it would take the focus
  // back each time from a window the user went to meanwhile through his
  // window manager.
  void Select();
  bool IsActive() const { return active_; }
  // Where the keyboard is as the window system has it now, whoever put it
  // there (the user through his window manager, or this program): the
  // window of ours that holds the focus (a page embedded in it counts as
  // the window's), else `elsewhere` when another program's window (or the
  // window manager's own) holds it; and the window this program asked to
  // activate, while that request is on its way.  Nothing where the window
  // system does not say (a driver other than X11).
  struct KeyboardPlace {
    Window* window = nullptr;
    Window* coming = nullptr;
    bool elsewhere = false;
  };
  static KeyboardPlace SystemKeyboardPlace();
  // Gives the window the keyboard focus without raising or activating it:
  // a menu running over it hands the keys back to it (without a window
  // manager a window shown takes the focus, and a window gone leaves none).
  void TakeKeyboardFocus();
  // Marks the window modal for another (or for none): a window manager,
  // whenever one runs, keeps it above that window.  A window that goes
  // takes the mark from the windows modal for it.
  void SetModalFor(Window* parent);
  Window* ModalFor() const { return modal_for_; }

  void Collapse(bool collapsed);
  bool IsCollapsed() const { return collapsed_; }
  // Whether a visible window is on the screen: not minimised by the window
  // manager, not unmapped from outside, and not moved so far off the
  // screens that its middle lies off them.
  bool IsOnScreen() const;
  // A visible window that is not on the screen comes back: restored when
  // minimised, mapped again when unmapped from outside, centred over the
  // window it is modal for (on the work area) when moved off the screens,
  // and its content presented anew.  Nothing for a window on the screen.
  void BringBack();

  // Zooms between the user state and the standard state: toward the
  // standard state the current content bounds are kept as the user state
  // first; back, the user state is put back (a window not zoomed stays
  // where it is).
  void ZoomTo(bool standard_state, const Rect& standard_bounds);
  bool IsZoomed() const { return zoomed_; }
  Rect UserStateBounds() const { return user_state_; }

  // The backing store: premultiplied ARGB, the part of the content
  // StoreBounds gives.
  cairo_surface_t* BackingStore() const { return store_; }
  // The part of the content the store holds, in local coordinates, and its
  // top-left corner; the store's pixel (x, y) shows the local point
  // (x, y) + StoreOrigin().
  Rect StoreBounds() const { return store_bounds_; }
  Point StoreOrigin() const { return {store_bounds_.left, store_bounds_.top}; }
  // The bytes the store's pixels take.
  uint64_t StoreBytes() const;
  // While held (the holds count), the store holds the whole content, shown
  // or not: a picture of the whole window is being taken.
  void HoldWholeStore();
  void ReleaseWholeStore();

  // Parts of the content that need drawing (not just presenting).
  void InvalidateRect(const Rect& local);
  void InvalidateAll();
  void ValidateRect(const Rect& local);
  bool HasUpdateRegion() const;
  // Takes the rectangles to draw and empties the update region.
  std::vector<Rect> TakeUpdateRegion();

  // Pixels of the store that changed and must reach the screen.
  void MarkDirty(const Rect& local);
  bool HasDirtyRegion() const;
  // Copies the dirty rectangles of the store to the screen.
  void Present();
  // Counts Present calls that copied something (tests and benchmarks).
  uint64_t PresentCount() const { return present_count_; }

  // A copy of the content as 32-bit pixels 0xAARRGGBB, row by row; what the
  // store does not hold is white.
  std::vector<uint32_t> Snapshot() const;
  // Writes the content as a PNG file (as Snapshot has it); false when it
  // cannot be written.
  bool WriteSnapshotPng(const std::string& path) const;

  // Changes of state the system made (the window manager moved, resized,
  // activated or collapsed the window): the event loop reports them here.
  void NoteSystemMove(int32_t left, int32_t top);
  // The system gave the window the keyboard focus or took it away; answers
  // whether the layers above hear of it as an activation.  They do not
  // while the activation the program asked for last is still on its way
  // (the steps between are not changes of the program's choosing), nor for
  // pop-up and tooltip windows, which never become the active window.
  bool NoteSystemFocus(bool gained);
  // A mouse button went down in the window: with no window manager the
  // active window takes the keyboard focus again should it have lost it.
  void NoteSystemClick();
  // The system destroyed the window from outside: answers whether its owner
  // is to hear of it as a click in its close box (windows with a frame of
  // their own).  Should the window still be there a moment later (the owner
  // did not close it), a new system window takes the place of the old one
  // (RecreateLostWindows, which the event loop calls).
  bool NoteSystemDestroyed();
  static void RecreateLostWindows();
  // The connection to the display is gone (WindowSystemLost): every window
  // lets go of its system window without a call to the system, and lives
  // on with its store alone.
  static void ForgetSystemWindows();
  // The window whose system window has this X window id, or null.
  static Window* FromSystemHandle(unsigned long handle);
  // A shown window was unmapped or moved to a new parent from outside, as
  // a window manager that starts while windows are shown takes them over
  // (into its frames) or one that ends lets them go.  A manager that
  // starts so takes the keyboard focus from the windows: once it has
  // framed the active window (or with none active the front one), that
  // window asks it for the keys, as if it had run from the start.  Nothing
  // for the manager that ran when the first window was made, or one
  // already settled so.
  static void NoteWindowManagerTakeover();
  // An activation asked for that the system has not confirmed within its
  // time: the windows whose activation now differs from the system's focus
  // (true: now active), for the event loop to report.
  static std::vector<std::pair<Window*, bool>> SettleActivation();
  // The system resized the content; a size outside the limits is asked
  // back within them, and the content takes that size.
  void NoteSystemResize(int32_t width, int32_t height);
  void NoteSystemActivation(bool active);
  void NoteSystemCollapse(bool collapsed);
  void NoteSystemShown(bool shown);

 private:
  // The part of the content the store is to hold now (StoreBounds).
  Rect WantedStoreBounds() const;
  // Never shown and not held whole: the store is a placeholder of one pixel.
  bool KeepsNoPixels() const;
  // Makes the store hold that part when it holds another: what it held
  // and still is to hold is kept, the rest is reported for drawing.
  void UpdateStore();
  void MakeStore(const Rect& bounds);
  void DropPresenter();
  void ApplyLimits(int32_t& width, int32_t& height) const;
  // Notes the content's place just asked of the system.
  void AskedFor();
  // The frame the window manager reports round the shown window; false
  // while it reports none.
  bool SystemInsets(FrameInsets& insets) const;
  // Once the window manager's frame round a window just shown is known: a
  // frame other than the one its place was worked out with moves the
  // content, so that the frame stands where it was put.  True when it moved.
  bool KeepFrameAsPlaced();
  void MakeSystemWindow();
  // Whether the window may hold the keyboard focus (pop-ups and tooltips
  // may not).
  bool TakesFocus() const;
  // Whether the system's keyboard focus is on this window now.
  bool HasSystemFocus() const;
  // After the window was hidden or goes: with no window manager, the keys
  // go back to the window that had them before, else to the front window.
  void PassFocusOn();
  void ReleaseLostWindow();
  void SettleSoon();

  WindowKind kind_;
  uint32_t attributes_;
  std::string title_;
  Rect content_;
  Rect user_state_;
  int32_t min_width_ = 0, min_height_ = 0, max_width_ = 0, max_height_ = 0;
  bool visible_ = false;
  bool active_ = false;
  bool collapsed_ = false;
  bool zoomed_ = false;
  SDL_Window* sdl_window_ = nullptr;
  uint32_t id_ = 0;
  // The content's place last asked for and when (milliseconds; 0 once the
  // system has put the window there or the time to do so has passed).
  Point asked_;
  uint64_t asked_at_ = 0;
  unsigned long system_handle_ = 0;  // the X window, 0 under other drivers
  // The window that had the keyboard focus when this one was shown.
  Window* focus_before_ = nullptr;
  // The window this one is modal for (SetModalFor).
  Window* modal_for_ = nullptr;
  // A system window destroyed from outside, and when.
  SDL_Window* lost_window_ = nullptr;
  uint64_t lost_at_ = 0;
  void* owner_ = nullptr;
  cairo_surface_t* store_ = nullptr;
  Rect store_bounds_;
  bool placeholder_ = true;  // the store is the pixel of a window never shown
  bool shown_once_ = false;
  // The frame taken for the window's own while it was hidden (the last
  // shown window's of its kind, or the nominal one): a place set for its
  // frame then was turned into the content's place with it.  Kept from a
  // show until the window manager tells the real frame.
  std::optional<FrameInsets> placed_with_;
  int whole_store_holds_ = 0;
  X11Presenter* presenter_ = nullptr;
  bool presenter_tried_ = false;
  cairo_region_t* update_ = nullptr;
  cairo_region_t* dirty_ = nullptr;
  uint64_t present_count_ = 0;
};

}  // namespace zelk::os
