#pragma once
// Two panels of the stage's interface that the match flow drives. IngameContinueUI offers the
// challenge's one continue: its button continues, its countdown running out finishes the round.
// IngamePreviewUI is the spectator view after the local player is out: the main camera rig
// follows another player still running (previous and next buttons pick whom), with an optional
// back button that ends the match for the player.
#include <functional>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

class ActorController;
class UICollection;
namespace engine {
class FreeLookCamera;
}

class IngameContinueUI : public engine::Behaviour {
 public:
  float continueTime = 5.0f;
  std::function<void()> onContinue;
  std::function<void()> onFinish;
  // The panel's button "continue" and text "count" (whole seconds left); either may be absent.
  engine::Ref<UICollection> ui;
  int currentTimeInt = -1;

  // Starts the offer; the panel's showing (its activation by the match flow) calls it.
  void DisplayContinue();
  // The continue button: hides the panel and continues.
  void OnContinue();
  void OnContinueButton() { OnContinue(); }
  float timeLeft() const { return timeLeft_; }

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void UpdateCount();
  float timeLeft_ = 0.0f;
  bool isCounting_ = false;
};

class IngamePreviewUI : public engine::Behaviour {
 public:
  bool useBack = false;
  std::function<void()> onBack;
  // The panel's buttons "prev", "next" and "back"; any may be absent.
  engine::Ref<UICollection> ui;
  // The free-look camera of the main rig (tagged "MainVCamera"), found at start.
  engine::Ref<engine::FreeLookCamera> vCamera;
  engine::Ref<ActorController> currentPlayer;

  void OnPrev() { AddPreview(-1); }
  void OnNext() { AddPreview(1); }
  void OnBack();
  void OnBackButton() { OnBack(); }
  // Watches the player `step` places on among those still running (wrapping at both ends).
  void AddPreview(int step);

  void Start() override;
  void OnEnable() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Watch(ActorController* player);
};
