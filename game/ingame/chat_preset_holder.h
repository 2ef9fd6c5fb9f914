#pragma once
// A staff's conversation whose learned replies the roster saves into the player's chat record at
// the end of a park visit (IngameActorManager::SaveAllChatAiPresets finds every one in the scenes
// by this interface). The staff's chat controller of game/talk implements it.
class IChatPresetHolder {
 public:
  virtual ~IChatPresetHolder() = default;
  virtual void SavePreset() = 0;
};
