// UserInfo, UserItems, UserGs2, UserPlayStatus and ChatAIData: the five saved records.
#include <algorithm>
#include <limits>

#include "engine/core/log.h"
#include "engine/math/random.h"
#include "engine/platform/credential_store.h"
#include "engine/platform/preferences.h"
#include "engine/text/utf.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_setting.h"
#include "game/core/date_string.h"
#include "game/core/debug_object.h"
#include "game/core/id_generator.h"
#include "game/core/string_helper.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/equipment_objs.h"
#include "game/playerdata/ingame_mode_rules.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/text_hash.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/user_item_condition.h"
#include "game/playerdata/user_items.h"
#include "game/playerdata/user_manager.h"
#include "game/playerdata/user_play_status.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/input_controls.h"
#include "game/presentation/scene_loader.h"

// ---- UserInfo ----------------------------------------------------------------------------------

void UserSetting::Apply() const {
  // Without an audio manager the volumes stay in the setting and are not applied by this call.
  if (AudioManager* audio = AudioManager::instance()) audio->ApplyVolume(*this);
}

namespace {
// The camera slide pad sits below the player data; it reads the player's rate through this hook.
// Reading it never creates the user data: before the records are loaded the rate is 1.
const bool kCameraRateHook = [] {
  // hasInstance is asked first because instance() would create the manager. The info pointer is
  // tested as well, since the manager sets its instance before it has found its records.
  InputCtrlSlide::cameraControlRate = [] {
    return UserManager::hasInstance() && UserManager::instance()->info()
               ? UserManager::instance()->info()->setting.cameraControlRate
               : 1.0f;
  };
  return true;
}();
}  // namespace

// Null without an engine runtime or when the manager lacks this record. The first call can create
// the manager and load all five records. The object belongs to the manager, so the pointer must
// not be deleted or kept past the manager's Destroy.
UserInfo* UserInfo::instance() {
  UserManager* m = UserManager::instance();
  return m ? m->info() : nullptr;
}

// Tags are removed before storing, and listeners receive the cleaned name rather than the
// argument.
void UserInfo::SetPlayerName(const std::string& name) {
  playerName = StringHelper::RemoveTagsFromText(name);
  SetDirty();
  onChangePlayerName.Invoke(playerName);
}

// Cleans the name again because a loaded playerName comes from the save without passing through
// SetPlayerName.
std::string UserInfo::displayedPlayerName() const { return StringHelper::RemoveTagsFromText(playerName); }

ImageAsset* UserInfo::GetFlagIcon(const std::string& countryCode) {
  return CollectionData::instance().flagCollection.Find<ImageAsset>(countryCode, "none");
}

