// The result screen's report to the backend and its bonuses: experience with the mission
// counters, the reward items won, the ranking scores and the players met, in that order; the
// rewarded advertisements that double the experience or the event items; the season rewards.
#include <memory>

#include "engine/core/log.h"
#include "engine/text/format.h"
#include "game/backend/core/gs_job.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/services/ad_manager.h"
#include "game/backend/services/gs_friend.h"
#include "game/backend/core/gs_mission.h"
#include "game/backend/services/gs_ranking.h"
#include "game/core/localization_string.h"
#include "game/network/ingame_mode.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_item_condition.h"
#include "game/playerdata/user_manager.h"
#include "game/playerdata/user_play_status.h"
#include "game/screens/progress/season_display.h"
#include "game/screens/ingame/reward_interstitial_dlg.h"
#include "game/screens/match/result_menu.h"
#include "game/screens/match/result_menu_reward.h"
#include "game/screens/shop/gift_dlg.h"

namespace {

void SaveUserData() {
  if (UserManager* users = UserManager::instance()) users->Save();
}

void MarkBackendCache() {
  if (UserGs2* g = UserGs2::instance()) g->SetDirty();
}

}  // namespace

// ---- the report ----------------------------------------------------------------------------------

engine::Routine ResultMenu::SendReward() {
  Lobby::ScoreStatus* score = SelfScore();
  if (!score) {
    engine::Log::Error("ResultMenu.SendReward > no entry of the local player");
    co_return;
  }
  // The access indicator shows for the whole report.
  GsBase::busyCount(GsBase::busyCount() + 1);
  // The ticket bonus is recorded first because exp() is read again on the next line for the send.
  // Swapped, the report would go out with the value from before the ticket.
  if (UserItemCondition::HasBoostTicket()) score->AddBoostTicket(score->exp());
  co_await SendAddExp(score->exp(), resultType != ResultType::Single);
  // Each step may end with a backend error, and the chain stops at the first one. After a failed
  // experience send, for example, no items are acquired and no ranking score is put.
  if (GsManager::IsError()) co_return;
  co_await AcquireEventRewards();
  if (GsManager::IsError()) co_return;
  co_await SendRankingScore();
  if (GsManager::IsError()) co_return;

  if (Lobby* lobby = Lobby::instance())
    if (GsFriend* friends = GsFriend::instance())
      for (const auto& e : lobby->entryPlayers)
        if (e && !e->IsNpc && !e->IsSelf()) friends->AddPlayedPlayer(e->userId, e->status.profile);
  if (UserPlayStatus* status = UserPlayStatus::instance()) status->ResetPlayData();
  if (GsFriend* friends = GsFriend::instance()) friends->SetMyProfileDirty();
  MarkBackendCache();
  SaveUserData();
  GsBase::busyCount(GsBase::busyCount() - 1);
}

// Shared by the match report and the advertisement bonus. The bonus passes false for isMission, so
// its experience is added without counting the same match a second time. Outside the period it
// returns without sending or saving.
engine::Routine ResultMenu::SendAddExp(int addExp, bool isMission) {
  if (!InPeriod()) co_return;
  GsJob* job = GsJob::instance();
  if (!job) co_return;
  const Lobby::ScoreStatus* score = SelfScore();
  // A missing entry gives rank 0, which can never match the first-place test below.
  const int rank = score ? score->rank : 0;
  const int distance = score ? score->totalDistance : 0;
  // This one counter decides for every mode, Challenge included: if GetCounter finds nothing for
  // it, no counter job is added and the experience goes out alone.
  const bool counters = isMission && GsMission::instance().GetCounter(GsSetting::missionCounterName_DailyPointMatchCount);
  const IngameMode mode = IngameConfig::gameMode;
  // AddExp receives this callback along with the experience, and the callback appends the counter
  // jobs to the list it is given. A point match won at rank 1 appends three jobs (daily, play
  // count, trophy); the same match at rank 2 appends two.
  std::function<void(std::vector<GsJob::JobEntry>&)> addJobs = [counters, mode, rank,
                                                                 distance](std::vector<GsJob::JobEntry>& jobs) {
    if (!counters) return;
    auto add = [&jobs](const char* counter) {
      // The factory may return an empty result, in which case that counter is left out and the
      // others are still added.
      if (auto j = GsJob::CreateAddMissionCounterJob(counter, 1)) jobs.push_back(*j);
    };
    switch (mode) {
      case IngameMode::PointMatch:
      case IngameMode::BattleMatch:
        add(mode == IngameMode::PointMatch ? GsSetting::missionCounterName_DailyPointMatchCount
                                           : GsSetting::missionCounterName_DailyBattleMatchCount);
        add(GsSetting::missionCounterName_AchievementsMatchPlayCount);
        if (rank == 1) add(GsSetting::missionCounterName_AchievementsTrophyCount);
        break;
      case IngameMode::Challenge:
        // Challenge sets its counter to the distance covered, where the match modes add 1 per
        // play.
        if (auto j = GsJob::CreateSetMissionCounterJob(GsSetting::missionCounterName_AchievementsChallengeScore, distance))
          jobs.push_back(*j);
        break;
      default: break;
    }
  };
  co_await job->AddExp(addExp, addJobs);
  if (GsManager::IsError()) co_return;
  MarkBackendCache();
  SaveUserData();
}

