#pragma once
// NewsViewer shows every unread news mail when the home screen opens, one after another;
// MessagePlay plays a designer-made list of texts in a dialog, one per press.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/designer_event.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/core/localization_string.h"
#include "game/presentation/message_dialog.h"

class MailMesssageDlg;

class NewsViewer : public engine::Behaviour {
 public:
  engine::Ref<MailMesssageDlg> mailMsgDlg;

  void ShowAllNews(std::function<void()> onDone);
  bool IsNews() const;
  void ShowNews(std::function<void()> onDone);
  void VisitFields(engine::FieldVisitor& v) override;
};

class MessagePlay : public engine::Behaviour {
 public:
  struct Seq {
    LocalizationString msg;
    void VisitFields(engine::FieldVisitor& v) { v("msg", msg); }
  };

  engine::Ref<MessageDialog> messageDlg;
  bool autoPlay = true;
  std::vector<Seq> seqList;
  engine::DesignerEvent<> onComplated;
  int currentIdx = 0;

  void Play();
  void OnDisplay();
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
