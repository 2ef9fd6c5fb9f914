/*
 * Carries a chat line from the match event to a spoken answer. OnChat filters it, ChatStart waits
 * and settles ownership, and then either the behaviour graph is triggered or Talk runs directly.
 * Talk and LoadTalk work as routines that leave their outcome in currentTalk, the one slot
 * PlayTalk reads, so PlayTalk has to come after they finish. The delay is a countdown in
 * talkWaitingTime, set by ChatStart and lowered by Update. The bridge offers the same calls to a
 * graph by name, converting arguments and results to GraphValue.
 */
#include "game/talk/actor_ai_chat.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/time/time.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_state_machine.h"
#include "game/core/async_operation_manager.h"
#include "game/core/localization_string.h"
#include "game/ingame/access_console.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_events.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_play_status.h"
#include "game/talk/chat_ai_controller.h"
#include "game/talk/chat_gpt_manager.h"

ENGINE_REGISTER_COMPONENT(ActorAiChat, "ActorAiChat");
ENGINE_REGISTER_COMPONENT(ActorAiChatBridge, "ActorAiChatBridge");

void ActorAiChat::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("controller", controller)("accessConsole", accessConsole)("stateMachine", stateMachine)("chatController", chatController);
  v("chatTargetRange", chatTargetRange)("charTargetAngle", charTargetAngle)("chatNearTargetRange", chatNearTargetRange);
  v("talksList", talksList);
}

void ActorAiChat::Awake() {
  if (!controller) return;
  // The actor's consoles reach its talk through the actor (greetings, thanks, the prompt).
  controller->chatAi = this;
  // References already set are kept; these lookups only fill the gaps.
  if (!accessConsole) accessConsole = controller->GetComponent<AccessConsole>();
  if (!stateMachine && controller->stateMachineRoot)
    stateMachine = controller->stateMachineRoot->GetComponent<ActorStateMachine>();
}

void ActorAiChat::Start() {
  // Awake does nothing without a controller, so the link is made here if one has been set since.
  if (controller && !controller->chatAi) controller->chatAi = this;
  // Every client hears every line of the match's chat event; the staff's own lines (and other
  // staff's) are not addressed to anyone.
  if (IngameEvents* events = IngameEvents::instance()) {
    events->onChat.Add(this, [this](ActorController* speaker, const std::string& line, int msgId) {
      if (msgId != 0 && speaker != controller.get()) OnChat(speaker, line);
    });
  }
  if (!controller) return;
  controller->onSyncStart.Add(this, &ActorAiChat::Controller_onSyncStart);
  // Subscribing covers only later sync starts, so a controller that is already synced gets its
  // console set up at once.
  if (controller->isSync()) Controller_onSyncStart();
}

void ActorAiChat::OnDestroy() {
  if (!controller) return;
  controller->onSyncStart.Remove(this, &ActorAiChat::Controller_onSyncStart);
  // Cleared only while it still points here, so another talk component that has taken the place is
  // not unlinked.
  if (controller->chatAi.get() == this) controller->chatAi = nullptr;
}

void ActorAiChat::Controller_onSyncStart() {
  if (controller && accessConsole) accessConsole->Setup(controller->syncId(), controller.get());
}

void ActorAiChat::Update() {
  if (talkWaitingTime > 0) talkWaitingTime = std::max(0.0f, talkWaitingTime - engine::Time::deltaTime());
}

// Neither vector has to be normalised, as the dot product is divided by both lengths. A near-zero
// length returns early to avoid dividing by zero, and the clamp keeps rounding from pushing the
// cosine past 1, where acos would give NaN.
float ActorAiChat::AngleTo(engine::Vector3 from, engine::Vector3 forward, engine::Vector3 target) {
  engine::Vector3 to = target - from;
  double lengths = static_cast<double>(forward.magnitude()) * to.magnitude();
  if (lengths < 1e-15) return 0.0f;
  double cosine = std::clamp(static_cast<double>(engine::Vector3::Dot(forward, to)) / lengths, -1.0, 1.0);
  return static_cast<float>(std::acos(cosine) * 180.0 / std::numbers::pi);
}

