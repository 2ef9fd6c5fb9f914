#pragma once
// The special item entries other subsystems test (tickets, coins, stamina), named by designer-set
// ids; it sits on the user data object, which the static lookups make on first use (they read
// none, false or 0 when it cannot be made).
#include <string>

#include "game/core/singleton_behaviour.h"

class ItemObj;

class UserItemCondition : public SingletonBehaviour<UserItemCondition> {
 public:
  std::string boostTicketId = "It5bSt4c";
  std::string noAdsTicketId = "It6nAd5d";
  std::string coinId = "iC3nW6yP";
  std::string tipId = "It9tIp8g";
  std::string parkTicketId = "It7pRk6e";
  std::string dailyRouletteTicketId = "It2dRt1c";
  std::string gemRedId = "It1gEm0r";
  std::string staminaId = "It8sTm7f";
  std::string seasonSkinTicketId = "It3pTk2a";
  std::string seasonSkinGoldTicketId = "It4pTg3b";

  static ItemObj* GetCoin();
  static ItemObj* GetTip();
  static ItemObj* GetParkTicket();
  static ItemObj* GetGem_Red();
  static ItemObj* GetStamina();
  static ItemObj* GetDailyRouletteTicket();
  static ItemObj* GetSeasonSkinTicket();
  static ItemObj* GetSeasonSkinGoldTicket();
  static bool HasBoostTicket();
  static bool HasNoAdsTicket();
  static bool HasParkTicket();
  static int NbDailyRouletteTicket();

  void VisitFields(engine::FieldVisitor& v) override;
};
