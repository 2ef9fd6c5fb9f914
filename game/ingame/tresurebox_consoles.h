#pragma once
// OpenTresureboxConsole: a treasure box's console. It optionally shows a rewarded advertisement,
// then draws the box's backend lottery and shows what came out.
#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/ingame/access_console.h"

class OpenTresureboxConsole : public engine::Behaviour, public IAccessConsole {
 public:
  std::string lotteyName = "tresurebox";
  bool adPlayMode = false;
  bool isBusy = false;
  bool isComplated = false;
  std::function<void()> _onAccess;

  engine::SceneObject* gameObject() const override { return engine::Component::gameObject(); }
  std::function<void()>& onAccess() override { return _onAccess; }
  bool IsBusyAccess() const override { return isBusy; }
  bool IsCompletedAccess() const override { return isComplated; }
  void OnAccess() override;

  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine OpenRoutine();
};