engine::Routine ResultMenu::AcquireEventRewards() {
  Lobby::ScoreStatus* score = SelfScore();
  if (!score) co_return;
  // Copied: the record may change while the grants run.
  const std::vector<Lobby::RewardItem> rewards = score->rewards;
  for (Lobby::RewardItem reward : rewards) {
    // Rewards are acquired one after another. An error ends the loop with the earlier items
    // already granted, and the save below is not reached.
    co_await reward.AcquireRewards();
    if (GsManager::IsError()) co_return;
  }
  SaveUserData();
}

// Grants one extra reward, then records it in the match score, then calls onDone. The callback can
// therefore read a score that already holds the bonus; after a backend error neither the record
// nor the callback happens.
engine::Routine ResultMenu::AddEventReward(std::function<void()> onDone, Lobby::RewardItem reward) {
  co_await reward.AcquireRewards();
  if (GsManager::IsError()) co_return;
  SaveUserData();
  if (Lobby::ScoreStatus* score = SelfScore()) score->AddReward(reward);
  if (onDone) onDone();
}

engine::Routine ResultMenu::SendRankingScore() {
  if (!InPeriod()) co_return;
  const Lobby::ScoreStatus* score = SelfScore();
  if (!score) co_return;
  GsRanking& ranking = GsRanking::instance();
  GsRanking::RankingScoreMetadata metadata = GsRanking::CreateMyMetadata();
  if (resultType == ResultType::Challenge) {
    // Challenge ranks the best single distance, so nothing is put unless the run beats it. With a
    // best of 500, a run of 500 ends here, while 501 becomes the new rankingScore and sets isBest.
    if (score->totalDistance <= rankingScore) co_return;
    rankingScore = score->totalDistance;
    isBest = true;
    co_await ranking.PutSelfScore(currentRankName(), rankingScore, metadata);
    co_return;
  }
  // The other modes accumulate: a total of 1200 and a match score of 80 put 1280. Running this
  // twice for one match would add the score twice.
  rankingScore += score->score();
  if (selfRankData.rankData) {
    // The counts continue from the metadata of the previous entry, so a stored matchCount of 7
    // becomes 8. Metadata that yields no value falls back to a default one, and a player without
    // an entry starts at 1.
    const auto before = GsRanking::GetMetadata(selfRankData.rankData->Metadata).value_or(GsRanking::RankingScoreMetadata{});
    metadata.matchCount = before.matchCount + 1;
    metadata.firstCount = before.firstCount;
  } else {
    metadata.matchCount = 1;
  }
  if (score->rank == 1) ++metadata.firstCount;
  co_await ranking.PutSelfScore(currentRankName(), rankingScore, metadata);
  if (GsManager::IsError()) co_return;
  // The put refreshed the cached own entry; the winner mark reads it.
  if (GsRanking::SelfRankData* own = ranking.FindAndCreateSelfCash(currentRankName())) selfRankData = *own;
  if (!IsAdRewardEvent()) co_return;
  const int items = score->NbOfRewardCount(menuReward->adRewardItemName);
  if (items <= 0) co_return;
  // The event ranking counts collected items. The put carries the new total, so 12 stored and 3
  // won in this match send 15; with no items won, the event entry stays untouched.
  const std::int64_t before = selfRankDataForEvent.rankData ? selfRankDataForEvent.rankData->Score : 0;
  co_await ranking.PutSelfScore(eventRankName(), items + before, metadata);
}

