/*
 * Drives popups on message dialogs for rewards, news mails and lists of texts. GiftDlg builds a
 * text, and Open puts it up with an icon and no button until the ShowOk routine brings in "ok".
 * Open also hides the exchange line and the star effect, so AddExchange and ShowGetStar have to
 * come after a Display call. NewsViewer and MessagePlay advance through the closing callback of
 * each dialog, which starts the next step until nothing is left.
 */
#include "game/screens/social/gift_dlg.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/ui/image.h"
#include "game/backend/services/gs_inbox.h"
#include "game/core/debug_object.h"
#include "game/playerdata/product_item_obj.h"
#include "game/screens/social/mail_menu.h"

ENGINE_REGISTER_COMPONENT(GiftDlg, "GiftDlg");
ENGINE_REGISTER_COMPONENT(NewsViewer, "NewsViewer");
ENGINE_REGISTER_COMPONENT(MessagePlay, "MessagePlay");
ENGINE_REGISTER_OPERATION(GiftDlg, "ShowGetStar", &GiftDlg::ShowGetStar)
ENGINE_REGISTER_OPERATION(MessagePlay, "Play", &MessagePlay::Play)

// ---- GiftDlg ------------------------------------------------------------------------------------

std::string GiftDlg::AcquireMessage(const ProductItemObj* product, int count) {
  // A null product leaves only the "acquire" heading. With HaveExtra a smaller "possession" line
  // follows the name and count.
  std::string text = "<size=90%>" + LocalizationString::GetUIText("acquire") + "</size>\n<color=yellow>";
  if (product) text += product->GetSimpleCountDisplayString(product->displayName(), count);
  if (product && product->HaveExtra())
    text += "\n<color=#ffa0ff><size=30>" + LocalizationString::GetUIText("possession");
  return text;
}

void GiftDlg::Display(std::function<void()> onDone, const Gs2Data::GiftModel& gift) {
  Display(std::move(onDone), gift.GetProductObj(), gift.TotalCount());
}

void GiftDlg::Display(std::function<void()> onDone, const ProductItemObj* product, int count) {
  if (!messageDlg) {
    // With no dialog nothing will ever close, so onDone runs at once; a caller that waits for it,
    // as the mail's gift loop does, would otherwise hang.
    if (onDone) onDone();
    return;
  }
  messageDlg->message(AcquireMessage(product, count));
  Open(std::move(onDone), product);
  // Reopens the way for ShowGetStar, which stays quiet while the last popup was a description.
  isDescription = false;
}

void GiftDlg::DisplayDescription(std::function<void()> onDone, const ProductItemObj* product, int count) {
  if (!messageDlg) {
    if (onDone) onDone();
    return;
  }
  std::string text = "<color=yellow>";
  if (product) text += product->GetSimpleCountDisplayString(product->displayName(), count);
  text += "</color>\n<size=75%>";
  if (product) text += product->displayDescription();
  messageDlg->message(text);
  Open(std::move(onDone), product);
  isDescription = true;
}

void GiftDlg::Open(std::function<void()> onDone, const ProductItemObj* product) {
  MessageDialog* dlg = messageDlg.get();
  // A null product or an empty sprite name hides the icon instead of leaving the previous popup's
  // picture up.
  const std::string sprite = product ? product->displaySprite() : std::string();
  if (auto* icon = dlg->Find<engine::Image>("icon")) icon->sprite(engine::Sprite(sprite));
  dlg->SetActive("icon", !sprite.empty());
  dlg->SetActive("ui_getStarEfc", false);
  dlg->SetActive("exchange", false);
  // No button is active at first; ShowOk adds "ok" once okDelay has passed.
  dlg->SetActiveButtons({});
  dlg->Display([onDone](const std::string&) {
    if (onDone) onDone();
  });
  // A timer left from the previous popup would bring "ok" in too early: if this one opens 0.3 s
  // after the last, the old 0.5 s wait would end after only 0.2 s here.
  if (okRoutine_.running()) StopRoutine(okRoutine_);
  okRoutine_ = StartRoutine(ShowOk());
}

