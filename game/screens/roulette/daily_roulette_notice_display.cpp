/*
 * Turns change events into one flag and leaves the work to the frame update. Watch waits for the
 * backend, subscribes to the play counter and the item store and then sets isDirty; Update clears
 * the flag and switches noticeImage by the badge counts of RouletteMenu.
 */
#include "game/screens/roulette/daily_roulette_notice_display.h"

#include "engine/core/component_registry.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_limit.h"
#include "game/playerdata/user_item_condition.h"
#include "game/playerdata/user_items.h"
#include "game/screens/roulette/roulette_menu.h"

ENGINE_REGISTER_COMPONENT(DailyRouletteNoticeDisplay, "DailyRouletteNoticeDisplay")

void DailyRouletteNoticeDisplay::Start() { StartRoutine(Watch()); }

engine::Routine DailyRouletteNoticeDisplay::Watch() {
  co_await engine::Until{[] { return GsManager::IsReady(); }};
  // Handlers are bound to this display, so they go with it; the records may outlive it.
  if (GsLimit::EzCounter* counter = GsLimit::instance().GetDailyCounter(RouletteMenu::freeLotteryCounterName))
    counter->onChangeCounter.Add(this, [this] { isDirty = true; });
  if (UserItems* items = UserItems::instance()) {
    items->onChangeValue.Add(this, [this](const std::string& id) {
      const UserItemCondition* ids = UserItemCondition::instance();
      // Without the id record every item change counts, which costs a needless check but misses
      // none.
      if (!ids || id == ids->dailyRouletteTicketId || id == ids->seasonSkinGoldTicketId || id == ids->seasonSkinTicketId)
        isDirty = true;
    });
  }
  // Update does nothing before this point; the flag then forces a first evaluation without waiting
  // for a change.
  watching_ = true;
  isDirty = true;
}

void DailyRouletteNoticeDisplay::Update() {
  if (!watching_ || !isDirty || !GsManager::IsReady()) return;
  // Cleared before the counts are read, so a change raised meanwhile is kept for the next frame.
  isDirty = false;
  using Type = RouletteMenu::RouletteType;
  const bool playable = RouletteMenu::GetBadgeCount(Type::Daily) > 0 || RouletteMenu::GetBadgeCount(Type::SeasonGoldTicket) > 0 ||
                        RouletteMenu::GetBadgeCount(Type::SeasonTicket) > 0;
  if (noticeImage) noticeImage->SetActive(playable);
}

void DailyRouletteNoticeDisplay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("noticeImage", noticeImage);
}
