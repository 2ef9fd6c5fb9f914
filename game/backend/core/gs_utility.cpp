/*
 * Sends signed sheets to the backend, gathers what came back as StampExecuteResult values, and can
 * replay those values on the local counters and items. ExecuteStampSheets feeds a queue of sheets
 * one by one to ExecuteStampSheet, which may also run the job queue and reports sheet and job
 * answers through the same callback. Neither routine touches local records: that happens when the
 * results are handed to RunStampResultsLocally, which unpacks lottery prizes and queued jobs into
 * single calls of RunStampActionLocally.
 */
#include "game/backend/core/gs_utility.h"

#include <memory>

#include "engine/core/log.h"
#include "game/backend/core/gs_job.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/core/gs_limit.h"
#include "game/backend/core/gs_mission.h"
#include "game/playerdata/user_gs2.h"

namespace {

std::string Text(const GsJson& j, const char* key) {
  if (!j.is_object()) return {};
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Hands out a reference to a shared empty array when the key is missing or holds another kind, so
// callers can loop over the answer without a check.
const GsJson& Array(const GsJson& j, const char* key) {
  static const GsJson none = GsJson::array();
  if (!j.is_object()) return none;
  auto it = j.find(key);
  return it != j.end() && it->is_array() ? *it : none;
}

void MarkGs2() {
  if (UserGs2* gs2 = UserGs2::instance()) gs2->SetDirty();
}

// Keeps one entry per type and item name: a gift of 2 followed by 3 of the same item leaves one
// entry with count 5.
void MergeGift(std::vector<Gs2Data::GiftModel>& gifts, const Gs2Data::GiftModel& gift) {
  for (auto& g : gifts)
    if (g.type == gift.type && g.itemName == gift.itemName) {
      g.count += gift.count;
      return;
    }
  gifts.push_back(gift);
}

}  // namespace

// The parsed object is cached, so a change to the public result text after the first call has no
// effect here. Copies made after that call share the same object.
const GsJson& GsUtility::StampExecuteResult::ResultJson() const {
  if (!json_) {
    auto parsed = JsonToObject(result);
    json_ = std::make_shared<GsJson>(parsed && parsed->is_object() ? *parsed : GsJson::object());
  }
  return *json_;
}

GsUtility* GsUtility::instance() {
  GsManager* m = GsManager::hasInstance() ? GsManager::instance() : nullptr;
  return m ? &m->utility : nullptr;
}

void GsUtility::OnStampError(const GsError& error) { OnError(error); }

// An empty sheet or an absent client ends the routine without calling onResult. With runJob set,
// onResult may run several times: once for the sheet and again for each job whose script name can
// be mapped.
engine::Routine GsUtility::ExecuteStampSheet(std::string stampSheet, bool runJob,
                                             std::function<void(const StampExecuteResult&)> onResult) {
  if (stampSheet.empty()) co_return;
  // One request id for the sheet and its repetitions: a sheet whose answer was lost is not
  // applied again when the player retries.
  const std::string requestId = svc::backend::Client::NewRequestId();
  do {
    retryRequest = false;
    if (!gs2()) co_return;
    svc::backend::CallOptions o;
    o.requestId = requestId;
    GsCall call = gs2()->distributor().runStampSheet(
        {{"namespaceName", GsSetting::commonNamespaceName}, {"stampSheet", stampSheet},
         {"keyId", setting().stampEncryptionKeyId}},
        std::move(o));
    engine::Until answered{[call] { return call.done(); }};
    co_await answered;
    const GsResult& r = call.result();
    if (r.ok()) {
      const std::string action = Text(r.value(), "Action");
      const std::string result = Text(r.value(), "Result");
      engine::Log::Info("Stamp結果 > task:" + action + " result:" + result);
      if (onResult) onResult(StampExecuteResult(action, result));
    } else {
      OnStampError(r.error());
    }
    // The answer is judged only after any error dialog has closed, because retryRequest is read at
    // the end of the loop and cleared again at its start.
    co_await engine::NextFrame{};
    engine::While shown{[] { return isErrorDisplayed(); }};
    co_await shown;
  } while (retryRequest);
  // A sheet that ended in error must not go on to the job queue.
  if (isError() || !runJob) co_return;
  GsJob* job = GsJob::instance();
  if (!job) co_return;
  GsJob::ResultHandler handler = [onResult](const GsJob::JobRunResult& r) {
    auto action = JobScriptNameToStampActionName(r.scriptName);
    if (action && onResult) onResult(StampExecuteResult(*action, r.result));
  };
  // Both names have a mapping in JobScriptNameToStampActionName. A script added here without one
  // there would be dropped by the handler above.
  std::vector<std::string> reports{"execute_mission_increase_counter_by_user_id", "execute_lottery_draw_by_user_id"};
  co_await job->RunJobQueue(handler, reports);
}

engine::Routine GsUtility::ExecuteStampSheets(std::string stampSheet, bool runJob,
                                              std::function<void(const std::vector<StampExecuteResult>&)> onResults) {
  auto results = std::make_shared<std::vector<StampExecuteResult>>();
  auto pending = std::make_shared<std::vector<std::string>>(std::vector<std::string>{stampSheet});
  // A result that carries a sheet with autoRunStampSheet false is a follow-up the game must run
  // itself. If sheet A answers with sheet B and false, B joins the queue and the loop below makes
  // a second pass; with true or no flag, B is left alone.
  std::function<void(const StampExecuteResult&)> handler = [results, pending](const StampExecuteResult& r) {
    results->push_back(r);
    const GsJson& j = r.ResultJson();
    auto sheet = j.find("stampSheet");
    auto autoRun = j.find("autoRunStampSheet");
    if (sheet != j.end() && sheet->is_string() && autoRun != j.end() && autoRun->is_boolean() && !autoRun->get<bool>())
      pending->push_back(sheet->get<std::string>());
  };
  while (!pending->empty()) {
    std::string next = pending->front();
    pending->erase(pending->begin());
    co_await ExecuteStampSheet(next, runJob, handler);
    if (isError()) break;
  }
  // Reached after an error too, so the caller gets the results gathered before the failure,
  // possibly none.
  if (onResults) onResults(*results);
}

// The two counter actions return early and never add to outGift. Anything else is tried as a
// consume and as an acquire item, and only acquired items are merged into outGift, which may be
// null. An unreadable request or an unknown counter changes nothing.
void GsUtility::RunStampActionLocally(const std::string& action, const std::string& requestJson,
                                      std::vector<Gs2Data::GiftModel>* outGift, const std::string& transactionContext) {
  if (action == "Gs2Limit:CountUpByUserId") {
    auto r = JsonToObject(requestJson);
    if (!r) return;
    GsLimit::CounterData* data = GsLimit::instance().GetCounterData(Text(*r, "limitName"));
    GsLimit::EzCounter* c = data ? data->GetCounter(Text(*r, "counterName")) : nullptr;
    if (!c) return;
    c->count += Gs2Data::GiftModel::ToInt(*r, "countUpValue");
    c->onChangeCounter.Invoke();
    MarkGs2();
    return;
  }
  if (action == "Gs2Mission:IncreaseCounterByUserId") {
    auto r = JsonToObject(requestJson);
    if (!r) return;
    if (GsMission::MissionCounter* c = GsMission::instance().GetCounter(Text(*r, "counterName"))) {
      c->AddValue(Gs2Data::GiftModel::ToInt(*r, "value"));
      MarkGs2();
    }
    return;
  }
  if (auto consumed = Gs2Data::GiftModel::GetConsumeItem(action, requestJson)) consumed->ConsumeItem();
  if (auto acquired = Gs2Data::GiftModel::GetAcquireItem(action, requestJson)) {
    acquired->AcquireItem(transactionContext);
    if (outGift) MergeGift(*outGift, *acquired);
  }
}

// A queued mission job is counted from the arguments in the push result. The job's own mission
// result, which ExecuteStampSheet also reports, matches neither branch, so the counter isn't
// raised twice. A job's lottery result does match the first branch, and its prizes are applied
// from there.
void GsUtility::RunStampResultsLocally(const std::vector<StampExecuteResult>& stampResults,
                                       std::vector<Gs2Data::GiftModel>* outGift, const std::string& transactionContext) {
  for (const auto& r : stampResults) {
    if (r.action == "Gs2Lottery:DrawByUserId") {
      for (const auto& prize : Array(r.ResultJson(), "items"))
        for (const auto& a : Array(prize, "acquireActions"))
          RunStampActionLocally(Text(a, "action"), Text(a, "request"), outGift, transactionContext);
    } else if (r.action == "Gs2JobQueue:PushByUserId") {
      for (const auto& job : Array(r.ResultJson(), "items")) {
        auto name = GsJob::ScriptIdToName(Text(job, "scriptId"));
        auto action = name ? JobScriptNameToStampActionName(*name) : std::nullopt;
        if (action) RunStampActionLocally(*action, Text(job, "args"), outGift, transactionContext);
      }
    }
  }
}

std::optional<std::string> GsUtility::JobScriptNameToStampActionName(const std::string& jobScriptName) {
  if (jobScriptName == "execute_mission_increase_counter_by_user_id") return "Gs2Mission:IncreaseCounterByUserId";
  if (jobScriptName == "execute_lottery_draw_by_user_id") return "Gs2Lottery:DrawByUserId";
  return std::nullopt;
}

std::string GsUtility::ReplaceConfig(std::string request, const std::vector<EzConfig>* config) {
  if (!config) return request;
  for (const auto& c : *config) {
    const std::string placeholder = "#{" + c.Key + "}";
    // The search resumes behind the inserted value, so a value that contains its own placeholder
    // can't loop forever. With key slot and value 3, the seven characters #{slot} become 3 and the
    // search goes on one character later.
    for (std::size_t at = request.find(placeholder); at != std::string::npos;
         at = request.find(placeholder, at + c.Value.size()))
      request.replace(at, placeholder.size(), c.Value);
  }
  return request;
}

// Returns whatever kind of JSON the text holds, arrays and numbers included, so a caller that
// needs an object must check for it, as ResultJson and Text do.
std::optional<GsJson> GsUtility::JsonToObject(const std::string& text) {
  if (text.empty()) return std::nullopt;
  auto j = GsJson::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}
