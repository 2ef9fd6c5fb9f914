#pragma once
// GsUtility: signed reward sheets (stamp sheets) and their local mirror. Executing a sheet makes
// the backend perform its consume and acquire actions; the game then applies the same actions
// to its local records instead of reading them again. A sheet repeated after the error dialog's
// "retry" carries the same request id, so the backend applies it once.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/backend/core/gift_model.h"
#include "game/backend/core/gs_base.h"

class GsUtility : public GsBase {
 public:
  struct EzConfig {
    std::string Key;
    std::string Value;
  };

  class StampExecuteResult {
   public:
    StampExecuteResult(std::string action, std::string result) : action(std::move(action)), result(std::move(result)) {}
    std::string action;
    std::string result;
    // The result parsed on first use; an empty object for an empty or unreadable text.
    const GsJson& ResultJson() const;

   private:
    mutable std::shared_ptr<GsJson> json_;
  };

  static GsUtility* instance();

  engine::Routine ExecuteStampSheet(std::string stampSheet, bool runJob,
                                    std::function<void(const StampExecuteResult&)> onResult);
  engine::Routine ExecuteStampSheets(std::string stampSheet, bool runJob,
                                     std::function<void(const std::vector<StampExecuteResult>&)> onResults);

  static void RunStampActionLocally(const std::string& action, const std::string& requestJson,
                                    std::vector<Gs2Data::GiftModel>* outGift, const std::string& transactionContext);
  static void RunStampResultsLocally(const std::vector<StampExecuteResult>& stampResults,
                                     std::vector<Gs2Data::GiftModel>* outGift, const std::string& transactionContext);
  static std::optional<std::string> JobScriptNameToStampActionName(const std::string& jobScriptName);
  static std::string ReplaceConfig(std::string request, const std::vector<EzConfig>* config);
  static std::optional<GsJson> JsonToObject(const std::string& text);
  // The request JSON read by a backend request model's FromJson.
  template <class Model>
  static std::optional<Model> RequestToModel(const std::string& request) {
    auto j = JsonToObject(request);
    if (!j) return std::nullopt;
    return Model::FromJson(*j);
  }

  // The error event handed to the sheet runner: reports through OnError.
  void OnStampError(const GsError& error);
};
