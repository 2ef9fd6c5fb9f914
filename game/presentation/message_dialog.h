#pragma once
// MessageDialog: the game's modal dialog, one per screen (and one of the backend manager's own).
// A caller sets the message texts, picks which named buttons show and in which order, and
// opens it with one callback; every button reports its name to that callback. With a plain
// callback the dialog closes after each press; with a deciding callback (returning bool) it
// closes only when the callback answers true; without a callback any press closes it. Opens
// nest: each Open needs its Close. The last Close hides the dialog one frame later (so the
// press's own frame still sees it), and an Open in between cancels that.
// It is a UICollection (texts and members by name) but never registers as one.
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/time/routine.h"
#include "engine/ui/button.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/toggle.h"
#include "game/presentation/ui_collection.h"
#include "game/presentation/ui_tap_screen.h"

class MessageDialog : public UICollection {
 public:
  // msg["name"] = text (a member's text); msg[1] = text (SetMessage).
  class MessageAccessor {
   public:
    MessageDialog* owner = nullptr;
    class Slot {
     public:
      Slot(MessageDialog* d, std::string name, int index) : d_(d), name_(std::move(name)), index_(index) {}
      Slot& operator=(std::string_view text) {
        if (index_ >= 0) d_->SetMessage(index_, text);
        else d_->SetText(name_, text);
        return *this;
      }

     private:
      MessageDialog* d_;
      std::string name_;
      int index_;
    };
    Slot operator[](std::string_view name) const { return Slot(owner, std::string(name), -1); }
    Slot operator[](int index) const { return Slot(owner, {}, index); }
  };
  // btn["ok"] is GetButton("ok").
  class ButtonAccessor {
   public:
    MessageDialog* owner = nullptr;
    engine::Button* operator[](std::string_view name) const { return owner->GetButton(name); }
  };

  using PlainCallback = std::function<void(const std::string&)>;
  using DecidingCallback = std::function<bool(const std::string&)>;
  using ToggleCallback = std::function<void(const std::string&, bool)>;

  std::vector<std::string> messageNames;
  std::vector<engine::Ref<engine::Button>> buttons;
  std::vector<engine::Ref<engine::ToggleGroup>> toggleGroups;
  std::vector<engine::Ref<engine::Toggle>> toggles;
  engine::Ref<engine::ScrollRect> scrollView;
  bool outsideTapToClose = false;
  engine::Ref<UITapScreen> outsideScreen;
  std::string outsideTapName = "back";
  bool autoDestroy = false;
  int openCount = 0;
  int isResetScrollPositionCount = 0;
  PlainCallback onButtonDown1;
  DecidingCallback onButtonDown2;
  ToggleCallback onToggleDown;
  engine::RoutineHandle delayRoutine;

  // Sets the callback (a function of the button name returning bool decides the close) and opens.
  template <class F>
  void Display(F&& action) {
    SetCallback(std::forward<F>(action));
    Open();
  }
  // No callback: any press closes.
  void Display() {
    onButtonDown1 = nullptr;
    onButtonDown2 = nullptr;
    Open();
  }
  template <class F>
  void SetCallback(F&& action) {
    if constexpr (std::is_same_v<std::invoke_result_t<F&, const std::string&>, bool>) {
      onButtonDown1 = nullptr;
      onButtonDown2 = DecidingCallback(std::forward<F>(action));
    } else {
      onButtonDown1 = PlainCallback(std::forward<F>(action));
      onButtonDown2 = nullptr;
    }
  }
  void SetToggleCallback(ToggleCallback action) { onToggleDown = std::move(action); }

  virtual void Open();
  virtual void Close();
  bool IsOpen() const { return openCount > 0; }
  // Exactly what a click on a button of that name does, whether or not the button exists.
  void SetButtonDown(const std::string& buttonName) { OnButtonDown(buttonName); }

  // ---- texts ----
  std::string message() const;
  void message(std::string_view text) { SetMessage(0, text); }
  void SetMessage(int index, std::string_view text);
  MessageAccessor& msg();
  void ResetScrollPosition();

  // ---- buttons and toggles ----
  engine::Button* GetButton(std::string_view buttonName) const;
  ButtonAccessor& btn();
  void SetButtonText(std::string_view buttonName, std::string_view text);
  void SetButtonTextKey(std::string_view buttonName, std::string_view textKey);
  // Shows only these buttons, in this order, interactable.
  void SetActiveButtons(const std::vector<std::string>& names);
  void SetInteractableButtons(const std::vector<std::string>& names);
  void AddButton(engine::Button* button);
  void AddButtons(const std::vector<engine::Button*>& list);
  engine::Toggle* GetToggle(std::string_view toggleName) const;
  void SetToggleOn(std::string_view toggleName);
  engine::ToggleGroup* GetToggleGroup(std::string_view groupName) const;
  static int GetToggleIndex(std::string_view toggleName, const std::vector<std::string>& nameList);

  // Wiring of buttons, toggles and the tap screen. Replaces the collection's registration.
  void Awake() override;
  void LateUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;

 protected:
  void OnButtonDown(const std::string& buttonName);
  void WireButton(engine::Button* button);
  void WireToggle(engine::Toggle* toggle);
  engine::Routine DelayClose();

 private:
  MessageAccessor messageAccessor_;
  ButtonAccessor buttonAccessor_;
  // Buttons and toggles already wired, so one added before the dialog first opens is not
  // wired a second time when it wakes.
  std::vector<engine::Ref<engine::Component>> wired_;
  bool Wired(engine::Component* c);
};
