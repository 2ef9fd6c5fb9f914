#pragma once
// EmoteSelectDlg: the in-game emote roll. Each opening lists the emotes the player owns, then
// those the emote shop offers (Sit and LieDown ones only where the stage allows them); a tap
// closes the roll and plays the emote on the local actor.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

class MessageDialog;

class EmoteSelectDlg : public engine::Behaviour {
 public:
  engine::Ref<MessageDialog> emoteRollDlg;
  std::string closeSe;
  bool useSit = true;
  bool useLieDown = true;

  bool IsOpen() const;
  void Display();
  void Close();
  void OnEmoteRollSelect(const std::string& emoteId);
  void OnShowEmote(const std::string& emoteId);
  void SetEmoteRollNames();

  void Awake() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
