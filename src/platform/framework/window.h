// Framework windows: a view that fills a desktop window's content and a
// commander between the application and the window's panes.  The window
// dispatches clicks by window part (content, grow box, close box), draws
// what was invalidated into the backing store and presents it, and keeps
// the size limits, the standard (zoomed) size and the user state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/framework/commander.h"
#include "platform/framework/pane.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/port.h"
#include "platform/os/window.h"

namespace zelk {

// The window attribute word: the decorations and behaviour of a window.
namespace window_attr {
inline constexpr uint32_t kModal = 0x80000000;
inline constexpr uint32_t kFloating = 0x40000000;
inline constexpr uint32_t kRegular = 0x20000000;
inline constexpr uint32_t kCloseBox = 0x10000000;
inline constexpr uint32_t kTitleBar = 0x08000000;
inline constexpr uint32_t kResizable = 0x04000000;
inline constexpr uint32_t kSizeBox = 0x02000000;
inline constexpr uint32_t kZoomable = 0x01000000;
}  // namespace window_attr

// Where a point lies in a window.
enum class WindowPart : uint8_t { None, Content, GrowBox };

class LWindow : public LView, public LCommander {
 public:
  // A new hidden window whose content lies at the global rectangle.
  LWindow(os::WindowKind kind, const os::Rect& global_content, const std::string& title,
          uint32_t attributes, LCommander* super);
  // A window from a 'WIND' template:
  //   s16 top, left, bottom, right (global content), s16 window definition,
  //   u8 visible, u8 close box, s32 reference constant, pstring title.
  LWindow(int16_t wind_id, uint32_t attributes, LCommander* super);
  ~LWindow() override;

  // The framework window of a desktop window, or null.
  static LWindow* FetchWindowObject(const os::Window* window);
  os::Window* GetSystemWindow() const { return window_.get(); }

  // The desktop window kind of a window-definition number.
  static os::WindowKind KindOfDefinition(int16_t definition);

  uint32_t GetAttributes() const { return attributes_; }
  bool HasAttribute(uint32_t bit) const { return (attributes_ & bit) != 0; }
  void SetAttributes(uint32_t attributes);

  std::string GetDescriptor() const override;
  void SetDescriptor(const std::string& title) override;

  os::Rect GetContentBounds() const;   // global
  os::Rect GetStructureBounds() const;  // global, with the frame
  // Moves the content's top-left to a global point.
  void MoveWindowTo(int32_t left, int32_t top);
  // Sizes the content (kept within the limits); the panes follow their
  // bindings.
  virtual void ResizeWindowTo(int32_t width, int32_t height);
  void DoSetBounds(const os::Rect& global_content);

  // The limits in content pixels: top is the minimum height, left the
  // minimum width, bottom the maximum height, right the maximum width
  // (16000 for none).
  os::Rect GetMinMaxSize() const { return min_max_; }
  void SetMinMaxSize(const os::Rect& limits);
  os::Point GetStandardSize() const { return standard_size_; }
  void SetStandardSize(os::Point size) { standard_size_ = size; }

  // Zoom between the user and the standard state.
  virtual void DoSetZoom(bool to_standard);
  // Computes the standard bounds (global content) from the work area and
  // the standard size; answers whether they equal the current bounds.
  virtual bool CalcStandardBounds(os::Rect& standard) const;
  bool IsZoomed() const;
  void Collapse(bool collapsed);
  bool IsCollapsed() const;

  bool IsVisible() const override;
  bool IsEnabled() const override { return own_enabled_; }
  bool IsWindowActive() const { return active_; }
  void Show() override;
  void Hide() override;
  // Brings the window to the front and activates it.
  virtual void Select();
  // The window system made the window the active one (the user clicked it,
  // the window manager chose it): it becomes so here without asking the
  // system again, which would answer with another change.
  void ActivateFromSystem();
  virtual void Activate();
  virtual void Deactivate();
  void SetModalFor(LWindow* parent);
  // Whether clicks in other windows are refused while this one is in front.
  virtual bool IsModalWindow() const { return HasAttribute(window_attr::kModal); }

  // Clicks by window part.
  WindowPart FindWindowPart(os::Point global) const;
  virtual void HandleClick(const os::Event& event, WindowPart part);
  virtual void ClickInContent(const os::Event& event);
  virtual void ClickInGrow(const os::Event& event);
  // The close box (or the window manager's close): AttemptClose by default.
  virtual void ClickInGoAway(const os::Event& event);
  virtual void EventMouseUp(const os::Event& event) {}
  // Sets the cursor for the mouse at a global point.
  virtual void AdjustCursor(const os::Event& event);
  os::Rect GetGrowBoxRect() const;  // port coordinates; empty without a grow box
  bool HasGrowBox() const;

