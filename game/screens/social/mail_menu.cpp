/*
 * Lists the global and the personal mailbox on two pages and opens single mails from them.
 * MailMenu builds the rows once in Awake; a tapped row goes through OnItemDown to MailMesssageDlg,
 * whose result string decides whether the row is refreshed or removed. Within the dialog,
 * DisplayProcess fills in the mail, and its buttons start ReadProcess or DeleteProcess, which end
 * in Done when they succeed. Mails are remembered by mailbox namespace and name and looked up
 * again after waits, because the cached records can move.
 */
#include "game/screens/social/mail_menu.h"

#include <memory>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/ui/image.h"
#include "engine/ui/toggle.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/gs_inbox.h"
#include "game/core/asset_reference_manager.h"
#include "game/core/date_string.h"
#include "game/core/localization_string.h"
#include "game/presentation/ui_button.h"
#include "game/presentation/ui_color_changer.h"
#include "game/screens/social/screen_widgets.h"

ENGINE_REGISTER_COMPONENT(MailMesssageDlg, "MailMesssageDlg");
ENGINE_REGISTER_COMPONENT(MailMenu, "MailMenu");

namespace {
// The cached message of that mailbox and name, looked up afresh: the lists may be re-read (and
// their records moved) while a dialog is open.
GsInbox::MessageData* FindMessage(const std::string& namespaceName, const std::string& messageName) {
  // Any namespace other than the global mailbox's falls through to personal mail, as it does when
  // there is no global mailbox. The result is null when the mail is no longer cached.
  GsInbox::GlobalMailData* global = GsInbox::globalMail();
  GsInbox::MailboxData* box = global && namespaceName == global->namespaceName()
                                  ? static_cast<GsInbox::MailboxData*>(global)
                                  : static_cast<GsInbox::MailboxData*>(GsInbox::personalMail());
  return box ? box->Find(messageName) : nullptr;
}
}  // namespace

// ---- MailMesssageDlg ------------------------------------------------------------------------------

GsInbox::MessageData* MailMesssageDlg::message() const { return FindMessage(namespace_, name_); }

void MailMesssageDlg::Display(const std::string& namespaceName, const std::string& messageName,
                              std::function<void(const std::string&)> onDone) {
  // The names are stored before the routine starts, since DisplayProcess finds its mail through
  // them.
  namespace_ = namespaceName;
  name_ = messageName;
  onDone_ = std::move(onDone);
  gameObject()->SetActive(true);
  StartRoutine(DisplayProcess());
}

void MailMesssageDlg::Done(const std::string& result) {
  // The callback is moved out and the member cleared before the call, because the callback may
  // open the next mail, as ShowAllNews does. Clearing afterwards would wipe the callback that new
  // Display had just stored.
  auto onDone = std::move(onDone_);
  onDone_ = nullptr;
  if (onDone) onDone(result);
}

