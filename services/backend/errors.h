#pragma once
// Declared error codes, their wire form ("<service>.<operation>.error.<code>") and the SDK's
// BackendError. Network-class failures carry no request errors and no "error." so the game's
// guard retries them; their texts start with one of two fixed markers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/backend/json_util.h"

namespace svc::backend {

enum class ErrorCode {
  notFound,
  duplicate,
  offline,
  require,
  badRequest,
  unauthorized,
  forbidden,
  insufficient,
  limitExceeded,
  unavailable,
  expired,
  invalidSignature,
  invalidReceipt,
  conflict,
};

const char* ErrorCodeName(ErrorCode code);
std::optional<ErrorCode> ErrorCodeFromName(std::string_view name);
int HttpStatusFor(ErrorCode code);

// {"errors":[{"component":"<service>","message":"<service>.<operation>.error.<code>"}]}
Json DeclaredErrorBody(std::string_view service, std::string_view operation, ErrorCode code);

// The two markers the game's retry logic looks for.
inline constexpr std::string_view kNoInternetMarker = "NoInternetConnectionException";
inline constexpr std::string_view kRequestErrorMarker = "Gs2.Core.Model.RequestError[]";

// Fixed detail words, so no request value ever reaches an error text.
std::string NoInternetText(std::string_view detail);    // "NoInternetConnectionException: <detail>"
std::string RequestErrorText(std::string_view detail);  // "Gs2.Core.Model.RequestError[] <detail>"

struct RequestError {
  std::string component;
  std::string message;
};

class BackendError {
 public:
  BackendError() = default;
  // From a declared error body; a body without a readable error list becomes a
  // RequestError-class failure.
  static BackendError FromDeclared(const Json& body, int status = 400);
  static BackendError Declared(std::string_view service, std::string_view operation,
                               ErrorCode code);
  static BackendError NoInternet(std::string_view detail);
  static BackendError RequestFailure(std::string_view detail, int status = 0);

  const std::vector<RequestError>& requestErrors() const { return errors_; }
  // Declared: the error list as JSON text. Network class: the marker text.
  std::string message() const;
  int status() const { return status_; }
  // First request error's message ends with "error." + code.
  bool IsErrorWith(std::string_view code) const;
  bool IsErrorWith(ErrorCode code) const { return IsErrorWith(ErrorCodeName(code)); }
  // Message contains "error." (a declared error).
  bool IsDeclared() const;
  bool IsNetworkError() const;

 private:
  std::vector<RequestError> errors_;
  std::string text_;  // network-class text; empty for declared errors
  int status_ = 0;
};

}  // namespace svc::backend
