// Lines that feed every entry of the vocabulary's dispatch tables: each
// primitive function and operator (by its glyph), each system name (⎕TF),
// each system command ()SAVE) and each seam the executor hands over at
// (seam:kLeftBracket), on the arguments FeedArguments makes.  A sweep runs
// every entry's lines and checks what each line answers; VocabularyEntries
// lists the entries from the tables themselves, so that an entry added to
// a table and not given lines here fails the sweep.
//
// A feed's lines, in order:
//   "<line"      run before each of the entry's probes, its answer not
//                checked;
//   ">line"      run after each, likewise;
//   "!ANSWER"    what every probe of the entry answers where nothing is
//                refused (the error of an entry this front end has no
//                service for; a signalled error's text);
//   "@replaces"  a probe may replace the workspace (a load, a clear);
//   "@ends"      a probe may end the session;
//   anything else a probe: a statement run while memory is refused.
// LIBRARIES stands for the folder of the tests' foreign libraries.  The
// probes change none of the arguments (a copy or a load gives them back as
// they were).
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/charset.h"
#include "host/exchange/host_text.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk::test {

struct VocabularyFeed {
  std::string_view entry;
  std::vector<std::string_view> lines;
};

// The arguments the feeds name, n elements or so each: I integers, F
// floats, B booleans, C a text of words, numbers and quotes, D a text of
// numbers, M a two-row integer matrix, T its transpose, V its first row, N
// a nested vector, X a two-row character matrix, K the count n; and
// CANARY, which no probe touches.
inline std::vector<std::string> FeedArguments(const std::string& n) {
  return {"CANARY←'kept' 42",
          "K←" + n,
          "I←?K⍴1E9",
          "F←0.5+I",
          "B←K⍴1 0 0 1 1",
          "C←(⌈2.5×K)⍴'ab''c 12 3.5 '",
          "D←(⌈2.5×K)⍴'12 3.5 ¯4 '",
          "M←2(⌊K÷2)⍴I",
          "T←⍉M",
          "V←M[1;]",
          "N←(⌈K÷10)⍴(1 2)(3 4 5)'ab'",
          "X←2(⌊K÷2)⍴C"};
}

// A line that answers "2 42" (the canary's length and its number) and the
// arguments' shapes, which no probe may change.
inline constexpr std::string_view kArgumentsCheck =
    "(⍴CANARY),CANARY[2],(⍴I),(⍴F),(⍴B),(⍴C),(⍴D),(⍴M),(⍴T),(⍴V),(⍴N),(⍴X),K";

