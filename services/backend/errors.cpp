/*
 * Maps error codes to wire names, HTTP statuses and JSON bodies, and builds the BackendError
 * values that callers inspect. One table drives the name, the status and the reverse lookup. The
 * factories fill either the list of request errors or a fixed text, and message() turns whichever
 * is set into one string, which IsDeclared and IsNetworkError search. Declared builds a JSON body
 * and reads it back through FromDeclared, so a locally made error equals one parsed from an
 * answer.
 */
#include "services/backend/errors.h"

#include <array>

namespace svc::backend {
namespace {

struct CodeInfo {
  ErrorCode code;
  const char* name;
  int status;
};

// The size is written by hand: a new ErrorCode needs a row here and a larger count. A code without
// a row falls back to "badRequest" and 400, and a spare row would hold a null name that the string
// comparison cannot take.
constexpr std::array<CodeInfo, 14> kCodes = {{
    {ErrorCode::notFound, "notFound", 404},
    {ErrorCode::duplicate, "duplicate", 409},
    {ErrorCode::offline, "offline", 409},
    {ErrorCode::require, "require", 400},
    {ErrorCode::badRequest, "badRequest", 400},
    {ErrorCode::unauthorized, "unauthorized", 401},
    {ErrorCode::forbidden, "forbidden", 403},
    {ErrorCode::insufficient, "insufficient", 409},
    {ErrorCode::limitExceeded, "limitExceeded", 409},
    {ErrorCode::unavailable, "unavailable", 409},
    {ErrorCode::expired, "expired", 410},
    {ErrorCode::invalidSignature, "invalidSignature", 400},
    {ErrorCode::invalidReceipt, "invalidReceipt", 400},
    {ErrorCode::conflict, "conflict", 409},
}};

}  // namespace

const char* ErrorCodeName(ErrorCode code) {
  for (const auto& c : kCodes)
    if (c.code == code) return c.name;
  return "badRequest";
}

std::optional<ErrorCode> ErrorCodeFromName(std::string_view name) {
  for (const auto& c : kCodes)
    if (name == c.name) return c.code;
  return std::nullopt;
}

int HttpStatusFor(ErrorCode code) {
  for (const auto& c : kCodes)
    if (c.code == code) return c.status;
  return 400;
}

// For service "money", operation "withdraw" and insufficient, the message is
// "money.withdraw.error.insufficient", which is the tail IsErrorWith looks for.
Json DeclaredErrorBody(std::string_view service, std::string_view operation, ErrorCode code) {
  Json e = Json::object();
  e["component"] = std::string(service);
  e["message"] = std::string(service) + "." + std::string(operation) + ".error." +
                 ErrorCodeName(code);
  Json body = Json::object();
  body["errors"] = Json::array({e});
  return body;
}

std::string NoInternetText(std::string_view detail) {
  return std::string(kNoInternetMarker) + ": " + std::string(detail);
}

std::string RequestErrorText(std::string_view detail) {
  return std::string(kRequestErrorMarker) + " " + std::string(detail);
}

BackendError BackendError::FromDeclared(const Json& body, int status) {
  BackendError e;
  e.status_ = status;
  if (body.is_object()) {
    auto it = body.find("errors");
    if (it != body.end() && it->is_array()) {
      for (const auto& item : *it) {
        auto component = GetString(item, "component");
        auto message = GetString(item, "message");
        // Entries lacking either string are skipped, so one readable entry is enough to count as
        // declared.
        if (component && message) e.errors_.push_back({*component, *message});
      }
    }
  }
  // A body that is no object, an empty list and a list without a usable entry all end here. The
  // status passed in is kept.
  if (e.errors_.empty()) e.text_ = RequestErrorText("unreadable answer");
  return e;
}

BackendError BackendError::Declared(std::string_view service, std::string_view operation,
                                    ErrorCode code) {
  return FromDeclared(DeclaredErrorBody(service, operation, code), HttpStatusFor(code));
}

BackendError BackendError::NoInternet(std::string_view detail) {
  BackendError e;
  e.text_ = NoInternetText(detail);
  return e;
}

BackendError BackendError::RequestFailure(std::string_view detail, int status) {
  BackendError e;
  e.text_ = RequestErrorText(detail);
  e.status_ = status;
  return e;
}

std::string BackendError::message() const {
  // The text wins when set. With neither text nor errors the result is an empty JSON array.
  if (!text_.empty()) return text_;
  Json list = Json::array();
  for (const auto& r : errors_) {
    Json item = Json::object();
    item["component"] = r.component;
    item["message"] = r.message;
    list.push_back(item);
  }
  return Dump(list);
}

bool BackendError::IsErrorWith(std::string_view code) const {
  if (errors_.empty()) return false;
  const std::string& m = errors_.front().message;
  std::string suffix = "error." + std::string(code);
  // The size test comes first because the subtraction would wrap for a message shorter than the
  // suffix.
  return m.size() >= suffix.size() && m.compare(m.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool BackendError::IsDeclared() const { return message().find("error.") != std::string::npos; }

bool BackendError::IsNetworkError() const {
  std::string m = message();
  return m.find(kNoInternetMarker) != std::string::npos ||
         m.find(kRequestErrorMarker) != std::string::npos;
}

}  // namespace svc::backend
