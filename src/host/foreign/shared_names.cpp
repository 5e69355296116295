// The process's shared-name list.
#include "host/foreign/shared_names.h"

#include <cstring>
#include <new>

namespace zelk {

namespace {

constexpr int kVariableHasNoValue = 28;  // VALUE ERROR
constexpr int kWsFull = 4;
constexpr int kNoSuchShare = 68;
constexpr uint32_t kArrayHeaderBytes = 12;

uint32_t LengthWord(const uint8_t* array) {
  uint32_t length;
  std::memcpy(&length, array + 4, 4);
  return length;
}

}  // namespace

SharedNameList::Handle SharedNameList::Register(std::string_view name) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Node& node : nodes_) {
    if (node.name == name) {
      ++node.users;
      return &node;
    }
  }
  try {
    nodes_.emplace_front();
    Node& node = nodes_.front();
    node.name.assign(name);
    node.users = 1;
    return &node;
  } catch (const std::bad_alloc&) {
    if (!nodes_.empty() && nodes_.front().users == 0) nodes_.pop_front();
    return nullptr;
  }
}

void SharedNameList::Release(Handle node) {
  if (node == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (--node->users != 0) return;
  for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
    if (&*it == node) {
      nodes_.erase(it);
      return;
    }
  }
}

int SharedNameList::SetValue(Handle node, const uint8_t* array, uint64_t available) {
  if (node == nullptr || array == nullptr || available < kArrayHeaderBytes) return kNoSuchShare;
  const uint32_t length = LengthWord(array);
  if (length < kArrayHeaderBytes || length > available) return kNoSuchShare;
  std::vector<uint8_t> copy;
  try {
    copy.assign(array, array + length);
  } catch (const std::bad_alloc&) {
    return kNoSuchShare;
  }
  // A value that leaves its workspace belongs to nobody there.
  std::memset(copy.data(), 0, 4);
  std::lock_guard<std::mutex> lock(mutex_);
  node->value.swap(copy);
  node->hasValue = true;
  return 0;
}

int SharedNameList::Reference(Handle node, uint8_t* destination, int64_t room) {
  if (node == nullptr) return kNoSuchShare;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!node->hasValue) return kVariableHasNoValue;
  if (room <= int64_t(node->value.size())) return kWsFull;
  std::memcpy(destination, node->value.data(), node->value.size());
  return 0;
}

std::vector<std::string> SharedNameList::Names() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  for (const Node& node : nodes_) names.push_back(node.name);
  return names;
}

uint32_t SharedNameList::Users(std::string_view name) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Node& node : nodes_)
    if (node.name == name) return node.users;
  return 0;
}

}  // namespace zelk
