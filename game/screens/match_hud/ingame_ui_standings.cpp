// IngameUI's standings: the survivor count of a battle match, the list of finished players (and
// the live coin rows of a coin race), the local player's rank text and its distance.
#include <algorithm>
#include <cmath>

#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/text/format.h"
#include "engine/ui/image.h"
#include "game/actor/actor_controller.h"
#include "game/backend/services/gs_ranking.h"
#include "game/core/debug_object.h"
#include "game/core/localization_string.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/actor/waypoint_route.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/presentation/sound_players.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/match_hud/ingame_ui.h"

using Project::Networking::LobbyMainConnect;

namespace {

// In these modes there is nobody to list, so a finish makes no row in the list of finished
// players.
bool IsSinglePlayerMode() {
  return IngameConfig::gameMode == IngameMode::Single || IngameConfig::gameMode == IngameMode::Training ||
         IngameConfig::gameMode == IngameMode::Challenge;
}

// Rank order with every dropped-out player after every living one.
int RankIndex(ActorController* actor) {
  // A living player ranked 3 gives 3 and a dropped-out one ranked 2 gives 102, so the order holds
  // while ranks stay at 100 or below. The actor must not be null; DisplayPlayerRank removes rows
  // whose actor is gone before it compares.
  auto* entry = actor ? actor->entry() : nullptr;
  return actor->currentRank() + (entry && !entry->IsAlive ? 100 : 0);
}

}  // namespace

std::string IngameUI::RankText(int rank) { return GsRanking::GetRankString(rank, "{0}<size=60%>{1}</size>"); }

// Rewrites the whole text from the room's current state, so it can be called after any event. When
// a condition fails, the last text stays on screen.
void IngameUI::DisplayClearCount() {
  LobbyMainConnect* room = lobby();
  IngameManager* manager = IngameManager::instance();
  if (!room || IngameConfig::gameMode != IngameMode::BattleMatch || !IngameConfig::instance() || !manager ||
      manager->isFinished || !systemUI)
    return;
  const int deadline = room->roomStatus.roundDeadline;
  int maximum = 0;
  int count = 0;
  std::string colour = "<color=white>";
  switch (IngameConfig::stageType()) {
    case StageObj::StageType::Athletic:
    case StageObj::StageType::CoinRace:
      // A set deadline is the number of places: 8 shows as "/8". With 0 the number of entries is
      // used, so 12 players give "/12".
      maximum = deadline >= 1 ? deadline : static_cast<int>(room->entryPlayers.size());
      count = room->clearEntryCount();
      break;
    case StageObj::StageType::Survive:
      maximum = deadline >= 1 ? deadline : 1;
      count = static_cast<int>(std::count_if(room->entryPlayers.begin(), room->entryPlayers.end(), [](const auto& e) {
        return e && e->IsJoined() && e->IsAlive;
      }));
      // Here the count falls towards the limit. With a deadline of 4 and 6 players alive it reads
      // 6/4 in red, and turns white once 4 are left. Without a deadline the limit is 1.
      if (count > maximum) colour = "<color=red>";
      break;
    default: break;
  }
  // The closing colour tag is part of the format, so colour must always hold an opening one.
  systemUI->SetText("clearCount", engine::text::Format("<size=50%>{0}</size>\n{1}{2}</color>/{3}",
                                                       LocalizationString::GetText(LocalizeKey::UI, "survivor"), colour,
                                                       count, maximum));
}