void UserInfo::GenerateFlagIcons() {
  CollectionData& c = CollectionData::instance();
  // Makes later calls cheap and keeps a collection that is already filled. If the atlas is
  // missing, the collection stays empty and a later call tries again.
  if (!c.flagCollection.objects.empty()) return;
  ImageAtlas* atlas = c.dataCollection.Find<ImageAtlas>("flags");
  if (!atlas) return;
  std::vector<std::shared_ptr<ImageAsset>> images;
  for (const auto& i : atlas->images)
    if (i) images.push_back(i);
  // Sorts by name, then moves "none" to the front. Both steps are stable, so the rest stays in
  // order: jp, none, fr becomes fr, jp, none and then none, fr, jp.
  std::stable_sort(images.begin(), images.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
  std::stable_partition(images.begin(), images.end(), [](const auto& i) { return i->name == "none"; });
  ObjectCollection flags;
  for (const auto& i : images) {
    std::string id = i->name;
    const std::string clone = "(Clone)";
    // Cuts the suffix off the id, so "fr(Clone)" is stored as "fr". The length is tested first
    // because the unsigned subtraction would wrap around for a shorter name.
    if (id.size() >= clone.size() && id.compare(id.size() - clone.size(), clone.size(), clone) == 0)
      id.erase(id.size() - clone.size());
    flags.objects.push_back({id, i});
  }
  c.flagCollection = std::move(flags);
}

void UserInfo::Reset() {
  SetDirty();
  playerName = "Player";
  setting = UserSetting{};
  // Applied at once so that the audio follows the default settings without waiting for the next
  // load.
  setting.Apply();
}

void UserInfo::LoadLocal() {
  Load(backupKey(), *this);
  // Must follow Load, as it passes on the values just read.
  setting.Apply();
}

// ---- UserItems ---------------------------------------------------------------------------------

bool UserItems::ItemData::IsExpired() const { return DateString::IsExpired(_expiresAt); }

UserItems* UserItems::instance() {
  UserManager* m = UserManager::instance();
  return m ? m->items() : nullptr;
}

UserItems::ItemGroupData* UserItems::ItemGroup::FindGroup(const std::string& groupId) {
  for (auto& g : groupList)
    if (g.groupId == groupId) return &g;
  return nullptr;
}

std::string UserItems::ItemGroup::GetSelectId(const std::string& groupId) const {
  for (const auto& g : groupList)
    if (g.groupId == groupId) return g.selectId;
  return {};
}

void UserItems::ItemGroup::UpdateGroup(const std::string& groupId, const std::string& selectId) {
  // Updating in place keeps a single entry per group, which matters because FindGroup and
  // GetSelectId stop at the first match.
  if (ItemGroupData* g = FindGroup(groupId)) {
    g->selectId = selectId;
    return;
  }
  groupList.push_back({groupId, selectId});
}

std::vector<std::string> UserItems::equipEmoteList() const {
  std::vector<std::string> out;
  for (const auto& e : equipEmotes)
    if (!e.empty()) out.push_back(e);
  return out;
}

// Returns the first live entry with this id, or null. An expired entry does not hide a live one
// further down the list.
UserItems::ItemData* UserItems::FindItem(std::vector<ItemData>& list, const std::string& id) {
  for (auto& d : list)
    if (d.id == id && d.IsLive()) return &d;
  return nullptr;
}

int UserItems::NbOfItem(std::vector<ItemData>& list, const std::string& id) {
  const ItemData* d = FindItem(list, id);
  if (!d) return 0;
  // Both numbers come from the save file; their difference is kept in range.
  const std::int64_t n = static_cast<std::int64_t>(d->count()) - d->consume();
  // The subtraction is done in 64 bits, where two int values cannot overflow, and then clamped
  // back to int.
  return static_cast<int>(std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void UserItems::OrganizeItems(std::vector<ItemData>& list) {
  // Drops entries that are expired or have a count of 0 or less. A stack that is used up but not
  // expired stays, and with it its spent count.
  auto it = std::remove_if(list.begin(), list.end(), [](const ItemData& d) { return !d.IsLive(); });
  // With nothing to drop the record is not marked, so a tidy-up alone causes no needless write.
  if (it == list.end()) return;
  list.erase(it, list.end());
  SetDirty();
}

void UserItems::AddItem(std::vector<ItemData>& list, const std::string& id, int count, std::int64_t expiresAt) {
  // Has to come first: FindItem ignores a dead entry, so without the clean-up a new entry would be
  // added beside the old one with the same id.
  OrganizeItems(list);
  if (ItemData* d = FindItem(list, id)) {
    // The new expiry replaces the old one for the whole stack, and the spent count stays. Adding 3
    // to count 2 with consume 1 gives count 5, of which 4 are left.
    d->_count = SaturatingAdd(d->_count, count);
    d->_expiresAt = expiresAt;
  } else {
    list.push_back(ItemData{id, count, expiresAt, 0});
  }
  onChangeValue.Invoke(id);
  SetDirty();
}

void UserItems::ComsumeItem(std::vector<ItemData>& list, const std::string& id, int count) {
  ItemData* d = FindItem(list, id);
  if (!d) return;
  // Raises the spent count instead of lowering _count, so SetItem can carry the spending over when
  // a new count arrives. An id without a live entry is ignored, with no event and no mark.
  d->_consume = SaturatingAdd(d->_consume, count);
  onChangeValue.Invoke(id);
  SetDirty();
}

// Replaces every entry of the id with a single new one, whether the old ones were live or not.
// With takeOverConsume the spent count of the live entry moves to the new one; otherwise, or when
// there was no live entry, it starts at 0.
void UserItems::SetItem(const std::string& id, int count, std::int64_t expiresAt, bool takeOverConsume) {
  int carried = 0;
  if (takeOverConsume)
    if (const ItemData* d = FindItem(items, id)) carried = d->consume();
  items.erase(std::remove_if(items.begin(), items.end(), [&](const ItemData& d) { return d.id == id; }), items.end());
  // The carried amount is capped at the new count so that the remainder does not go below zero: 4
  // spent of 10, then set to 3, becomes 3 spent of 3 and leaves 0.
  items.push_back(ItemData{id, count, expiresAt, std::min(carried, count)});
  onChangeValue.Invoke(id);
  SetDirty();
}

// First removes items whose id is not in the import, then sets each imported one. The spent count
// comes from the local entry; the one in the imported entry is not read. If an id occurs twice in
// the import, the last entry wins.
void UserItems::ImportItems(const std::vector<ItemData>& imported) {
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const ItemData& d) {
                               return std::none_of(imported.begin(), imported.end(),
                                                   [&](const ItemData& i) { return i.id == d.id; });
                             }),
              items.end());
  for (const auto& i : imported) SetItem(i.id, i.count(), i.expiresAt(), true);
}

