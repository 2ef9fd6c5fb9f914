/*
 * Runs the roulette screen from loading to the shown prize. StartUp waits for the backend, binds
 * the buttons and loads the chosen roulette; UpdateBalloonTip then decides how it can be played,
 * and PlayProcess, GetExchangeName and EnableButtons follow the flags it sets. Lottery gets the
 * prize from the backend first and only then turns the wheel to a panel that shows it, after which
 * CheckAndDisplayGift shows the prizes and trades in what is surplus. While isPlayRoulette is set,
 * the play button means skip and the roulette can't be changed. After a backend error the routines
 * stop where they are.
 */
#include "game/screens/roulette/roulette_menu.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/text/format.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/toggle.h"
#include "game/backend/core/gs_job.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/core/gs_version.h"
#include "game/backend/services/ad_manager.h"
#include "game/backend/services/firebase_manager.h"
#include "game/backend/core/gs_limit.h"
#include "game/core/date_string.h"
#include "game/core/debug_object.h"
#include "game/core/localization_string.h"
#include "game/core/ui_localization.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/product_item_obj.h"
#include "game/playerdata/user_item_condition.h"
#include "game/screens/collection/exchange_piece_button.h"

ENGINE_REGISTER_COMPONENT(RouletteMenu, "RouletteMenu")

namespace {
using engine::text::Format;
using Gs2Data::GiftModel;
using Gs2Data::GiftType;

// CreateSideMenus adds its entries in this order.
constexpr RouletteMenu::RouletteType kTypes[] = {RouletteMenu::RouletteType::Daily, RouletteMenu::RouletteType::SeasonTicket,
                                                  RouletteMenu::RouletteType::SeasonGoldTicket};
// Indexed by the enum value in OnTicket, so the order has to follow RouletteType.
constexpr const char* kTicketJobItems[] = {"dailyRouletteTicket", "s02_pupas_ticket", "s02_pupas_ticket_gold"};

int TypeIndex(RouletteMenu::RouletteType type) { return static_cast<int>(type); }

std::string TypeName(RouletteMenu::RouletteType type) {
  for (auto& [value, name] : engine::EnumNames<RouletteMenu::RouletteType>::items)
    if (value == type) return std::string(name);
  return {};
}

// The daily roulette has its own event, named in the settings, while both ticket roulettes depend
// on the season's event. Null means that the roulette has no event now, and UpdateBalloonTip then
// disables the play.
const GsSchedule::EventData* TargetEvent(RouletteMenu::RouletteType type) {
  GsSchedule* schedule = GsSchedule::instance();
  if (!schedule) return nullptr;
  if (type == RouletteMenu::RouletteType::Daily) return schedule->GetEvent(GsSetting::instance().dailyRouletteScheduleName);
  return schedule->GetSeasonEvent();
}

// A ticket item that can't be found counts as no tickets.
int TicketsHeld(RouletteMenu::RouletteType type) {
  ItemObj* ticket = RouletteMenu::GetTicketItem(type);
  return ticket ? ticket->NbOfItem() : 0;
}

void SetInteractable(UICollection* ui, std::string_view name, bool on) {
  if (auto* selectable = ui ? ui->Find<engine::Selectable>(name) : nullptr) selectable->interactable(on);
}

// The sort key of a prize in the rates dialog: skins first, then pieces, tickets, coins.
int RateOrder(const GiftModel* gift) {
  // The higher key comes first in the dialog; a prize without a gift, or an item without an
  // ItemObj, gets 0 and sinks to the end.
  if (!gift) return 0;
  if (gift->type == GiftType::Skin) return 10;
  if (gift->type == GiftType::Coin) return 5;
  if (gift->type != GiftType::Item) return 0;
  auto* item = dynamic_cast<ItemObj*>(gift->GetProductObj());
  if (!item) return 0;
  switch (item->itemType) {
    case ItemObj::ItemType::Piece: return 9;
    case ItemObj::ItemType::Ticket: return 8;
    case ItemObj::ItemType::Coin: return 5;
    case ItemObj::ItemType::Tip:
    case ItemObj::ItemType::Gem: return 4;
    case ItemObj::ItemType::Exp: return 2;
    default: return 0;
  }
}
}  // namespace

// ---- what can be played ----

std::string RouletteMenu::GetRouletteName(RouletteType type) {
  switch (type) {
    case RouletteType::Daily: return GsLottery::LotteryName_daily_roulette;
    case RouletteType::SeasonTicket: return GsLottery::LotteryName_s02_pupas_ticket;
    case RouletteType::SeasonGoldTicket: return GsLottery::LotteryName_s02_pupas_ticket_gold;
  }
  return {};
}

