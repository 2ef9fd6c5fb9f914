#pragma once
// ActorAiChat: lets a park staff character listen and talk. A player's chat line near the staff
// that faces it is passed, after a delay that grows with distance and angle, to the staff's
// behaviour graph as "OnTalk" by the one client that owns the staff; the graph asks for an
// answer (Talk) and plays it (PlayTalk). Preset talks (LoadTalk) fall back to weighted lines.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/time/routine.h"
#include "game/core/list_helper.h"

class AccessConsole;
class ActorController;
class ActorStateMachine;
class StateMachineRunner;
namespace ChatAI {
class ChatAIController;
struct Result;
}

struct TalkInfo {
  std::string description;
  std::string key;
  std::vector<NameWeight> talks;
  bool useGptChat = true;
  void VisitFields(engine::FieldVisitor& v) {
    v("description", description)("key", key)("talks", talks)("useGptChat", useGptChat);
  }
};

struct TalkStatus {
  std::string message, pose, action;
  bool isRecord = false;
  void Reset() {
    message.clear();
    pose.clear();
    action.clear();
    isRecord = false;
  }
};

class ActorAiChat : public engine::Behaviour {
 public:
  using TalkHandler = std::function<void(const TalkStatus&)>;
  // Where a played line goes: the staff's sync id, the text and whether it is recorded.
  using SpeakSink = std::function<void(int syncId, const std::string& text, bool isRecord)>;
  static inline SpeakSink speak;

  engine::Ref<ActorController> controller;
  // The console the staff runs; when the scene names none, the one on the staff's own object.
  engine::Ref<AccessConsole> accessConsole;
  // The staff's behaviour graph; when the scene names none, the one under the actor's
  // state-machine root.
  engine::Ref<ActorStateMachine> stateMachine;
  engine::Ref<ChatAI::ChatAIController> chatController;
  float chatTargetRange = 3.0f;
  float charTargetAngle = 60.0f;
  float chatNearTargetRange = 1.5f;
  engine::Vector3 latestTalkPosition;
  float talkWaitingTime = 0.0f;
  std::vector<TalkInfo> talksList;
  TalkStatus currentTalk;

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void Update() override;

  // The angle in degrees between `forward` and the direction to `target` (0 when degenerate).
  static float AngleTo(engine::Vector3 from, engine::Vector3 forward, engine::Vector3 target);
  // Whether a line said at `speakerPosition` facing `speakerForward` addresses a staff at
  // `staffPosition` (the kind and busy checks aside).
  bool IsInTalkReach(engine::Vector3 speakerPosition, engine::Vector3 speakerForward,
                     engine::Vector3 staffPosition) const;
  float GetChatDelayTime(engine::Vector3 speakerPosition, engine::Vector3 speakerForward,
                         engine::Vector3 staffPosition) const;
  bool IsChatTarget(ActorController* speaker) const;
  // Every client calls this for every chat line with the speaking actor.
  void OnChat(ActorController* speaker, const std::string& line);

  // Both start an asynchronous operation and return its id (empty without an operation manager,
  // when the talk runs as this component's own routine).
  std::string Talk(const std::string& line, const std::string& id, TalkHandler onTalk);
  std::string LoadTalk(const std::string& key, TalkHandler onTalk);
  void LoadAndPlayTalk(const std::string& key);
  void PlayTalk();
  void PlayPose(const std::string& poseName);
  const TalkInfo* FindTalk(const std::string& key) const;
  std::vector<NameWeight> FindTalks(const std::string& key) const;
  bool IsBusyGPT() const;
  bool IsTalkWaiting() const { return talkWaitingTime > 0; }
  // A console is set and its object is active.
  bool IsUseAccessConsole() const;
  // The console's own states while it is in use; false otherwise.
  bool IsBusyAccess() const;
  bool IsCompletedAccess() const;
  // One of the match's players closer than `range` to the staff is typing a chat line.
  bool IsPlayerThinkingInRange(float range) const;
  // Chat stamina of this client's player: available, and one unit taken.
  static bool IsChatAvailable();
  static void ConsumeChatStamina();

  // The "<id: XX>" tag a staff's graph receives before the line.
  static std::string TaggedLine(const std::string& speakerUserId, const std::string& line);

 private:
  engine::Routine ChatStart(engine::Ref<ActorController> speaker, std::string line, float delay);
  engine::Routine TalkRoutine(std::string line, TalkHandler onTalk);
  engine::Routine LoadTalkRoutine(std::string key, TalkHandler onTalk);
  bool OwnsStaff() const;
  // Once the staff is bound to the network its consoles' access point keys on its sync id.
  void Controller_onSyncStart();
  static void TakeAnswer(const ChatAI::Result& answer, TalkStatus& into);
  std::string StartOperation(engine::Routine routine);
  bool speakerIsMine_ = true;  // the line being answered was said by this client's player
};

// ActorAiChatBridge: what a staff's behaviour graph calls of its talk. It sits beside the graph's
// runner (the actor's state-machine object) and registers there: IsUseAccessConsole,
// IsBusyAccess, IsCompletedAccess, IsTalkWaiting, IsPlayerThinkingInRange (range),
// latestTalkPosition, LoadTalk (key), Talk (line), PlayTalk and PlayPose (pose). LoadTalk and
// Talk answer the id of their operation (IsOperationRunning of the runner waits for it).
class ActorAiChatBridge : public engine::Behaviour {
 public:
  // The talk it forwards to; when the template names none, the one on the actor above.
  engine::Ref<ActorAiChat> chat;

  bool IsUseAccessConsole() const { return chat && chat->IsUseAccessConsole(); }
  bool IsBusyAccess() const { return chat && chat->IsBusyAccess(); }
  bool IsCompletedAccess() const { return chat && chat->IsCompletedAccess(); }
  bool IsTalkWaiting() const { return chat && chat->IsTalkWaiting(); }
  bool IsPlayerThinkingInRange(float range) const { return chat && chat->IsPlayerThinkingInRange(range); }
  engine::Vector3 latestTalkPosition() const;
  std::string LoadTalk(const std::string& key);
  std::string Talk(const std::string& line);
  void PlayTalk();
  void PlayPose(const std::string& poseName);

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;

 private:
  void RegisterOperations(StateMachineRunner& runner);
};