// An index outside the list reads as an empty slot instead of failing, which also covers a saved
// list shorter than expected.
std::string UserItems::GetEquipEmote(int slotIndex) const {
  if (slotIndex < 0 || slotIndex >= static_cast<int>(equipEmotes.size())) return {};
  return equipEmotes[static_cast<std::size_t>(slotIndex)];
}

// Fills the gap with empty slots when the list is too short: setting slot 3 in a list of two adds
// two entries and then writes the last. A negative slot is ignored.
void UserItems::SetEquipEmote(int slotIndex, const std::string& id) {
  if (slotIndex < 0) return;
  while (static_cast<int>(equipEmotes.size()) <= slotIndex) equipEmotes.emplace_back();
  equipEmotes[static_cast<std::size_t>(slotIndex)] = id;
}

EmoteObj* UserItems::GetEquipEmoteObj(int slotIndex) const {
  std::string id = GetEquipEmote(slotIndex);
  return id.empty() ? nullptr : EmoteObj::Find(id);
}

// Compares the part of each accessory worn with the current skin. Ids whose accessory cannot be
// found are passed over, and an empty result means nothing is worn there.
std::string UserItems::GetEquipAcce(int partsPoint) const {
  for (const auto& id : equipAcces()) {
    const AttachmentObj* a = AttachmentObj::Find(id);
    if (a && static_cast<int>(a->partsPoint) == partsPoint) return id;
  }
  return {};
}

// Rebuilds the list of the current skin: the accessory on the same part goes, others stay, and the
// new one is added at the end. An empty or unknown accessoryId therefore just clears the part.
void UserItems::SetEquipAcce(int partsPoint, const std::string& accessoryId) {
  std::vector<std::string> worn;
  for (const auto& id : equipAcces()) {
    const AttachmentObj* a = AttachmentObj::Find(id);
    if (!a || static_cast<int>(a->partsPoint) == partsPoint) continue;  // gone or replaced
    worn.push_back(id);
  }
  if (!accessoryId.empty() && AttachmentObj::Find(accessoryId)) worn.push_back(accessoryId);
  equipAcces(std::move(worn));
  SetDirty();
}

