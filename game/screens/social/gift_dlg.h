#pragma once
// Popups on the shared message dialog. GiftDlg announces one acquired reward at a time (or
// describes an item); NewsViewer shows every unread news mail when the home screen opens, one
// after another; MessagePlay plays a designer-made list of texts, one per press.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/designer_event.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/backend/core/gift_model.h"
#include "game/core/localization_string.h"
#include "game/presentation/message_dialog.h"

class ProductItemObj;
class MailMesssageDlg;

class GiftDlg : public engine::Behaviour {
 public:
  // The "ok" button shows this long after the popup opens, so a hurried tap does not skip it.
  static constexpr float okDelay = 0.5f;

  engine::Ref<MessageDialog> messageDlg;
  bool isDescription = false;

  void Display(std::function<void()> onDone, const Gs2Data::GiftModel& gift);
  void Display(std::function<void()> onDone, const ProductItemObj* product, int count);
  void DisplayDescription(std::function<void()> onDone, const ProductItemObj* product, int count);
  void AddExchange(const Gs2Data::GiftModel& gift);
  void ShowGetStar();
  bool IsOpen() const { return messageDlg && messageDlg->IsOpen(); }

  // The popup's message for an acquisition.
  static std::string AcquireMessage(const ProductItemObj* product, int count);

  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Open(std::function<void()> onDone, const ProductItemObj* product);
  engine::Routine ShowOk();
  engine::RoutineHandle okRoutine_;
};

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
