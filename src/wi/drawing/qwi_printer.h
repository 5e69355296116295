// The Printer object: a program's print jobs on the application's one
// printer.  Text is laid out line by line by "print" (proportional or fixed
// pitch, control characters, automatic page breaks), graphics go through
// the drawing commands on the printer's canvas, "eject" ends a page and
// "close" or "abort" the job.  A job holds the printer-in-use flag, which
// session printing takes too: whoever comes second gets FILE LOCKED.  The
// page format, orientation and copies are those of the program's print
// record (QwiPrintRecord): the application's, or a server session's own.
// The printer objects of the user's own sessions share the printer's
// canvas (its font, colours and pen) and title; a server session's object
// draws on the printer through a canvas of its own and keeps its own
// title, so that nothing it sets reaches the user's.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "wi/model/qwi_object.h"

namespace zelk {

class TCanvas;
class TPrintDialog;
class TPrinterSetupDialog;
struct TPrintSpecification;

namespace qwi_printer {
inline constexpr int kClass = 20;
}

class QwiPrinter final : public QwiObj {
 public:
  QwiPrinter(QwiTaskSite* task, std::string_view objectName, QwiObj* parent);
  ~QwiPrinter() override;

  // The object going (Delete, its session's end) ends an open job as
  // "close" does: the pages printed reach their destination.
  void Close(bool closingNow) override;
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;

  // Ends the job as "close" does (the document goes to its destination);
  // the end of a task's printing calls it.  FILE I/O ERROR when the
  // destination did not take the document (it is kept as a file, and the
  // task is told why and where).
  int EndJob();
  // Ends the job as "abort" does.
  int AbortJob();
  bool JobOpen() const { return opened; }

  int32_t x = 0, y = 0;  // points from the margins' corner
  int32_t leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;
  int32_t copies = 1;
  int32_t orientation = 0;  // 1 landscape
  int32_t pitch = -1;       // -1 proportional
  int32_t lineHeight = -1;  // -1 the font's size

 private:
  // Starts a job unless one is open: 84 while the printer is taken.
  int StartJob();
  int FinishJob(bool abort);
  int Print(QwiArg argument);
  int Setup(bool& accepted);
  void Units(double& horizontal, double& vertical, bool parent) const;
  // The printable page in points: the open job's, else the print record's.
  void PageSize(int32_t& height, int32_t& width) const;
  // The print record's orientation: set (landscape for 1) and read.
  void SetRecordOrientation(int32_t value);
  bool RecordLandscape() const;
  // Whether the record is a server session's own, not the application's.
  bool OwnRecord() const;
  // The canvas the object prints and draws on, and its title.
  TCanvas* Canvas() const;
  AnsiString& Title();

  TPrintSpecification& record_;
  // A server session's: the canvas of its own on the printer, its title.
  std::unique_ptr<TCanvas> ownCanvas_;
  AnsiString ownTitle_;

  std::unique_ptr<TPrintDialog> printDialog_;
  std::unique_ptr<TPrinterSetupDialog> setupDialog_;
};

QwiObj* QwiMakePrinter(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