// With the default ranges, a staff closer than 1.5 is reached whatever the facing, one at 3.0 or
// more never is, and between them the angle must be under 60 degrees. At distance 2.0, an angle of
// 45 is heard and exactly 60 is not.
bool ActorAiChat::IsInTalkReach(engine::Vector3 speakerPosition, engine::Vector3 speakerForward,
                                engine::Vector3 staffPosition) const {
  float distance = (staffPosition - speakerPosition).magnitude();
  if (distance < chatNearTargetRange) return true;
  if (distance >= chatTargetRange) return false;
  return AngleTo(speakerPosition, speakerForward, staffPosition) < charTargetAngle;
}

float ActorAiChat::GetChatDelayTime(engine::Vector3 speakerPosition, engine::Vector3 speakerForward,
                                    engine::Vector3 staffPosition) const {
  float distance = (staffPosition - speakerPosition).magnitude();
  float angle = AngleTo(speakerPosition, speakerForward, staffPosition);
  // Yields seconds, shorter for a near staff that is faced directly. With the default near range
  // of 1.5, distance 2.0 at 45 degrees gives 2.0 / 1.5 * (0.25 + 0.5) = 1.0, and distance 1.5
  // straight ahead gives 0.5. The near range is a divisor and must stay above zero.
  return distance / chatNearTargetRange * (angle / 180.0f + 0.5f);
}

// Reports only a request owned by another object. This staff's own request does not count, nor
// does a busy manager whose owner is empty.
bool ActorAiChat::IsBusyGPT() const {
  ChatGPTManager* manager = ChatGPTManager::instance();
  if (!manager || !manager->IsBusy()) return false;
  engine::SceneObject* owner = manager->busyOwner.get();
  return owner && owner != gameObject();
}

bool ActorAiChat::IsUseAccessConsole() const { return accessConsole && accessConsole->gameObject()->activeInHierarchy(); }
bool ActorAiChat::IsBusyAccess() const { return IsUseAccessConsole() && accessConsole->IsBusyAccess(); }
bool ActorAiChat::IsCompletedAccess() const { return IsUseAccessConsole() && accessConsole->IsCompletedAccess(); }

// Distances are compared squared, which spares a square root. The comparison is strict, so a range
// of 0 matches nobody, and the staff's own actor is skipped.
bool ActorAiChat::IsPlayerThinkingInRange(float range) const {
  if (!controller || !IngameActorManager::hasInstance()) return false;
  const engine::Vector3 at = controller->transform()->position();
  for (const auto& ref : IngameActorManager::instance()->entryPlayers) {
    ActorController* player = ref.get();
    if (player && player != controller.get() && player->IsThinking() &&
        (player->transform()->position() - at).sqrMagnitude() < range * range)
      return true;
  }
  return false;
}

bool ActorAiChat::IsChatTarget(ActorController* speaker) const {
  ActorController* staff = controller.get();
  if (!speaker || !staff || speaker->IsNpc()) return false;
  // A player in the staff's console dialog is talking to the console, not to the staff.
  if (staff->isBeingCaught() || IsBusyAccess()) return false;
  // Stricter than IsBusyGPT: a request of this same staff also blocks, so a new line is not taken
  // up while an earlier one is being answered.
  if (ChatGPTManager* manager = ChatGPTManager::instance(); manager && manager->IsBusy()) return false;
  engine::Transform* s = speaker->transform();
  return IsInTalkReach(s->position(), s->forward(), staff->transform()->position());
}

std::string ActorAiChat::TaggedLine(const std::string& speakerUserId, const std::string& line) {
  return "<id: " + UserGs2::GetDisplayUserId(speakerUserId, 2) + ">" + line;
}

bool ActorAiChat::OwnsStaff() const { return controller && controller->isMine(); }

void ActorAiChat::OnChat(ActorController* speaker, const std::string& line) {
  if (!IsChatTarget(speaker)) return;
  engine::Transform* s = speaker->transform();
  float delay = GetChatDelayTime(s->position(), s->forward(), controller->transform()->position());
  StartRoutine(ChatStart(speaker, line, delay));
}

