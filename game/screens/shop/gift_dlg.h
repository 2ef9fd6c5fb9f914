#pragma once
// GiftDlg: the popup that announces one acquired reward at a time (a purchase, an exchange, a
// piece trade). It shows the product with its count on its message dialog and offers "ok" half
// a second later, so a tap meant for the screen below cannot dismiss it unseen.
#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/backend/core/gift_model.h"
#include "game/presentation/message_dialog.h"

class ProductItemObj;

class GiftDlg : public engine::Behaviour {
 public:
  static constexpr float okDelay = 0.5f;

  engine::Ref<MessageDialog> messageDlg;
  bool isDescription = false;

  // onDone runs when the popup closes.
  void Display(std::function<void()> onDone, const Gs2Data::GiftModel& gift);
  void Display(std::function<void()> onDone, const ProductItemObj* product, int count);
  // The item's description without the acquisition wording.
  void DisplayDescription(std::function<void()> onDone, const ProductItemObj* product, int count);
  // The line saying what a duplicate was converted into, on the open popup.
  void AddExchange(const Gs2Data::GiftModel& gift);
  void ShowGetStar();

  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Open(std::function<void()> onDone, const std::string& text, const ProductItemObj* product);
  engine::Routine ShowOk();
  engine::RoutineHandle okRoutine_;
};
