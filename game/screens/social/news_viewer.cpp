/*
 * Shows pending news mails one by one and plays lists of texts. Both work without a loop: the
 * callback of the closing dialog starts the next step, so only one popup of a chain is up at a
 * time.
 */
#include "game/screens/social/news_viewer.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "game/backend/services/gs_inbox.h"
#include "game/screens/social/mail_menu.h"

ENGINE_REGISTER_COMPONENT(NewsViewer, "NewsViewer");
ENGINE_REGISTER_COMPONENT(MessagePlay, "MessagePlay");
ENGINE_REGISTER_OPERATION(MessagePlay, "Play", &MessagePlay::Play)

// ---- NewsViewer ---------------------------------------------------------------------------------

namespace {
GsInbox::MessageData* LastNews() {
  GsInbox::GlobalMailData* mailbox = GsInbox::globalMail();
  if (!mailbox) return nullptr;
  // Searches backwards and returns a pointer into the cached list, so it is used at once and not
  // kept.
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
  // News comes from the global mailbox, so the mail dialog must offer no delete button.
  mailMsgDlg->useDelete = false;
  mailMsgDlg->Display(news->namespaceName, news->Name(), [onDone](const std::string&) {
    if (onDone) onDone();
  });
}

void NewsViewer::ShowAllNews(std::function<void()> onDone) {
  // Checked anew on each round. The chain ends when LastNews finds nothing more, which relies on a
  // closed mail no longer being new.
  if (!IsNews() || !mailMsgDlg) {
    if (onDone) onDone();
    return;
  }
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
  currentIdx = 0;
  OnDisplay();
}

void MessagePlay::OnDisplay() {
  if (currentIdx >= static_cast<int>(seqList.size()) || !messageDlg) {
    onComplated.Invoke();
    return;
  }
  messageDlg->message(seqList[static_cast<std::size_t>(currentIdx)].msg.text());
  engine::Ref<MessagePlay> self(this);
  messageDlg->Display([self](const std::string&) {
    // If the player component was destroyed while the text was up, the press neither advances nor
    // completes the list.
    if (!self) return;
    ++self->currentIdx;
    self->OnDisplay();
  });
}

void MessagePlay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("messageDlg", messageDlg);
  v("autoPlay", autoPlay);
  // currentIdx is not listed: it is running state that Play resets.
  v("seqList", seqList);
  v("onComplated", onComplated.calls);
}
