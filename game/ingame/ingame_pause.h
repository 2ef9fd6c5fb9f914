#pragma once
// IngamePause: the controller of the pause scene loaded on top of a stage. While it is up the
// game's time stands still and the play time is not counted; it offers retry and retire, each
// after a confirmation, and closing it unloads the pause scene.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

class MessageDialog;
class SceneLoader;

class IngamePause : public engine::Behaviour {
 public:
  engine::Ref<MessageDialog> pauseDlg;
  engine::Ref<MessageDialog> messageDlg;
  engine::Ref<SceneLoader> unloader;

  void OnResume() { OnBack(); }
  void OnBack();
  void OnRetry();
  void OnRetire();

  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Confirm(const char* messageKey, void (IngamePause::*onYes)());
  void DoRetry();
  void DoRetire();
};
