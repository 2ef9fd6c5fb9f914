/*
 * Runs a character's talk in two layers around one message history. After Start the controller
 * waits a frame, fills the history with system texts and loads the saved replies. Each request
 * then adds its user line first, because sending looks for the newest one. The handler answers at
 * once from learned replies or passes a copy of the history to ChatGPTManager and finishes in
 * OnAnswer. Successful answers raise dirtyCount, and the controller saves the learned replies once
 * enough have come in.
 */
#include "game/talk/chat_ai_controller.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/math/random.h"
#include "game/core/localization_string.h"
#include "game/playerdata/user_play_status.h"
#include "game/talk/chat_gpt_manager.h"

ENGINE_REGISTER_COMPONENT(ChatAI::ChatGPTHandler, "ChatAI.ChatGPTHandler");
ENGINE_REGISTER_COMPONENT(ChatAI::ChatAIController, "ChatAI.ChatAIController");

namespace ChatAI {
namespace {

Message Make(std::string_view role, std::string content, Tags tags) {
  Message m;
  m.role = std::string(role);
  m.content = std::move(content);
  m.tags = std::move(tags);
  return m;
}

std::string TalkText(const std::string& key) { return LocalizationString::GetText(LocalizeKey::Talk, key); }

Result Undefined() {
  Result r;
  r.responseCode = Result::RESPONCE_UNDEFINED;
  return r;
}

}  // namespace

// ---- ChatGPTHandler ----

void ChatGPTHandler::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("maxHistoryPerRole", maxHistoryPerRole)("minPresetResponses", minPresetResponses);
  v("maxPresetResponses", maxPresetResponses);
}

void ChatGPTHandler::AddSystemRole(const std::string& text, Tags tags) {
  conversationHistory.push_back(Make(Message::ROLE_SYSTEM, text, std::move(tags)));
}

// Joins the poses with slashes, so bye and cry become "bye/cry", and puts them in place of the
// first {0} of the Talk text. A text without {0} is added as it stands, without the poses.
void ChatGPTHandler::AddSystemRoleByPoses(const std::vector<std::string>& poses, Tags tags) {
  std::string joined;
  for (size_t i = 0; i < poses.size(); ++i) joined += (i ? "/" : "") + poses[i];
  std::string text = TalkText(kRolePoseKey);
  if (auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, joined);
  AddSystemRole(text, std::move(tags));
}

void ChatGPTHandler::RemoveSystemRole(const std::string& text) {
  std::erase_if(conversationHistory,
                [&](const Message& m) { return m.role == Message::ROLE_SYSTEM && m.content == text; });
}

// A line asked again moves to the end instead of appearing twice. With a history of A, a, B, b,
// where small letters are answers, asking A again leaves B, b, A. The old answer is erased only if
// it directly follows its line.
void ChatGPTHandler::AddUserMessage(const std::string& text, Tags tags) {
  int at = GetMessageIndex(Message::ROLE_USER, text);
  if (at >= 0) {
    auto it = conversationHistory.begin() + at;
    bool answerFollows = it + 1 != conversationHistory.end() && (it + 1)->role == Message::ROLE_ASSISTANT;
    conversationHistory.erase(it, it + (answerFollows ? 2 : 1));
  }
  conversationHistory.push_back(Make(Message::ROLE_USER, text, std::move(tags)));
}

// The line must already be in the history through AddUserMessage. onResult may run before this
// call returns: with a learned reply, without a user line or without a client. Callers must have
// their own state ready first.
void ChatGPTHandler::SendMessageToChatGPT(ResultHandler onResult, Tags requestTags, bool allowPreset,
                                          float waitingTime, engine::Ref<engine::SceneObject> owner) {
  auto last = std::find_if(conversationHistory.rbegin(), conversationHistory.rend(),
                           [](const Message& m) { return m.role == Message::ROLE_USER; });
  if (last == conversationHistory.rend()) {
    engine::Log::Error("No user message found in conversation history.");
    if (onResult) onResult(Undefined());
    return;
  }
  std::string line = last->content;
  if (allowPreset) {
    if (auto reply = GetRandomPresetResponse(line)) {
      Result learned;
      learned.responseCode = Result::RESPONCE_SUCCESS;
      learned.IsPresetUsed = true;
      learned.message = Make(Message::ROLE_ASSISTANT, *reply, std::nullopt);
      conversationHistory.push_back(*learned.message);
      if (onResult) onResult(learned);
      return;
    }
  }
  ChatGPTManager* manager = ChatGPTManager::instance();
  if (!manager) {
    engine::Log::Warning("ChatGPTHandler.Send > no chat client in the scene");
    if (onResult) onResult(Undefined());
    return;
  }
  engine::Ref<ChatGPTHandler> self = this;
  manager->SendMessageToChatGPT(
      conversationHistory,
      [self, line, allowPreset, onResult](const Result& result) {
        // The staff may be gone by the time the answer arrives; the caller still hears it.
        if (ChatGPTHandler* h = self.get()) {
          h->OnAnswer(result, line, allowPreset, onResult);
        } else if (onResult) {
          onResult(result);
        }
      },
      std::move(requestTags), waitingTime, std::move(owner));
}

