// The RichEdit object's files, which a transcript cannot reach: styled text
// saved and loaded back keeps every character's face, colour and size;
// plain text leaves no styles behind (an older side-car included); a
// name asked for with the save dialog takes its format from the filter
// the user picks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "components/dialogs/file_dialog_form.h"
#include "components/dialogs/file_dialogs.h"
#include "components/text/apl_rich_edit.h"
#include "components/window_test_support.h"
#include "platform/os/event_loop.h"
#include "wi/forms/qwi_rich_edit.h"
#include "wi/qwi_test_support.h"

namespace zelk::qwi_test {
namespace {

namespace fs = std::filesystem;

constexpr int kText = 0, kSelection = 7, kSelColour = 64, kSelStyle = 66, kSelFont = 65;
constexpr int kSave = 324, kLoad = 325;

class RichEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zelk::testing::StartHeadlessWindows();
    site.system = &system;
    folder = fs::temp_directory_path() / ("zelk-rich-" + std::to_string(getpid()));
    fs::create_directories(folder);
    edit = new QwiRichEdit(&site, "R", &system);
    edit->scaleMode = 3;  // pixels, so that font sizes are points
    edit->nextSibling = system.firstChild;
    system.firstChild = edit;
  }
  void TearDown() override {
    while (system.firstChild != nullptr) system.firstChild->Destroy();
    fs::remove_all(folder);
  }
  void Select(int32_t start, int32_t length) { ASSERT_EQ(edit->Set(kSelection, Arg(Ints({start, length}))), 0); }
  // The face, colour and size of every character.
  std::vector<std::tuple<int32_t, int32_t, int32_t>> Styles() const {
    std::vector<std::tuple<int32_t, int32_t, int32_t>> styles;
    MRichEdit* control = edit->Edit();
    for (int32_t k = 0; k < control->GetTextLength(); ++k)
      styles.emplace_back(control->GetFaceAt(k), control->GetColorAt(k), control->GetSizeAt(k));
    return styles;
  }
  void StyleSomeText() {
    ASSERT_EQ(edit->Set(kText, Arg(Text(Internal("plain bold red\rbig italic")))), 0);
    Select(6, 4);
    ASSERT_EQ(edit->Set(kSelStyle, Arg(Ints({1}))), 0);
    Select(11, 3);
    ASSERT_EQ(edit->Set(kSelColour, Arg(Int(255))), 0);
    Select(15, 3);
    ASSERT_EQ(edit->Set(kSelFont, Arg(Nested({Text(""), Int(24)}))), 0);
    Select(19, 6);
    ASSERT_EQ(edit->Set(kSelStyle, Arg(Ints({0, 1}))), 0);
  }

  FakeSite site;
  QwiSystem system{&site};
  QwiRichEdit* edit = nullptr;
  fs::path folder;
};

TEST_F(RichEditTest, StyledTextSavedAndLoadedComesBackWithItsStyles) {
  StyleSomeText();
  const auto styled = Styles();
  // Four runs of their own besides the plain text.
  ASSERT_NE(std::get<0>(styled[6]), std::get<0>(styled[0]));
  ASSERT_EQ(std::get<1>(styled[11]), 255);
  ASSERT_EQ(std::get<2>(styled[15]), 24);
  const std::string path = (folder / "styled.txt").string();
  ASSERT_EQ(edit->Set(kSave, Arg(Nested({Text(Internal(path)), Int(2)}))), 0);
  ASSERT_TRUE(fs::exists(StyleSidecarPath(path)));

  ASSERT_EQ(edit->Set(kText, Arg(Text(Internal("something else")))), 0);
  ASSERT_EQ(edit->Set(kLoad, Arg(Text(Internal(path)))), 0);
  EXPECT_EQ(edit->Edit()->CopyText(), "plain bold red\rbig italic");
  EXPECT_EQ(Styles(), styled);
}

TEST_F(RichEditTest, PlainTextSavedLeavesNoStylesBehind) {
  StyleSomeText();
  const std::string path = (folder / "plain.txt").string();
  // Styles of an earlier styled save are removed by a plain one.
  ASSERT_EQ(edit->Set(kSave, Arg(Nested({Text(Internal(path)), Int(2)}))), 0);
  ASSERT_EQ(edit->Set(kSave, Arg(Nested({Text(Internal(path)), Int(0)}))), 0);
  EXPECT_FALSE(fs::exists(StyleSidecarPath(path)));
  // A bare name is plain text too.
  const std::string bare = (folder / "bare.txt").string();
  ASSERT_EQ(edit->Set(kSave, Arg(Text(Internal(bare)))), 0);
  EXPECT_FALSE(fs::exists(StyleSidecarPath(bare)));

  ASSERT_EQ(edit->Set(kLoad, Arg(Text(Internal(path)))), 0);
  EXPECT_EQ(edit->Edit()->CopyText(), "plain bold red\rbig italic");
  const auto loaded = Styles();
  for (const auto& style : loaded) EXPECT_EQ(style, loaded.front());
}

TEST_F(RichEditTest, TheSaveDialogsFilterChoosesTheFormat) {
  StyleSomeText();
  // What the dialog offers, and what the user picks in it.
  struct Case {
    const char* name;
    int32_t entry;
    bool styled;
  };
  for (const Case& c : {Case{"first.txt", 1, false}, Case{"second.txt", 2, true}}) {
    uint64_t timer = os::AddTimer(0, 20, [&] {
      if (TFileDialogForm* form = RunningFileDialog()) {
        form->GoTo(folder.string());
        form->ChooseFilterEntry(c.entry);
        form->SetName(c.name);
        form->Confirm();
      }
    });
    ASSERT_EQ(edit->Set(kSave, Arg(Text(""))), 0);
    os::CancelTimer(timer);
    const fs::path saved = folder / c.name;
    ASSERT_TRUE(fs::exists(saved)) << c.name;
    EXPECT_EQ(fs::exists(StyleSidecarPath(saved.string())), c.styled) << c.name;
  }
  // Cancelled: nothing is written and no error is answered.
  uint64_t timer = os::AddTimer(0, 20, [] {
    if (TFileDialogForm* form = RunningFileDialog()) form->Cancel();
  });
  EXPECT_EQ(edit->Set(kSave, Arg(Nested({Text(""), Int(2)}))), 0);
  EXPECT_EQ(edit->Get(kLoad, std::vector<uint8_t>(64).data(), 64), 0);
  os::CancelTimer(timer);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);

  // A name chosen in a folder whose path is longer than 255 bytes is saved
  // there whole (it was cut at 255 bytes, and another file written).
  const fs::path deep = folder / std::string(100, 'a') / std::string(100, 'b') / std::string(80, 'c');
  fs::create_directories(deep);
  timer = os::AddTimer(0, 20, [&] {
    if (TFileDialogForm* form = RunningFileDialog()) {
      form->GoTo(deep.string());
      form->SetName("third ü.txt");
      form->Confirm();
    }
  });
  EXPECT_EQ(edit->Set(kSave, Arg(Text(""))), 0);
  os::CancelTimer(timer);
  EXPECT_TRUE(fs::exists(deep / "third ü.txt"));
}

}  // namespace
}  // namespace zelk::qwi_test
