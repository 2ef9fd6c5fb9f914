#pragma once
// GiftDlg: the popup that announces one acquired reward at a time (a purchase, an exchange, a
// piece trade). It shows the product with its count on its message dialog and offers "ok" half
// a second later, so a tap meant for the screen below cannot dismiss it unseen.
#include <functional>
#include <memory>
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

  // onDone runs when the popup closes. A gift without a catalogue entry shows its kind, its
  // backend item name and its count.
  void Display(std::function<void()> onDone, const Gs2Data::GiftModel& gift);
  void Display(std::function<void()> onDone, const ProductItemObj* product, int count);
  // The item's description without the acquisition wording.
  void DisplayDescription(std::function<void()> onDone, const ProductItemObj* product, int count);
  // The line saying what a duplicate was converted into, on the open popup.
  void AddExchange(const Gs2Data::GiftModel& gift);
  void ShowGetStar();

  // Waits until `closed` is set by an onDone; a popup or dialog destroyed with its screen counts
  // as closed, so that a screen never waits for a popup nobody can close.
  static engine::Routine WaitClosed(engine::Ref<GiftDlg> popup, std::shared_ptr<const bool> closed);
  // Display, then WaitClosed; without a popup the reward counts as seen at once.
  static engine::Routine DisplayAndWait(engine::Ref<GiftDlg> popup, Gs2Data::GiftModel gift);

  void VisitFields(engine::FieldVisitor& v) override;

 private:
  static std::string AcquireHeading();
  static std::string UncataloguedName(const Gs2Data::GiftModel& gift);
  void Open(std::function<void()> onDone, const std::string& text, const ProductItemObj* product);
  engine::Routine ShowOk();
  engine::RoutineHandle okRoutine_;
};
