// The visible objects below the window application: the members that the
// window transcripts cannot reach through a class of their own.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/controls/label.h"
#include "components/model/form.h"
#include "components/window_test_support.h"
#include "wi/forms/qwi_visible.h"
#include "wi/forms/qwi_windows.h"
#include "wi/qwi_test_support.h"

namespace zelk::qwi_test {
namespace {

// A visible object over a label, with the caption of every visible object
// (the control's text), as the classes without a caption of their own have.
class PlainVisible : public QwiVisbase {
 public:
  PlainVisible(QwiTaskSite* task, QwiObj* parent, TComponent* owner)
      : QwiVisbase(task, "P", parent) {
    classNumber = 5;
    nativeControl = new TLabel(owner);
  }
};

// Objects whose notifications fail, as a program's handler text or a
// control gone bad might make them.
class FailingVisible : public PlainVisible {
 public:
  using PlainVisible::PlainVisible;
  void NotifyPaint() override { throw std::runtime_error("paint failed"); }
};

class FailingWindow : public QwiWindow {
 public:
  FailingWindow(QwiTaskSite* task, QwiObj* parent) : QwiWindow(task, "W", parent) {}
  void NotifyResize() override { throw std::runtime_error("resize failed"); }
  void NotifyMove() override { throw 0; }
};

class QwiVisibleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zelk::testing::StartHeadlessWindows();
    site.system = &system;
    form.reset(new TForm());
    object = new PlainVisible(&site, &system, form.get());
    system.firstChild = object;
  }
  void TearDown() override {
    while (system.firstChild != nullptr) system.firstChild->Destroy();
  }

  FakeSite site;
  QwiSystem system{&site};
  std::unique_ptr<TForm> form;
  PlainVisible* object = nullptr;
};

TEST_F(QwiVisibleTest, TheCaptionIsReadWholeHoweverLong) {
  // Longer than any buffer of a fixed size: the text comes back whole.
  const std::string text(5000, 'a');
  ASSERT_EQ(object->Set(qwi::kMemberCaption, Arg(Text(Internal(text + "&&b")))), 0);
  std::vector<uint8_t> result(6000);
  ASSERT_EQ(object->Get(qwi::kMemberCaption, result.data(), int64_t(result.size())), 0);
  EXPECT_EQ(TextOf(result.data()), Internal(text + "&b"));
  // A result area too small answers WS FULL, never a cut text.
  EXPECT_EQ(object->Get(qwi::kMemberCaption, result.data(), 1000), 4);
}

}  // namespace
}  // namespace zelk::qwi_test

namespace zelk::qwi_test {
namespace {

// A failure inside a paint, resize or move notification stays in the
// main thread's loop: the paint is skipped, the window goes on.
TEST_F(QwiVisibleTest, FailingNotificationsNeverLeaveTheLoop) {
  auto* failing = new FailingVisible(&site, &system, form.get());
  object->nextSibling = failing;
  failing->HookEvent(qwi::kEventPaint);
  auto* control = dynamic_cast<TControl*>(failing->nativeControl);
  ASSERT_NE(control, nullptr);
  EXPECT_NO_THROW(control->FirePaint());

  auto* window = new FailingWindow(&site, &system);
  failing->nextSibling = window;
  window->HookEvent(11);
  TForm* windowForm = window->Form();
  ASSERT_NE(windowForm, nullptr);
  EXPECT_NO_THROW(windowForm->OnResize.Fire(static_cast<TWinControl*>(windowForm)));
  EXPECT_NO_THROW(windowForm->OnMove.Fire(static_cast<TWinControl*>(windowForm)));
}

}  // namespace
}  // namespace zelk::qwi_test