inline const std::vector<VocabularyFeed>& VocabularyFeeds() {
  static const std::vector<VocabularyFeed> feeds = {
      {"+", {"W←I+F", "W←+F"}},
      {"-", {"W←I-F", "W←-I"}},
      {"×", {"W←I×B", "W←×F"}},
      {"÷", {"W←F÷I", "W←÷F"}},
      {"⌈", {"W←I⌈F", "W←⌈F"}},
      {"⌊", {"W←I⌊F", "W←⌊F"}},
      {"|", {"W←7|I", "W←|F"}},
      {"*", {"W←F*0.5", "W←*B"}},
      {"⍟", {"W←⍟F", "W←2⍟F"}},
      {"○", {"W←○F", "W←2○B"}},
      {"!", {"W←!B", "W←2!I"}},
      {"?", {"W←?I", "W←5?K"}},
      {"~", {"W←~B", "W←I~1 2 3"}},
      {"<", {"W←I<F"}},
      {"≤", {"W←I≤F"}},
      {"=", {"W←C=C", "W←I=F"}},
      {">", {"W←I>F"}},
      {"≥", {"W←I≥F"}},
      {"≠", {"W←C≠C"}},
      {"∨", {"W←B∨B", "W←∨/B"}},
      {"^", {"W←B∧B", "W←∧/B"}},
      {"⍱", {"W←B⍱B"}},
      {"⍲", {"W←B⍲B"}},
      {"⌹", {"W←V⌹T", "W←⌹T"}},
      {"⍒", {"W←⍒I", "W←⍒M", "W←C⍒C"}},
      {"⍋", {"W←⍋F", "W←⍋C", "W←C⍋C"}},
      {"⌽", {"W←⌽I", "W←3⌽C", "W←1⌽[1]M"}},
      {"⊖", {"W←⊖M", "W←1⊖M"}},
      {"⍉", {"W←⍉M", "W←1 1⍉M"}},
      {"⍀", {"W←+⍀M", "W←1 1 0⍀M"}},
      {"⌿", {"W←+⌿M", "W←1 0⌿M"}},
      {",", {"W←,M", "W←I,F", "W←M,[0.5]M"}},
      {"⍪", {"W←⍪I", "W←M⍪M"}},
      {"/", {"W←+/I", "W←B/I", "W←⌈/F", "W←∨/B"}},
      {"\\", {"W←+\\I", "W←(K⍴1 1 0)\\(+/K⍴1 1 0)↑I", "W←∧\\B"}},
      {"⊥", {"W←2⊥(8,⌊K÷8)⍴B", "W←10⊥M"}},
      {"⊤", {"W←2 2 2⊤I", "W←(8⍴2)⊤I"}},
      {"∊", {"W←∊N", "W←I∊F", "W←C∊'ab'"}},
      {"⍳", {"W←⍳K", "W←I⍳F", "W←C⍳C"}},
      {"⍴", {"W←⍴I", "W←(2×K)⍴I", "W←3 K⍴C"}},
      {"↓", {"W←3↓I", "W←1 2↓M"}},
      {"↑", {"W←(2×K)↑I", "W←↑N", "W←2 3↑M"}},
      {"⊃", {"W←⊃N", "W←(⊂1)⊃N"}},
      {"⊂", {"W←⊂I", "W←(B∨1⌽B)⊂I", "W←⊂[1]M"}},
      {"≡", {"W←≡N", "W←N≡N", "W←I≡F"}},
      {"⍷", {"W←I⍷I", "W←'ab'⍷C"}},
      {"⌷", {"W←(⊂⍳K)⌷I", "W←1 2⌷M"}},
      {"¨", {"W←⍴¨N", "W←N,¨N"}},
      {".", {"W←I∘.=1 2 3", "W←M+.×T", "W←B∨.∧B"}},
      {"∘", {"W←1 2∘.+I"}},
      {"⍎", {"W←⍎'I+1'", "W←⍎'C,C'"}},
      {"⍕", {"W←⍕F", "W←⍕M", "W←⍕N", "W←16 2⍕F", "W←⍕C"}},
      {"⍺", {"W←'ZZZZZZZZZ9.99'⍺F", "W←'ZZZZZZZZZ9'⍺M"}},
      {":", {"!SYNTAX ERROR", "W←I:F"}},
      {"¯", {"!SYNTAX ERROR", "W←I ¯ F"}},
      {"⌶", {"!NONCE ERROR", "W←⌶I"}},
      {"⍫", {"!DEFN ERROR", "W←⍫I"}},
      {"∩", {"!SYNTAX ERROR", "W←I∩F"}},
      {"_", {"!SYNTAX ERROR", "W←I _ F"}},
      {"∪", {"!SYNTAX ERROR", "W←∪I"}},
      {"⍵", {"!SYNTAX ERROR", "W←⍵I"}},
      {"⊢", {"!SYNTAX ERROR", "W←⊢I"}},
      {"⊣", {"!SYNTAX ERROR", "W←I⊣F"}},
      {"⍐", {"<I⍈1 0", "W←⍐1 2147483647", "W←1⍐1"}},
      {"⍗", {"<I⍈1 0", "W←⍗1 1"}},
      {"⍇", {"<I⍈1 0", "W←⍇1 1", "W←1 ⍇1"}},
      {"⍈", {"I⍈1 0", "C⍈1 0", "N⍈1 0"}},
      {"⎕LC", {"W←⎕LC"}},
      {"⎕TS", {"W←⎕TS"}},
      {"⎕AI", {"W←⎕AI"}},
      {"⎕UL", {"W←⎕UL"}},
      {"⎕ID", {"W←⎕ID"}},
      {"⎕WA", {"W←⎕WA"}},
      {"⎕AV", {"W←⎕AV"}},
      {"⎕TT", {"W←⎕TT"}},
      {"⎕A", {"W←⎕A"}},
      {"⎕a", {"W←⎕a"}},
      {"⎕B", {"W←⎕B"}},
      {"⎕b", {"W←⎕b"}},
      {"⎕C", {"W←⎕C"}},
      {"⎕D", {"W←⎕D"}},
      {"⎕I", {"W←⎕I"}},
      {"⎕i", {"W←⎕i"}},
      {"⎕L", {"W←⎕L"}},
      {"⎕R", {"W←⎕R"}},
      {"⎕T", {"W←⎕T"}},
      {"⎕LER", {"W←⎕LER"}},
      {"⎕CL", {"W←⎕CL"}},
      {"⎕N", {"W←⎕N"}},
      {"⎕y", {"W←⎕y"}},
      {"⎕W", {"W←⎕W"}},
      {"⎕M", {"W←⎕M"}},
      {"⎕SI", {"W←⎕SI"}},
      {"⎕ERM", {"W←⎕ERM"}},
      {"⎕ET", {"W←⎕ET"}},
      {"⎕TC", {"W←⎕TC"}},
      {"⎕EM", {"W←⎕EM"}},
      {"⎕TIME", {"W←⎕TIME"}},
      {"⎕NERROR", {"W←⎕NERROR"}},
      {"⎕NNAMES", {"W←⎕NNAMES"}},
      {"⎕NNUMS", {"W←⎕NNUMS"}},
      {"⎕EV", {"!DOMAIN ERROR", "W←⎕EV"}},
      {"⎕WSELF", {"!DOMAIN ERROR", "W←⎕WSELF"}},
      {"⎕WARG", {"!DOMAIN ERROR", "W←⎕WARG"}},
      {"⎕TCBEL", {"W←⎕TCBEL"}},
      {"⎕TCBS", {"W←⎕TCBS"}},
      {"⎕TCDEL", {"W←⎕TCDEL"}},
      {"⎕TCESC", {"W←⎕TCESC"}},
      {"⎕TCFF", {"W←⎕TCFF"}},
      {"⎕TCLF", {"W←⎕TCLF"}},
      {"⎕TCNL", {"W←⎕TCNL"}},
      {"⎕TCNUL", {"W←⎕TCNUL"}},
      {"⎕TCHT", {"W←⎕TCHT"}},
      {"⎕FERROR", {"W←⎕FERROR"}},
      {"⎕FNAMES", {"W←⎕FNAMES"}},
      {"⎕FNUMS", {"W←⎕FNUMS"}},
      {"⎕WSSIZE", {"W←⎕WSSIZE"}},
      {"⎕SYMB", {"W←⎕SYMB"}},
      {"⎕HC", {"W←⎕HC 1"}},
      {"⎕DL", {"W←⎕DL 0"}},
      {"⎕CR", {"<Z←⎕FX (⊂'Z←FN'),(⌈K÷1000)⍴⊂'Z←',(⌈K÷1000)⍴'1 '", "W←⎕CR 'FN'"}},
      {"⎕OV", {"W←0 ⎕OV 3 1⍴'ICN'", "<P←0 ⎕OV ⊃'CANARY' 'B'", "W←3 ⎕OV P", "W←2 ⎕OV P"}},
      {"⎕EX", {"W←⎕EX 'ZZ'"}},
      {"⎕FX", {"W←⎕FX (⊂'Z←G'),(⌈K÷1000)⍴⊂'Z←',(⌈K÷1000)⍴'1 '", "W←⎕FX 2 3⍴'Z←GZ←1'"}},
      {"⎕NC", {"W←⎕NC 'I'", "W←⎕NC 3 1⍴'IFC'"}},
      {"⎕NL", {"W←⎕NL 2 3"}},
      {"⎕STOP", {"<Z←⎕FX (⊂'Z←FN'),(⌈K÷1000)⍴⊂'Z←',(⌈K÷1000)⍴'1 '", "W←1 ⎕STOP 'FN'", "W←⎕STOP 'FN'"}},
      {"⎕TRACE", {"<Z←⎕FX (⊂'Z←FN'),(⌈K÷1000)⍴⊂'Z←',(⌈K÷1000)⍴'1 '", "W←1 ⎕TRACE 'FN'", "W←⎕TRACE 'FN'"}},
      {"⎕SVO", {"W←⎕SVO 'SV'"}},
      {"⎕SVR", {"W←⎕SVR 'SV'"}},
      {"⎕SVC", {"W←⎕SVC 'SV'"}},
      {"⎕SVQ", {"W←⎕SVQ ⍬"}},
      {"⎕SS", {"W←⎕SS C 'b'", "W←⎕SS C 'b' 'xyz'"}},
      {"⎕DR", {"W←⎕DR I", "W←⎕DR N"}},
      {"⎕ERS", {"!ab", "W←'ab' ⎕ERS 12"}},
      {"⎕BOX", {"W←⎕BOX C"}},
      {"⎕ERX", {"<Z←⎕FX 'Z←TRAP' 'Z←⎕ERX 0'", "W←TRAP"}},
      {"⎕DBR", {"W←⎕DBR C"}},
      {"⎕MOUNT", {"W←⎕MOUNT ''"}},
      {"⎕1421", {"W←⎕1421 'I'"}},
      {"⎕FMT", {"W←'I12' ⎕FMT I", "W←'F12.2' ⎕FMT F"}},
      {"⎕CONF", {"W←3 ⎕CONF 0", "W←8 ⎕CONF 'abc'"}},
      {"⎕CC", {"W←⎕CC C"}},
      {"⎕EDIT", {"!NONCE ERROR", "W←⎕EDIT 'I'"}},
      {"⎕EA", {"W←'0' ⎕EA 'I+1'"}},
      {"⎕EC", {"W←⎕EC 'I+1'"}},
      {"⎕ES", {"⎕ES ''"}},
      {"⎕AF", {"W←⎕AF C"}},
      {"⎕AT", {"W←1 ⎕AT 'I'", "W←2 ⎕AT 'I'"}},
      {"⎕TF", {"<Z←⎕FX (⊂'Z←FN'),(⌈K÷1000)⍴⊂'Z←',(⌈K÷1000)⍴'1 '", "W←2 ⎕TF 'C'", "W←1 ⎕TF 'I'", "W←2 ⎕TF 'N'", "W←2 ⎕TF 'FN'", "W←2 ⎕TF '⎕IO'", "W←1 ⎕TF '⎕LX'"}},
      {"⎕HOST", {"W←⎕HOST 'echo hi'"}},
      {"⎕NCREATE", {"'N1' ⎕NCREATE ¯1 ⋄ 'N1' ⎕NERASE ¯1"}},
      {"⎕NAPPEND", {"<'N1' ⎕NCREATE ¯1", "C ⎕NAPPEND ¯1", "I ⎕NAPPEND ¯1"}},
      {"⎕NERASE", {"<'N1' ⎕NCREATE ¯1", "'N1' ⎕NERASE ¯1"}},
      {"⎕NLOCK", {"<'N1' ⎕NCREATE ¯1", "!NONCE ERROR", "⎕NLOCK ¯1 0"}},
      {"⎕NREAD", {"<'N1' ⎕NCREATE ¯1", "<C ⎕NAPPEND ¯1", "W←⎕NREAD ¯1 82,(⍴C),0"}},
      {"⎕NRENAME", {"<'N1' ⎕NCREATE ¯1", "'N2' ⎕NRENAME ¯1 ⋄ 'N1' ⎕NRENAME ¯1"}},
      {"⎕NREPLACE", {"<'N1' ⎕NCREATE ¯1", "C ⎕NREPLACE ¯1 0"}},
      {"⎕NRESIZE", {"<'N1' ⎕NCREATE ¯1", "K ⎕NRESIZE ¯1"}},
      {"⎕NSIZE", {"<'N1' ⎕NCREATE ¯1", "W←⎕NSIZE ¯1"}},
      {"⎕NTIE", {"<'N1' ⎕NCREATE ¯1", "<⎕NUNTIE ¯1", "'N1' ⎕NTIE ¯1 ⋄ ⎕NUNTIE ¯1"}},
      {"⎕NUNTIE", {"<'N1' ⎕NCREATE ¯1", "⎕NUNTIE ¯1"}},
      {"⎕NWRITE", {"<'N1' ⎕NCREATE ¯1", "C ⎕NWRITE ¯1"}},
      {"⎕WI", {"!NONCE ERROR", "W←⎕WI 'class'"}},
      {"⎕WE", {"!DOMAIN ERROR", "W←⎕WE 0"}},
      {"⎕NA", {"W←⎕NA 'libc.so.6|strlen I4 <0T'"}},
      {"⎕NTYPE", {"<'N1' ⎕NCREATE ¯1", "W←⎕NTYPE ¯1"}},
      {"⎕DISPLAY", {"W←⎕DISPLAY M", "W←⎕DISPLAY N", "W←⎕DISPLAY X"}},
      {"⎕VI", {"W←⎕VI D", "W←⎕VI C"}},
      {"⎕FI", {"W←⎕FI D", "W←⎕FI C"}},
      {"⎕UCS", {"W←⎕UCS C", "W←⎕UCS ⎕UCS C"}},
      {"⎕FCREATE", {"'F1' ⎕FCREATE 1 ⋄ 'F1' ⎕FERASE 1"}},
      {"⎕FAPPEND", {"<'F1' ⎕FCREATE 1", "W←I ⎕FAPPEND 1", "W←C ⎕FAPPEND 1", "W←N ⎕FAPPEND 1"}},
      {"⎕FCSIZE", {"<'F1' ⎕FCREATE 1", "<Z←I ⎕FAPPEND 1", "W←⎕FCSIZE 1 1"}},
      {"⎕FDELETE", {"<'F1' ⎕FCREATE 1", "<Z←I ⎕FAPPEND 1", "⎕FDELETE 1 1"}},
      {"⎕FDROP", {"<'F1' ⎕FCREATE 1", "<Z←I ⎕FAPPEND 1", "⎕FDROP 1 1"}},
      {"⎕FDUP", {"<'F1' ⎕FCREATE 1", "<Z←I ⎕FAPPEND 1", "'F2' ⎕FDUP 1"}},
      {"⎕FERASE", {"<'F1' ⎕FCREATE 1", "'F1' ⎕FERASE 1"}},
      {"⎕FHOLD", {"<'F1' ⎕FCREATE 1", "⎕FHOLD 1"}},
      {"⎕FLIB", {"W←⎕FLIB 0"}},
      {"⎕FRDAC", {"<'F1' ⎕FCREATE 1", "W←⎕FRDAC 1"}},
      {"⎕FRDCI", {"<'F1' ⎕FCREATE 1", "<Z←I ⎕FAPPEND 1", "W←⎕FRDCI 1 1"}},
      {"⎕FRDFI", {"<'F1' ⎕FCREATE 1", "W←⎕FRDFI 1"}},
      {"⎕FREAD", {"<'F1' ⎕FCREATE 1", "<Z←I ⎕FAPPEND 1", "<Z←N ⎕FAPPEND 1", "W←⎕FREAD 1 1", "W←⎕FREAD 1 2"}},
      {"⎕FRENAME", {"<'F1' ⎕FCREATE 1", "'F3' ⎕FRENAME 1 ⋄ 'F1' ⎕FRENAME 1"}},
      {"⎕FREPLACE", {"<'F1' ⎕FCREATE 1", "<Z←I ⎕FAPPEND 1", "C ⎕FREPLACE 1 1"}},
      {"⎕FRESIZE", {"<'F1' ⎕FCREATE 1", "1E9 ⎕FRESIZE 1"}},
      {"⎕FSIZE", {"<'F1' ⎕FCREATE 1", "W←⎕FSIZE 1"}},
      {"⎕FSTAC", {"<'F1' ⎕FCREATE 1", "(1 3⍴¯1 0 0) ⎕FSTAC 1"}},
      {"⎕FSTIE", {"<'F1' ⎕FCREATE 1", "<⎕FUNTIE 1", "'F1' ⎕FSTIE 1 ⋄ ⎕FUNTIE 1"}},
      {"⎕FTIE", {"<'F1' ⎕FCREATE 1", "<⎕FUNTIE 1", "'F1' ⎕FTIE 1 ⋄ ⎕FUNTIE 1"}},
      {"⎕FUNTIE", {"<'F1' ⎕FCREATE 1", "⎕FUNTIE 1"}},
      {"⎕FWRITE", {"<'F1' ⎕FCREATE 1", "<Z←I ⎕FAPPEND 1", "I ⎕FWRITE 1 1"}},
      {"⎕PFKEY", {"W←⎕PFKEY 1"}},
      {"⎕SQL", {"W←⎕SQL 'Connect' 'sqlite' ':memory:'"}},
      {"⎕CHART", {"!NONCE ERROR", "W←⎕CHART I"}},
      {"⎕LIB", {"W←⎕LIB 0"}},
      {"⎕TR", {"W←1 ⎕TR C"}},
      {")CLEAR", {"@replaces", ")CLEAR"}},
      {")SAVE", {")SAVE SW1"}},
      {")SSAVE", {")SSAVE SW1"}},
      {")DROP", {"<)SAVE SW2", ")DROP SW2"}},
      {")SDROP", {"<)SAVE SW2", ")SDROP SW2"}},
      {")LOAD", {"<)SAVE SW3", "@replaces", ")LOAD SW3"}},
      {")SLOAD", {"<)SAVE SW3", "@replaces", ")SLOAD SW3"}},
      {")XLOAD", {"<)SAVE SW3", "@replaces", ")XLOAD SW3"}},
      {")COPY", {"<)SAVE SW4", ")COPY SW4 I C N"}},
      {")SCOPY", {"<)SAVE SW4", ")SCOPY SW4 I C N"}},
      {")PCOPY", {"<Q←I", "<)SAVE SW4", "<)ERASE Q", ")PCOPY SW4 Q C N"}},
      {")SPCOPY", {"<Q←I", "<)SAVE SW4", "<)ERASE Q", ")SPCOPY SW4 Q C N"}},
      {")GROUP", {")GROUP GG I C N"}},
      {")GRP", {"<)GROUP GG I C N", ")GRP GG"}},
      {")GRPS", {"<)GROUP GG I C N", ")GRPS"}},
      {")ERASE", {"<ZZ←I", ")ERASE ZZ"}},
      {")ORIGIN", {")ORIGIN 1"}},
      {")DIGITS", {")DIGITS 10"}},
      {")TABS", {")TABS 8"}},
      {")SYMBOLS", {")SYMBOLS"}},
      {")WIDTH", {")WIDTH 80"}},
      {")WSID", {")WSID"}},
      {")SWSID", {")SWSID SW1"}},
      {")FNS", {")FNS"}},
      {")VARS", {")VARS"}},
      {")OPS", {")OPS"}},
      {")NMS", {")NMS"}},
      {")SI", {")SI"}},
      {")SIV", {")SIV"}},
      {")SINL", {")SINL"}},
      {")SIS", {")SIS"}},
      {")SICL", {")SICL"}},
      {")SIC", {")SIC"}},
      {")RESET", {")RESET"}},
      {")LIB", {")LIB"}},
      {")EDIT", {")EDIT I"}},
      {")CS", {")CS"}},
      {")TIME", {")TIME"}},
      {")OUT", {")OUT TF1 I C N"}},
      {")IN", {"<)OUT TF2 I C N", ")IN TF2 I C N"}},
      {")HOST", {")HOST echo hi"}},
      {")DISPLAY", {")DISPLAY N"}},
      {")OFF", {"@ends", ")OFF"}},
      {")CONTINUE", {"@ends", ")CONTINUE"}},
      {"seam:kResumeSuspendedParenthesis", {"<W←I", "(2↑W)←5 6"}},
      {"seam:kBeginSelectiveAssignment", {"<W←I", "(2↑W)←5 6", "(B/W)←7"}},
      {"seam:kBeginIndexedSelectiveAssignment", {"<W←I", "((⌽W)[1 2])←5 6"}},
      {"seam:kPlaceSelectiveStandIn", {"<W←I", "(1↑W)←8"}},
      {"seam:kLeftBracket", {"W←I[⍳K]", "W←M[1;]", "W←I ⋄ W[⍳K]←F"}},
      {"seam:kLeftParenthesis", {"W←⎕SS (C;'b';'xy')"}},
      {"seam:kPrepareIndexedSystemVariable", {"<⎕LX←C", "⎕LX[1]←'x'"}},
      {"seam:kSplitStrandForOperand", {"<Z←⎕FX 'Z←(F OP G) X' 'Z←X'", "!NONCE ERROR", "W←+ OP 1 2 I"}},
      {"seam:kEachMonadic", {"W←⍴¨N"}},
      {"seam:kEachDyadic", {"W←N,¨N"}},
      {"seam:kReduceScanMonadic", {"W←+/I", "W←+\\F"}},
      {"seam:kReduceNWise", {"W←2+/I"}},
      {"seam:kOuterProduct", {"W←I∘.=1 2 3"}},
      {"seam:kInnerProduct", {"W←M+.×T"}},
      {"seam:kCallExternalFunction", {"<Z←⎕NA 'I4 LIBRARIES/libzelk_na_target.so|sum_i4 <I4[*] I4'", "W←sum_i4 (255|I) K"}},
  };
  // What a probe of a file leaves (a file made or renamed, a tie, when it
  // was refused part-way) is taken away after it, whatever it was.
  static const std::vector<VocabularyFeed> cleaned = [] {
    std::vector<VocabularyFeed> all = feeds;
    for (VocabularyFeed& feed : all) {
      bool component = false, native = false;
      for (const std::string_view line : feed.lines) {
        component = component || line.find("⎕FCREATE") != std::string_view::npos;
        native = native || line.find("⎕NCREATE") != std::string_view::npos;
      }
      if (component)
        feed.lines.insert(feed.lines.end(), {">⎕FUNTIE ⎕FNUMS", ">'F1' ⎕FTIE 1", ">'F1' ⎕FERASE 1",
                                             ">'F2' ⎕FTIE 2", ">'F2' ⎕FERASE 2", ">'F3' ⎕FTIE 3",
                                             ">'F3' ⎕FERASE 3"});
      if (native)
        feed.lines.insert(feed.lines.end(), {">⎕NUNTIE ⎕NNUMS", ">'N1' ⎕NTIE ¯1", ">'N1' ⎕NERASE ¯1",
                                             ">'N2' ⎕NTIE ¯2", ">'N2' ⎕NERASE ¯2"});
    }
    return all;
  }();
  return cleaned;
}

