// The "new" request of the host-call window services reaches the front end
// as the assignment of "new" to the named object, with the argument whole,
// and its answer comes back unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/hostcalls/qwi_request_new.h"
#include "support/recording_task.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

class NewRecordingTask : public test::RecordingTask {
 public:
  using RecordingTask::RecordingTask;
  int AssignWIProperty(std::string_view member, std::string_view object, std::string_view rest,
                       const uint8_t* value, uint64_t bytes) override {
    calls.push_back(std::string(member) + "|" + std::string(object) + "|" + std::string(rest) + "|" +
                    std::to_string(bytes));
    lastValue = value;
    return answer;
  }
  std::vector<std::string> calls;
  const uint8_t* lastValue = nullptr;
  int answer = 0;
};

TEST(QwiRequestNew, AssignsNewToTheNamedObject) {
  auto ws = test::MakeClearWorkspace();
  NewRecordingTask task(*ws);
  const uint8_t argument[16] = {};
  EXPECT_EQ(QwiRequestNew(task, "W12", "", argument, sizeof argument), 0);
  task.answer = 12;
  EXPECT_EQ(QwiRequestNew(task, "W12", "B.C", argument, sizeof argument), 12);
  EXPECT_EQ(task.calls, (std::vector<std::string>{"new|W12||16", "new|W12|B.C|16"}));
  EXPECT_EQ(task.lastValue, argument);
}

TEST(QwiRequestNew, AFrontEndWithoutObjectsAnswersNonce) {
  auto ws = test::MakeClearWorkspace();
  test::RecordingTask task(*ws);
  const uint8_t argument[16] = {};
  EXPECT_EQ(QwiRequestNew(task, "W12", "", argument, sizeof argument), 24);
}

}  // namespace
}  // namespace zelk
