// Every view resource of the application that holds a place taking typed
// text is among the windows the keyboard sweep walks (by the roads a user
// opens each by): a window given a text field is swept with the rest.
#include "environment/text_field_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "components/controls/edit.h"
#include "components/controls/simple_edit.h"
#include "components/text/text_edit.h"
#include "components/window_test_support.h"
#include "environment/windows/shell_text.h"
#include "host/resources/resource_store.h"
#include "components/model/form.h"
#include "platform/framework/window.h"

namespace zelk {
namespace {

bool TakesText(const LPane* pane) {
  return dynamic_cast<const TEdit*>(pane) || dynamic_cast<const TSimpleEdit*>(pane) ||
         dynamic_cast<const MTextEdit*>(pane);
}

// Whether a pane made from a view resource, or one inside it, takes text.
bool HoldsText(const LPane* pane) {
  if (TakesText(pane)) return true;
  if (auto* view = dynamic_cast<const LView*>(pane))
    for (const LPane* sub : view->GetSubPanes())
      if (HoldsText(sub)) return true;
  return false;
}

TEST(TextFieldWindows, EveryViewWithATextFieldIsSwept) {
  testing::StartHeadlessWindows();
  RegisterApplicationClasses();
  RegisterEnvironmentClasses();
  std::string error;
  // The application's own resources, without the tests' forms.
  const auto application = ResourceStore::Load(ZELK_RESOURCE_FILE, &error);
  ASSERT_TRUE(application) << error;
  std::set<int16_t> swept;
  for (const test::TextFieldWindow& window : test::kTextFieldWindows) swept.insert(window.view);
  std::vector<int16_t> withText;
  for (const int16_t id : application->IdsOfType(OSType("PPob"))) {
    // Built as the application builds each: a form from its view.
    std::unique_ptr<TForm> form;
    try {
      form = std::make_unique<TForm>(nullptr, id);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "view " << id << ": " << e.what();
      continue;
    }
    const bool text = HoldsText(form.get());
    form.reset();
    if (text) withText.push_back(id);
    if (text) EXPECT_TRUE(swept.count(id)) << "view " << id << " holds a text field the keyboard sweep does not walk";
  }
  // The table names no view that has none.
  for (const test::TextFieldWindow& window : test::kTextFieldWindows)
    if (window.view != 0) EXPECT_NE(std::find(withText.begin(), withText.end(), window.view), withText.end()) << window.what;
}

}  // namespace
}  // namespace zelk
