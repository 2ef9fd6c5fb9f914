#pragma once
// ChatGPTManager: the game's one client of the chat-completion service. Holds the key and model
// from the backend's version settings (the key in memory only: never logged, shown or saved),
// keeps requests under the rate window, sends one conversation per request and hands the caller
// a ChatAI::Result on the main thread. The busy count and owner let staff avoid talking over
// each other.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/time/routine.h"
#include "game/core/singleton_behaviour.h"
#include "game/talk/chat_ai.h"

class ChatGPTManager : public SingletonBehaviour<ChatGPTManager> {
 public:
  using ResultHandler = std::function<void(const ChatAI::Result&)>;
  using Tags = std::optional<std::vector<std::string>>;

  std::string modelName = "gpt-3.5-turbo-1106";
  float lastRequestTime = 0.0f;
  float requestInterval = 1.0f;
  int maxRequestsPerInterval = 5;
  int requestCountInInterval = 0;
  int busyCount = 0;
  engine::Ref<engine::SceneObject> busyOwner;
  // The completions endpoint; empty: the one content/settings.json "chat" names.
  std::string endpointUrl;
  // Simulated seconds the local chat service's answer is taken after (see ChatEndpointIsLocal).
  static constexpr float kLocalAnswerDelay = 0.1f;

  bool IsBusy() const { return busyCount > 0; }
  bool hasApiKey() const { return !apiKey_.empty(); }

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

  // Starts one request and returns at once; `onResult` is called once with the answer.
  void SendMessageToChatGPT(std::vector<ChatAI::Message> conversation, ResultHandler onResult, Tags requestTags,
                            float waitingTime, engine::Ref<engine::SceneObject> owner);
  void SetModelName(std::string name) { modelName = std::move(name); }
  void SetApiKey(std::string key) { apiKey_ = std::move(key); }

  static std::string GetCommandValue(const ChatAI::Message& message, std::string_view key) {
    return ChatAI::Message::GetCommandValue(message, key);
  }
  static std::string GetMessage(const ChatAI::Message& message) { return ChatAI::Message::GetMessage(message); }

  // The conversation a request sends: the tag filter, then one merged system message first.
  static std::vector<ChatAI::Message> BuildRequestMessages(const std::vector<ChatAI::Message>& conversation,
                                                           const Tags& requestTags);
  // The request body: {"model", "messages": [{"role", "content", "tags"}]} in this key order.
  static std::string BuildRequestBody(const std::string& model, const std::vector<ChatAI::Message>& messages);
  // The result of an HTTP answer of `status` with `body` (a 200 without a usable choice is 999).
  static ChatAI::Result ParseAnswer(int status, const std::string& body, const Tags& requestTags);

 private:
  std::string apiKey_;  // secret: memory only, not a designer field

  engine::Routine StartUp();
  engine::Routine RequestRoutine(std::vector<ChatAI::Message> conversation, ResultHandler onResult, Tags requestTags,
                                 float waitingTime, engine::Ref<engine::SceneObject> owner);
};
