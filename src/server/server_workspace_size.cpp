// The server session's workspace block.  The client asks for its size
// (1000) before the session begins; the block is made then, by the rule a
// task of the window application makes its own by (workspace_sizes.h), and
// never larger than the server allows.  A client that asks for none gets
// the server's setting.  The size is the client's to ask once: a block
// made stays, and a 1000 after it changes nothing.  Before the session the
// workspace is not laid out, so the questions that would read it are
// answered as for a task without a workspace.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>

#include "base/charset.h"
#include "host/exchange/host_text.h"
#include "host/exchange/startup_text.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/workspace_sizes.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "server/server_task.h"

namespace zelk {

namespace {

// The answers of a task without a workspace.
constexpr int32_t kPrintWidthWithoutWorkspace = 80;

// A block of `bytes` workspace bytes, or none when the system (or the
// range of offsets) refuses it.
bool TryBlock(uint64_t bytes, const Vocabulary& vocabulary, std::unique_ptr<Workspace>& block) {
  try {
    block = std::make_unique<Workspace>(size_t(bytes) + size_t(host::kBlockBytes), vocabulary);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

}  // namespace

ServerTask::ServerTask(APLLink& link, int translationPair, const WorkspaceLimits& limits)
    : ServerTask(std::make_unique<Workspace>(Workspace::kSmallestBlockBytes, InterpreterVocabulary()), link,
                 translationPair, limits) {}

ServerTask::ServerTask(std::unique_ptr<Workspace> standIn, APLLink& link, int translationPair,
                       const WorkspaceLimits& limits)
    : ServerTask(*standIn, link, translationPair) {
  standIn_ = std::move(standIn);
  limits_ = limits;
  limits_.largest = std::min(limits_.largest, kLargestWorkspace);
  blockMade_ = false;
  beforeSession_ = true;
}

bool ServerTask::MakeSessionBlock(uint64_t bytes) {
  std::unique_ptr<Workspace> block;
  const Vocabulary& vocabulary = ws_.vocabulary();
  // Sizes below the least a session begins with are not tried: such a
  // block would be given up at once.
  const uint64_t made = StepDownWorkspace(std::min(bytes, limits_.largest), [&](uint64_t n) {
    return n >= kSmallestSessionWorkspace && TryBlock(n, vocabulary, block);
  });
  if (made == 0) return false;
  ws_.ExchangeMemory(*block);
  blockMade_ = true;
  return true;
}

bool ServerTask::BlockForSession() {
  if (!blockMade_ && !sizeAsked_) MakeSessionBlock(limits_.setting);
  if (!blockMade_) {
    // The client hears of it as WS FULL, and the session does not begin.
    workspaceRefused_ = true;
    return false;
  }
  beforeSession_ = false;
  return true;
}

bool ServerTask::ServeWorkspaceSize(const LinkHeader& h) {
  auto reply = [&](auto add) {
    link_.StartReply();
    add();
    link_.Send();
    link_.RetireReply();
    return true;
  };
  switch (h.code) {
    case link_code::kSetWorkspaceSize: {
      if (link_.ItemCount() < 1 || link_.ItemKind(0) != link_item::kDouble) {
        link_.StartReply();
        link_.SendError(errc::kDomain);
        link_.RetireReply();
        return true;
      }
      // The block is made once; a size that could not be had leaves none,
      // and a later 1000 may ask again.
      if (!blockMade_) {
        const double asked = link_.GetDouble(0);
        sizeAsked_ = true;
        // Not a number is no size: the setting's.  Any other size is held
        // between the least a session begins with and the server's most.
        const uint64_t bytes =
            std::isnan(asked)
                ? limits_.setting
                : std::max(WorkspaceBytesAsked(asked, limits_.largest), kSmallestSessionWorkspace);
        MakeSessionBlock(bytes);
      }
      return reply([] {});
    }
    case link_code::kGetWorkspaceSize:
      return reply([&] { link_.AddDouble(blockMade_ ? double(ws_.size()) : 0.0); });
    default:
      break;
  }
  if (!beforeSession_) return false;
  switch (h.code) {
    case link_code::kBeginSession:
    case link_code::kEndSession:
    case link_code::kInputLine:
      // Answered as always: they read nothing of the workspace.
      return false;
    case link_code::kWorkspaceHasContents:
    case link_code::kGetState:
    case link_code::kGetIndexOrigin:
      return reply([&] { link_.AddInt(0); });
    case link_code::kGetPrintWidth:
      return reply([&] { link_.AddInt(kPrintWidthWithoutWorkspace); });
    default:
      // Nothing to read or change yet: refused, never answered as done.
      link_.StartReply();
      link_.SendError(kLinkNotServed);
      link_.RetireReply();
      return true;
  }
}

std::unique_ptr<Workspace> ServerTask::MakeWorkspaceBlock(size_t blockBytes, const Vocabulary& vocabulary) {
  const uint64_t asked = blockBytes > size_t(host::kBlockBytes) ? blockBytes - size_t(host::kBlockBytes) : 0;
  const uint64_t largest = std::min(limits_.largest, kLargestWorkspace);
  std::unique_ptr<Workspace> block;
  StepDownResize(std::min(asked, largest),
                 [&](uint64_t n) { return n <= largest && TryBlock(n, vocabulary, block); });
  return block;
}

void ServerTask::WorkspaceResized(uint32_t bytes) {
  for (char c : HostTextToInternal(WorkspaceSizeText(bytes))) WriteSessionChar(uint8_t(c));
  WriteSessionChar(ch::kNewline);
}

}  // namespace zelk
