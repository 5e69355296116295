// The boxes and dialogs of a server session's program (a MsgBox, the file,
// folder, colour and print dialogs) as the client's gate shows them: never
// in a modal run, which would hold the whole application, but shown as any
// window is, while the session waits for the answer on its own thread.
// Each names the session and its server, in its title and in a strip
// across its top that holds the "Interrupt the session" button.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zelk {

class TForm;

inline constexpr char kInterruptSessionCaption[] = "Interrupt the session";

// The title a server session's form is shown with: "From SESSION on
// SERVER: " before the title its program gave (at most 255 characters).
std::string SessionFormTitle(const std::string& session, const std::string& server, const std::string& title);

// Marks the form, made and not yet shown, as the session's: the title
// above, and a strip across its top (the rest of the form moved down
// below it) that says which session on which server shows it, with the
// button that calls `interrupt`.
void MarkAsSessionForm(TForm& form, const std::string& session, const std::string& server,
                       std::function<void()> interrupt);

// The state of a form the session waits on, shared between the session's
// thread and the watch on the main thread.
struct HeldForm {
  TForm* form = nullptr;
  bool done = false;       // answered, hidden or gone
  bool withdrawn = false;  // taken away unanswered (an interrupt, the session's end)
  int32_t answer = 0;      // the modal result a modal run would have given
};

// Watches a form shown without a modal run until it ends as a modal run of
// it ends: its modal result set (and its close query allowing it: the form
// is hidden then), the form hidden, or gone.  Then sets `held`'s answer and
// done and calls `ended`, once; nothing once `held` is withdrawn.
void WatchSessionForm(std::shared_ptr<HeldForm> held, std::function<void()> ended);

// Boxes of the client's own that hold nothing and that nobody waits on
// (a session's link failed or was lost): each is shown as any window is,
// never in a modal run, and goes when the user closes it.  At most
// kMostUp are up at once; the text of any further one goes to `log`.
class FreeBoxes {
 public:
  static constexpr size_t kMostUp = 8;
  explicit FreeBoxes(std::function<void(const std::string&)> log);
  ~FreeBoxes();
  // Calls `show`, which brings up a message box: its form is shown here,
  // and the box answers as cancelled at once.
  void Show(const std::function<void()>& show);
  size_t Up() const;

 private:
  class Runner;
  std::unique_ptr<Runner> runner_;
};

}  // namespace zelk
