// The APL object: a program starts and drives a second interpreter, a child
// task in this process or, when a host is named, on an interpreter server.
// The child has its own shell, System object and (unless it runs in the
// background) its own session window; the program feeds it lines, reads
// its session text and state, interrupts and signals it, and hears from it
// through the events the child's own steps queue on this object: onReady
// when it waits for a line, onExecute when a line arrives, onError when it
// stops on an error, onSignal when its program signals and onClose when its
// session has ended.  Every member runs on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wi/model/qwi_object.h"

namespace zelk {

class APLTask;
class TAPLShellWindow;

namespace qwi_apl_task {
inline constexpr int kClass = 50;
inline constexpr int kOnClose = 10;
inline constexpr int kOnShow = 28;
inline constexpr int kOnHide = 29;
inline constexpr int kOnError = 41;
inline constexpr int kOnReady = 42;
inline constexpr int kOnSignal = 43;
inline constexpr int kOnExecute = 44;
// The status of a child on a server while its link is being made (the key
// proven), and of an object whose last child could not be started (its
// server not reached, the key not proven): there is no task to ask.
inline constexpr int32_t kStatusConnecting = -2;
inline constexpr int32_t kStatusNotStarted = -3;
// The least workspace a child may have, and what a smaller request is
// raised to.
inline constexpr double kSmallestWorkspace = 102400;
// The longest line `execute` hands over, and the longest host name.
inline constexpr uint32_t kLongestLine = 2047;
inline constexpr uint32_t kLongestHost = 1023;
}  // namespace qwi_apl_task

class QwiAPLTask final : public QwiObj {
 public:
  QwiAPLTask(QwiTaskSite* task, QwiObj* parent);
  ~QwiAPLTask() override;

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  // Closing now tells the child to end, detached first: no onClose reaches
  // this object.
  void Close(bool closingNow) override;

  // The child's own steps (main thread): what its System object's owner
  // hears, every text in internal characters and handed on whole.
  // ChildClosed also forgets the child.
  void ChildReady();
  void ChildExecuting(std::string_view internalLine);
  void ChildStopped(const std::string* internalMessage);
  // The child could not be started: onError carries why; onClose follows
  // when its session ends.
  void ChildNotStarted(const std::string& internalWhy);
  void ChildClosed();
  // The child task is being deleted: forgotten without an event.
  void ChildGone() { child_ = nullptr; }

  APLTask* Child() const { return child_; }

  double workspaceSize = 0;
  bool backgroundTask = false;
  bool showWindow = true;
  int32_t top = 0, left = 0, height = 0, width = 0;
  std::string host;  // UTF-8; empty: a local child
  int32_t port = 0;

 private:
  int Open();
  // The child's System object forgets this object, the child is told to
  // end and woken, and this object forgets it.
  void DetachChild();
  TAPLShellWindow* SessionWindow() const;
  // The translation pair of the screen characters the session window shows.
  int TranslationPair() const;
  // Shows or hides the session window, with onShow or onHide.
  void ShowSession(bool show);
  void ApplyGeometry();
  int Execute(QwiArg argument);
  int Signal(QwiArg argument);
  int32_t Status();
  // Whether the child is still making its link to its server.
  bool ChildConnecting() const;

  APLTask* child_ = nullptr;
  // Set when the last child could not be started, until the next open.
  bool notStarted_ = false;
};

QwiObj* QwiMakeAPLTask(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
