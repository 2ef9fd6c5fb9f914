#pragma once
// Object: the base of every engine-owned thing a Ref<T> can point at (scene objects and
// components). Each object holds a slot in a global handle table; destroying it bumps the slot's
// generation, so every Ref to it turns into none instead of dangling. Main thread only.
#include <cstdint>
#include <cstddef>
#include <vector>

namespace engine {

class Object;

namespace detail {

struct HandleSlot {
  Object* object = nullptr;
  uint32_t generation = 1;
};

// The table never shrinks, so a stale index is always readable (its generation will differ).
// Read inline through a pointer set when the table is made.
extern std::vector<HandleSlot>* g_handleTable;
std::vector<HandleSlot>& MakeHandleTable();
inline std::vector<HandleSlot>& HandleTable() { return g_handleTable ? *g_handleTable : MakeHandleTable(); }
uint32_t AllocateHandle(Object* object);
void ReleaseHandle(uint32_t index);
// The table's slots and their count as HandleAlive reads them (none before the first object),
// kept by AllocateHandle, the only place the table grows.
extern const HandleSlot* g_handleSlots;
extern uint32_t g_handleSlotCount;

// Inlined everywhere: the game checks its Refs tens of millions of times a road.
[[gnu::always_inline]] inline bool HandleAlive(uint32_t index, uint32_t generation) {
  return index != 0 && index < g_handleSlotCount && g_handleSlots[index].generation == generation &&
         g_handleSlots[index].object != nullptr;
}

}  // namespace detail

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  uint32_t handleIndex() const { return handleIndex_; }
  uint32_t handleGeneration() const { return handleGeneration_; }
  // Unique per object for the process lifetime (never reused), like an instance id.
  int64_t GetInstanceID() const { return instanceId_; }
  // True from the Destroy call until the end-of-frame destruction runs.
  bool destroyRequested() const { return destroyRequested_; }
  // False once the engine has torn the object down (only visible during its own teardown).
  bool alive() const { return handleIndex_ != 0; }

 protected:
  friend struct ObjectAccess;
  void ReleaseHandleNow();
  bool destroyRequested_ = false;

 private:
  uint32_t handleIndex_ = 0;
  uint32_t handleGeneration_ = 0;
  int64_t instanceId_ = 0;
};

// Engine-internal access to Object's protected state.
struct ObjectAccess {
  static void MarkDestroyRequested(Object* o) { o->destroyRequested_ = true; }
  static void Release(Object* o) { o->ReleaseHandleNow(); }
};

}  // namespace engine
