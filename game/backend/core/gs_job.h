#pragma once
// GsJob: server scripts through the player's job queue. Every change of player state that the
// backend must vouch for and no ready-made operation covers is a script: the game pushes jobs
// (script id plus argument JSON, keys in a fixed order) into the queue, runs it job by job until
// it is empty and mirrors each result into the local records. The known scripts live in the
// player's backend cache, read once at login. A job left in the queue by an interrupted run is
// handed by the next run to the standard handler of its script (or logged), never dropped.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/backend/core/custom_client.h"
#include "game/backend/core/gift_model.h"
#include "game/backend/core/gs_base.h"

class ItemCollection;

class GsJob : public GsBase {
 public:
  struct ScriptData {
    std::string name;
    std::string scriptId;
    template <class V> void Fields(V& v) {
      v("name", name);
      v("scriptId", scriptId);
    }
  };

  class JobRunResult {
   public:
    JobRunResult(std::string scriptName, std::string result)
        : scriptName(std::move(scriptName)), result(std::move(result)) {}
    std::string scriptName;
    std::string result;
    // The result parsed on first use; an empty object for an empty or unreadable text.
    const GsJson& ResultJson() const;

   private:
    mutable std::shared_ptr<GsJson> json_;
  };

  using JobEntry = Gs2JobQueue::JobEntry;
  using ResultHandler = std::function<void(const JobRunResult&)>;

  static constexpr int MaxExp = 1000;
  static constexpr int successStatus = 200;
  static constexpr const char* pushByUserIdScriptName = "execute_job_queue_push_by_user_id";

  static GsJob* instance();
  static std::vector<ScriptData>* scriptList();

  engine::Routine Initalize();
  engine::Routine ListScript(std::function<void(const GsJson&)> onResult);
  engine::Routine Push(std::vector<JobEntry> jobs);
  // Runs the queue until it is empty. Results of the scripts in `handledScripts` go to
  // onJobResult; any other job (one an interrupted run left behind) goes to its script's
  // standard handler.
  engine::Routine RunJobQueue(ResultHandler onJobResult, std::vector<std::string> handledScripts);

  static std::optional<JobEntry> CreateJobEntry(const std::string& scriptName, const GsJson& args, int maxTryCount);
  static std::optional<JobEntry> CreateAddMissionCounterJob(const std::string& counterName, int addValue);
  static std::optional<JobEntry> CreateSetMissionCounterJob(const std::string& counterName, int value);
  static std::optional<std::string> ScriptIdToName(const std::string& scriptId);
  static std::optional<GsJson> GetPushByUserIdRequest(const std::string& action, const std::string& requestJson);
  // A run's body when it ran with status 200 and its script id contains scriptId.
  static std::optional<GsJson> ToBody(const GsJson& runResult, const std::string& scriptId);
  static bool IsErrorStatus(const GsJson& runResult);

  // The shared handler of the mission counter scripts.
  static void OnJobResult(const JobRunResult& jobResult);
  // The standard local effect of each script's result (what a routine of that script applies).
  static void ApplyJobResult(const JobRunResult& jobResult);

  // ---- job routines ----
  engine::Routine AcquireItem(std::string itemName, int acquireCount);
  engine::Routine ConsumeItems(std::string inventoryName, const ItemCollection* collection);
  engine::Routine AddMissionCounter(std::string counterName, int addValue);
  engine::Routine SetSingleLevelAchievement(int level, int newFlag);
  // additionalJobs appends the caller's jobs to the list pushed with "AddExp".
  engine::Routine AddExp(int addExp, std::function<void(std::vector<JobEntry>&)> additionalJobs);
  engine::Routine DeleteLimitCounter(std::string limitName, std::string counterName);
  engine::Routine DrawTresureboxLottery(std::function<void(const std::vector<Gs2Data::GiftModel>&)> onResult,
                                        std::string lotteryName, int count);
  engine::Routine DeleteAccount(std::function<void()> onComplated);

 private:
  // Push, stop on error, run with the handler; false when the manager went into the error state.
  engine::Routine PushAndRun(std::vector<JobEntry> jobs, ResultHandler onJobResult,
                             std::vector<std::string> handledScripts, std::shared_ptr<bool> ok);
};
