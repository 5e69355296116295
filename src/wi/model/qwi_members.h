// The value helpers the interface classes share: the "set" method, user
// properties, colour arguments, the unit factors of the scale modes, large
// results, and string and string-list results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wi/model/qwi_object.h"

namespace zelk {

class AnsiString;
class TGraphic;
class TRichEdit;
class TStrings;

namespace qwi {
// A colour not given in an argument.
inline constexpr int32_t kColourNotGiven = -3;
inline constexpr int32_t kColourDefault = -2;
inline constexpr int32_t kColourFromParent = -1;
inline constexpr size_t kMaxMemberName = 511;
}  // namespace qwi

// Marks what every object supports.
void QwiDescribeObject(uint8_t* memberFlags, uint8_t* eventFlags);
// A request refused: the reason goes to the task (with the request's
// error, QwiTaskSite::ReportFailure) and the error code is answered.
int QwiRefusal(QwiTaskSite* task, int code, const std::string& why);
// A member's refusal with the error code alone: a reason is given by the
// code (a member the object's class does not have, an index outside it, a
// value, a count or a rank it does not take), unless the member gave its
// own first.  Other codes are answered as they are.
int QwiMemberRefused(QwiObj* object, int member, int code);
// The reason of a name that is no member: "There is no member NAME.".
std::string QwiNoMemberReason(std::string_view name);
// A whole number the member takes, from `least` to `most`: 0 and the
// value, or DOMAIN ERROR with the reason ("limit takes ..."), naming the
// member and what its number counts (`unit`, "bytes").
int QwiReadWholeNumber(QwiTaskSite* task, QwiArg argument, std::string_view member, std::string_view unit,
                       int64_t least, int64_t most, int64_t& value);
// The "set" method: (name, value) pairs.
int QwiSetProperties(QwiObj* object, QwiArg argument);
// The (name, value) pairs of items[first...]: user properties, members and,
// with eventsToo, handler texts.  The first failing pair ends it with its
// code; the pairs before it stay applied.
int QwiApplyNameValuePairs(QwiObj* object, const std::vector<QwiArg>& items, size_t first,
                           bool eventsToo);
int QwiGetUserProperty(QwiObj* object, std::string_view name, uint8_t* result, int64_t room);
int QwiSetUserProperty(QwiObj* object, std::string_view name, QwiArg argument);
// Colours from an argument (-3 for a colour not given).
int QwiParseColours(QwiArg argument, int32_t& foreground, int32_t& background);
// The colours a class gives its native control, given values stored first.
int QwiResolveColours(QwiObj* object, QwiArg argument, int32_t& foreground, int32_t& background);
// Pixels per unit of the object's scale mode (its parent's with useParent).
void QwiScaleUnits(const QwiObj* object, double& horizontal, double& vertical, bool useParent);
// A new pending large result of at least `size` bytes (20 at the least),
// holding the empty matrix; null when memory is short.
uint8_t* QwiAllocLargeResult(QwiObj* object, uint64_t size);
// Cuts the pending large result to its array's length.
void QwiTrimLargeResult(QwiSystem* system);
// Host text (UTF-8: a file name, a filter, a font name) as a character
// vector, through the inverse of the host's conversion (qwi_host_text.h).
int QwiStringResult(uint8_t* result, const AnsiString& hostText, int64_t room);
int QwiStringResult(uint8_t* result, const std::string& hostText, int64_t room);
// A nested vector of character vectors, in list order; a null or empty list
// gives the empty character vector.
int QwiStringListResult(const TStrings* list, uint8_t* result, int64_t room);
int QwiStringListResult(const std::vector<std::string>* hostStrings, uint8_t* result,
                        int64_t room);
// The text of a program's controls and windows, held in the screen set
// (host/exchange/char_translation.h), as a character vector, and a list of such
// texts as QwiStringListResult makes it: every character the interpreter
// knows comes back as it went in.
int QwiScreenTextResult(uint8_t* result, const AnsiString& screenText, int64_t room);
int QwiScreenTextResult(uint8_t* result, const std::string& screenText, int64_t room);
int QwiScreenTextListResult(const TStrings* list, uint8_t* result, int64_t room);
int QwiScreenTextListResult(const std::vector<std::string>* screenStrings, uint8_t* result,
                            int64_t room);
// At most `most` numbers of an argument: a scalar, a vector, a one-row
// matrix, or a vector of numeric scalars (what ⎕WI makes of a member
// followed by several numbers).  16 for another shape, 20 for more than
// `most`, 12 for anything not numeric or not finite.
int QwiReadNumbers(QwiArg argument, double* values, uint32_t most, uint32_t& count);
// The text of an edit, or its selected text, as a character vector with
// every LF dropped (a control's text: the screen set).
int QwiGetEditText(TRichEdit* edit, uint8_t* result, int64_t room, bool selectionOnly);
// Replaces the whole text, or the selection, with a character scalar,
// vector or one-row matrix (CR stays CR).
int QwiSetEditText(QwiTaskSite* task, TRichEdit* edit, QwiArg argument, bool selectionOnly);
// The copy (266), cut (267) and paste (272) methods of an edit, as far as
// the task may use the clipboard.  Text with a character ZELK does not know
// is not pasted: the program's DOMAIN ERROR says which.
int QwiEditClipboard(QwiTaskSite* task, TRichEdit* edit, int member);
// The selection as start (from 0) and length.
int QwiGetEditSelection(TRichEdit* edit, uint8_t* result, int64_t room);
// One or two integers: the start, and the length with its sign bit
// cleared (so -1 selects to the end; 0 when not given).
int QwiSetEditSelection(TRichEdit* edit, QwiArg argument);
// An integer matrix of the bitmap's colour values, one per pixel, rows
// from the top: red in the low byte, then green, then blue.  68 without a
// bitmap; 4 when the matrix does not fit (the site is told its length).
int QwiMatrixFromBitmap(QwiObj* object, uint8_t* result, TGraphic* bitmap, int64_t room);
// Fills the bitmap from an integer or boolean matrix, one element per
// pixel, rows from the top: a boolean matrix, or one of only 0 and 1,
// gives black for 0 and white otherwise; other integers are colour values,
// red in the low byte.  68 without a bitmap or when it cannot take the
// size, 16 for another rank, 12 for another type.
int QwiBitmapFromMatrix(TGraphic* bitmap, QwiArg argument);
// The clipboard's picture as a matrix of colour values (the empty matrix
// when it holds none), and an integer matrix put on it as a picture.
int QwiClipboardBitmap(QwiObj* object, uint8_t* result, int64_t room);
int QwiPutClipboardBitmap(QwiArg argument);
// The clipboard's picture data as an integer vector, four bytes to an
// element in memory order (empty when it holds none), and such a vector
// put on it (12 unless it holds a picture).
int QwiClipboardPicture(QwiObj* object, uint8_t* result, int64_t room);
int QwiPutClipboardPicture(QwiArg argument);
// The application's tooltip flag (one for the whole application, used on
// the main thread): controls show their tooltips while it is on.
bool QwiToolTipsEnabled();
void QwiSetToolTipsEnabled(bool enabled);
// A character argument as a control's text (the screen set), every "&"
// removed ("&&" leaves one).
int QwiGetStringNoAmpersands(QwiTaskSite* task, QwiArg argument, std::string& text, uint32_t limit);
// The same for a character argument of any length (68 when memory runs out).
int QwiGetStringNoAmpersandsAnyLength(QwiTaskSite* task, QwiArg argument, std::string& text);

}  // namespace zelk
