// The box in which a session on an interpreter server asks the user for
// something its client's gate does not give without asking (a shell
// command, the clipboard, a file of the user's, ...).  It holds nothing but
// the session asking, which waits for the answer: the other windows, that
// session's own included, take clicks and keys meanwhile, so the user can
// interrupt or close the session asking instead of answering.
//
// It names the session and its server in its title and first line, and
// shows the text asked about whole, in a pane that scrolls, its blanks,
// tabs, line ends, other control and format characters made visible as
// marks drawn in a colour of their own (a text that only looks like a mark
// is drawn as the text it is).  Its buttons: "No for this session" (refuse this kind of
// question without asking again), "Interrupt the session" (refuses, and
// interrupts the session asking, as Command-period in the box does), No
// (Return, Escape and the close box answer it too) and Yes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/front_end.h"
#include "components/model/form.h"

namespace zelk {

class TButton;
class TLabel;
class MRichEdit;

// A run of the asked-about text as the box shows it: characters as they
// are, or a mark standing for characters that would not show as
// themselves: a blank as a small circle, any other character by its name
// in angle brackets: the control characters <CR>, <LF>, <TAB>, <NUL>,
// <ESC>, else two hexadecimal digits (<07>, <7F>, <85>); the format
// characters and the spaces that look like a blank by their short names
// (<RLO>, <ZWSP>, <BOM>, <NBSP>) or their code points (<U+2064>); a
// character the pane has no glyph for by its code point; a byte that is no
// UTF-8 as a byte (<byte FF>).  A line end's mark is followed by a break of
// the pane's own line (a run that is neither: `lineBreak`).
struct ShownRun {
  std::string text;  // host characters
  bool mark = false;
  bool lineBreak = false;
};
// `what` (UTF-8) as runs; `dot` is the host character a blank is shown as.
std::vector<ShownRun> ShownRuns(std::string_view what, char dot);
// Whether a character is shown as a mark rather than as itself.
bool ShownAsMark(uint32_t codePoint);

class GateQuestionBox : public TForm {
 public:
  static constexpr const char* kRefuseForSessionCaption = "No for this session";
  static constexpr const char* kInterruptCaption = "Interrupt the session";
  // The colour of the marks, apart from the text's (0x00BBGGRR).
  static constexpr uint32_t kMarkColour = 0x002040C0;
  // Made hidden; Show puts it over the window in front.
  GateQuestionBox(const ServerQuestion& question, std::function<void(ServerAnswer)> answered);
  ~GateQuestionBox() override;

  // Shows the box in front, its text's pane with the keys.
  void Open();
  // Gives the answer once and takes the box away.
  void Answer(ServerAnswer answer);
  // Takes the box away without an answer.
  void Withdraw();

  // What the text's pane holds (host characters, marks and all), and the
  // button that gives an answer (null for none), for tests.
  std::string ShownText() const;
  MRichEdit* TextPane() const { return text_; }
  TButton* ButtonFor(ServerAnswer answer) const;

  void ListenToMessage(MessageT message, void* parameter) override;
  bool HandleKeyPress(const os::Event& event) override;
  // The close box answers No.
  void Close() override;
  void DrawSelf(gfx::Port& port) override;

 private:
  void Fill(const std::string& what);

  std::function<void(ServerAnswer)> answered_;
  bool done_ = false;
  TLabel* heading_ = nullptr;
  MRichEdit* text_ = nullptr;
  TLabel* ending_ = nullptr;
  TButton* refuseForSession_ = nullptr;
  TButton* interrupt_ = nullptr;
  TButton* no_ = nullptr;
  TButton* yes_ = nullptr;
};

}  // namespace zelk