std::vector<ProductItemObj*> UserItems::GetEventItems(const ItemCollection* collection, int showcaseType,
                                                      const std::string& eventName, int flags) const {
  std::vector<ProductItemObj*> out;
  if (!collection) return out;
  // Without the backend manager the flags and the event name are not applied, and every product of
  // the collection is returned.
  if (!GsManager::hasInstance()) {
    for (const auto& e : collection->items())
      if (auto* p = dynamic_cast<ProductItemObj*>(e.get())) out.push_back(p);
    return out;
  }
  // Two passes over unlocked, displayed products put those not for sale before those for sale. The
  // split on IsSale keeps a product from being taken by both passes.
  for (int pass : {Free, Unlockd}) {
    if (!(flags & pass)) continue;
    for (const auto& e : collection->items()) {
      auto* p = dynamic_cast<ProductItemObj*>(e.get());
      if (!p || !p->isUnlocked() || !p->isDisplayed) continue;
      if ((pass == Free) != !p->IsSale()) continue;
      out.push_back(p);
    }
  }
  // Adds what the showcases offer, in their order. The event name filters here only, and an empty
  // name lets every showcase through.
  for (GsShowcase::Showcase* s : GsShowcase::instance().GetShowcases(static_cast<GsShowcase::ShowcaseType>(showcaseType))) {
    if (!eventName.empty() && s->eventName != eventName) continue;
    for (const auto& price : s->priceItems) {
      if (!price) continue;
      ProductItemObj* p = price->GetAcquireProductItem();
      if (!p || !collection->Find<ProductItemObj>(p->id)) continue;  // of another kind
      if ((flags & Sale) && !p->IsSale()) continue;
      // The Unlockd pass above already took the displayed sale products that are unlocked, so
      // skipping unlocked ones here keeps those from being listed twice.
      if ((flags & Unlockd) && p->isUnlocked()) continue;
      out.push_back(p);
    }
  }
  return out;
}

std::vector<ProductItemObj*> UserItems::GetEventSkins(const std::string& eventName, int flags) const {
  return GetEventItems(&CollectionData::instance().actorCollection, static_cast<int>(GsShowcase::ShowcaseType::Skin), eventName, flags);
}
std::vector<ProductItemObj*> UserItems::GetEventEmotes(const std::string& eventName, int flags) const {
  return GetEventItems(&CollectionData::instance().emoteCollection, static_cast<int>(GsShowcase::ShowcaseType::Emote), eventName, flags);
}
std::vector<ProductItemObj*> UserItems::GetEventAcces(const std::string& eventName, int flags) const {
  return GetEventItems(&CollectionData::instance().attachmentCollection, static_cast<int>(GsShowcase::ShowcaseType::Acce), eventName, flags);
}

void UserItems::UnlockAll(const ItemCollection* collection) {
  // Does nothing outside debug mode.
  if (!DebugObject::IsDebug() || !collection) return;
  for (const auto& e : collection->items()) {
    auto* p = dynamic_cast<ProductItemObj*>(e.get());
    // Products that are already unlocked are left alone, so a second call does not raise their
    // counts.
    if (p && !p->isUnlocked()) p->AddItem(1, p->CreateExpiresAt(), std::string());
  }
  SetDirty();
}
void UserItems::UnlockAllSkin() { UnlockAll(&CollectionData::instance().actorCollection); }
void UserItems::UnlockAllEmote() { UnlockAll(&CollectionData::instance().emoteCollection); }
void UserItems::UnlockAllAcces() { UnlockAll(&CollectionData::instance().attachmentCollection); }

void UserItems::Reset() {
  SetDirty();
  // A skin already chosen survives the reset. An empty one gets the default because currentSkinId
  // is the key under which the worn accessories are looked up.
  if (currentSkinId.empty()) currentSkinId = defaultSkinId;
}

// ---- UserGs2 -----------------------------------------------------------------------------------

RecordJson::Json SecretText::ToJsonValue() const {
  // Text that was loaded in protected form goes back unchanged. This also keeps it when it could
  // not be unprotected here, where value_ is empty and would otherwise overwrite it with an empty
  // string.
  if (!stored_.empty()) return RecordJson::Json(stored_);
  if (value_.empty()) return RecordJson::Json("");
  auto sealed = engine::CredentialStore::Protect(value_);
  if (!sealed) {
    // Better to lose the password (the account can be recovered by takeover) than to write it.
    engine::Log::Error("UserGs2.Save > a password could not be protected and was left out");
    return RecordJson::Json("");
  }
  return RecordJson::Json(*sealed);
}

bool SecretText::CheckJsonValue(const RecordJson::Json& j, std::string& error) {
  // Null is accepted because AssignJsonValue reads it as an empty password.
  if (j.is_string() || j.is_null()) return true;
  error = "expected a string";
  return false;
}

