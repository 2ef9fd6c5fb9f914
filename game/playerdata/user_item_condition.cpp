/*
 * Answers questions about a few special items, such as the coin's entry or whether a boost ticket
 * is held, through ids stored on one component. The static getters name an id member and pass it
 * to Entry, which finds the catalogue object, or to Held, which asks the player's items for a
 * count. Both reach the component through Condition.
 */
#include "game/playerdata/user_item_condition.h"

#include "engine/core/component_registry.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/user_items.h"
#include "game/playerdata/user_manager.h"

ENGINE_REGISTER_COMPONENT(UserItemCondition, "UserItemCondition");

namespace {

// The condition sits on the user data object, which is made on first use like the records.
const UserItemCondition* Condition() {
  if (const UserItemCondition* c = UserItemCondition::instance()) return c;
  // Called for its side effect of creating the user data object. The lookup is then repeated and
  // may still give null, so callers check it.
  UserManager::instance();
  return UserItemCondition::instance();
}

// The entries are looked up on each call (a handful of ids in a short list), so a catalogue
// binding made after creation is always seen.
ItemObj* Entry(std::string UserItemCondition::*id) {
  // The id argument is a pointer to member, so one helper serves all the entry getters; c->*id
  // reads the chosen string.
  const UserItemCondition* c = Condition();
  return c ? ItemObj::Find(c->*id) : nullptr;
}

int Held(std::string UserItemCondition::*id) {
  const UserItemCondition* c = Condition();
  // Items are looked up only after the condition is found; if either is absent the count is 0, and
  // the Has checks give false.
  UserItems* items = c ? UserItems::instance() : nullptr;
  return items ? items->NbOfItem(c->*id) : 0;
}

}  // namespace

ItemObj* UserItemCondition::GetCoin() { return Entry(&UserItemCondition::coinId); }
ItemObj* UserItemCondition::GetTip() { return Entry(&UserItemCondition::tipId); }
ItemObj* UserItemCondition::GetParkTicket() { return Entry(&UserItemCondition::parkTicketId); }
ItemObj* UserItemCondition::GetGem_Red() { return Entry(&UserItemCondition::gemRedId); }
ItemObj* UserItemCondition::GetStamina() { return Entry(&UserItemCondition::staminaId); }
ItemObj* UserItemCondition::GetDailyRouletteTicket() { return Entry(&UserItemCondition::dailyRouletteTicketId); }
ItemObj* UserItemCondition::GetSeasonSkinTicket() { return Entry(&UserItemCondition::seasonSkinTicketId); }
ItemObj* UserItemCondition::GetSeasonSkinGoldTicket() { return Entry(&UserItemCondition::seasonSkinGoldTicketId); }
bool UserItemCondition::HasBoostTicket() { return Held(&UserItemCondition::boostTicketId) > 0; }
bool UserItemCondition::HasNoAdsTicket() { return Held(&UserItemCondition::noAdsTicketId) > 0; }
bool UserItemCondition::HasParkTicket() { return Held(&UserItemCondition::parkTicketId) > 0; }
int UserItemCondition::NbDailyRouletteTicket() { return Held(&UserItemCondition::dailyRouletteTicketId); }

void UserItemCondition::VisitFields(engine::FieldVisitor& v) {
  // The base fields come first, then the ids under their member names.
  SingletonBehaviour::VisitFields(v);
  v("boostTicketId", boostTicketId)("noAdsTicketId", noAdsTicketId)("coinId", coinId)("tipId", tipId);
  v("parkTicketId", parkTicketId)("dailyRouletteTicketId", dailyRouletteTicketId)("gemRedId", gemRedId);
  v("staminaId", staminaId)("seasonSkinTicketId", seasonSkinTicketId)("seasonSkinGoldTicketId", seasonSkinGoldTicketId);
}
