/*
 * Shows the current access point, a rotating tip and the figure of one ranked player. The access
 * point and the ranking run as routines begun in Start: each waits for the backend, fills the
 * widgets that are linked, and tests its references again after a wait, since they may have gone
 * meanwhile. The tip needs no wait, because it reads the catalogue whenever its object is enabled.
 * The ranking result travels from the request's callback to the routine through a shared holder,
 * and that routine can end by switching its own object off.
 */
#include "game/screens/home/info_displays.h"

#include <memory>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/math/random.h"
#include "engine/text/format.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_skin_loader.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/services/gs_ranking.h"
#include "game/network/ingame_mode.h"
#include "game/network/photon_manager.h"
#include "game/playerdata/catalogue_object.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/user_info.h"

ENGINE_REGISTER_COMPONENT(AccessPointDisplay, "AccessPointDisplay");
ENGINE_REGISTER_COMPONENT(TipsDisplay, "TipsDisplay");
ENGINE_REGISTER_COMPONENT(BannerDisplay, "BannerDisplay");

// ---- AccessPointDisplay ---------------------------------------------------------------------------

void AccessPointDisplay::Start() { StartRoutine(StartProcess()); }

engine::Routine AccessPointDisplay::StartProcess() {
  engine::Until ready{[] { return GsManager::IsReady(); }};
  co_await ready;
  if (accessViewRoot) accessViewRoot->SetActive(IngameConfig::IsAccessModeDisplay());
  // A negative access point turns into a huge unsigned number here, so the single bound check
  // below covers both ends. Without a matching sprite the icon keeps the one it has.
  const auto point = static_cast<std::size_t>(IngameConfig::accessPoint());
  if (icon && point < images.size()) icon->sprite(images[point]);
  if (!serverNameText) co_return;
  // Hidden before the second wait, so the label's placeholder text doesn't show while no region is
  // known.
  serverNameText->gameObject()->SetActive(false);
  // The region is known once the networking manager has connected somewhere.
  engine::Until connected{[] { return Project::Networking::PhotonManager::hasInstance() &&
                                      !Project::Networking::PhotonManager::region().empty(); }};
  co_await connected;
  if (!serverNameText) co_return;
  serverNameText->text(Project::Networking::PhotonManager::region());
  serverNameText->gameObject()->SetActive(true);
}

void AccessPointDisplay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("accessViewRoot", accessViewRoot)("images", images)("icon", icon)("serverNameText", serverNameText);
}

// ---- TipsDisplay ------------------------------------------------------------------------------------

void TipsDisplay::OnEnable() {
  const std::vector<TipsObj*> tips = CollectionData::instance().tipsCollection.ToList<TipsObj>();
  if (tips.empty()) return;
  const int count = static_cast<int>(tips.size());
  if (currentTip < 0) {
    currentTip = engine::Random::Range(0, count);
  } else {
    // Wraps after the last tip: with 5 tips, index 4 leads to (4 + 1) % 5 = 0. The modulo also
    // pulls in an index from a longer list: 7 leads to 8 % 5 = 3.
    currentTip = (currentTip + 1) % count;
  }
  // A catalogue that shrank since the last display starts again at its first tip.
  if (currentTip >= count) currentTip = 0;
  const TipsObj* tip = tips[static_cast<std::size_t>(currentTip)];
  UICollection* texts = ui.get();
  if (!tip || !texts) return;
  texts->SetTextKey("tips", tip->tips);
  const bool hasImage = !tip->tipsImage.empty();
  if (hasImage)
    if (auto* image = texts->Find<engine::Image>("tipsImage")) image->sprite(engine::Sprite(tip->tipsImage));
  texts->SetActive("tipsMask", hasImage);
}

void TipsDisplay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("ui", ui);
}

// ---- BannerDisplay ----------------------------------------------------------------------------------

void BannerDisplay::Awake() {
  // The figure stays hidden until the ranking has supplied a skin for it.
  if (actor) actor->gameObject()->SetActive(false);
}

void BannerDisplay::Start() { StartRoutine(StartProcess()); }

engine::Routine BannerDisplay::StartProcess() {
  // Besides readiness this waits until the manager has no request running. A missing manager
  // counts as not idle, so the wait goes on.
  engine::Until idle{[] {
    GsManager* m = GsManager::instance();
    return GsManager::IsReady() && m && m->busyCount() == 0;
  }};
  co_await idle;
  // The callback shares ownership of the holder and copies the rank, so it touches neither this
  // display nor the routine's frame if it runs late.
  auto entry = std::make_shared<std::optional<GsRanking::Ranking>>();
  const int rank = displayRank;
  std::function<void(GsRanking::RankingData*)> onResult = [entry, rank](GsRanking::RankingData* data) {
    if (!data) return;
    for (const GsRanking::Ranking& r : data->rankList)
      if (r.Rank == rank) {
        *entry = r;
        return;
      }
  };
  co_await GsRanking::instance().GetRanking(onResult, GsSetting::instance().currentSeasonPointRankingName(),
                                            rankingLimit);
  // After an error the texts stay as they are, the figure stays hidden and this object stays
  // active.
  if (GsManager::IsError()) co_return;
  // No entry at the rank and metadata that yields nothing both give nullopt, and so lead to the
  // same blank display below.
  const std::optional<GsRanking::RankingScoreMetadata> meta =
      entry->has_value() ? GsRanking::GetMetadata((*entry)->Metadata) : std::nullopt;
  UICollection* texts = ui.get();
  if (meta) {
    if (actor) {
      actor->gameObject()->SetActive(true);
      if (ActorSkinLoader* skin = actor->skinLoader.get()) {
        skin->ChangeSkin(meta->skinId);
        skin->ChangeAttachments(meta->acces);
      }
    }
    if (texts) {
      // Another player's name: shown as typed, without its styling.
      texts->SetText("name", meta->displayedPlayerName());
      texts->SetText("score", engine::text::Format("{0}<size=20> pt</size>", (*entry)->Score));
      ImageAsset* flag = meta->flag.empty() ? nullptr : UserInfo::GetFlagIcon(meta->flag);
      if (flag)
        if (auto* image = texts->Find<engine::Image>("flag")) image->sprite(engine::Sprite(flag->name));
      texts->SetActive("flag", !meta->flag.empty());
    }
  } else {
    if (actor) actor->gameObject()->SetActive(false);
    if (texts) {
      texts->SetText("name", "");
      texts->SetText("score", "");
      texts->SetActive("flag", false);
    }
  }
  if (texts) texts->SetText("label", GsRanking::GetRankString(displayRank, "{0}<size=60%>{1}</size>"));
  if (!actor) co_return;
  co_await engine::NextFrame{};
  // Waits out the skin's loading. An inactive figure, as when the rank has no player, ends the
  // loop at once.
  while (actor && actor->gameObject()->activeInHierarchy() && actor->skinLoader && actor->skinLoader->isLoading())
    co_await engine::NextFrame{};
  gameObject()->SetActive(false);
}

void BannerDisplay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("displayRank", displayRank)("actor", actor)("ui", ui);
}
