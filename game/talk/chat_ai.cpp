/*
 * Parse turns the service's JSON body into messages, and each message's content is then split into
 * command values and spoken text. For "<pose: wave> Hello", GetCommandValue gives "wave" for the
 * key "pose" and GetMessage gives "Hello".
 */
#include "game/talk/chat_ai.h"

#include <regex>

#include <nlohmann/json.hpp>

#include "game/core/string_helper.h"

namespace ChatAI {
namespace {

std::string Trim(std::string_view text) {
  const char* space = " \t\r\n\f\v";
  size_t begin = text.find_first_not_of(space);
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(space);
  return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

std::string Message::GetCommandValue(const Message& message, std::string_view key) {
  // The marker includes the colon and one space, so a longer key that merely starts with the same
  // letters does not match.
  std::string marker = "<" + std::string(key) + ": ";
  size_t at = message.content.find(marker);
  if (at == std::string::npos) return {};
  size_t from = at + marker.size();
  size_t close = message.content.find('>', from);
  if (close == std::string::npos) return {};
  return Trim(std::string_view(message.content).substr(from, close - from));
}

std::string Message::GetMessage(const Message& message) {
  // The lazy match ends at the first closing bracket, so text between two tags survives.
  static const std::regex commandTag(R"(<\w+:\s*.*?>)");
  std::string text = std::regex_replace(message.content, commandTag, "");
  return StringHelper::RemoveQuotes(Trim(text));
}

std::optional<ChatGPTResponse> ChatGPTResponse::Parse(std::string_view body) {
  using Json = nlohmann::json;
  // The last argument turns exceptions off; malformed input comes back as a discarded value.
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  ChatGPTResponse response;
  auto choices = j.find("choices");
  // An object without "choices" yields an empty list, not nullopt, so callers must also check for
  // emptiness.
  if (choices == j.end()) return response;
  if (!choices->is_array()) return std::nullopt;
  for (const Json& c : *choices) {
    if (!c.is_object()) return std::nullopt;
    auto m = c.find("message");
    if (m == c.end() || !m->is_object()) return std::nullopt;
    Choice choice;
    auto role = m->find("role");
    auto content = m->find("content");
    if (role != m->end() && !role->is_string()) return std::nullopt;
    // A null content is accepted and leaves the message empty.
    if (content != m->end() && !content->is_string() && !content->is_null()) return std::nullopt;
    if (role != m->end()) choice.message.role = role->get<std::string>();
    if (content != m->end() && content->is_string()) choice.message.content = content->get<std::string>();
    response.choices.push_back(std::move(choice));
  }
  return response;
}

}  // namespace ChatAI
