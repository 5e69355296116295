// Auxiliary processors as one task reaches them: shared variables offered
// to a processor number, and the ties of host-call family 20.
//
// Processor numbers: 800 is the process's shared-name list (the tasks of one
// process share variables by name); 3 is a processor whose library the
// first value assigned names; a number above 99 is the library "apN" in the
// processors folder ("apN.so", else the bundle folder "apN.bundle"), never
// looked for along the loader's search path.  Any other number is served by
// nobody.  Family 20 opens a library the program names under a tie of its
// own (1 to 99) and sends arrays to it and receives arrays from it.
//
// A task whose user sits at another machine (an interpreter server's
// session) loads no processor library into this process: LoadsNoCode.
//
// Every operation answers 0 (or a degree of coupling) or an APL error code
// and never raises.  A processor's array is written where the caller asks
// and is the caller's to check before it trusts it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "host/foreign/processor_table.h"
#include "host/foreign/shared_names.h"

namespace zelk {

class ForeignCallTask;

namespace processor {
constexpr uint32_t kSharedNames = 800;
constexpr uint32_t kNamedLater = 3;
constexpr uint32_t kLastUnnumbered = 99;  // numbers above are libraries "apN"
constexpr size_t kLongestLibraryName = 511;
constexpr size_t kLongestOfferedName = 30;  // of the name an open hands a processor
// Why nothing is loaded for a task whose user sits at another machine.
constexpr char kNoCodeForAnotherMachine[] = "Refused: a server session loads no auxiliary processor";
}  // namespace processor

class TaskProcessors {
 public:
  // `names` is the process's list (it outlives the task); `folder` the
  // processors folder (empty: none).
  TaskProcessors(SharedNameList& names, std::string folder);
  // Closes what is still open (the processors get no workspace) and gives
  // back the task's shared names.
  ~TaskProcessors();
  TaskProcessors(const TaskProcessors&) = delete;
  TaskProcessors& operator=(const TaskProcessors&) = delete;

  // --- shared variables (code: the processor number) ---------------------------
  // Offers the name (internal characters) and hands out the share's handle;
  // answers the degree of coupling: 2, or 0 when the offer failed.
  int32_t Offer(ForeignCallTask& task, uint32_t code, const uint8_t* name, uint32_t length,
                uint32_t& handle);
  // A value assigned to the share: an exchange array of `available` bytes
  // (a workspace array, read where it lies).
  int Assign(ForeignCallTask& task, uint32_t code, uint32_t handle, uint8_t* value,
             uint64_t available);
  // The share's value, written at `destination` within `room` bytes.
  int Reference(ForeignCallTask& task, uint32_t code, uint32_t handle, uint8_t* destination,
                int64_t room);
  // Ends the share; answers 2.
  int Retract(ForeignCallTask& task, uint32_t code, uint32_t handle);
  // Closes every slot (the workspace is cleared or replaced: null when the
  // task has ended) and gives back the shared names no share holds any
  // more.
  void CloseAll(ForeignCallTask* task);

  // --- host-call family 20 ------------------------------------------------------
  // Reads: 1 and 2 the last error's text, 3 receive from a tie (`extra` goes
  // to the processor), 4 the ties in use, 5 the names of their libraries.
  int ChannelRead(ForeignCallTask& task, int32_t subFunction, int32_t tie, uint8_t* destination,
                  int64_t room, intptr_t extra);
  // Writes: 1 open a tie on the library the value names, 2 close it, 3 send
  // the value.
  int ChannelWrite(ForeignCallTask& task, int32_t subFunction, int32_t tie, uint8_t* value,
                   uint64_t available);

  ProcessorTable& table() { return table_; }

  // For a task whose user sits at another machine (an interpreter
  // server's session): a library it names, or a numbered one, could be
  // code it made itself (a file of its own on a disc of this machine), and
  // would run in this process with this process's rights.  While set, no
  // library is loaded: an offer to processor 3 or above 99 is not coupled
  // and family 20's open is NONCE ERROR, kNoCodeForAnotherMachine the last
  // error.  Processor 800 loads nothing and is served as ever.
  void LoadsNoCode(bool refused) { codeRefused_ = refused; }
  bool RefusesCode() const { return codeRefused_; }

 private:
  // Every road to a library: LoadProcessor, unless code is refused.
  int Load(const std::string& name, ProcessorSlot& slot);
  int OfferNumbered(ProcessorSlot& slot, uint32_t code);
  int NameLibrary(ForeignCallTask& task, ProcessorSlot& slot, const uint8_t* value,
                  uint64_t available);
  int TieCheck(int32_t tie, ProcessorSlot*& slot);
  void ReleaseSharedNames();

  SharedNameList& names_;
  std::string folder_;
  ProcessorTable table_;
  // The task's shares of processor 800, by the handle its workspace keeps:
  // a number, never an address.
  std::map<uint32_t, SharedNameList::Handle> shares_;
  uint32_t nextShare_ = 1;
  bool codeRefused_ = false;
};

// The name of a processor library, from a character vector (rank 1) of 1 to
// 511 internal characters, as a path: 0, 12 (not a character vector), 20
// (its length) or 88 (a character no file name can hold).  `available` is
// the bytes the array may use.
int ProcessorLibraryName(const uint8_t* value, uint64_t available, std::string& name);

}  // namespace zelk