// The line is copied because OnChat's reference does not outlast the first suspension, and the
// speaker is held as a Ref so it can be tested again after the waits.
engine::Routine ActorAiChat::ChatStart(engine::Ref<ActorController> speaker, std::string line, float delay) {
  // Set before the ownership wait, so the time spent there already counts towards the delay.
  talkWaitingTime = delay;
  // Only the speaking player's client asks for the staff, and it gives up after about one second
  // without ownership. When the request succeeds, the client that answers is also the one whose
  // stamina pays for the answer.
  if (speaker && speaker->isMine() && controller) {
    controller->RequestOwnership();
    float waited = 0;
    while (!OwnsStaff() && waited < 1.0f) {
      co_await engine::NextFrame{};
      waited += engine::Time::deltaTime();
    }
  }
  if (!OwnsStaff()) co_return;
  // Several staff may have heard the same line, each with its own delay. The one with the shortest
  // delay can start its request first, and the others see it here and drop out.
  while (IsTalkWaiting()) {
    if (IsBusyGPT()) {
      engine::Log::Info("GPT利用中");
      co_return;
    }
    co_await engine::NextFrame{};
  }
  // Checked again because the loop body does not run once the countdown has reached zero, as with
  // a delay of 0 from a speaker at the staff's position.
  if (IsBusyGPT()) {
    engine::Log::Info("GPT利用中");
    co_return;
  }
  // Ownership may have moved during the delay: only the client that owns the staff now answers,
  // so one line gets exactly one answer.
  if (!OwnsStaff() || !speaker) co_return;
  speakerIsMine_ = speaker->isMine();
  latestTalkPosition = speaker->transform()->position();
  const std::string tagged = TaggedLine(speaker->userId(), line);
  // With a bridge present the routine ends at the trigger; calling Talk and later PlayTalk is then
  // left to the graph.
  if (stateMachine && stateMachine->GetComponent<ActorAiChatBridge>()) {
    stateMachine->SetStateTrigger("OnTalk", {GraphValue(tagged)});
    co_return;
  }
  // A staff whose graph cannot talk (no bridge beside it) answers at once and speaks the answer.
  Talk(tagged, {}, [self = engine::Ref<ActorAiChat>(this)](const TalkStatus&) {
    if (self) self->PlayTalk();
  });
}

bool ActorAiChat::IsChatAvailable() {
  ChatAIData* data = ChatAIData::instance();
  return data && data->IsChatAvailable();
}

void ActorAiChat::ConsumeChatStamina() {
  if (IsChatAvailable()) ChatAIData::instance()->ConsumeChatStamina(1);
}

std::string ActorAiChat::StartOperation(engine::Routine routine) {
  if (AsyncOperationManager* operations = AsyncOperationManager::instance())
    return operations->StartAsyncOperation(std::move(routine), nullptr);
  StartRoutine(std::move(routine));
  return {};
}

std::string ActorAiChat::Talk(const std::string& line, const std::string& /*id*/, TalkHandler onTalk) {
  return StartOperation(TalkRoutine(line, std::move(onTalk)));
}

// A failed result or one without a message leaves the status untouched and spends no stamina, so
// callers see an empty message.
void ActorAiChat::TakeAnswer(const ChatAI::Result& answer, TalkStatus& into) {
  if (!answer.IsSuccess() || !answer.message) return;
  into.message = answer.message->GetMessage();
  into.pose = answer.message->GetPose();
  into.action = answer.message->GetCommandValue("action");
  // A learned reply cost the service nothing, so it costs the player nothing.
  if (!answer.IsPresetUsed) ConsumeChatStamina();
}