// Sorts the stored text into three cases: empty clears the value, protected text is opened and
// also kept as it was, and anything else is taken as the password itself. The last case alone sets
// wasReadable_.
void SecretText::AssignJsonValue(const RecordJson::Json& j) {
  wasReadable_ = false;
  stored_.clear();
  const std::string text = j.is_string() ? j.get<std::string>() : std::string();
  if (text.empty()) {
    value_.clear();
    return;
  }
  if (engine::CredentialStore::IsProtected(text)) {
    auto plain = engine::CredentialStore::Unprotect(text);
    if (!plain)
      engine::Log::Error("UserGs2.Load > a stored password could not be unprotected on this installation; "
                         "it is kept as stored");
    value_ = plain ? *plain : std::string();
    // Kept even when unprotecting failed, so that ToJsonValue can write the same text back.
    stored_ = text;
    return;
  }
  // stored_ stays empty here, so the next ToJsonValue has to protect the value before writing it.
  value_ = text;
  wasReadable_ = true;
}

UserGs2* UserGs2::instance() {
  UserManager* m = UserManager::instance();
  return m ? m->gs2() : nullptr;
}

int UserGs2::GetTextHash(const std::string& text) { return TextHash::Of(text); }

// Derived from a hash of the user id. The hash is an int, so two user ids can share a display id,
// and it must not serve as a key.
std::string UserGs2::GetDisplayUserId(const std::string& userId, int length) {
  return IdGenerator::GetHashId(GetTextHash(userId), length, kIdAlphabet);
}

void UserGs2::ResetIdentificationId() { identifyID = IdGenerator::NewHashId(8, kIdAlphabet); }

// Also part of the master, data and versions tests below, so a changed local version makes all
// three report dirty. The tests for single services do not include it.
bool UserGs2::isLocalDirty() const { return localVersion != GsSetting::instance().localVersion; }
bool UserGs2::isMasterDirty() const {
  // Before the version service exists there is nothing to compare with, and the local version
  // alone decides. The same holds for isDataDirty.
  const GsVersion* v = GsVersion::instance();
  return (v && masterVersion != v->versionData.masterVersion) || isLocalDirty();
}
bool UserGs2::isDataDirty() const {
  const GsVersion* v = GsVersion::instance();
  return (v && userDataVersion != v->versionData.userDataVersion) || isLocalDirty();
}
bool UserGs2::isVersionsDirty() const {
  const GsVersion* v = GsVersion::instance();
  return !versions.Equals(v ? &v->versionData.versions : nullptr) || isLocalDirty();
}
namespace {
// The backend's current per-service versions, none before the version service exists (every
// copy then counts as out of date).
const GsVersion::Versions* CurrentVersions() {
  const GsVersion* v = GsVersion::instance();
  return v ? &v->versionData.versions : nullptr;
}
}  // namespace

// The null test stands first in this and the following service tests because the comparison reads
// through the pointer.
bool UserGs2::isShowcaseDirty() const { return !CurrentVersions() || versions.showcase != CurrentVersions()->showcase; }
bool UserGs2::isLotteryDirty() const { return !CurrentVersions() || versions.lottery != CurrentVersions()->lottery; }
bool UserGs2::isExchangeDirty() const { return !CurrentVersions() || versions.exchange != CurrentVersions()->exchange; }
bool UserGs2::isScheduleDirty() const { return !CurrentVersions() || versions.schedule != CurrentVersions()->schedule; }
bool UserGs2::isInventoryDirty() const { return !CurrentVersions() || versions.inventory != CurrentVersions()->inventory; }
bool UserGs2::isInboxDirty() const { return !CurrentVersions() || versions.inbox != CurrentVersions()->inbox; }
bool UserGs2::isMissionDirty() const { return !CurrentVersions() || versions.mission != CurrentVersions()->mission; }
bool UserGs2::isPhotonRegionDirty() const {
  return !CurrentVersions() || versions.photonRegion != CurrentVersions()->photonRegion;
}
bool UserGs2::isBundleDirty() const { return bundleVersion != GsSetting::instance().bundleVersion; }

