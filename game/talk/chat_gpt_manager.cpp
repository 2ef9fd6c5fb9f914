/*
 * Sends conversations to the chat service and returns the outcome through a callback. Start waits
 * for the backend and takes the key and model from its settings. Each send starts a
 * RequestRoutine, which checks the key and the rate count, has the history filtered and merged
 * into a body, watches the worker's transfer and turns its end into a Result. Several routines can
 * be under way at once; they share the rate count and busyCount.
 */
#include "game/talk/chat_gpt_manager.h"

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/time/time.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_version.h"
#include "game/talk/chat_transfer.h"

ENGINE_REGISTER_COMPONENT(ChatGPTManager, "ChatGPTManager");

using ChatAI::Message;
using ChatAI::Result;

void ChatGPTManager::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour::VisitFields(v);
  v("modelName", modelName)("requestInterval", requestInterval)("maxRequestsPerInterval", maxRequestsPerInterval);
  v("endpointUrl", endpointUrl);
}

void ChatGPTManager::Start() { StartRoutine(StartUp()); }

// A request made before the key is set is not queued: RequestRoutine ends it with
// RESPONCE_API_LIMIT.
engine::Routine ChatGPTManager::StartUp() {
  while (!GsManager::IsReady()) co_await engine::NextFrame{};
  const GsVersion::Settings& settings = GsVersion::settings();
  apiKey_ = settings.gptApiKey;
  modelName = settings.gptModelName;
}

void ChatGPTManager::SendMessageToChatGPT(std::vector<Message> conversation, ResultHandler onResult, Tags requestTags,
                                          float waitingTime, engine::Ref<engine::SceneObject> owner) {
  StartRoutine(RequestRoutine(std::move(conversation), std::move(onResult), std::move(requestTags), waitingTime,
                              std::move(owner)));
}

std::vector<Message> ChatGPTManager::BuildRequestMessages(const std::vector<Message>& conversation,
                                                          const Tags& requestTags) {
  // A message passes if either side has no tags or they share one. For a request tagged "message",
  // a text tagged "message" and "calling" goes in and one tagged only "calling" stays out.
  auto passes = [&](const Message& m) {
    if (!requestTags || requestTags->empty() || !m.hasTags()) return true;
    return std::ranges::any_of(*m.tags, [&](const std::string& t) {
      return std::ranges::find(*requestTags, t) != requestTags->end();
    });
  };
  // System texts are merged wherever they stand, so one added in mid-talk still reaches the front
  // of the request. The merged message is sent even when it is empty.
  Message system;
  system.role = Message::ROLE_SYSTEM;
  std::vector<Message> rest;
  bool first = true;
  for (const Message& m : conversation) {
    if (!passes(m)) continue;
    if (m.role == Message::ROLE_SYSTEM) {
      if (!first) system.content += "\n";
      system.content += m.content;
      first = false;
    } else {
      rest.push_back(m);
    }
  }
  std::vector<Message> out;
  out.reserve(rest.size() + 1);
  out.push_back(std::move(system));
  for (Message& m : rest) out.push_back(std::move(m));
  return out;
}

std::string ChatGPTManager::BuildRequestBody(const std::string& model, const std::vector<Message>& messages) {
  using Json = nlohmann::ordered_json;
  // ordered_json keeps keys as they are inserted; plain json would sort them and put messages
  // before model.
  Json list = Json::array();
  for (const Message& m : messages) {
    Json entry = Json::object();
    entry["role"] = m.role;
    entry["content"] = m.content;
    entry["tags"] = m.tags ? Json(*m.tags) : Json(nullptr);
    list.push_back(std::move(entry));
  }
  Json body = Json::object();
  body["model"] = model;
  body["messages"] = std::move(list);
  // A broken UTF-8 sequence in a player's line is replaced rather than failing the request.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result ChatGPTManager::ParseAnswer(int status, const std::string& body, const Tags& requestTags) {
  Result result;
  auto response = ChatAI::ChatGPTResponse::Parse(body);
  if (!response || response->choices.empty()) {
    engine::Log::Warning("ChatGPTManager.Request > answer without a usable choice");
    result.responseCode = Result::RESPONCE_UNDEFINED;
    return result;
  }
  Message message = std::move(response->choices.front().message);
  // The answer takes the request's tags, so once it is in the history it is filtered along with
  // the talk it belongs to.
  message.tags = requestTags;
  result.responseCode = status;
  result.message = std::move(message);
  return result;
}

engine::Routine ChatGPTManager::RequestRoutine(std::vector<Message> conversation, ResultHandler onResult,
                                               Tags requestTags, float waitingTime,
                                               engine::Ref<engine::SceneObject> owner) {
  if (apiKey_.empty() || modelName.empty()) {
    engine::Log::Warning("APIが設定されていません");
    Result refused;
    refused.responseCode = Result::RESPONCE_API_LIMIT;
    if (onResult) onResult(refused);
    co_return;
  }
  float now = engine::Time::time();
  // The gap is measured from the previous request, not from the start of a window. With an
  // interval of 1 and a limit of 5, requests at 10.0, 10.1, 10.2, 10.3 and 10.4 after a pause
  // count 0 to 4 and go out; one at 10.5 counts 5, waits and then starts again from the top.
  if (now - lastRequestTime >= requestInterval) {
    requestCountInInterval = 0;
  } else {
    ++requestCountInInterval;
  }
  lastRequestTime = now;
  if (requestCountInInterval >= maxRequestsPerInterval) {
    engine::Log::Warning("リクエストのレート制限を超えています。一定時間待機後にリトライします。");
    co_await engine::Seconds{requestInterval};
    SendMessageToChatGPT(std::move(conversation), std::move(onResult), std::move(requestTags), waitingTime,
                         std::move(owner));
    co_return;
  }
  ++busyCount;
  busyOwner = owner;

  bool local = endpointUrl.empty() && ChatAI::ChatEndpointIsLocal();
  std::string url = endpointUrl.empty() ? ChatAI::ChatEndpointUrl() : endpointUrl;
  std::string body = BuildRequestBody(modelName, BuildRequestMessages(conversation, requestTags));
  auto transfer = ChatAI::StartChatTransfer(url, apiKey_, std::move(body));
  // The wait blocks the main thread until the worker has finished, so a local answer is taken
  // right after the delay and not on a frame that depends on the worker's speed.
  if (local) {
    co_await engine::Seconds{kLocalAnswerDelay};
    transfer->done.wait(false, std::memory_order_acquire);
  }
  while (!transfer->done.load(std::memory_order_acquire)) co_await engine::NextFrame{};

  Result result;
  if (transfer->transferred && transfer->status >= 200 && transfer->status < 300) {
    result = ParseAnswer(transfer->status, transfer->body, requestTags);
  } else {
    // The error text names the failure only: never the request's headers, so never the key.
    std::string error = transfer->transferred ? "HTTP " + std::to_string(transfer->status) : transfer->error;
    engine::Log::Error("Error: " + error);
    result.responseCode = transfer->transferred ? transfer->status : 0;
  }
  if (onResult) onResult(result);

  // The caller has its answer already; busyCount stays up for waitingTime so that IsBusy covers
  // the time after it.
  if (waitingTime > 0) co_await engine::Seconds{waitingTime};
  --busyCount;
}