// Collects the rewards of the season group, showing each gift through the popup. With no group
// onDone runs at once; after a backend error it does not run, so whatever the caller chained to it
// stays unstarted.
engine::Routine ResultMenu::RecieveSeasonRewardAll(std::function<void()> onDone) {
  GsMission& missions = GsMission::instance();
  if (GsMission::GroupInfo* group = missions.GetSeasonGroup()) {
    engine::Ref<GiftDlg> popup = giftDlg;
    GsMission::GiftDisplay show = [popup](const Gs2Data::GiftModel& gift, std::function<void()> done) {
      // If the popup is gone, done is still called, because the collecting side is told through it
      // that the gift has been shown.
      if (!popup) {
        if (done) done();
        return;
      }
      popup->Display(std::move(done), gift);
    };
    co_await missions.RecieveRewardAll(group, show);
    if (GsManager::IsError()) co_return;
  }
  if (onDone) onDone();
}

// onComplated runs only after a successful send. Outside the period the routine returns without
// calling it, so callers check InPeriod themselves.
engine::Routine ResultMenu::SendAdReward(int addExp, std::function<void()> onComplated) {
  if (!InPeriod()) co_return;
  GsBase::busyCount(GsBase::busyCount() + 1);
  co_await SendAddExp(addExp, false);
  if (GsManager::IsError()) co_return;
  GsBase::busyCount(GsBase::busyCount() - 1);
  if (onComplated) onComplated();
}

// ---- the rewarded advertisements ------------------------------------------------------------------

void ResultMenu::RunSeasonRewardsThenAd() {
  engine::Ref<ResultMenu> self(this);
  std::function<void()> then = [self] {
    if (self) self->OnDisplayAd();
  };
  StartRoutine(RecieveSeasonRewardAll(then));
}

// Both branches end in the season rewards followed by the advertisement offer. The event offer is
// put in front only when this match won at least one of the advertised items.
void ResultMenu::OnDisplayRewardInterstitial() {
  const Lobby::ScoreStatus* score = SelfScore();
  if (IsAdRewardEvent() && score && score->NbOfRewardCount(menuReward->adRewardItemName) > 0) {
    engine::Ref<ResultMenu> self(this);
    OnEventRewardInterstitialAd([self] {
      if (self) self->RunSeasonRewardsThenAd();
    });
    return;
  }
  RunSeasonRewardsThenAd();
}

void ResultMenu::OnEventRewardInterstitialAd(std::function<void()> onNext) {
  const Lobby::ScoreStatus* score = SelfScore();
  if (!rewardDlg || !menuReward || !score) {
    if (onNext) onNext();
    return;
  }
  const std::string item = menuReward->adRewardItemName;
  const int count = score->NbOfRewardCount(item);
  rewardDlg->titleText = engine::text::Format(menuReward->adRewardDlgText.text(), count);
  engine::Ref<ResultMenu> self(this);
  rewardDlg->Display([self, item, count, onNext](const std::string& result) {
    if (!self) return;
    // Any result other than "reward" counts as declined and moves straight on to the next step
    // without a grant.
    if (result != "reward") {
      if (onNext) onNext();
      return;
    }
    if (UserPlayStatus* status = UserPlayStatus::instance()) status->ExemptFollowingAds();
    // The doubled reward is the match's own count again, granted under the same rules.
    std::function<void()> granted = [self, item, onNext] {
      if (!self) return;
      const Lobby::ScoreStatus* now = self->SelfScore();
      // Counted again here because AddEventReward has added the bonus to the score by now; the
      // count captured earlier is the one from before it.
      const int shown = now ? now->NbOfRewardCount(item) : 0;
      if (self->menuReward) {
        self->StartRoutine(self->menuReward->AddRewardProcess(item, shown, onNext));
      } else if (onNext) {
        onNext();
      }
    };
    self->StartRoutine(self->AddEventReward(granted, Lobby::RewardItem{item, count}));
  });
}