void UserGs2::Reset() {
  SetDirty();
  // A reset gives the record a new identification id and an empty account, whereas Upgrade keeps
  // an id that is already there.
  ResetIdentificationId();
  account = GsAccountData{};
}

void UserGs2::Upgrade() {
  SetDirty();
  if (identifyID.empty()) ResetIdentificationId();
}

void UserGs2::LoadLocal() {
  Load(backupKey(), *this);
  // A password met in readable form goes back to the file only in protected form.
  if (account.Password.wasReadable() || takeover.Password.wasReadable()) {
    engine::Log::Warning("UserGs2.LoadLocal > a readable password was found and will be stored protected");
    // This also marks the manager, whose instance is set before it loads. The manager reads its
    // own flags before loading the records, so the mark is not overwritten.
    SetDirty();
  }
}

// ---- UserPlayStatus ----------------------------------------------------------------------------

bool UserPlayStatus::SceneTresureData::IsExpired() const { return DateString::IsExpired(expiresAt); }

UserPlayStatus::TresureboxData* UserPlayStatus::SceneTresureData::Find(int syncId) {
  for (auto& b : tresureboxList)
    if (b.tresureSyncId == syncId) return &b;
  return nullptr;
}

UserPlayStatus* UserPlayStatus::instance() {
  UserManager* m = UserManager::instance();
  return m ? m->playStatus() : nullptr;
}

// A missing key counts as not focused, and so does any text other than exactly "true", the form
// SetPlayFocus writes.
void UserPlayStatus::ReadLastFocus() {
  currentPlayFocus_ = engine::Preferences::HasKey(lastPlayFocusKey) &&
                      engine::Preferences::GetString(lastPlayFocusKey) == "true";
}

void UserPlayStatus::SetPlayFocus(bool focus) {
  // Without a stored mode there is no run to watch, and an unchanged value would only cost another
  // write to the preferences.
  if (currentGameMode == IngameMode::None || focus == currentPlayFocus_) return;
  currentPlayFocus_ = focus;
  engine::Preferences::SetString(lastPlayFocusKey, focus ? "true" : "false");
  // Written at once, so the value is there at the next start even if the app ends without a
  // regular save.
  engine::Preferences::Save();
  engine::Log::Info(std::string("lastPlayFocus : ") + (focus ? "True" : "False"));
}

// Quitting with a run stored writes false, so the next start finds a mode, no focus and a fresh
// flag, and the run is dropped. If the app ends while the stored focus is still true, the run is
// kept.
bool UserPlayStatus::IsResetPlayData() const {
  return !_isNoAbnormalityInPlay && currentGameMode != IngameMode::None && !currentPlayFocus_;
}

void UserPlayStatus::ResetPlayData() {
  singlePlayData = SinglePlayData{};
  challengePlayData = ChallengePlayData{};
  currentGameMode = IngameMode::None;
  // With this set, IsResetPlayData and both forms of IsPlayData are false for the rest of the
  // session, unless the setter clears it. Counters, treasure and the ad exemption are not touched.
  _isNoAbnormalityInPlay = true;
  SetDirty();
}

void UserPlayStatus::SavePlayData() {
  // Has to come before SetPlayFocus, which ignores the call while currentGameMode is None; the
  // challenge save is what sets the mode.
  if (IngameModeRules::gameMode == IngameMode::Challenge) SaveChallengePlayData();
  _isNoAbnormalityInPlay = true;
  SetPlayFocus(true);
}

// Hooks that copy a running challenge into the record and back. While one is null, or when it
// returns false, saving or loading the run stops there.
UserPlayStatus::ChallengeRunCopy UserPlayStatus::takeChallengeRun = nullptr;
UserPlayStatus::ChallengeRunRestore UserPlayStatus::giveChallengeRun = nullptr;

void UserPlayStatus::SaveChallengePlayData() {
  if (!takeChallengeRun || !takeChallengeRun(challengePlayData)) return;
  // Set only after the hook has delivered a run, so a failed copy does not mark a run as stored.
  currentGameMode = IngameModeRules::gameMode;
  const auto s = engine::Random::state();
  // The casts keep the bits: a word of 0xFFFFFFFF is stored as -1 and becomes the same word again
  // in LoadChallangePlayData.
  challengePlayData.currentRandomState = {static_cast<std::int32_t>(s.x), static_cast<std::int32_t>(s.y),
                                          static_cast<std::int32_t>(s.z), static_cast<std::int32_t>(s.w)};
  SetDirty();
}