std::string RouletteMenu::GetTargetEventName(RouletteType type) {
  const GsSchedule::EventData* event = TargetEvent(type);
  return event ? event->name : std::string();
}

ItemObj* RouletteMenu::GetTicketItem(RouletteType type) {
  switch (type) {
    case RouletteType::Daily: return UserItemCondition::GetDailyRouletteTicket();
    case RouletteType::SeasonTicket: return UserItemCondition::GetSeasonSkinTicket();
    case RouletteType::SeasonGoldTicket: return UserItemCondition::GetSeasonSkinGoldTicket();
  }
  return nullptr;
}

// For the daily roulette the answer depends on isPlayTicket, so UpdateBalloonTip must have run for
// the current state. Free plays and ad plays share one exchange.
std::string RouletteMenu::GetExchangeName(RouletteType type) const {
  switch (type) {
    case RouletteType::Daily:
      return isPlayTicket ? GsExchange::exchangeName_daily_roulette_ticket : GsExchange::exchangeName_daily_roulette;
    case RouletteType::SeasonTicket: return GsExchange::exchangeName_s02_pupas_ticket;
    case RouletteType::SeasonGoldTicket: return GsExchange::exchangeName_s02_pupas_ticket_gold;
  }
  return {};
}

// A missing counter reads as no play yet today.
int RouletteMenu::DailyPlayCount() {
  GsLimit::EzCounter* counter = GsLimit::instance().GetDailyCounter(freeLotteryCounterName);
  return counter ? counter->count : 0;
}

// The limit is the one set on the daily exchange itself, and 0 if that exchange is not found.
int RouletteMenu::DailyPlayLimit() {
  GsExchange::EzRateModel* daily = GsExchange::instance().FindExchangeModel(GsExchange::exchangeName_daily_roulette);
  return daily ? daily->NbExchangeLimit() : 0;
}

// Counts the plays still open today, those that need an ad included, plus the tickets held: a
// limit of 5 with 2 tickets and 3 plays made gives 4. Without a daily event it is 0, whatever is
// held.
int RouletteMenu::GetFreeCount() {
  if (!TargetEvent(RouletteType::Daily)) return 0;
  return std::max(0, DailyPlayLimit() + TicketsHeld(RouletteType::Daily) - DailyPlayCount());
}

int RouletteMenu::GetBadgeCount(RouletteType type) {
  return type == RouletteType::Daily ? GetFreeCount() : TicketsHeld(type);
}

