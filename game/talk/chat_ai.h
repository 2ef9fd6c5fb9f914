#pragma once
// The shared types of the park talk: one conversation entry with its command tags ("<key: value>"
// in a reply), the result handed to a caller, and the service's answer body.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ChatAI {

struct Message {
  static constexpr std::string_view ROLE_SYSTEM = "system";
  static constexpr std::string_view ROLE_USER = "user";
  static constexpr std::string_view ROLE_ASSISTANT = "assistant";

  // The labels that choose which requests carry this message; none means every request.
  std::optional<std::vector<std::string>> tags;
  std::string role;
  std::string content;

  bool hasTags() const { return tags && !tags->empty(); }
  std::string GetCommandValue(std::string_view key) const { return GetCommandValue(*this, key); }
  std::string GetPose() const { return GetCommandValue("pose"); }
  std::string GetMessage() const { return GetMessage(*this); }

  // The trimmed value of the first "<key: value>" in the content; empty when there is none.
  static std::string GetCommandValue(const Message& message, std::string_view key);
  // The content without its command tags, trimmed, without enclosing quotes.
  static std::string GetMessage(const Message& message);
};

struct Result {
  static constexpr std::int64_t RESPONCE_SUCCESS = 200;
  static constexpr std::int64_t RESPONCE_API_LIMIT = 429;
  static constexpr std::int64_t RESPONCE_UNDEFINED = 999;

  std::int64_t responseCode = RESPONCE_UNDEFINED;
  std::optional<Message> message;
  bool IsPresetUsed = false;

  bool IsSuccess() const { return responseCode == RESPONCE_SUCCESS; }
  bool IsError() const { return !IsSuccess(); }
  bool IsErrorApiLimit() const { return responseCode == RESPONCE_API_LIMIT; }
  bool IsUndefined() const { return responseCode == RESPONCE_UNDEFINED; }
};

struct Choice {
  Message message;
};

struct ChatGPTResponse {
  std::vector<Choice> choices;
  // None when the body is not JSON or not an answer of this shape (unknown keys are ignored).
  static std::optional<ChatGPTResponse> Parse(std::string_view body);
};

}  // namespace ChatAI
