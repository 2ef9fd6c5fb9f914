#pragma once
// InputChatDlg: the in-game chat input. The local player types a line (with emoji from the
// picker) and sees the match's chat history, newest on top. One opening sends at most one line,
// as the match's chat event, so every client shows it as a bubble. While the dialog is open
// the typed keys do not move the actor and the actor shows as thinking on every client.
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"

class MessageDialog;
namespace engine {
class SceneObject;
}

class InputChatDlg : public engine::Behaviour {
 public:
  struct HistCash {
    int msgId = 0;
    engine::Ref<engine::SceneObject> data;
  };

  engine::Ref<MessageDialog> dlg;
  std::vector<HistCash> historyCashList;
  bool useViewHistory = false;
  bool isDirtyHistory = false;

  bool IsOpend() const;
  void Display();
  void Close();
  void OnSubmit(const std::string& text);
  void OnOpen();
  void OnClose();
  void UpdateHistory();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  bool OnButton(const std::string& name);
  void FocusAtEnd();
  void MarkHistoryDirty() { isDirtyHistory = true; }
  engine::Routine CloseNextFrame();
  engine::Routine ScrollHistoryToTop();
  bool subscribed_ = false;
};