// The name each seam goes by in the feeds, in the order of the Seam enum.
inline constexpr std::string_view kSeamNames[] = {
    "seam:kResumeSuspendedParenthesis", "seam:kBeginSelectiveAssignment",
    "seam:kBeginIndexedSelectiveAssignment", "seam:kPlaceSelectiveStandIn",
    "seam:kLeftBracket", "seam:kLeftParenthesis", "seam:kPrepareIndexedSystemVariable",
    "seam:kSplitStrandForOperand", "seam:kEachMonadic", "seam:kEachDyadic",
    "seam:kReduceScanMonadic", "seam:kReduceNWise", "seam:kOuterProduct",
    "seam:kInnerProduct", "seam:kCallExternalFunction"};
static_assert(std::size(kSeamNames) == size_t(Seam::kCount), "a seam without its feed name");

// Every entry of the vocabulary's dispatch tables as the feeds name it:
// each symbol a primitive function or an operator goes by (its row has a
// form, or it is an operator or awaits its module), each system name, each
// system command by the first four letters of its word, each seam.  A
// handler no symbol or system name dispatches is named "handler:" and its
// code, which no feed has.
inline std::vector<std::string> VocabularyEntries(std::span<const ModuleRows> modules) {
  std::vector<std::string> entries;
  std::vector<uint32_t> dispatched;
  for (const ModuleRows& m : modules) {
    for (const SymbolRow& r : m.symbols) {
      dispatched.push_back(r.monadic);
      dispatched.push_back(r.dyadic);
      const bool function = r.syntacticClass == syn::kPrimitive || r.syntacticClass == syn::kSlash ||
                            r.syntacticClass == syn::kEach || r.syntacticClass == syn::kDot;
      // A token with no glyph of its own ("(unknown glyph)") cannot be typed.
      if (function && r.glyph[0] != '(') entries.emplace_back(r.glyph);
    }
    for (const SystemNameRow& r : m.systemNames) {
      dispatched.insert(dispatched.end(), {r.niladic, r.monadic, r.dyadic});
      size_t length = 0;
      while (length < r.name.size() && r.name[length] != 0) ++length;
      entries.push_back(InternalToUtf8(std::string_view(reinterpret_cast<const char*>(r.name.data()), length)));
    }
    for (const CommandRow& r : m.commands) {
      std::string word = ")";
      for (const uint8_t c : r.word)
        if (c >= ch::kCapitalA && c < ch::kCapitalA + 26) word += char('A' + (c - ch::kCapitalA));
      entries.push_back(word);
    }
  }
  for (const std::string_view seam : kSeamNames) entries.emplace_back(seam);
  for (const ModuleRows& m : modules)
    for (const HandlerRow& r : m.handlers)
      if (std::find(dispatched.begin(), dispatched.end(), r.code) == dispatched.end())
        entries.push_back("handler:" + std::to_string(r.code));
  return entries;
}

// The feed of an entry as VocabularyEntries names it (a command by its
// first four letters), or null.
inline const VocabularyFeed* FeedOf(std::string_view entry) {
  for (const VocabularyFeed& feed : VocabularyFeeds()) {
    if (feed.entry == entry) return &feed;
    if (entry.starts_with(")") && feed.entry.starts_with(")") &&
        feed.entry.substr(0, 5) == entry.substr(0, 5) && (entry.size() < 5 ? feed.entry == entry : true))
      return &feed;
  }
  return nullptr;
}

}  // namespace zelk::test
