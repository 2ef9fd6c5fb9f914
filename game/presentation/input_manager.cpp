#include "game/presentation/input_manager.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"

ENGINE_REGISTER_COMPONENT(InputManager, "InputManager");

InputManager::InputData& InputManager::input() {
  InputManager* m = instance();
  if (!m) {
    // Callers that may run without a manager test hasInstance(); others get a blank record.
    engine::Log::Error("InputManager.input > no input manager");
    static InputData blank;
    blank = InputData{};
    return blank;
  }
  return m->inputData;
}

void InputManager::AddCtrl(IInputCtrlBase* ctrl) {
  if (ctrl) inputCtrls.emplace_back(ctrl);
}

void InputManager::RemoveCtrl(IInputCtrlBase* ctrl) {
  for (auto it = inputCtrls.begin(); it != inputCtrls.end(); ++it) {
    if (it->get() == ctrl) {
      inputCtrls.erase(it);
      return;
    }
  }
}

void InputManager::Reset() { inputData = InputData{}; }

void InputManager::UpdateCtrls() {
  Reset();
  // Controls may register or leave while running: work on a copy of the list.
  std::vector<engine::Ref<IInputCtrlBase>> ctrls = inputCtrls;
  for (auto& c : ctrls)
    if (IInputCtrlBase* ctrl = c.get()) ctrl->OnUpdateCtrl(inputData);
}

void InputManager::OnEnable() {
  // Refilled after the input update and the UI's pointer events, before any behaviour's
  // Update, so every reader sees this frame's input whatever its creation order.
  if (engine::Runtime* rt = engine::Runtime::current(); rt && !system_) {
    engine::Ref<InputManager> self(this);
    system_ = rt->AddSystem(engine::Phase::PreUpdate, [self] {
      if (InputManager* m = self.get(); m && m->isActiveAndEnabled()) m->UpdateCtrls();
    }, 0, "InputManager");
  }
}

void InputManager::OnDisable() {
  if (engine::Runtime* rt = engine::Runtime::current(); rt && system_) rt->RemoveSystem(system_);
  system_ = 0;
}