engine::Routine GiftDlg::ShowOk() {
  co_await engine::Seconds{okDelay};
  // The dialog can be closed or destroyed during the wait, so it is checked again before its
  // buttons are touched.
  if (!messageDlg || !messageDlg->IsOpen()) co_return;
  messageDlg->SetActiveButtons({"ok"});
  // Promotion mode presses "ok" by code, so popups pass without a tap.
  if (DebugObject::IsPromotionMode()) messageDlg->SetButtonDown("ok");
}

void GiftDlg::AddExchange(const Gs2Data::GiftModel& gift) {
  if (!messageDlg) return;
  messageDlg->SetActive("exchange", true);
  engine::SceneObject* o = messageDlg->Find("exchange");
  auto* line = o ? o->GetComponent<UICollection>() : nullptr;
  // With a null product the line keeps its "exchange" label and has no count after it.
  const ProductItemObj* product = gift.GetProductObj();
  if (line)
    line->SetText("message", "<size=40>" + LocalizationString::GetUIText("exchange") + ": </size>" +
                                 (product ? product->GetCountDisplayString(gift.TotalCount()) : std::string()));
}

void GiftDlg::ShowGetStar() {
  if (messageDlg && !isDescription) messageDlg->SetActive("ui_getStarEfc", true);
}

void GiftDlg::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("messageDlg", messageDlg);
}

// ---- NewsViewer ---------------------------------------------------------------------------------

namespace {
GsInbox::MessageData* LastNews() {
  GsInbox::GlobalMailData* mailbox = GsInbox::globalMail();
  if (!mailbox) return nullptr;
  // Walks from the back of the list, so the unexpired new news mail nearest the end is shown
  // first.
  for (auto it = mailbox->messageList.rbegin(); it != mailbox->messageList.rend(); ++it)
    if (it->content().news && it->IsNew() && !it->IsExpired()) return &*it;
  return nullptr;
}
}  // namespace

bool NewsViewer::IsNews() const { return LastNews() != nullptr; }

void NewsViewer::ShowNews(std::function<void()> onDone) {
  GsInbox::MessageData* news = LastNews();
  if (!news || !mailMsgDlg) {
    if (onDone) onDone();
    return;
  }
  mailMsgDlg->useDelete = false;
  mailMsgDlg->Display(news->namespaceName, news->Name(), [onDone](const std::string&) {
    if (onDone) onDone();
  });
}

void NewsViewer::ShowAllNews(std::function<void()> onDone) {
  if (!IsNews() || !mailMsgDlg) {
    if (onDone) onDone();
    return;
  }
  // The viewer may be destroyed while a mail is open; the reference then tests false and the chain
  // stops without calling onDone.
  engine::Ref<NewsViewer> self(this);
  ShowNews([self, onDone] {
    if (self) self->ShowAllNews(onDone);
  });
}

void NewsViewer::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("mailMsgDlg", mailMsgDlg);
}

// ---- MessagePlay --------------------------------------------------------------------------------

void MessagePlay::Start() {
  if (autoPlay) Play();
}

void MessagePlay::Play() {
  // Starting over from 0 lets the same list be played again after it has finished.
  currentIdx = 0;
  OnDisplay();
}

void MessagePlay::OnDisplay() {
  // The end of the list and a missing dialog both count as completion. With two texts, presses
  // move currentIdx from 0 to 1 to 2, and 2 >= 2 invokes onComplated; an empty list completes
  // straight from Play.
  if (currentIdx >= static_cast<int>(seqList.size()) || !messageDlg) {
    onComplated.Invoke();
    return;
  }
  messageDlg->message(seqList[static_cast<std::size_t>(currentIdx)].msg.text());
  engine::Ref<MessagePlay> self(this);
  messageDlg->Display([self](const std::string&) {
    if (!self) return;
    ++self->currentIdx;
    self->OnDisplay();
  });
}

void MessagePlay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("messageDlg", messageDlg);
  v("autoPlay", autoPlay);
  v("seqList", seqList);
  v("onComplated", onComplated.calls);
}