engine::Routine ActorAiChat::TalkRoutine(std::string line, TalkHandler onTalk) {
  // Emptied first, so a PlayTalk during the wait cannot repeat the previous answer. The new one is
  // built in a local and stored only when complete.
  currentTalk.Reset();
  TalkStatus talk;
  talk.isRecord = true;
  // Stamina is the speaker's: a client answering another client's player cannot spend it.
  if (chatController && speakerIsMine_ && IsChatAvailable()) {
    // Shared with the handler: the answer may arrive after this routine was stopped.
    auto answer = std::make_shared<std::optional<ChatAI::Result>>();
    // The empty optional means that no answer has come yet; a failed request still fills it with a
    // result, which ends the wait below.
    chatController->RequestUserChat(line, [answer](const ChatAI::Result& r) { *answer = r; }, talkWaitingTime,
                                    gameObject());
    while (!*answer) co_await engine::NextFrame{};
    TakeAnswer(**answer, talk);
  } else {
    // Spoken when no request can be made: no chat controller, no stamina, or a speaker who belongs
    // to another client. It is marked as not recorded.
    talk.message = "・・・";
    talk.isRecord = false;
  }
  currentTalk = talk;
  if (onTalk) onTalk(currentTalk);
}

std::string ActorAiChat::LoadTalk(const std::string& key, TalkHandler onTalk) {
  return StartOperation(LoadTalkRoutine(key, std::move(onTalk)));
}

engine::Routine ActorAiChat::LoadTalkRoutine(std::string key, TalkHandler onTalk) {
  currentTalk.Reset();
  const TalkInfo* found = FindTalk(key);
  // An unknown key becomes an entry without lines and with the service switched off, so the
  // routine still ends normally and calls the handler with an empty message. The copy also keeps
  // the entry valid across the wait if talksList changes.
  TalkInfo info = found ? *found : TalkInfo{"", key, {}, false};
  TalkStatus talk;
  if (info.useGptChat && chatController && IsChatAvailable()) {
    // The staff shows as thinking from the request until its answer has been taken over.
    if (controller) controller->SetThinking(true);
    auto answer = std::make_shared<std::optional<ChatAI::Result>>();
    chatController->RequestPresetChat(info.key, [answer](const ChatAI::Result& r) { *answer = r; });
    while (!*answer) co_await engine::NextFrame{};
    TakeAnswer(**answer, talk);
    if (controller) controller->SetThinking(false);
  }
  // Covers both a skipped request and an answer without text. Only the message is replaced, so a
  // pose that came with the answer is kept.
  if (talk.message.empty() && !info.talks.empty()) {
    // The lottery's value is a localisation key, not the text to be spoken.
    talk.message = LocalizationString::GetText(LocalizeKey::Talk, List_Helper::Lottery(info.talks).value);
  }
  talk.isRecord = false;
  currentTalk = talk;
  if (onTalk) onTalk(currentTalk);
}

void ActorAiChat::LoadAndPlayTalk(const std::string& key) {
  LoadTalk(key, [self = engine::Ref<ActorAiChat>(this)](const TalkStatus&) {
    if (self) self->PlayTalk();
  });
}

// Speech needs a message and a nonzero sync id. When the speak sink is set it replaces the chat
// event. The pose is handled separately, so an answer with only a pose still plays.
void ActorAiChat::PlayTalk() {
  if (!currentTalk.message.empty() && controller && controller->syncId() != 0) {
    if (speak) {
      speak(controller->syncId(), currentTalk.message, currentTalk.isRecord);
    } else if (IngameEvents* events = IngameEvents::instance()) {
      // Spoken on every client through the match's chat event.
      events->SendIngameNpcChat(controller->syncId(), currentTalk.message, currentTalk.isRecord);
    }
  }
  if (!currentTalk.pose.empty()) PlayPose(currentTalk.pose);
}

void ActorAiChat::PlayPose(const std::string& poseName) {
  if (controller && controller->input) controller->input->PlayPose(poseName);
}

// The first entry wins when a key occurs twice. The pointer leads into talksList and is valid only
// until that list changes.
const TalkInfo* ActorAiChat::FindTalk(const std::string& key) const {
  auto it = std::ranges::find_if(talksList, [&](const TalkInfo& t) { return t.key == key; });
  return it == talksList.end() ? nullptr : &*it;
}