engine::Routine MailMesssageDlg::DisplayProcess() {
  MessageDialog* dlg = noteDlg.get();
  GsInbox::MessageData* msg = message();
  if (!dlg || !msg) {
    Done("ok");
    co_return;
  }
  const std::string pictureKey = msg->content().pictureKey;
  std::string sprite;
  if (!pictureKey.empty()) {
    GsManager* m = GsManager::instance();
    // The busy count is raised for the length of the picture load and lowered right after it. The
    // manager is fetched again for that, as it may have gone while this routine was suspended.
    if (m) m->busyCount(m->busyCount() + 1);
    // Shared with the load callback, so the slot does not depend on this routine's frame. It stays
    // null if no asset is delivered, and the mail then opens without a picture.
    auto loaded = std::make_shared<std::shared_ptr<const engine::DeliveredAsset>>();
    auto onLoaded = [loaded](std::shared_ptr<const engine::DeliveredAsset> asset) { *loaded = std::move(asset); };
    co_await AssetReferenceManager::LoadAssset<engine::DeliveredAsset>(onLoaded, pictureKey, true);
    if (GsManager* after = GsManager::instance()) after->busyCount(after->busyCount() - 1);
    if (*loaded) sprite = (*loaded)->address;
    // The pointer from before the load may no longer be valid, so the mail is looked up again; one
    // that has vanished ends the display with "ok".
    msg = message();
    if (!msg) {
      Done("ok");
      co_return;
    }
  }
  if (auto* picture = dlg->Find<engine::Image>("picture")) picture->sprite(engine::Sprite(sprite));
  dlg->SetActive("picture", !sprite.empty());

  // Callers set useDelete before Display; here it decides whether a delete button may be offered.
  const bool personal = useDelete;
  if (msg->IsGifts()) {
    // Personal gift mail can be deleted only once it is read, so uncollected gifts are not thrown
    // away. Unread it offers "gift" and "no"; once read, "gift", "delete" and "no".
    if (msg->IsRead() && personal) dlg->SetActiveButtons({"gift", "delete", "no"});
    else dlg->SetActiveButtons({"gift", "no"});
    dlg->SetButtonTextKey("gift", msg->IsRead() ? "collected" : "collect");
    // After collection the button stays as a "collected" label that cannot be pressed, which keeps
    // the gifts from being claimed twice.
    if (engine::Button* gift = dlg->GetButton("gift")) gift->interactable(!msg->IsRead());
  } else if (personal) {
    dlg->SetActiveButtons({"delete", "ok"});
  } else {
    dlg->SetActiveButtons({"ok"});
  }
  // Mail texts come from the backend's senders: shown as plain text.
  dlg->message(screens::PlayerText(msg->content().body.text()));
  dlg->SetText("subject", screens::PlayerText(msg->content().subject.text()));
  dlg->SetActive("subjectView", true);
  dlg->Display([this](const std::string& button) {
    // Presses are ignored while ReadProcess waits for the backend.
    if (busy_) return false;
    GsInbox::MessageData* current = message();
    if (!current) {
      Done("ok");
      return true;
    }
    // Pressing "ok" on an unread mail without gifts also goes through ReadProcess, so it is marked
    // read and finishes with "read" instead of "ok".
    if (button == "gift" || (button == "ok" && !current->IsRead())) {
      StartRoutine(ReadProcess());
      return true;
    }
    if (button == "ok") {
      Done("ok");
      return true;
    }
    if (button == "no") {
      // Leaving a gift mail with "no" does not read it, yet it stops counting as new; this also
      // lets the news chain move on to the next mail.
      current->ResetNew();
      Done("ok");
      return true;
    }
    // Deletion needs a "yes" in a second dialog. This branch returns false, unlike the finishing
    // ones, and DeleteProcess closes the mail dialog itself.
    if (button == "delete" && msgDlg) {
      msgDlg->message(LocalizationString::GetUIText("mail_delete"));
      msgDlg->SetActiveButtons({"yes", "no"});
      msgDlg->Display([this](const std::string& answer) {
        if (answer == "yes") StartRoutine(DeleteProcess());
      });
      return false;
    }
    return false;
  });
}

engine::Routine MailMesssageDlg::ReadProcess() {
  GsInbox::MessageData* msg = message();
  if (!msg || busy_) co_return;
  busy_ = true;
  auto ok = std::make_shared<bool>(false);
  // Copied before the read, because the record may be moved or replaced while the backend answers.
  const std::vector<Gs2Data::GiftModel> gifts = msg->gifts();
  auto onRead = [ok] { *ok = true; };
  co_await msg->Read(onRead);
  busy_ = false;
  if (!*ok) co_return;
  for (const auto& gift : gifts) {
    if (!giftDlg) break;
    // Each popup gets its own flag, and the loop waits for it, so three gifts give three popups in
    // turn. A mail without gifts skips straight to Done.
    auto closed = std::make_shared<bool>(false);
    giftDlg->Display([closed] { *closed = true; }, gift);
    engine::Until wait2{[closed] { return *closed; }};
    co_await wait2;
  }
  Done("read");
}

engine::Routine MailMesssageDlg::DeleteProcess() {
  GsInbox::MessageData* msg = message();
  GsInbox::MailboxData* box = msg ? msg->GetMailbox() : nullptr;
  if (!box) co_return;
  if (noteDlg && noteDlg->IsOpen()) noteDlg->Close();
  co_await box->Delete(name_);
  // "delete" is reported only when the backend gave no error, since MailMenu destroys the row on
  // that result.
  if (GsManager::IsError()) co_return;
  Done("delete");
}

void MailMesssageDlg::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("noteDlg", noteDlg);
  v("msgDlg", msgDlg);
  v("giftDlg", giftDlg);
}

// ---- MailMenu -------------------------------------------------------------------------------------

void MailMenu::Awake() {
  UICollection* ui = systemUI.get();
  if (!ui) return;
  screens::BindButton(ui, "back", [this] { OnBack(); });
  // The row templates are hidden here; CreateItems activates each copy it makes.
  ui->SetActive("item", false);
  ui->SetActive("item_none", false);
  // The pages must exist before CreateItems runs, as it finds its parent through holderList and
  // returns without rows if the page is missing.
  CreateViews(2);
  CreateItems(0, GsInbox::globalMail());
  CreateItems(1, GsInbox::personalMail());
  if (auto* info = ui->Find<engine::Toggle>("info")) info->onValueChanged.Add(this, [this](bool on) { OnChanged(on, 0); });
  if (auto* mail = ui->Find<engine::Toggle>("mail")) mail->onValueChanged.Add(this, [this](bool on) { OnChanged(on, 1); });
  // Sets the starting state by hand: page 0 visible, page 1 hidden. Afterwards each toggle shows
  // or hides only its own page.
  OnChanged(true, 0);
  OnChanged(false, 1);
}

