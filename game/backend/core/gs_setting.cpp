/*
 * Holds the backend names and client settings as a component, and builds the ranking and counter
 * names that depend on the running season. On enabling, the component fills its blank fields from
 * the "settings" resource and then becomes the one that instance() returns. Until then, and after
 * it is destroyed, instance() gives a fallback object instead. Season names come from GsSchedule
 * at each call, so the built names change with the season.
 */
#include "game/backend/core/gs_setting.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/ref.h"
#include "engine/core/resources.h"
#include "engine/text/format.h"
#include "game/backend/core/gs_schedule.h"

ENGINE_REGISTER_COMPONENT(GsSetting, "GsSetting");

namespace {

engine::Ref<GsSetting> gEnabled;

// Empty both between seasons and while no schedule exists, so the names built from it then lack
// their season part.
std::string CurrentSeason() {
  GsSchedule* schedule = GsSchedule::instance();
  return schedule ? schedule->CurrentSeasonName() : std::string();
}

void FillFrom(const engine::Json& section, const char* key, std::string& field) {
  // A value already in the component wins over the resource; only blank fields are filled. A
  // missing key or a value that is not a string leaves the field blank without a log entry.
  if (!field.empty()) return;
  auto it = section.find(key);
  if (it != section.end() && it->is_string()) field = it->get<std::string>();
}

}  // namespace

GsSetting& GsSetting::instance() {
  if (GsSetting* s = gEnabled.get()) return *s;
  // The fallback is built on first use and shared by later calls. It does not go through OnEnable
  // here, so it lacks the deployment values; hasInstance tells the two cases apart.
  static GsSetting defaults;
  return defaults;
}

bool GsSetting::hasInstance() { return static_cast<bool>(gEnabled); }

std::string GsSetting::currentSeasonMissionCounterName() const {
  // With a base of "point" and season "s1" this gives "point_s1"; without a season it gives
  // "point_", still with the underscore.
  return experienceSeasonPointName + "_" + CurrentSeason();
}
std::string GsSetting::currentSeasonPointRankingName() const { return GetSeasonPointRankingName(CurrentSeason()); }
std::string GsSetting::currentChallengeRnakingName() const { return GetSeasonChallengeRankingName(CurrentSeason()); }
std::string GsSetting::GetSeasonPointRankingName(const std::string& seasonName) const {
  return engine::text::Format(rankingSeasonPointBaseName, seasonName);
}
std::string GsSetting::GetSeasonChallengeRankingName(const std::string& seasonName) const {
  return engine::text::Format(rankingChallengeBaseName, seasonName);
}

void GsSetting::ApplyDeploymentSettings() {
  auto settings = engine::Resources::LoadJson("settings");
  // The checks run in this order because the section may be indexed only once it is known to
  // exist. On failure the fields keep the values they had.
  if (!settings || !settings->contains("backend") || !(*settings)["backend"].is_object()) {
    engine::Log::Error("GsSetting.ApplyDeploymentSettings > settings.json has no \"backend\" section");
    return;
  }
  const engine::Json& backend = (*settings)["backend"];
  // The client pair is chosen by the deployment name, while the names filled further down are
  // shared by all deployments and sit directly in the backend section. An unknown deployment is
  // therefore logged but does not stop those from being filled.
  if (auto it = backend.find(deployment); it != backend.end() && it->is_object()) {
    FillFrom(*it, "clientId", clientId);
    FillFrom(*it, "clientSecret", clientSecret);
  } else {
    engine::Log::Error("GsSetting.ApplyDeploymentSettings > no client pair \"" + deployment + "\"");
  }
  FillFrom(backend, "accountNamespaceName", accountNamespaceName);
  FillFrom(backend, "accountEncryptionKeyId", accountEncryptionKeyId);
  FillFrom(backend, "stampEncryptionKeyId", stampEncryptionKeyId);
  FillFrom(backend, "gatewayNamespaceName", gatewayNamespaceName);
}

void GsSetting::OnEnable() {
  // The settings are applied before the component is published, so callers of instance() don't get
  // it with fields still waiting to be filled.
  ApplyDeploymentSettings();
  gEnabled = this;
}

void GsSetting::OnDestroy() {
  // If another component was enabled later, it has taken over gEnabled, and destroying this one
  // must not clear it.
  if (gEnabled.get() == this) gEnabled = nullptr;
}

void GsSetting::VisitFields(engine::FieldVisitor& v) {
  // The base class visits its own fields first. The strings are the keys under which the visitor
  // sees each field, so renaming one changes the key that stored data must match.
  Behaviour::VisitFields(v);
  v("emptySeasonName", emptySeasonName)("clientId", clientId)("clientSecret", clientSecret);
  v("accountNamespaceName", accountNamespaceName)("accountEncryptionKeyId", accountEncryptionKeyId);
  v("gatewayNamespaceName", gatewayNamespaceName)("inboxMatchingNamespaceName", inboxMatchingNamespaceName);
  v("stampEncryptionKeyId", stampEncryptionKeyId)("experienceSeasonPointName", experienceSeasonPointName);
  v("missionSingleNamespaceName", missionSingleNamespaceName)("missionSingleGroupName", missionSingleGroupName);
  v("questGroupProgressName", questGroupProgressName)("rankingSeasonPointBaseName", rankingSeasonPointBaseName);
  v("rankingChallengeBaseName", rankingChallengeBaseName)("rankingEventRankName", rankingEventRankName);
  v("dailyRouletteScheduleName", dailyRouletteScheduleName);
  v("schedule_Event_2023_EndOfWinter", schedule_Event_2023_EndOfWinter);
  v("schedule_Event_2023_EndOfWinter_Exchange", schedule_Event_2023_EndOfWinter_Exchange);
  v("buildVersion", buildVersion)("localVersion", localVersion)("bundleVersion", bundleVersion);
  v("product_iOSAppId", product_iOSAppId)("product_androidPackageId", product_androidPackageId);
  v("deployment", deployment);
}