std::vector<NameWeight> ActorAiChat::FindTalks(const std::string& key) const {
  const TalkInfo* t = FindTalk(key);
  return t ? t->talks : std::vector<NameWeight>{};
}

// ---- ActorAiChatBridge ----------------------------------------------------------------------------

void ActorAiChatBridge::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("chat", chat);
}

void ActorAiChatBridge::Awake() {
  if (!chat) chat = GetComponentInParent<ActorAiChat>(true);
  // Registration needs a runner on this same object; without one the graph operations are not
  // registered.
  if (StateMachineRunner* runner = GetComponent<StateMachineRunner>()) RegisterOperations(*runner);
}

engine::Vector3 ActorAiChatBridge::latestTalkPosition() const {
  return chat ? chat->latestTalkPosition : engine::Vector3::zero();
}
std::string ActorAiChatBridge::LoadTalk(const std::string& key) { return chat ? chat->LoadTalk(key, nullptr) : std::string(); }
// No handler is passed, so the graph gets only the operation's id. The answer waits in currentTalk
// until PlayTalk speaks it.
std::string ActorAiChatBridge::Talk(const std::string& line) { return chat ? chat->Talk(line, {}, nullptr) : std::string(); }
void ActorAiChatBridge::PlayTalk() {
  if (chat) chat->PlayTalk();
}
void ActorAiChatBridge::PlayPose(const std::string& poseName) {
  if (chat) chat->PlayPose(poseName);
}

void ActorAiChatBridge::RegisterOperations(StateMachineRunner& runner) {
  engine::Ref<ActorAiChatBridge> self(this);
  using Args = std::vector<GraphValue>;
  // Each operation holds a Ref to the bridge and returns an empty GraphValue once the bridge is
  // gone. The runner is captured by reference only in this helper, which is used during
  // registration alone.
  auto op = [&runner, self](const char* name, std::function<GraphValue(ActorAiChatBridge&, const Args&)> fn) {
    runner.RegisterOperation(name, [self, fn](const Args& a) -> GraphValue {
      ActorAiChatBridge* bridge = self.get();
      return bridge ? fn(*bridge, a) : GraphValue{};
    });
  };
  // A missing first argument, or one that is not a string, becomes an empty string.
  auto text = [](const Args& a) {
    const std::string* s = a.empty() ? nullptr : std::get_if<std::string>(&a[0]);
    return s ? *s : std::string();
  };
  op("IsUseAccessConsole", [](ActorAiChatBridge& b, const Args&) -> GraphValue { return b.IsUseAccessConsole(); });
  op("IsBusyAccess", [](ActorAiChatBridge& b, const Args&) -> GraphValue { return b.IsBusyAccess(); });
  op("IsCompletedAccess", [](ActorAiChatBridge& b, const Args&) -> GraphValue { return b.IsCompletedAccess(); });
  op("IsTalkWaiting", [](ActorAiChatBridge& b, const Args&) -> GraphValue { return b.IsTalkWaiting(); });
  op("IsPlayerThinkingInRange", [](ActorAiChatBridge& b, const Args& a) -> GraphValue {
    // Only a value held as float is accepted. Anything else counts as range 0, for which the
    // answer is false.
    const float* range = a.empty() ? nullptr : std::get_if<float>(&a[0]);
    return b.IsPlayerThinkingInRange(range ? *range : 0.0f);
  });
  op("latestTalkPosition", [](ActorAiChatBridge& b, const Args&) -> GraphValue { return b.latestTalkPosition(); });
  op("LoadTalk", [text](ActorAiChatBridge& b, const Args& a) -> GraphValue { return b.LoadTalk(text(a)); });
  op("Talk", [text](ActorAiChatBridge& b, const Args& a) -> GraphValue { return b.Talk(text(a)); });
  op("PlayTalk", [](ActorAiChatBridge& b, const Args&) -> GraphValue {
    b.PlayTalk();
    return true;
  });
  op("PlayPose", [text](ActorAiChatBridge& b, const Args& a) -> GraphValue {
    b.PlayPose(text(a));
    return true;
  });
}