void MailMenu::CreateViews(int count) {
  UICollection* ui = systemUI.get();
  engine::SceneObject* tpl = ui ? ui->Find("Scroll View") : nullptr;
  engine::SceneObject* views = ui ? ui->Find("views") : nullptr;
  if (!tpl || !views) {
    engine::Log::Warning("MailMenu.CreateViews > no page template");
    return;
  }
  tpl->SetActive(false);
  for (int i = 0; i < count; ++i) {
    engine::SceneObject* page = engine::Instantiate(tpl, views->transform());
    page->name("page" + std::to_string(i));
    page->SetActive(true);
    // The position in holderList is the page index used elsewhere: 0 for "info", 1 for "mail".
    holderList.push_back({engine::Ref<engine::SceneObject>(page)});
  }
}

engine::SceneObject* MailMenu::Content(int pageIdx) const {
  if (pageIdx < 0 || pageIdx >= static_cast<int>(holderList.size())) return nullptr;
  engine::SceneObject* page = holderList[static_cast<std::size_t>(pageIdx)].root.get();
  auto* pageUI = page ? page->GetComponent<UICollection>() : nullptr;
  return pageUI ? pageUI->Find("content") : nullptr;
}

void MailMenu::UpdateItem(const GsInbox::MessageData& msg, UICollection* row) {
  if (!row) return;
  row->SetActive("new", msg.IsNew());
  if (auto* tint = row->GetComponent<UIButtonColorChanger>()) {
    // Read mails are tinted to 80 percent grey and unread ones stay white; UpdateColor then
    // applies the new default.
    tint->defaultColor = msg.IsRead() ? engine::Color{0.8f, 0.8f, 0.8f, 1.0f} : engine::Color::white();
    tint->UpdateColor();
  }
}

void MailMenu::CreateItems(int pageIdx, GsInbox::MailboxData* mailbox) {
  UICollection* ui = systemUI.get();
  engine::SceneObject* content = Content(pageIdx);
  if (!ui || !content) return;
  // A missing mailbox and an empty one look the same to the player: one copy of the "item_none"
  // row.
  if (!mailbox || mailbox->messageList.empty()) {
    if (engine::SceneObject* none = ui->Find("item_none")) engine::Instantiate(none, content->transform())->SetActive(true);
    return;
  }
  engine::SceneObject* tpl = ui->Find("item");
  if (!tpl) return;
  for (const GsInbox::MessageData& msg : mailbox->messageList) {
    engine::SceneObject* o = engine::Instantiate(tpl, content->transform());
    o->name(msg.Name());
    o->SetActive(true);
    auto* row = o->GetComponent<UICollection>();
    if (!row) continue;
    row->SetText("name", screens::PlayerText(msg.content().subject.text()));
    row->SetText("date", DateString::GetLongDateString(DateString::ServerToLocalTime(msg.Date())));
    row->SetActive("gift", msg.IsGifts());
    UpdateItem(msg, row);
    // The click handler keeps the names and a row reference rather than the record, and does
    // nothing if the mail has since left the cache.
    const std::string ns = msg.namespaceName;
    const std::string name = msg.Name();
    engine::Ref<UICollection> rowRef(row);
    if (auto* button = o->GetComponent<UIButton>()) {
      button->onClicked = [this, ns, name, rowRef] {
        if (GsInbox::MessageData* m = FindMessage(ns, name)) OnItemDown(*m, rowRef.get());
      };
    }
  }
}

void MailMenu::OnChanged(bool isOn, int pageIdx) {
  if (pageIdx < 0 || pageIdx >= static_cast<int>(holderList.size())) return;
  if (engine::SceneObject* page = holderList[static_cast<std::size_t>(pageIdx)].root.get()) page->SetActive(isOn);
}

void MailMenu::OnItemDown(const GsInbox::MessageData& msg, UICollection* row) {
  if (!mailMsgDlg) return;
  // Only personal mail may be deleted; this has to be set before Display, whose routine reads it.
  mailMsgDlg->useDelete = msg.namespaceName == GsInbox::personalNamespaceName;
  const std::string ns = msg.namespaceName;
  const std::string name = msg.Name();
  engine::Ref<UICollection> rowRef(row);
  mailMsgDlg->Display(ns, name, [ns, name, rowRef](const std::string& result) {
    // The row may be gone by the time the dialog finishes, in which case there is nothing to
    // update.
    if (!rowRef) return;
    if (result == "delete") {
      engine::Destroy(rowRef->gameObject());
      return;
    }
    // Both "ok" and "read" can change the new mark or the tint, so the row is redrawn from the
    // current record.
    if (GsInbox::MessageData* m = FindMessage(ns, name)) UpdateItem(*m, rowRef.get());
  });
}

void MailMenu::OnBack() {
  if (unloader) unloader->UnloadScenes();
}

void MailMenu::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("systemUI", systemUI);
  v("unloader", unloader);
  v("mailMsgDlg", mailMsgDlg);
}
