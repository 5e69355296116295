// The Tree object: a tree view whose nodes APL names by integer ids.  Nodes
// are inserted from rows (id, level, text, images, state names); `list`
// reads and replaces the whole tree in that form, and the methods find,
// show, expand, query, change, insert and delete nodes by id.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wi/forms/qwi_visible.h"

namespace zelk {

class TTreeNode;
class TTreeView;

class QwiTreeView : public QwiVisctrl {
 public:
  QwiTreeView(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;

  TTreeView* View() const;
  // The first node in tree order with the id; null when none.
  TTreeNode* FindNode(int32_t id) const;

  // One insertion row, read and checked before anything changes.
  struct Row {
    int32_t id = 0;
    int32_t level = 0;
    std::string text;  // host characters
    std::vector<std::pair<int32_t, bool>> states;  // (bit, set)
  };
  // Reads rows until the first bad one: its code, with the rows before it
  // in `rows`.  A matrix without rows is no rows.
  int ReadRows(QwiArg argument, std::vector<Row>& rows) const;
  enum class Mode { kFirst, kLast, kSort, kAfter };
  void InsertRows(const std::vector<Row>& rows, TTreeNode* parent, Mode mode, TTreeNode* after);

  // The closures.
  void SelChangeClosure(TObject* sender, TTreeNode* node);
  void DeletionClosure(TObject* sender, TTreeNode* node);

  int32_t highestNodeId = 0;
  TTreeNode* dropNode = nullptr;

 private:
  int ReadList(uint8_t* result, int64_t room);
  int ReadHighlight(int32_t bit, uint8_t* result, int64_t room);
  int SetList(QwiArg argument);
  int SetHighlight(int32_t bit, QwiArg argument);
  int FindNodeMethod(QwiArg argument);
  int ShowNode(QwiArg argument);
  int Expand(QwiArg argument);
  int GetInfo(QwiArg argument);
  int SetInfo(QwiArg argument);
  int DeleteNodes(QwiArg argument);
  int InsertNodes(QwiArg argument);
  int32_t StateOf(const TTreeNode* node) const;
  void ApplyState(TTreeNode* node, int32_t bit, bool on);

  bool outlineSuppression_ = true;
  bool bitSixteen_ = true;
  bool verticalAutoDisable_ = true;
  bool horizontalAutoDisable_ = true;
};

QwiObj* QwiMakeTree(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