void ResultMenu::OnDefaultRewardInterstitialAd(std::function<void()> onNext) {
  const Lobby::ScoreStatus* score = SelfScore();
  const bool offered = InPeriod() && rewardDlg && score &&
                       (resultType != ResultType::Challenge || score->totalDistance >= 100);
  if (!offered) {
    if (onNext) onNext();
    return;
  }
  rewardDlg->titleText = engine::text::Format(LocalizationString::GetUIText("rewardInAdMsg"), rewardInterstitialBonusExp);
  engine::Ref<ResultMenu> self(this);
  rewardDlg->Display([self, onNext](const std::string& result) {
    if (!self) return;
    if (result != "reward") {
      if (onNext) onNext();
      return;
    }
    if (UserPlayStatus* status = UserPlayStatus::instance()) status->ExemptFollowingAds();
    Lobby::ScoreStatus* now = self->SelfScore();
    if (!now) return;
    // The value of the returned history line is used for the send and for the season panel alike,
    // so the backend and the display work with the same number.
    const Lobby::ScoreHistory line = now->AddAdRewardInterstitial(self->rewardInterstitialBonusExp);
    self->AddHistItem(line);
    const int value = line.value;
    std::function<void()> sent = [self, value, onNext] {
      if (!self) return;
      if (SeasonDisplay* season = self->seasonInfo.get()) {
        season->AddExp(value, onNext);
      } else if (onNext) {
        onNext();
      }
    };
    self->StartRoutine(self->SendAdReward(value, sent));
  });
}

// The buttons and the season panel's offer are switched off before the advertisement opens, so a
// second one can't be started meanwhile. A missing AdManager takes the same path as an
// advertisement that was not completed.
void ResultMenu::OnWatchAd() {
  SetButtonsInteractable(false);
  if (SeasonDisplay* season = seasonInfo.get()) {
    season->DisableAd();
    season->HideReward();
  }
  AdManager* ads = AdManager::instance();
  if (!ads) {
    OnAdComplated(false);
    return;
  }
  engine::Ref<ResultMenu> self(this);
  ads->Show("reward", [self](bool done) {
    if (self) self->OnAdComplated(done);
  });
}

void ResultMenu::OnAdComplated(bool done) {
  if (!done) {
    OnAddExpComplated();
    // An uncompleted advertisement earns nothing, and the button is armed again so the player can
    // retry.
    if (seasonInfo) seasonInfo->ActiveAdButton([this] { OnWatchAd(); });
    return;
  }
  if (UserPlayStatus* status = UserPlayStatus::instance()) status->ExemptFollowingAds();
  Lobby::ScoreStatus* score = SelfScore();
  if (!score) return;
  const Lobby::ScoreHistory line = score->AddAdReward(score->exp());
  AddHistItem(line);
  StartRoutine(AdRewardProcess(line.value));
}

// Turns the callback steps into one sequence: send the experience, let the season panel count it
// up, collect the season rewards, then finish. The flags are shared pointers so that a callback
// stays valid even if it fires after this routine has ended.
engine::Routine ResultMenu::AdRewardProcess(int value) {
  auto sent = std::make_shared<bool>(false);
  std::function<void()> onSent = [sent] { *sent = true; };
  co_await SendAdReward(value, onSent);
  // Outside the period SendAdReward never calls back, so an unset flag means an error only while
  // the period runs.
  if (InPeriod() && !*sent) co_return;  // a backend error: its dialog decides
  if (SeasonDisplay* season = seasonInfo.get()) {
    engine::Ref<SeasonDisplay> panel(season);
    auto counted = std::make_shared<bool>(false);
    panel->AddExp(value, [counted] { *counted = true; });
    // The wait also ends when the panel is gone; otherwise a destroyed panel would never report
    // back and the routine would hang.
    engine::Until countedUp{[counted, panel] { return *counted || !panel; }};
    co_await countedUp;
  }
  auto received = std::make_shared<bool>(false);
  std::function<void()> onReceived = [received] { *received = true; };
  co_await RecieveSeasonRewardAll(onReceived);
  if (!*received) co_return;
  OnAddExpComplated();
}

// ---- the reward counters ---------------------------------------------------------------------------

void ResultMenu::AddRewardDisplay() { StartRoutine(AddRewardDisplayProcess()); }

engine::Routine ResultMenu::AddRewardDisplayProcess() {
  const Lobby::ScoreStatus* score = SelfScore();
  if (!menuReward || !score) co_return;
  // Works on a copy, since the score's reward list may change while the routine waits between
  // counters.
  const std::vector<Lobby::RewardItem> rewards = score->rewards;
  for (const Lobby::RewardItem& reward : rewards) {
    // Each reward gets its own flag, so the next counter starts only once the current one has
    // reported done or the display is gone.
    auto done = std::make_shared<bool>(false);
    engine::Ref<ResultMenuReward> counters = menuReward;
    counters->AddReward(reward.itemName, reward.count, [done] { *done = true; });
    engine::Until shown{[done, counters] { return *done || !counters; }};
    co_await shown;
  }
}
