// What a watch window makes of its expression and of the output the
// expression printed: the expression as it is evaluated (trimmed, and
// refused when it would be a system command or a function definition, which
// the evaluation cycle would run again at every input wait), the window's
// title, and the output collected during one evaluation compared with the
// output shown before it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// The field's text without leading and trailing blanks and tabs (host
// characters).  A field of blanks only is the empty expression, which is
// still an expression: it is evaluated as an empty input line.
std::string TrimWatchExpression(std::string_view field);

// The message that refuses a trimmed expression, or none when it may be
// watched: an expression beginning with ")" or "∇" would run a system
// command or open a definition at every input wait.
std::optional<std::string> WatchExpressionRefusal(std::string_view trimmed);
inline constexpr char kWatchRefusedMessage[] =
    "System commands and function definitions cannot be watched";

// The name when the expression (host characters) is a single name (blanks
// around it allowed), else none.
std::optional<std::string> WatchedName(std::string_view expression);

// A value's display form (rows of internal characters) as the session shows
// it: host characters, each row without its trailing blanks, rows separated
// by CR.
std::string WatchedValueText(const uint8_t* cells, uint32_t rows, uint32_t columns);

// The title: "Watch window" for no or an empty expression, "Watch Window:
// NAME" for a single name, "Watch window (Expression)" for anything else.
std::string WatchWindowTitle(const std::optional<std::string>& expression);

// The output of the expression: what one evaluation collects, and what is
// shown.
class WatchOutput {
 public:
  enum class Result { kNothing, kNew, kChanged, kUnchanged };

  // Forgets what the evaluation collected so far.
  void Reset() { collected_.reset(); }
  // Output of the evaluation under way (host characters).
  void Append(std::string_view text);
  bool HasCollected() const { return collected_.has_value(); }
  // Forgets what is shown too (the next output is new).
  void ForgetShown() { shown_.reset(); }

  // The evaluation has ended: the interpreter's input prompt (CR or CR LF
  // and six blanks) that closes the output is cut off, and the output compared with
  // what was shown.  New or changed output becomes what is shown.
  Result Finish();
  const std::optional<std::string>& Shown() const { return shown_; }

 private:
  std::optional<std::string> collected_;
  std::optional<std::string> shown_;
};

}  // namespace zelk
