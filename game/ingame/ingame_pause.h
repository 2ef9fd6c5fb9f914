#pragma once
// IngamePause: the controller of the pause scene loaded on top of a stage. While it is up the
// game's time stands still and the play time is not counted; it offers retry and retire, each
// after a confirmation, and closing it unloads the pause scene. In Single mode the level dialog
// takes the pause dialog's place.
#include <functional>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class MessageDialog;
class SceneLoader;

// The single-play level dialog as the pause shows it, in its pause frame: the screens' level
// dialog implements it, so the pause scene can hold one without this layer knowing the screen.
class IPauseLevelDialog {
 public:
  virtual ~IPauseLevelDialog() = default;
  virtual void DisplayPause(int level, std::function<void()> onBack, std::function<void()> onRetire,
                            std::function<void()> onPlay) = 0;
};

class IngamePause : public engine::Behaviour {
 public:
  // The object holding the level dialog (an IPauseLevelDialog), shown in Single mode.
  engine::Ref<engine::SceneObject> levelDlg;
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
