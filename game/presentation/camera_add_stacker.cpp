/*
 * Each base camera has two parallel lists: its own overlay stack, and a shared Stack of the
 * stackers that joined it, found through the static targetList. Join enters both and Leave takes
 * the camera out again, with addedStack marking membership in between. Enabling, disabling and
 * changes of the active scene drive these two methods.
 */
#include "game/presentation/camera_add_stacker.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"

ENGINE_REGISTER_COMPONENT(CameraAddStacker, "CameraAddStacker");

namespace {

bool Contains(const std::vector<engine::Ref<engine::Camera>>& list, const engine::Camera* cam) {
  return std::any_of(list.begin(), list.end(), [cam](const engine::Ref<engine::Camera>& c) { return c.get() == cam; });
}

void EraseCamera(std::vector<engine::Ref<engine::Camera>>& list, const engine::Camera* cam) {
  list.erase(std::remove_if(list.begin(), list.end(), [cam](const engine::Ref<engine::Camera>& c) { return c.get() == cam; }),
             list.end());
}

}  // namespace

void CameraAddStacker::Awake() {
  overlayCamera = GetComponent<engine::Camera>();
  engine::SceneManager::activeSceneChanged().Add(this, &CameraAddStacker::OnActiveSceneChanged);
}

void CameraAddStacker::OnDestroy() {
  engine::SceneManager::activeSceneChanged().Remove(this, &CameraAddStacker::OnActiveSceneChanged);
}

void CameraAddStacker::OnEnable() { Join(); }
void CameraAddStacker::OnDisable() { Leave(); }

void CameraAddStacker::OnActiveSceneChanged(engine::Scene, engine::Scene) {
  // Leaving comes first so that the camera is out of the old base's stack and has its former
  // render type back before Join records that type again.
  if (addedStack) Leave();
  if (gameObject()->activeInHierarchy()) Join();
}

int CameraAddStacker::GetIndex(const Stack& stack, const std::vector<engine::Ref<engine::Camera>>& overlays) const {
  int index = 0;
  for (auto& ref : stack.stackList) {
    const CameraAddStacker* s = ref.get();
    if (!s || !Contains(overlays, s->overlayCamera.get())) continue;
    // This relies on stackList being sorted by priority. Joining with 5 among 0, 5, 5 and 10 gives
    // index 3, behind its equals. Stackers whose camera isn't in the overlay list are skipped
    // before the comparison.
    if (s->priority > priority) break;
    ++index;
  }
  return index;
}

void CameraAddStacker::Join() {
  engine::Camera* overlay = overlayCamera.get();
  engine::Camera* base = engine::Camera::main();
  // With no main camera yet, addedStack stays empty and the next enable or scene change tries
  // again.
  if (!overlay || !base) return;
  // Stacks of base cameras that are gone can never be joined again; drop them as we pass.
  targetList.erase(std::remove_if(targetList.begin(), targetList.end(),
                                  [](const std::shared_ptr<Stack>& s) { return !s->mainCamera; }),
                   targetList.end());
  std::shared_ptr<Stack> stack;
  for (auto& s : targetList)
    if (s->mainCamera.get() == base) stack = s;
  if (!stack) {
    stack = std::make_shared<Stack>();
    stack->mainCamera = base;
    targetList.push_back(stack);
  }
  auto& overlays = base->cameraStack();
  // Removing the camera first prevents a double entry and lets GetIndex count positions in the
  // final list.
  EraseCamera(overlays, overlay);
  // The former type must be read before the next line overwrites it, as Leave restores it from
  // here.
  lastRenderType = overlay->renderType();
  overlay->renderType(engine::CameraRenderType::Overlay);
  int index = std::min(GetIndex(*stack, overlays), static_cast<int>(overlays.size()));
  overlays.insert(overlays.begin() + index, engine::Ref<engine::Camera>(overlay));
  // Added only after GetIndex, which would otherwise count this stacker too. The stable sort then
  // keeps equal priorities in joining order.
  stack->stackList.emplace_back(this);
  std::stable_sort(stack->stackList.begin(), stack->stackList.end(),
                   [](const engine::Ref<CameraAddStacker>& a, const engine::Ref<CameraAddStacker>& b) {
                     int pa = a ? a->priority : 0, pb = b ? b->priority : 0;
                     return pa < pb;
                   });
  addedStack = stack;
}

void CameraAddStacker::Leave() {
  if (!addedStack) return;
  auto& list = addedStack->stackList;
  // References to destroyed stackers are swept out too, so they can't keep the Stack from becoming
  // empty.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [this](const engine::Ref<CameraAddStacker>& s) { return !s || s.get() == this; }),
             list.end());
  if (list.empty()) {
    targetList.erase(std::remove(targetList.begin(), targetList.end(), addedStack), targetList.end());
  }
  engine::Camera* overlay = overlayCamera.get();
  // addedStack still owns the Stack even if it has just left targetList, so the reset has to come
  // last.
  engine::Camera* base = addedStack->mainCamera.get();
  if (overlay && base) {
    EraseCamera(base->cameraStack(), overlay);
    overlay->renderType(lastRenderType);
  }
  addedStack.reset();
}

void CameraAddStacker::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("priority", priority);
}
