#pragma once
// FlagSelectDlg: the list of national flags of the settings. One toggle per flag of the
// catalogue, made from the hidden template "flag" when the dialog is created; choosing one
// stores the player's flag code ("none" stores an empty code) and closes the list.
#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "game/presentation/ui_collection.h"

class FlagSelectDlg : public engine::Behaviour {
 public:
  engine::Ref<UICollection> ui;
  std::function<void()> onChangedCallback;

  void Display(std::function<void()> onChanged);
  void OnFlagChanged(bool on, const std::string& flagName);
  void OnClose();
  void CreateAreas();

  void Awake() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  bool created_ = false;
};
