// Style scraps and styled text files as the text controls read them: the
// scrap reader and its runs, a scrap laid over a text (as a paste with
// styles does), and a styled file (the text and its side-car, split where
// the first input byte says) loaded into the APL text control.  Every
// scrap is either refused whole or leaves every character with a style of
// the table and the text as it was; a scrap made from the result reads
// back.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <tuple>
#include <span>
#include <vector>

#include "components/base/message_box_hook.h"
#include "components/base/style_scrap.h"
#include "components/text/apl_rich_edit.h"
#include "support/fuzz_files.h"

using namespace zelk;

namespace {

// Fonts of any number and size measure without a font file: a size's half
// a character wide, so odd sizes come out at any value a scrap asks for.
class FixedMeasurer : public TextMeasurer {
 public:
  const StyleMeasure& Measure(int16_t font, int32_t size, uint16_t face) override {
    auto [it, added] = cache_.try_emplace(std::make_tuple(font, size, face));
    if (added) {
      it->second.advance.fill(std::clamp(size / 2, 1, 100));
      it->second.metrics = {std::clamp(size, 1, 200), 2, 8, 0};
    }
    return it->second;
  }

 private:
  std::map<std::tuple<int16_t, int32_t, uint16_t>, StyleMeasure> cache_;
};

FixedMeasurer measurer;

void CheckStyles(const MTextEdit& edit) {
  for (int32_t i = 0; i < edit.GetTextLength(); ++i) {
    if (edit.GetCharStyle(i) >= edit.GetStyleCount()) std::abort();
  }
  std::vector<uint8_t> scrap = edit.MakeStyleScrap(0, edit.GetTextLength());
  std::vector<StyleScrapElement> back;
  if (edit.GetTextLength() > 0 && !DecodeStyleScrap(scrap, back)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    SetMessageBoxHook([](const std::string&, const std::string&, int32_t) { return 1; });
    MTextEdit::SetDefaultMeasurer(&measurer);
    return true;
  }();
  (void)quiet;
  std::span<const uint8_t> input(data, size);

  std::vector<StyleScrapElement> elements;
  if (DecodeStyleScrap(input, elements)) {
    int32_t covered = 0;
    for (const StyleScrapRun& run : StyleScrapRuns(elements, 40)) {
      if (run.begin < covered || run.end > 40 || run.begin >= run.end) std::abort();
      covered = run.end;
    }
  }

  MRichEdit edit(nullptr);
  edit.SetText("some text\rof two lines, laid over");
  std::string before = edit.TextRange(0, edit.GetTextLength());
  edit.ApplyStyleScrap(input, 5, int32_t(size % 64));
  if (edit.TextRange(0, edit.GetTextLength()) != before) std::abort();
  CheckStyles(edit);

  static const std::string text = test::MakePrivateFuzzFile("/tmp/zelk-styled-XXXXXX");
  const uint8_t* rest = size == 0 ? data : data + 1;
  size_t restSize = size == 0 ? 0 : size - 1;
  size_t split = size == 0 ? 0 : std::min<size_t>(data[0], restSize);
  test::WriteFuzzFile(text, rest, split);
  test::WriteFuzzFile(StyleSidecarPath(text), rest + split, restSize - split);
  MRichEdit loaded(nullptr);
  loaded.LoadFromFile(text);
  CheckStyles(loaded);
  return 0;
}