// Trimming also happens after a failed request, since its user line is in the history all the
// same. Each role loses at most its oldest message per answer: with a limit of 5, the sixth user
// line pushes out the first. System messages are not counted, so the prompt stays whole.
void ChatGPTHandler::OnAnswer(const Result& result, const std::string& line, bool allowPreset,
                              const ResultHandler& onResult) {
  if (result.IsSuccess() && result.message) {
    conversationHistory.push_back(*result.message);
    if (allowPreset) AddPresetResponse(line, {result.message->content});
  }
  if (CountMessagesByRole(Message::ROLE_USER) > maxHistoryPerRole) RemoveFirstMessageByRole(Message::ROLE_USER);
  if (CountMessagesByRole(Message::ROLE_ASSISTANT) > maxHistoryPerRole)
    RemoveFirstMessageByRole(Message::ROLE_ASSISTANT);
  if (onResult) onResult(result);
}

// Below minPresetResponses nothing is returned, so answers from the service are collected first.
// With 3 learned replies the draw gives 0 to 3: 0 to 2 pick a reply, and 3 returns nothing, which
// sends the request on to the service and lets new replies keep coming in.
std::optional<std::string> ChatGPTHandler::GetRandomPresetResponse(const std::string& line) {
  auto it = presetResponses.find(line);
  if (it == presetResponses.end() || static_cast<int>(it->second.size()) < minPresetResponses) return std::nullopt;
  // 0 to the count, both included, from the game's one generator (a seed repeats the talk).
  const int count = static_cast<int>(it->second.size());
  const int at = engine::Random::Range(0, count + 1);
  if (at < count) return it->second[static_cast<size_t>(at)];
  return std::nullopt;
}

// New replies go to the back and the oldest are cut from the front: with a limit of 5, a sixth
// reply erases the first. The clamp to 0 keeps a negative limit from forming an iterator past the
// end; the list is then emptied.
void ChatGPTHandler::AddPresetResponse(const std::string& line, const std::vector<std::string>& replies) {
  auto& list = presetResponses[line];
  list.insert(list.end(), replies.begin(), replies.end());
  if (static_cast<int>(list.size()) > maxPresetResponses)
    list.erase(list.begin(), list.end() - std::max(maxPresetResponses, 0));
}

bool ChatGPTHandler::ImportJson(const std::string& json) {
  auto j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    engine::Log::Warning("ChatGPTHandler.ImportJson > learned replies are not a JSON object; ignored");
    return false;
  }
  // Filled on the side and moved in at the end, so a bad line found halfway leaves the present
  // replies untouched. The limit on replies is not applied here; a longer list is cut when
  // AddPresetResponse next adds to it.
  std::map<std::string, std::vector<std::string>> parsed;
  for (auto& [line, replies] : j.items()) {
    if (!replies.is_array() || !std::ranges::all_of(replies, [](const auto& r) { return r.is_string(); })) {
      engine::Log::Warning("ChatGPTHandler.ImportJson > learned replies of a line are not texts; ignored");
      return false;
    }
    parsed[line] = replies.get<std::vector<std::string>>();
  }
  presetResponses = std::move(parsed);
  return true;
}

std::optional<std::string> ChatGPTHandler::ExportJson() const {
  // No value rather than an empty object, so SavePreset does not replace a stored record with an
  // empty one.
  if (presetResponses.empty()) return std::nullopt;
  nlohmann::json j = nlohmann::json::object();
  for (const auto& [line, replies] : presetResponses) j[line] = replies;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<Message> ChatGPTHandler::FindMessagesByRole(std::string_view role) const {
  std::vector<Message> out;
  for (const Message& m : conversationHistory)
    if (m.role == role) out.push_back(m);
  return out;
}

int ChatGPTHandler::CountMessagesByRole(std::string_view role) const {
  return static_cast<int>(std::ranges::count_if(conversationHistory, [&](const Message& m) { return m.role == role; }));
}

void ChatGPTHandler::RemoveFirstMessageByRole(std::string_view role) {
  auto it = std::ranges::find_if(conversationHistory, [&](const Message& m) { return m.role == role; });
  if (it != conversationHistory.end()) conversationHistory.erase(it);
}

int ChatGPTHandler::GetMessageIndex(std::string_view role, std::string_view text) const {
  for (size_t i = 0; i < conversationHistory.size(); ++i) {
    if (conversationHistory[i].role == role && conversationHistory[i].content == text) return static_cast<int>(i);
  }
  return -1;
}

// ---- ChatAIController ----

void ChatAIController::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("handler", handler)("chatSetting", chatSetting)("messages", messages);
}