void UserPlayStatus::LoadPlayData() {
  // Challenge is the only mode with a run to restore; for the others this does nothing.
  if (currentGameMode == IngameMode::Challenge) LoadChallangePlayData();
}

void UserPlayStatus::GotoClearScene() {
  if (currentGameMode != IngameMode::Challenge) return;
  SceneLoader::LoadScene(challengePlayData.isLive ? SceneNames::_stageSelectMenu : SceneNames::_victoryStandChallenge);
}

void UserPlayStatus::LoadChallangePlayData() {
  if (!giveChallengeRun || !giveChallengeRun(challengePlayData)) return;
  const auto& r = challengePlayData.currentRandomState;
  // Restored after the hook has run, so random numbers drawn during the restore do not shift the
  // sequence of the run.
  engine::Random::state({static_cast<std::uint32_t>(r.s0), static_cast<std::uint32_t>(r.s1),
                         static_cast<std::uint32_t>(r.s2), static_cast<std::uint32_t>(r.s3)});
}

// Marks the record only when a scene was really removed, so an ordinary load does not lead to a
// write.
void UserPlayStatus::RemoveTresureExpireds() {
  auto it = std::remove_if(sceneTresureList.begin(), sceneTresureList.end(),
                           [](const SceneTresureData& s) { return s.IsExpired(); });
  if (it == sceneTresureList.end()) return;
  sceneTresureList.erase(it, sceneTresureList.end());
  SetDirty();
}

bool UserPlayStatus::UpdateAdCounter() {
  // Tested before the counter, so a player with the ticket does not use up an exemption.
  if (UserItemCondition::HasNoAdsTicket()) return false;
  if (exemptAdCount < 1) return true;
  // After ExemptFollowingAds the count is 1: the next call lowers it to 0 and returns false, and
  // the one after that returns true.
  --exemptAdCount;
  return false;
}

void UserPlayStatus::LoadLocal() {
  Load(backupKey(), *this);
  // Works on the list just read, so it must follow Load.
  RemoveTresureExpireds();
}

// ---- ChatAIData --------------------------------------------------------------------------------

ChatAIData* ChatAIData::instance() {
  UserManager* m = UserManager::instance();
  return m ? m->chatAiData() : nullptr;
}

int ChatAIData::chatStamina() const {
  const ItemObj* stamina = UserItemCondition::GetStamina();
  // The number comes from the stamina item and is not stored in this record. Without that item it
  // is 0, and chat counts as unavailable.
  return stamina ? stamina->NbOfItem() : 0;
}

void ChatAIData::ConsumeChatStamina(int value) {
  if (ItemObj* stamina = UserItemCondition::GetStamina()) stamina->ConsumeItem(value);
  // Saves right after spending instead of waiting for a later save. Save writes only when the
  // manager is marked dirty, so this relies on ConsumeItem having marked the change. hasInstance
  // keeps the call from creating the manager.
  if (UserManager::hasInstance()) UserManager::instance()->Save();
}

void ChatAIData::SavePreset(const std::string& presetKey, const std::string& json) {
  auto it = std::find_if(chatPresets.begin(), chatPresets.end(), [&](const PresetData& p) { return p.presetKey == presetKey; });
  // A known key has its text replaced, so each key keeps one entry and LoadPreset finds the latest
  // text.
  if (it != chatPresets.end()) it->json = json;
  else chatPresets.push_back({presetKey, json});
  SetDirty();
}

// An unknown key gives no value, which differs from a preset saved as an empty text.
std::optional<std::string> ChatAIData::LoadPreset(const std::string& presetKey) const {
  for (const auto& p : chatPresets)
    if (p.presetKey == presetKey) return p.json;
  return std::nullopt;
}

void ChatAIData::ResetPreset() {
  chatPresets.clear();
  SetDirty();
}
