#pragma once
// MailMenu: the mail overlay of the home hub, with the notices to every player ("info", the
// global mailbox) and the player's own mail ("mail"), both from the inbox wrapper's cache.
// MailMesssageDlg shows one mail: subject, body and picture; it collects the mail's gifts (the
// read at the backend, then one gift popup per gift) and deletes personal mail.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/backend/services/gs_inbox.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/shop/gift_dlg.h"
#include "game/screens/social/news_viewer.h"

class MailMesssageDlg : public engine::Behaviour {
 public:
  engine::Ref<MessageDialog> noteDlg;
  engine::Ref<MessageDialog> msgDlg;
  engine::Ref<GiftDlg> giftDlg;
  bool useDelete = false;

  // Shows the mail of that mailbox and name; onDone gets "ok", "read" or "delete".
  void Display(const std::string& namespaceName, const std::string& messageName,
               std::function<void(const std::string&)> onDone);
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine DisplayProcess();
  engine::Routine ReadProcess();
  engine::Routine DeleteProcess();
  GsInbox::MessageData* message() const;
  void Done(const std::string& result);
  std::string namespace_;
  std::string name_;
  std::function<void(const std::string&)> onDone_;
  bool busy_ = false;
};

class MailMenu : public engine::Behaviour {
 public:
  struct PageHolder {
    engine::Ref<engine::SceneObject> root;
  };

  engine::Ref<UICollection> systemUI;
  engine::Ref<SceneLoader> unloader;
  engine::Ref<MailMesssageDlg> mailMsgDlg;
  std::vector<PageHolder> holderList;

  void CreateViews(int count);
  void CreateItems(int pageIdx, GsInbox::MailboxData* mailbox);
  void OnChanged(bool isOn, int pageIdx);
  void OnBack();
  void OnItemDown(const GsInbox::MessageData& msg, UICollection* row);
  static void UpdateItem(const GsInbox::MessageData& msg, UICollection* row);

  void Awake() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::SceneObject* Content(int pageIdx) const;
};