void ChatAIController::Start() { StartRoutine(StartUp()); }

engine::Routine ChatAIController::StartUp() {
  // Leaves a frame for other components to register with onAddCustomRole in their Start, as
  // OpenGateConsole does; the event is invoked once, and a later listener would miss it.
  co_await engine::NextFrame{};
  BuildPrompt();
  LoadPreset();
}

// The order counts, because BuildRequestMessages joins the system texts as they stand in the
// history. The tags decide which requests carry a text: one tagged only "calling" gets the poses
// and the location but not roleUserId, while texts without tags go into each request.
void ChatAIController::BuildPrompt() {
  ChatGPTHandler* h = handler.get();
  if (!h) return;
  const std::vector<std::string> conversation = {"message"};
  const std::vector<std::string> calling = {"message", "calling"};
  h->AddSystemRole(GetRole(chatSetting.roleSystem), std::nullopt);
  h->AddSystemRole(GetRole(chatSetting.roleUserId), conversation);
  h->AddSystemRoleByPoses(chatSetting.poses, calling);
  h->AddSystemRole(GetRole(chatSetting.roleBegin), std::nullopt);
  h->AddSystemRole(GetRole(chatSetting.roleLocation), calling);
  h->AddSystemRole(GetRole(chatSetting.role), std::nullopt);
  onAddCustomRole.Invoke(h);
  h->AddSystemRole(GetRole(chatSetting.roleEnd), std::nullopt);
}

void ChatAIController::LoadPreset() {
  ChatGPTHandler* h = handler.get();
  if (!h || chatSetting.presetKey.empty()) return;
  ChatAIData* data = ChatAIData::instance();
  if (!data) return;
  if (auto json = data->LoadPreset(chatSetting.presetKey)) h->ImportJson(*json);
}

std::string ChatAIController::GetRole(const std::string& key) const { return TalkText(key); }

// Sends the Talk text of the first entry with this key as the user line. Learned replies are filed
// under that text, not under the key, so another wording starts its own list. An unknown key still
// reports back through onResult.
void ChatAIController::RequestPresetChat(const std::string& presetKey, ResultHandler onResult) {
  auto entry = std::ranges::find_if(messages, [&](const ChatAIMessages& m) { return m.key == presetKey; });
  ChatGPTHandler* h = handler.get();
  if (entry == messages.end() || !h) {
    if (onResult) onResult(Undefined());
    return;
  }
  h->AddUserMessage(GetRole(entry->value), std::vector<std::string>{presetKey, "message"});
  engine::Ref<ChatAIController> self = this;
  h->SendMessageToChatGPT(
      [self, onResult](const Result& result) {
        if (result.IsSuccess() && self) self->OnDirty();
        if (onResult) onResult(result);
      },
      std::vector<std::string>{presetKey}, true, 0.0f, nullptr);
}

// Unlike a preset talk, this passes false for allowPreset: the line is neither answered from
// learned replies nor are its answers learned.
void ChatAIController::RequestUserChat(const std::string& line, ResultHandler onResult, float waitingTime,
                                       engine::Ref<engine::SceneObject> owner) {
  ChatGPTHandler* h = handler.get();
  if (!h) {
    if (onResult) onResult(Undefined());
    return;
  }
  h->AddUserMessage(line, std::vector<std::string>{"message"});
  engine::Ref<ChatAIController> self = this;
  h->SendMessageToChatGPT(
      [self, onResult](const Result& result) {
        if (result.IsSuccess() && self) self->OnDirty();
        if (onResult) onResult(result);
      },
      std::vector<std::string>{"message"}, false, waitingTime, std::move(owner));
}

void ChatAIController::AddSystemRole(const std::string& text) {
  if (ChatGPTHandler* h = handler.get()) h->AddSystemRole(text, std::nullopt);
}

void ChatAIController::RemoveSystemROle(const std::string& text) {
  if (ChatGPTHandler* h = handler.get()) h->RemoveSystemRole(text);
}

// Counts successful answers and saves at the fifth. SavePreset resets the count only after handing
// the record over, so if it returns early the next answer tries again.
void ChatAIController::OnDirty() {
  ++dirtyCount;
  if (dirtyCount >= maxDirtyCount) {
    SavePreset();
    if (ChatAIData* data = ChatAIData::instance()) data->SaveLocal();
  }
}

void ChatAIController::SavePreset() {
  ChatGPTHandler* h = handler.get();
  if (dirtyCount < 1 || chatSetting.presetKey.empty() || !h) return;
  auto json = h->ExportJson();
  ChatAIData* data = ChatAIData::instance();
  if (!json || !data) return;
  data->SavePreset(chatSetting.presetKey, *json);
  dirtyCount = 0;
}

}  // namespace ChatAI