// Keeps one row per player, in rankList and on screen alike: find the old row, reuse or replace
// it, then put it back at its sorted place. A live row shows coins, a finished row the round's
// score.
void IngameUI::DisplayPlayerRank(ActorController* player, bool isLive) {
  if (DebugObject::IsPromotionMode() || !player || !infoUI) return;
  auto* entry = player->entry();
  int score = 0;
  if (isLive) {
    score = player->coinCount;
  } else if (entry) {
    LobbyMainConnect* room = lobby();
    // The stored count is one behind the round being played: a roundCount of 2 looks up round 3. A
    // round without a score line shows 0.
    const int round = (room ? room->roomStatus.roundCount : 0) + 1;
    if (const auto* line = entry->scoreStatus.GetRoundScore(round)) score = line->value;
  }
  const int rank = player->currentRank();

  engine::Ref<UICollection> content;
  auto existing = std::find_if(rankList.begin(), rankList.end(), [player](const RankHolder& r) { return r.actor == player; });
  if (existing != rankList.end()) {
    // Coin updates visit many players at once, so a row whose rank, score and kind are unchanged
    // is left untouched.
    if (existing->cashedRank == rank && existing->cashedScore == score && existing->isLiveDisplay == isLive) return;
    // A row can be reused only for the same kind. When a live coin row becomes a finished one, it
    // is destroyed and rebuilt from the other template.
    if (existing->isLiveDisplay == isLive) {
      content = existing->content;
      if (content) content->transform()->SetAsLastSibling();
    } else if (existing->content) {
      engine::Destroy(existing->content->gameObject());
    }
    rankList.erase(existing);
  }
  const bool made = !content;
  if (made) {
    engine::SceneObject* rowTemplate = infoUI->Find(isLive ? "coinLive" : "clearPlayer");
    engine::SceneObject* list = infoUI->Find("clearList");
    if (!rowTemplate || !list) return;
    engine::SceneObject* row = engine::Instantiate(rowTemplate, list->transform());
    content = row->GetComponent<UICollection>();
    if (!content) {
      engine::Destroy(row);
      return;
    }
  }

  std::erase_if(rankList, [](const RankHolder& r) { return !r.actor; });
  const int mine = RankIndex(player);
  // Finds the first row that ranks equal or later, so on a tie the new row goes in front. With
  // rows valued 1, 2 and 102, a player valued 3 lands at index 2, ahead of the dropped-out one.
  auto at = std::find_if(rankList.begin(), rankList.end(), [mine](const RankHolder& r) { return RankIndex(r.actor.get()) >= mine; });
  const int index = static_cast<int>(at - rankList.begin());
  rankList.insert(at, RankHolder{player, content, rank, score, isLive});
  // The same index is used on screen, so the row follows its place in rankList.
  content->transform()->SetSiblingIndex(index);

  // Name, icon and frame colour are set once, when the row is made; rank and score below are
  // written on every update. The clone must be activated because Start switched its template off.
  if (made) {
    content->gameObject()->SetActive(true);
    if (auto* sound = content->GetComponent<TimedSoundPlayer>()) sound->enabled(!isLive);
    content->SetText("name", PlayerName(player));
    if (auto* icon = content->Find<engine::Image>("icon"))
      icon->sprite(entry ? engine::Sprite(entry->status.profile.skinIcon()) : engine::Sprite());
    if (auto* frame = content->Find<engine::Image>("frame")) {
      engine::Color c = frame->color();
      // Red marks a dropped-out player, black a living one or one without an entry; the frame
      // keeps its own alpha.
      c.r = entry && !entry->IsAlive ? 1.0f : 0.0f;
      c.g = 0.0f;
      c.b = 0.0f;
      frame->color(c);
    }
  }
  if (IngameConfig::gameMode == IngameMode::BattleMatch) {
    // In a battle match the outcome replaces the rank. A player without an entry counts as alive.
    const bool alive = !entry || entry->IsAlive;
    content->SetText("rank", alive ? LocalizationString::GetText(LocalizeKey::UI, "clear")
                                   : "<color=#7f0000>" + LocalizationString::GetText(LocalizeKey::UI, "dropOut"));
  } else {
    content->SetText("rank", RankText(rank));
  }
  if (isLive) {
    content->SetText("coinCount", "<size=22>x </size>" + std::to_string(score));
  } else {
    content->SetText("score", std::to_string(score) + "<size=22> pt</size>");
  }
}

void IngameUI::Ingame_OnFinishedUserId(const std::string& userId) {
  if (!IsSinglePlayerMode())
    if (ActorController* actor = ActorController::Find(userId)) DisplayPlayerRank(actor, false);
  DisplayClearCount();
}

void IngameUI::Instance_onUpdateCoin() {
  IngameActorManager* roster = IngameActorManager::instance();
  if (!roster) return;
  for (const auto& actor : roster->entryPlayers) {
    if (!actor || actor->coinCount < 1) continue;
    auto* entry = actor->entry();
    // Finished players already have their result row; passing them on as live would swap it back
    // to a coin row.
    if (!entry || entry->IsRoundFinished()) continue;
    DisplayPlayerRank(actor.get(), true);
  }
}

// Bound to the roster's rank update but shows only the local player's distance. The frame, hidden
// by Start, appears on the first update that has a route.
void IngameUI::OnUpdateDistance() {
  ActorController* actor = ActorController::instance();
  IngameActorManager* roster = IngameActorManager::instance();
  WaypointRoute* route = roster ? roster->respawnPoints.get() : nullptr;
  if (!actor || !route || !systemUI) return;
  if (!isVisibleDistance) {
    isVisibleDistance = true;
    systemUI->SetActive("distanceFrame", true);
  }
  auto* entry = actor->entry();
  if (useTotalDistance && entry) {
    const auto& status = entry->scoreStatus;
    // While the round runs, or when it ended without a clear, the distance travelled is added: a
    // total of 1200 and 85.7 travelled give 1285, as the cast drops the fraction. After a clear
    // the total stands alone, so a player still moving does not raise it.
    const int value = status.IsRoundFinish() && status.IsRoundClear
                          ? status.totalDistance
                          : status.totalDistance + static_cast<int>(actor->distanceTraveled());
    systemUI->SetText("distance", std::to_string(value) + "<size=75%> m");
    return;
  }
  // Progress against the route's length, both cut to whole numbers: 57.9 travelled on a route of
  // 200 reads 57 /200.
  systemUI->SetText("distance", std::to_string(static_cast<int>(actor->distanceTraveled())) + "<size=20> /" +
                                    std::to_string(static_cast<int>(route->GetTotalDistance())));
}
