/*
 * Gives each Object a slot in one growing table, so a handle of index plus generation can tell
 * whether its target still lives. Construction takes a slot and copies the slot's generation;
 * release empties it, bumps the generation and keeps the index for reuse, so older handles no
 * longer match.
 */
#include "engine/core/object.h"

namespace engine {
namespace detail {
namespace {

struct HandleStore {
  std::vector<HandleSlot> slots;
  std::vector<uint32_t> free;
  HandleStore() { slots.resize(1); }  // index 0 means "none"
};

// Never freed: Refs held by statics may still be compared during process exit.
HandleStore& Store() {
  static HandleStore* store = [] {
    auto* made = new HandleStore();
    g_handleTable = &made->slots;
    return made;
  }();
  return *store;
}

int64_t g_nextInstanceId = 1;

}  // namespace

std::vector<HandleSlot>* g_handleTable = nullptr;
const HandleSlot* g_handleSlots = nullptr;
uint32_t g_handleSlotCount = 0;

std::vector<HandleSlot>& MakeHandleTable() { return Store().slots; }

uint32_t AllocateHandle(Object* object) {
  auto& s = Store();
  uint32_t index;
  if (!s.free.empty()) {
    index = s.free.back();
    s.free.pop_back();
  } else {
    index = static_cast<uint32_t>(s.slots.size());
    s.slots.push_back({});
  }
  s.slots[index].object = object;
  // push_back may move the slots, so the pointer HandleAlive reads is refreshed here.
  g_handleSlots = s.slots.data();
  g_handleSlotCount = static_cast<uint32_t>(s.slots.size());
  return index;
}

void ReleaseHandle(uint32_t index) {
  auto& s = Store();
  if (index == 0 || index >= s.slots.size()) return;
  auto& slot = s.slots[index];
  slot.object = nullptr;
  ++slot.generation;
  // A wrapped generation skips 0, the value an unset Ref holds.
  if (slot.generation == 0) slot.generation = 1;
  s.free.push_back(index);
}

}  // namespace detail

Object::Object() {
  handleIndex_ = detail::AllocateHandle(this);
  handleGeneration_ = detail::HandleTable()[handleIndex_].generation;
  instanceId_ = detail::g_nextInstanceId++;
}

Object::~Object() { ReleaseHandleNow(); }

void Object::ReleaseHandleNow() {
  // Index 0 marks a finished release, so the destructor after an explicit Release does not free
  // the slot twice.
  if (handleIndex_ == 0) return;
  detail::ReleaseHandle(handleIndex_);
  handleIndex_ = 0;
}

}  // namespace engine
