#pragma once
// SceneNames: every screen and stage scene the game switches to, by number. Other parts store
// and pass the values as integers (result scenes per game mode, a menu's next scene), so the
// values are fixed and consecutive. A value's key in the scene-name record is its name without
// the leading underscore ("_park_001" -> "park_001"); SceneLoader::SceneName (game/presentation) gives it.
#include <cstdint>

#include "engine/core/fields.h"

enum class SceneNames : std::int32_t {
  _home = 100,
  _skinSelectMenu = 101,
  _title = 102,
  _emoteSelectMenu = 103,
  _settingMenu = 104,
  _stageSelectMenu = 105,
  _singleSelectMenu = 106,
  _coinStoreMenu = 107,
  _seasonProgressMenu = 108,
  _acceSelectMenu = 109,
  _friendMenu = 110,
  _rankingMenu = 111,
  _mailMenu = 112,
  _matchMenu = 113,
  _victoryStandSingle = 114,
  _victoryStandPoint = 115,
  _victoryStandBattle = 116,
  _victoryStandChallenge = 117,
  _park_001 = 118,
  _stage_training = 119,
  _stage_simple = 120,
  _purchaseDialog = 121,
  _tutorial_home = 122,
  _ingame_mainFrame = 123,
  _privateRoom = 124,
};

ENGINE_ENUM_NAMES(SceneNames, {SceneNames::_home, "_home"},
                  {SceneNames::_skinSelectMenu, "_skinSelectMenu"},
                  {SceneNames::_title, "_title"},
                  {SceneNames::_emoteSelectMenu, "_emoteSelectMenu"},
                  {SceneNames::_settingMenu, "_settingMenu"},
                  {SceneNames::_stageSelectMenu, "_stageSelectMenu"},
                  {SceneNames::_singleSelectMenu, "_singleSelectMenu"},
                  {SceneNames::_coinStoreMenu, "_coinStoreMenu"},
                  {SceneNames::_seasonProgressMenu, "_seasonProgressMenu"},
                  {SceneNames::_acceSelectMenu, "_acceSelectMenu"},
                  {SceneNames::_friendMenu, "_friendMenu"},
                  {SceneNames::_rankingMenu, "_rankingMenu"},
                  {SceneNames::_mailMenu, "_mailMenu"},
                  {SceneNames::_matchMenu, "_matchMenu"},
                  {SceneNames::_victoryStandSingle, "_victoryStandSingle"},
                  {SceneNames::_victoryStandPoint, "_victoryStandPoint"},
                  {SceneNames::_victoryStandBattle, "_victoryStandBattle"},
                  {SceneNames::_victoryStandChallenge, "_victoryStandChallenge"},
                  {SceneNames::_park_001, "_park_001"},
                  {SceneNames::_stage_training, "_stage_training"},
                  {SceneNames::_stage_simple, "_stage_simple"},
                  {SceneNames::_purchaseDialog, "_purchaseDialog"},
                  {SceneNames::_tutorial_home, "_tutorial_home"},
                  {SceneNames::_ingame_mainFrame, "_ingame_mainFrame"},
                  {SceneNames::_privateRoom, "_privateRoom"});
