// The file, folder and colour dialogs: objects without a window of their
// own that run the application's standard dialog modally when their `show`
// method is called and keep what the user chose.  `show` answers 1 when the
// user confirmed and 0 when the dialog was cancelled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "wi/model/qwi_object.h"

namespace zelk {

class TOpenDialog;
class TSaveDialog;
class TColorDialog;

class QwiDlgOpen : public QwiObj {
 public:
  QwiDlgOpen(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  ~QwiDlgOpen() override;
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;

  std::unique_ptr<TOpenDialog> dialog;
  // The option flags the style sets; bit 1 lets several files be chosen.
  int32_t options = 0;
};

class QwiDlgSave : public QwiObj {
 public:
  QwiDlgSave(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  ~QwiDlgSave() override;
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;

  std::unique_ptr<TSaveDialog> dialog;
  int32_t options = 2;
};

class QwiDlgDirectory : public QwiObj {
 public:
  static constexpr size_t kMaxFolder = 254;
  QwiDlgDirectory(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;

  std::string caption;  // host characters
  std::string folder;   // host characters; POSIX when given, colon form once chosen
};

class QwiDlgColour : public QwiObj {
 public:
  QwiDlgColour(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  ~QwiDlgColour() override;
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;

  std::unique_ptr<TColorDialog> dialog;
};

QwiObj* QwiMakeDlgOpen(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeDlgSave(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeDlgDirectory(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeDlgColour(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
