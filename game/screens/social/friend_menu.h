#pragma once
// FriendMenu: the friend overlay of the home hub. Five pages of 30 rows each (players met,
// friends, requests sent, requests received, blocked), every row a player card from the
// friend wrapper's cache; missing or old cards are read one at a time. A row opens the card
// dialog, from which the player sends, accepts or rejects a request, blocks, or deletes.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/backend/services/gs_friend.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/social/screen_widgets.h"

class FriendMenu : public engine::Behaviour {
 public:
  enum class Pages : int { Played = 0, Friend = 1, Send = 2, Recv = 3, Block = 4, InputID = 5 };
  static constexpr int friendDisplayCount = 30;
  static constexpr int pageNumber = 5;
  // A card read this long ago is read again for a friend's row.
  static constexpr float cardLoadRest = 0.5f;

  struct ContentHolder {
    engine::Ref<engine::SceneObject> root;
    engine::Ref<engine::Transform> content;
    bool isCreated = false;
    int pageIdx = 0;
    bool isNext = false;
    int pageCount = 1;
    std::vector<GsFriend::UserId> idsCash;
    std::vector<engine::Ref<UICollection>> items;
  };

  engine::Ref<UICollection> systemUI;
  engine::Ref<SceneLoader> unloader;
  engine::Ref<MessageDialog> messageDlg;
  std::vector<std::string> pageTitleKeys{"playedPlayer", "friend", "friend_send", "friend_recv", "block"};
  std::vector<ContentHolder> pageList;
  int currentPageIdx = static_cast<int>(Pages::Friend);
  engine::Ref<UICollection> toggles;
  bool isUpdated = false;
  bool isUpdatePause = false;
  bool isResetFriend = false;
  bool isResetRecv = false;

  // The ids of one page and whether more follow.
  static std::vector<GsFriend::UserId> GetIdsRange(const std::vector<GsFriend::UserId>& ids, int page, int maxCount,
                                                  bool& isNext);
  Pages currentPageType() const { return static_cast<Pages>(currentPageIdx); }
  ContentHolder* currentPage();
  std::string currentPageTitle() const;
  bool inRoom() const { return screens::InPartyRoom(); }

  void OnBack();
  void ChangePage(Pages page);
  void OnChangePage(bool isOn, Pages page);
  void OnNext();
  void OnPrev();
  void OnReload();
  void OnInputId();
  void OnClickItem(UICollection* row);
  // Starts reading the row's card (one read at a time; see LoadCard).
  void StartCardLoad(UICollection* row);

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
  engine::Routine BuildPage(int pageIdx);
  engine::Routine LoadCard(std::string userId, engine::Ref<UICollection> row);
  engine::Routine OpenCard(std::string userId, engine::Ref<UICollection> row, int pageIdx);
  engine::Routine RunAction(std::string button, std::string userId, int pageIdx);
  engine::Routine LeaveProcess();
  engine::Routine ReloadButtonProcess();
  void AddRows(ContentHolder& page, const std::vector<GsFriend::UserId>& ids, bool showNew);
  void UpdateItem(UICollection* row, const std::string& userId, bool showNew, bool startLoad);
  void UpdatePageButtons(bool building);
  void UpdateTabMarks();
  void UpdateReloadButton();
  void RefreshPlayedRow(const std::string& userId);
  // The row's party mark: the player is invited to, or already in, the party.
  static void UpdatePartyMark(UICollection* row, const std::string& userId);
  void RefreshPartyMarks(const std::string& userId);
  engine::Routine InviteOrCancel(std::string userId);
  void RemoveFromPage(Pages page, const std::string& userId);
  void OnPlayerInfoButtonDown(const std::string& button, const std::string& userId, int pageIdx);
  void Confirm(const std::string& text, std::function<void()> onYes);
  void Notice(const std::string& text);
  GsFriend::FriendData* ListOf(Pages page) const;
  bool leaving_ = false;
  engine::RoutineHandle reloadRoutine_;
};