  // Closing: AttemptClose asks (the super commander may refuse) and then
  // DoClose deletes the window.
  virtual void AttemptClose();
  virtual void DoClose();

  // Drawing: the invalid parts of the content are drawn by UpdatePort,
  // which the application calls after each event.
  void InvalidatePortRect(const os::Rect& port_rect);
  void UpdatePort();
  void DrawSelf(gfx::Port& port) override;
  // Sets the port's origin to a pane's local coordinates and its clip to
  // the pane's revealed part (port coordinates); null when there is
  // nothing to draw into.
  gfx::Port* FocusPaneForDrawing(const LPane* pane, const os::Rect& revealed);
  // The port drawing into the backing store (its state as the last focus
  // left it).
  gfx::Port& GetPort();
  // The colour the content is erased with, 0xRRGGBB.
  uint32_t GetBackgroundColor() const { return background_; }
  void SetBackgroundColor(uint32_t rgb);

  LWindow* GetWindow() const override { return const_cast<LWindow*>(this); }

  // Every framework window, front to back.
  static std::vector<LWindow*> AllWindows();
  // The active window, or null (the user is in another program's).
  static LWindow* ActiveWindow();

  // --- whose a window is ---
  // A window is the user's (party 0) or a session's on an interpreter
  // server that speaks through this process (its party number).  While the
  // main thread acts for such a session (ActingFor: it serves the session's
  // requests), no window comes forward, becomes the active one or takes
  // the keys unless the active window is already one of that session's: a
  // window it shows otherwise comes up behind the active one, which keeps
  // the keyboard, and one it selects or restores stays where it is.  A
  // window made while acting is the party's, and its title begins with the
  // party's mark once its maker asks for it (MarkTitle): a title of the
  // session's choosing then says whose it is.
  uint64_t GetParty() const { return party_; }
  void SetParty(uint64_t party) { party_ = party; }
  // The mark before the title the window system shows ("" for none).
  void SetTitleMark(const std::string& mark);
  // Marks the title with the mark of the party acted for now.
  void MarkTitle() { SetTitleMark(ActingTitleMark()); }
  class ActingFor {
   public:
    ActingFor(uint64_t party, std::string titleMark);
    ~ActingFor();
    ActingFor(const ActingFor&) = delete;
    ActingFor& operator=(const ActingFor&) = delete;

   private:
    uint64_t party_;
    std::string titleMark_;
  };
  static uint64_t ActingParty();
  static const std::string& ActingTitleMark();
  // Whether what is done now may bring a window forward, activate it or
  // give it the keys: always for the user; while acting for a party only
  // when the active window is one of that party's, or, with none active,
  // when the one the user was in last was (it has just gone; the user has
  // not gone to another program meanwhile).  The window system has the
  // last word: the window that holds its keyboard focus now, and one this
  // program asked it to activate, must be the party's too (or none of
  // ours hold it and no other program's does), whoever moved the focus
  // there (the user through his window manager, whose word the windows
  // here may not have heard yet).
  static bool MayTakeFront();
  // A window takes the keyboard's target (a pane of it does) only so.
  bool MayTakeDuty() const override;

  // The fonts windows draw with: the process's catalog unless set (tests
  // pin theirs).  Takes effect for ports made afterwards.
  static void SetFontCatalog(gfx::FontCatalog* catalog) { font_catalog_ = catalog; }

 protected:
  virtual void ActivateSelf() {}
  virtual void DeactivateSelf() {}
  // A desktop-window change (the window manager moved or resized it).
  friend class LApplication;
  // The system took the keys from our windows: unless one of ours has
  // them, the user went to another program.
  static void UserLeft();
  virtual void SystemMoved() {}
  virtual void SystemResized();

 private:
  void Init(os::WindowKind kind, const os::Rect& global_content, const std::string& title);
  // Whether the window system's keyboard is with `party`'s windows, or with
  // none (MayTakeFront).
  static bool SystemKeysAllow(uint64_t party);
  void SyncFrameToContent();
  uint32_t DesktopAttributesOf(uint32_t attributes) const;

  std::unique_ptr<os::Window> window_;
  // The title in the screen set; the desktop window has it in UTF-8.
  std::string descriptor_;
  uint32_t attributes_ = 0;
  os::Rect min_max_{0, 0, 16000, 16000};
  os::Point standard_size_;
  bool active_ = false;
  uint64_t party_ = 0;
  std::string title_mark_;
  uint32_t background_ = 0xFFFFFF;
  // The backing store as a bitmap and the port on it, made anew when the
  // store is (a resize).
  cairo_surface_t* port_surface_ = nullptr;
  std::unique_ptr<gfx::Bitmap> store_bitmap_;
  std::unique_ptr<gfx::Port> port_;
  static gfx::FontCatalog* font_catalog_;
};

}  // namespace zelk