bool RouletteMenu::IsDisplayRoulette(const std::string& name) {
  const auto& list = GsVersion::displays().rouletteMenu;
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Reads the amount of the first gift the exchange yields; an unknown exchange, or one that yields
// nothing, gives 0.
int RouletteMenu::GetExchangeCount(const std::string& exchangeName) {
  GsExchange::EzRateModel* model = GsExchange::instance().FindExchangeModel(exchangeName);
  if (!model) return 0;
  const GsExchange::GiftList acquired = model->acquireItems();
  return acquired.empty() ? 0 : acquired.front().count;
}

bool RouletteMenu::HasEvent(RouletteType type) const { return TargetEvent(type) != nullptr; }

// ---- start-up and loading ----

void RouletteMenu::Start() { StartRoutine(StartUp()); }

engine::Routine RouletteMenu::StartUp() {
  if (!rouletteUI) {
    engine::Log::Error("RouletteMenu.Start > no rouletteUI");
    co_return;
  }
  // Hidden until the prizes are loaded, so the player doesn't see a half-filled wheel.
  rouletteUI->gameObject()->SetActive(false);
  // A node already assigned wins; the lookup by name only fills a gap.
  if (!panelRoot) panelRoot = engine::Ref<UICollection>(rouletteUI->Find<UICollection>("panels"));
  if (!lightsRoot) lightsRoot = engine::Ref<UICollection>(rouletteUI->Find<UICollection>("lights"));
  EnableButtons(false);
  PlayCharacter("anim1");
  co_await engine::Until{[] { return GsManager::IsReady(); }};

  UICollection* buttons = rouletteUI->Find<UICollection>("buttons");
  auto bind = [this, buttons](std::string_view name, void (RouletteMenu::*op)()) {
    // Bound to this menu; a button that the layout lacks is simply passed over.
    if (auto* b = buttons ? buttons->Find<engine::Button>(name) : nullptr) b->onClick.Add(this, [this, op] { (this->*op)(); });
  };
  bind("back", &RouletteMenu::OnBack);
  bind("play", &RouletteMenu::OnPlay);
  bind("info", &RouletteMenu::OnInfo);
  // Development aids: only in a debug build, and not even shown elsewhere.
  const bool debug = DebugObject::IsDebug();
  if (debug) {
    bind("reset", &RouletteMenu::OnReset);
    bind("ticket", &RouletteMenu::OnTicket);
  }
  if (buttons) {
    buttons->SetActive("reset", debug);
    buttons->SetActive("ticket", debug);
  }

  // The side menus are created after this first load, so their toggles can't start a second one
  // while it runs. If the load fails, the screen stays hidden and onStart is not raised.
  co_await LoadCurrentRoulette();
  if (GsManager::IsError()) co_return;
  CreateSideMenus();
  rouletteUI->gameObject()->SetActive(true);
  onStart.Invoke();
  StartLight(StartLights());
}

// The screen's opening pattern: the round trip every 0.2 s for 2 s, then the alternating one.
engine::Routine RouletteMenu::StartLights() {
  for (int k = 0; k < 10; ++k) {
    const int r = RoundTripStep(k);
    SetLight([r](int i) { return RoundTripLit(i, r); });
    co_await engine::Seconds{0.2f};
  }
  co_await LightDefault(1.0f);
}

engine::Routine RouletteMenu::LoadCurrentRoulette() {
  co_await CreateRouletteItems();
  if (GsManager::IsError()) co_return;
  const int idx = TypeIndex(rouletteType);
  // A roulette type beyond the end of the picture list keeps the background shown so far.
  if (auto* background = rouletteUI->Find<engine::Image>("backgroundImage"))
    if (idx < static_cast<int>(rouletteBackgrounds.size())) background->sprite(rouletteBackgrounds[static_cast<size_t>(idx)]);
  if (auto* titles = rouletteUI->Find<UICollection>("title"))
    for (int i = 0; i < 3; ++i) titles->SetActive(rouletteTitleNames[i], i == idx);
  // Must come before EnableButtons below, which reads the isPlayDisable set here.
  UpdateBalloonTip();
  CreateExchangeItems();
  EnableButtons(true);
  DisplayPeriod();
  SetCurrentIdx(-1);
  UpdatePanelColor();
}

void RouletteMenu::CreateSideMenus() {
  UICollection* side = rouletteUI->Find<UICollection>("sideMenu");
  if (!side) return;
  engine::SceneObject* dailyTemplate = side->Find("daily");
  engine::SceneObject* ticketTemplate = side->Find("ticket");
  if (dailyTemplate) dailyTemplate->SetActive(false);
  if (ticketTemplate) ticketTemplate->SetActive(false);
  for (RouletteType type : kTypes) {
    // The version data lists the roulettes to show; the others get no entry.
    if (!IsDisplayRoulette(GetRouletteName(type))) continue;
    // The two ticket roulettes share a template and are told apart by the name and icon of their
    // ticket.
    engine::SceneObject* templ = type == RouletteType::Daily ? dailyTemplate : ticketTemplate;
    if (!templ) continue;
    engine::SceneObject* entry = engine::Instantiate(templ, templ->transform()->parent());
    entry->name(TypeName(type));
    auto* ui = entry->GetComponent<UICollection>();
    if (!ui) continue;
    if (type == RouletteType::Daily) {
      ui->SetText("name", LocalizationString::GetUIText("daily"));
    } else if (ItemObj* ticket = GetTicketItem(type)) {
      ui->SetText("name", ticket->displayName());
      if (auto* icon = ui->Find<engine::Image>("icon")) icon->sprite(engine::Sprite(ticket->displaySprite()));
    }
    entry->SetActive(true);
    if (auto* toggle = entry->GetComponent<engine::Toggle>()) {
      // Marks the starting entry without raising the handler, since its roulette is already
      // loaded.
      toggle->SetIsOnWithoutNotify(type == rouletteType);
      toggle->onValueChanged.Add(this, [this, type](bool on) {
        // A switch also reports the entry that goes off; reacting to it would load the roulette
        // being left.
        if (on) OnSideMenuChanged(type);
      });
    }
    // Kept by type for the badge updates and for EnableButtons.
    sideMenus[type] = engine::Ref<UICollection>(ui);
    UpdateSideMenuBadge(type);
  }
}

void RouletteMenu::UpdateSideMenuBadge(RouletteType type) {
  auto it = sideMenus.find(type);
  if (it == sideMenus.end() || !it->second) return;
  // The badge is hidden at 0 instead of showing the number.
  const int count = GetBadgeCount(type);
  if (auto* badge = it->second->Find<UICollection>("badge")) {
    badge->gameObject()->SetActive(count > 0);
    badge->SetText("value", count);
  }
}

void RouletteMenu::OnSideMenuChanged(RouletteType type) {
  // Lottery still reads rouletteType after the spin, so a change in between would refresh the
  // wrong roulette.
  if (isPlayRoulette) return;
  rouletteType = type;
  // Stays off until the load has finished and LoadCurrentRoulette turns the buttons on again.
  EnableButtons(false);
  StartRoutine(LoadCurrentRoulette());
}

void RouletteMenu::DisplayPeriod() {
  const GsSchedule::EventData* event = TargetEvent(rouletteType);
  // An event of 100 days still shows its period, one of 101 days doesn't.
  const bool shown = event && event->TotalDays() < 101;
  rouletteUI->SetActive("period", shown);
  if (shown) rouletteUI->SetText("period", Format(LocalizationString::GetUIText("roulette_period"), event->TotalDays()));
}

// The daily text tells a running event from an ended one; the ticket text names the ticket needed,
// with an empty name if the item is not found.
std::string RouletteMenu::GetBalloonMsg() const {
  if (rouletteType == RouletteType::Daily)
    return LocalizationString::GetUIText(HasEvent(RouletteType::Daily) ? "roulette_message" : "roulette_endMessage");
  ItemObj* ticket = GetTicketItem(rouletteType);
  return Format(LocalizationString::GetUIText("roulette_message_ticket"), ticket ? ticket->displayName() : std::string());
}

// ---- the play state ----

void RouletteMenu::UpdateBalloonTip() {
  // The branches below leave exactly one of the four flags set, so the old state is wiped first.
  // Anything that reads the flags, EnableButtons above all, has to run after this method.
  isPlayFree = isPlayAd = isPlayTicket = false;
  isPlayDisable = false;
  // Otherwise each refresh would leave one more countdown writing to the same text.
  if (resetCountdown_) StopRoutine(resetCountdown_);
  resetCountdown_ = {};
  const int n = DailyPlayCount();
  const int m = DailyPlayLimit();
  const int tickets = TicketsHeld(rouletteType);
  UICollection* tap = rouletteUI->Find<UICollection>("balloon_tap");
  std::string shownTap;
  std::string playKey = "roulette_play";
  bool balloon = true;
  if (!HasEvent(rouletteType)) {
    isPlayDisable = true;
    balloon = false;
  } else if (rouletteType == RouletteType::Daily) {
    // The order of the cases decides what a play costs. With a limit of 5: no play yet is free,
    // even with tickets in hand; after 2 plays a held ticket is used first, and without one an ad
    // is asked for; after 5 plays and no ticket the button waits for the reset.
    if (n == 0) {
      isPlayFree = true;
      shownTap = "free";
    } else if (tickets > 0) {
      isPlayTicket = true;
      shownTap = "ticket";
    } else if (n < m) {
      isPlayAd = true;
      shownTap = "ad";
    } else {
      isPlayDisable = true;
      shownTap = "disable";
      playKey = "roulette_resetWait";
    }
  } else if (tickets > 0) {
    isPlayTicket = true;
    shownTap = "ticket";
  } else {
    isPlayDisable = true;
    playKey = "roulette_noTicket";
    balloon = false;
  }
  if (tap) {
    // An empty shownTap matches none of the names, so all four children go off and the node itself
    // is hidden below.
    for (const char* child : {"free", "ad", "disable", "ticket"}) tap->SetActive(child, shownTap == child);
    tap->gameObject()->SetActive(!shownTap.empty());
    // The first play is free and needs no ad, so the total is one less than the limit: with a
    // limit of 5 and 2 plays made, the text reads (3/4).
    if (isPlayAd)
      if (auto* ad = tap->Find<UICollection>("ad"))
        ad->SetText("msg", Format("{0} <size=20>({1}/{2})", LocalizationString::GetUIText("free"), m - n, m - 1));
    if (isPlayTicket) {
      if (auto* ticket = tap->Find<UICollection>("ticket")) {
        ticket->SetText("msg", Format("{0} <size=20>({1})", LocalizationString::GetUIText("roulette_ticket"), tickets));
        if (ItemObj* item = GetTicketItem(rouletteType))
          if (auto* icon = ticket->Find<engine::Image>("icon")) icon->sprite(engine::Sprite(item->displaySprite()));
      }
    }
  }
  if (auto* b = rouletteUI->Find<UICollection>("balloon")) {
    b->gameObject()->SetActive(balloon);
    b->SetText("msg", GetBalloonMsg());
  }
  // Without an event the play text is hidden altogether, so playKey matters only while one runs.
  const bool hasEvent = HasEvent(rouletteType);
  rouletteUI->SetActive("playText", hasEvent);
  if (hasEvent)
    if (auto* label = rouletteUI->Find<UILocalization>("playText")) label->Key(playKey);
  // Only a used-up daily roulette comes back by waiting; an ended event or a missing ticket gets
  // no countdown.
  if (rouletteType == RouletteType::Daily && isPlayDisable && hasEvent) resetCountdown_ = StartRoutine(ResetCountdown());
}

engine::Routine RouletteMenu::ResetCountdown() {
  UICollection* tap = rouletteUI->Find<UICollection>("balloon_tap");
  const DateString::TimeSpanFormat format = DateString::TimeSpanFormat::hourFormat();
  while (DailyPlayCount() >= DailyPlayLimit()) {
    // Looked up anew on each pass, so that the text follows the counter's present expiry.
    GsLimit::CounterData* data = GsLimit::instance().GetCounterData(GsLimit::LimitName_dailyReset);
    // Missing counter data, or an expiry already passed, shows as zero time left instead of a
    // negative span.
    const std::int64_t left = data ? std::max<std::int64_t>(0, data->expiresAt() - DateString::NowServerTime()) : 0;
    if (tap) tap->SetText("disable", "リセットまで\n" + DateString::GetTimeSpanString(DateString::ServerToLocalSpan(left), &format));
    co_await engine::Seconds{1.0f};
  }
}

// Works before the UI or the side menus exist, as StartUp needs. Turning the buttons on still
// leaves play off while isPlayDisable is set, so callers needn't check that themselves.
void RouletteMenu::EnableButtons(bool on) {
  UICollection* buttons = rouletteUI ? rouletteUI->Find<UICollection>("buttons") : nullptr;
  SetInteractable(buttons, "back", on);
  SetInteractable(buttons, "play", on && !isPlayDisable);
  for (auto& [type, entry] : sideMenus)
    if (entry)
      if (auto* toggle = entry->gameObject()->GetComponent<engine::Toggle>()) toggle->interactable(on);
}

void RouletteMenu::OnPlayError() { EnableButtons(true); }

// ---- a play ----

void RouletteMenu::OnPlay() {
  if (isPlayRoulette) {
    isSkip = true;  // during the spin the button is the skip button
    return;
  }
  StartRoutine(PlayProcess());
}

engine::Routine RouletteMenu::PlayProcess() {
  if (isPlayDisable) co_return;
  // Locked before the pause: isPlayRoulette is not set yet, so a second press would otherwise
  // start a second play.
  EnableButtons(false);
  co_await engine::Seconds{0.5f};
  // Free plays and ticket plays go straight to the lottery; only an ad play has to earn it first.
  if (!isPlayAd) {
    co_await Lottery();
    co_return;
  }
  AdManager* ads = AdManager::instance();
  if (!ads) {
    EnableButtons(true);
    co_return;
  }
  // Shared with the callback, which may thus answer even after this routine is gone. The empty
  // optional means no answer yet, which is different from an ad that earned nothing.
  auto answered = std::make_shared<std::optional<bool>>();
  ads->Show("reward", [answered](bool rewarded) { *answered = rewarded; });
  engine::Until watched{[answered] { return answered->has_value(); }};  // named: see GiftDlg::WaitClosed
  co_await watched;
  // Without the reward no exchange is made, and the buttons come back for another try.
  if (**answered) {
    co_await Lottery();
  } else {
    EnableButtons(true);
  }
}

engine::Routine RouletteMenu::Lottery() {
  // From here on OnPlay takes a press as a skip and OnSideMenuChanged ignores its toggles.
  isPlayRoulette = true;
  EnableButtons(false);
  StartLight(LightRoundTrip(0.1f));
  const std::string exchangeName = GetExchangeName(rouletteType);
  GsExchange::GiftList won;
  // The reference holds because won lives in this routine, which waits for the exchange to finish.
  std::function<void(const GsExchange::GiftList&)> onWon = [&won](const GsExchange::GiftList& gifts) { won = gifts; };
  // The prize is settled here, before the wheel turns; the spin only has to end on it.
  co_await GsExchange::instance().ExchangeLottery(onWon, exchangeName);
  if (GsManager::IsError()) co_return;
  for (const GiftModel& gift : won) FirebaseManager::LogItemAcquired(exchangeName, gift.count, gift.itemName);

  targetIdx = -1;
  // Takes the first panel that holds one of the won gifts: if panels 2 and 5 both show it, the
  // wheel goes to 2. The loop condition ends the search at that panel.
  for (size_t i = 0; i < currentLottery.items.size() && targetIdx < 0; ++i) {
    const auto& gifts = currentLottery.items[i].gifts;
    for (const GiftModel& g : won)
      if (std::find(gifts.begin(), gifts.end(), g) != gifts.end()) targetIdx = static_cast<int>(i);
  }
  if (targetIdx < 0) {
    engine::Log::Error("RouletteMenu.Lottery > no panel shows the prize of " + exchangeName);
    // The exchange has already been made, so the play goes on with the first panel as its target,
    // and the popup still shows what was really won.
    targetIdx = 0;
  }

  rouletteUI->SetActive("balloon_tap", false);
  PlayLight(1.0f);
  // Cleared just before the skip button comes on, so that a skip of an earlier spin doesn't cut
  // this one short.
  isSkip = false;
  EnableSkip(true);
  co_await StartRotate();
  if (GsManager::IsError()) co_return;
  // Ends the skip meaning of the play button before the prize popups open.
  isPlayRoulette = false;
  EnableSkip(false);
  co_await CheckAndDisplayGift(won);
  if (GsManager::IsError()) co_return;
  PlayLight(0.0f);
  // The counts are read again only now, since the play and the trades after it may have changed
  // the tickets held.
  UpdateSideMenuBadge(rouletteType);
  UpdateBalloonTip();
  CreateExchangeItems();
  EnableButtons(true);
  PlayCharacter("anim1");
  StartLight(LightDefault(1.0f));
}

// ---- prizes and their surplus ----

engine::Routine RouletteMenu::CheckAndDisplayGift(std::vector<GiftModel> gifts) {
  // The list is this routine's own copy, so the references into it hold across the waits. Each
  // prize takes one of four ways: a skin, a ticket, another item, or anything else, which is just
  // shown.
  for (const GiftModel& gift : gifts) {
    ProductItemObj* product = gift.GetProductObj();
    // Set by the popup's callback and read by the wait at the end of the loop; shared, so it lives
    // as long as either needs it.
    auto closed = std::make_shared<bool>(false);
    std::function<void()> onClosed = [closed] { *closed = true; };
    engine::Ref<GiftDlg> popup = giftDlg;
    // Without a popup WaitClosed below counts the prize as seen at once.
    auto display = [popup, onClosed](const GiftModel& shown) {
      if (popup) popup->Display(onClosed, shown);
    };
    // The popup is already open when a trade answers, so the result is added to it; only the first
    // returned gift is passed on.
    auto addToDialog = [popup](const GsExchange::GiftList& back) {
      if (popup && !back.empty()) popup->AddExchange(back.front());
    };
    std::function<void(const GsExchange::GiftList&)> addFirst = addToDialog;
    if (gift.type == GiftType::Skin) {
      display(gift);
      // A second copy of a skin is surplus: one is retained and the rest is traded for coins.
      if (product && product->NbOfItem() >= 2) {
        co_await Exchange(gift, 1, product->GetExchangeCoins(), addFirst);
        if (GsManager::IsError()) co_return;
      }
    } else if (auto* item = dynamic_cast<ItemObj*>(product); item && item->itemType == ItemObj::ItemType::Ticket) {
      // Looks for a roulette that takes this ticket as its price.
      GsExchange::EzRateModel* roulette =
          GsExchange::instance().FindExchangeModelByConsumeItemName(GsExchange::ExchangeType::Roulette, gift.itemName);
      // A ticket that no roulette takes is shown like any other prize.
      if (!roulette) {
        display(gift);
      } else {
        GsExchange::GiftList yielded;
        std::function<void(const GsExchange::GiftList&)> keep = [&yielded](const GsExchange::GiftList& g) { yielded = g; };
        // A retention of 0 spends every ticket that can be spent, so the player gets the prizes
        // instead of the ticket.
        co_await Exchange(gift, 0, roulette, keep);
        if (GsManager::IsError()) co_return;
        // The yield runs through the same checks, so a duplicate skin from a ticket is traded in
        // as well.
        if (!yielded.empty()) co_await CheckAndDisplayGift(yielded);
        if (GsManager::IsError()) co_return;
        // No popup was opened for the ticket itself, so waiting for one to close would make no
        // sense.
        continue;
      }
    } else if (item) {
      display(gift);
      GsExchange::EzRateModel* body = item->GetConsumeExchangeBodyModel();
      // Once the item's own exchange can give no more, the item has no further use there, and all
      // of it is traded for coins.
      if (body && body->GetExchangeState() == GsExchange::ExchangeState::CannotMore) {
        co_await Exchange(gift, 0, item->GetExchangeCoins(), addFirst);
        if (GsManager::IsError()) co_return;
      }
    } else {
      display(gift);
    }
    // Holds back the next prize until this popup is closed, so they appear one after another.
    co_await GiftDlg::WaitClosed(popup, closed);
  }
}

engine::Routine RouletteMenu::Exchange(GiftModel gift, int retention, GsExchange::EzRateModel* model,
                                       std::function<void(const GsExchange::GiftList&)> onResult) {
  const GsExchange::Config config{{"itemName", gift.itemName}};
  // A trade that isn't possible is logged and dropped without an error, and onResult is not
  // called.
  if (!model || model->GetExchangeState(&config) != GsExchange::ExchangeState::Available) {
    engine::Log::Info("交換" + gift.itemName + " > 失敗");
    co_return;
  }
  const int affordable = model->NbExchanged(&config);
  // Retention is turned into a number of exchanges to leave undone: with 3 affordable, a gift
  // count of 1 and a retention of 1, one is kept and two are made. The test for 0 avoids a
  // division by zero.
  const int keep = gift.count == 0 ? 0 : retention / gift.count;
  if (keep >= affordable) co_return;
  GsExchange::GiftList back;
  std::function<void(const GsExchange::GiftList&)> onBack = [&back](const GsExchange::GiftList& g) { back = g; };
  co_await model->Exchange(onBack, affordable - keep, config);
  // With an error or an empty answer onResult is not called, so the caller's list stays empty and
  // its popup unchanged.
  if (GsManager::IsError() || back.empty()) co_return;
  if (onResult) onResult(back);
  engine::Log::Info("交換" + gift.itemName + " > " + back.front().itemName);
}

void RouletteMenu::CreateExchangeItems() {
  engine::SceneObject* parent = rouletteUI->Find("exchange");
  engine::SceneObject* templ = rouletteUI->Find("exchangePiece");
  // Emptied first, since the list also serves below to spot repeated models.
  exchangeList.clear();
  if (!parent) return;
  // A copy of the child list, so that destroying buttons can't disturb the loop.
  const std::vector<engine::Transform*> children = parent->transform()->children();
  // The template has to survive as the source of the new buttons, and inactive children are left
  // alone too.
  for (engine::Transform* child : children)
    if (child->gameObject() != templ && child->gameObject()->activeSelf()) engine::Destroy(child->gameObject());
  for (const auto& prize : currentLottery.items) {
    if (prize.gifts.empty()) continue;
    ProductItemObj* product = prize.gifts.front().GetProductObj();
    // The exchange that consumes the product comes first; the one that yields it is only the
    // fallback.
    GsExchange::EzRateModel* body = product ? product->GetConsumeExchangeBodyModel() : nullptr;
    if (!body && product) body = product->GetAcquireExchangeBodyModel();
    // Prizes that lead to the same exchange get a single button, made for the first of them.
    if (!body || std::find(exchangeList.begin(), exchangeList.end(), body) != exchangeList.end()) continue;
    exchangeList.push_back(body);
    // Without a template there are no buttons, yet exchangeList is still filled.
    if (!templ) continue;
    engine::SceneObject* button = engine::Instantiate(templ, parent->transform());
    button->name(body->name);
    if (auto* ui = button->GetComponent<UICollection>()) {
      ui->owner = prize.gifts.front();
      ui->SetText("name", product->displayName());
    }
    button->SetActive(true);
    // The collection menus' piece trade: it hides itself for a prize that is no piece.
    if (auto* piece = button->GetComponent<ExchangePieceButton>()) {
      piece->giftDlg = giftDlg;
      piece->messageDlg = messageDlg;
      piece->Setup(prize.gifts.front(), {});
    }
  }
}

// ---- the rates dialog ----

std::string RouletteMenu::FormatPercent(float rate) {
  // The whole number is formatted at once, so that a fraction rounding up carries into the
  // whole part (12.996 % is "13.00").
  const std::string fixed = Format("{0:F2}", static_cast<double>(rate) * 100.0);
  // Padded on the left to the six characters of "100.00", so that the digits line up: a rate of
  // 0.05 becomes "5.00" with two spaces in front.
  return fixed.size() >= 6 ? fixed : std::string(6 - fixed.size(), ' ') + fixed;
}

std::string RouletteMenu::CreateInfoText() const {
  std::vector<const GsLottery::LotteryData::DrawnPrize*> prizes;
  for (const auto& p : currentLottery.items) prizes.push_back(&p);
  // The first gift stands for the whole prize; a prize without gifts gives null, which RateOrder
  // and the name lookup below both accept.
  auto first = [](const GsLottery::LotteryData::DrawnPrize* p) { return p->gifts.empty() ? nullptr : &p->gifts.front(); };
  // A stable sort keeps prizes of the same rank in the order of the lottery data.
  std::stable_sort(prizes.begin(), prizes.end(), [&](auto* a, auto* b) { return RateOrder(first(a)) > RateOrder(first(b)); });
  std::vector<RateData> rates;
  for (const auto* p : prizes) {
    const GiftModel* gift = first(p);
    ProductItemObj* product = gift ? gift->GetProductObj() : nullptr;
    // Falls back from the display name to the item name and at last to the prize id, so a line has
    // a label source even for an unknown product.
    const std::string name = product ? product->displayName() : (gift ? gift->itemName : p->prizeId);
    auto same = std::find_if(rates.begin(), rates.end(), [&](const RateData& r) { return r.name == name; });
    // Panels with the same prize become one line with their summed chance: 0.05 and 0.1 read as
    // 15.00 %.
    if (same != rates.end()) same->rate += p->rate;
    else rates.push_back({name, p->rate});
  }
  std::string lines;
  for (const RateData& r : rates) {
    if (!lines.empty()) lines += "\n";
    lines += r.name + "<pos=50%><color=yellow><mspace=0.6em>" + FormatPercent(r.rate) + "</mspace>%</color>";
  }
  return Format(LocalizationString::GetUIText("roulette_info"), lines, GetExchangeCount("exchange_skin"),
                GetExchangeCount("exchange_skin_piece"), GetExchangeCount("exchange_acce_piece"));
}

void RouletteMenu::OnInfo() {
  // Built even without a dialog, so infoText is up to date either way.
  infoText = CreateInfoText();
  if (!noteDlg) return;
  noteDlg->message(infoText);
  noteDlg->SetActiveButtons({"ok"});
  noteDlg->Display([](const std::string&) {});
}

void RouletteMenu::OnBack() {
  if (closeLoader) closeLoader->UnloadScenes();
}

// ---- development aids ----

void RouletteMenu::OnReset() {
  // Tested here as well as at the binding, so a call from elsewhere does nothing outside a debug
  // build.
  if (!DebugObject::IsDebug()) return;
  if (GsJob* job = GsJob::instance())
    StartRoutine(DebugRefresh(job->DeleteLimitCounter(GsLimit::LimitName_dailyReset, freeLotteryCounterName)));
}

void RouletteMenu::OnTicket() {
  if (!DebugObject::IsDebug()) return;
  if (GsJob* job = GsJob::instance()) StartRoutine(DebugRefresh(job->AcquireItem(kTicketJobItems[TypeIndex(rouletteType)], 5)));
}

// Takes over the backend job and waits for it, then refreshes like the end of a play; the flags
// have to be renewed before EnableButtons reads them.
engine::Routine RouletteMenu::DebugRefresh(engine::Routine job) {
  co_await std::move(job);
  if (GsManager::IsError()) co_return;
  UpdateBalloonTip();
  EnableButtons(true);
  UpdateSideMenuBadge(rouletteType);
}

// The play flags and the loaded prizes are not listed, as loading sets them anew; rouletteType is,
// so the scene can choose the roulette to start with.
void RouletteMenu::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("rouletteType", rouletteType)("rouletteUI", rouletteUI)("closeLoader", closeLoader)("messageDlg", messageDlg)(
      "noteDlg", noteDlg)("giftDlg", giftDlg)("onStart", onStart.calls)("lotterySe", lotterySe)("lotteryHit", lotteryHit)(
      "lotteryJackpot", lotteryJackpot)("lotterySelect", lotterySelect)("rouletteBackgrounds", rouletteBackgrounds)(
      "panelRoot", panelRoot)("lightsRoot", lightsRoot)("numberOfTurns", numberOfTurns)("turnTime", turnTime)(
      "turnEaseType", turnEaseType)("playLightSpeed", playLightSpeed);
}
