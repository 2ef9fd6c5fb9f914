#include "game/playerdata/user_manager.h"

#include <array>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/math/random.h"
#include "engine/platform/preferences.h"
#include "engine/time/runtime.h"
#include "game/core/date_string.h"
#include "game/core/debug_object.h"
#include "game/playerdata/backup_utility.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/user_item_condition.h"
#include "game/playerdata/user_items.h"
#include "game/playerdata/user_play_status.h"

ENGINE_REGISTER_COMPONENT(UserManager, "UserManager");
ENGINE_REGISTER_COMPONENT(UserInfo, "UserInfo");
ENGINE_REGISTER_COMPONENT(UserItems, "UserItems");
ENGINE_REGISTER_COMPONENT(UserGs2, "UserGs2");
ENGINE_REGISTER_COMPONENT(UserPlayStatus, "UserPlayStatus");
ENGINE_REGISTER_COMPONENT(ChatAIData, "ChatAIData");

UserManager* UserManager::_instance = nullptr;
std::string UserManager::currentBackupName;

namespace {

// The same composition as the template, for when the template cannot be read: the player's data
// must still load.
engine::SceneObject* CreateInCode() {
  engine::SceneObject* root = engine::SceneObject::Create("userData");
  auto child = [root](const char* name) { return engine::SceneObject::Create(name, root->transform()); };
  root->AddComponent<UserItemCondition>();
  child("userInfo")->AddComponent<UserInfo>();
  child("userItems")->AddComponent<UserItems>();
  child("userGs2")->AddComponent<UserGs2>();
  child("userPlayStatus")->AddComponent<UserPlayStatus>();
  child("chatAiData")->AddComponent<ChatAIData>();
  root->AddComponent<UserManager>();
  return root;
}

// The store name of a debug build: the chosen backup name, with "dev" for the debug server.
void NameDebugStore(const std::string& name) {
  SaveData::savedataName = DebugObject::IsDebugServer() ? name + "dev" : name;
}

}  // namespace

UserManager* UserManager::instance() {
  if (!_instance) Create();
  return _instance;
}

void UserManager::Create() {
  if (!engine::Runtime::current()) {
    engine::Log::Error("UserManager.instance > no engine runtime, so the user data cannot be made");
    return;
  }
  engine::SceneObject* root = nullptr;
  if (auto t = engine::Resources::LoadTemplate(templatePath)) root = engine::Instantiate(*t);
  if (root && !root->GetComponent<UserManager>()) {
    engine::DestroyImmediate(root);
    root = nullptr;
  }
  if (!root) {
    engine::Log::Error("UserManager.instance > the template userData gave no user manager; made in code");
    root = CreateInCode();
  }
  root->name("userData");
  // Awake loaded it unless the template's root was inactive.
  if (UserManager* m = root->GetComponent<UserManager>(); m && !m->initialized_) m->Initialize();
}

void UserManager::Awake() { Initialize(); }

void UserManager::Initialize() {
  if (initialized_) return;
  initialized_ = true;
  _instance = this;
  if (DebugObject::IsDebugVer()) NameDebugStore(currentBackupName);
  engine::DontDestroyOnLoad(gameObject());
  info_ = GetComponentInChildren<UserInfo>(true);
  items_ = GetComponentInChildren<UserItems>(true);
  gs2_ = GetComponentInChildren<UserGs2>(true);
  playStatus_ = GetComponentInChildren<UserPlayStatus>(true);
  chatAiData_ = GetComponentInChildren<ChatAIData>(true);
  if (!info_ || !items_ || !gs2_ || !playStatus_ || !chatAiData_) {
    // Without its records the manager can do nothing useful, but callers still see it ready.
    engine::Log::Error("UserManager.Awake > the user data object lacks one of its five records");
    isReady_ = true;
    return;
  }
  LoadLocal();
  playStatus_->ReadLastFocus();
  if (playStatus_->IsResetPlayData()) {
    playStatus_->ResetPlayData();
    SaveLocal();
    engine::Log::Info("ResetPlayData");
  }
  UserInfo::GenerateFlagIcons();
}

void UserManager::Start() {
  // Seed the shared generator from the server clock (its low 32 bits) so runs differ.
  engine::Random::InitState(static_cast<int>(static_cast<std::uint32_t>(DateString::NowServerTime())));
}

void UserManager::OnDestroy() {
  if (_instance == this) _instance = nullptr;
}

bool UserManager::LoadRecords() {
  bool damaged = false;
  const std::array<UserBackupBase*, 5> records{info_, items_, gs2_, playStatus_, chatAiData_};
  for (UserBackupBase* r : records) {
    r->LoadLocal();
    if (r->TakeLoadDamaged()) {
      // A record either loads whole or starts as a new player's, so it is never half old data.
      engine::Log::Warning("UserManager.LoadLocal > " + r->backupKey() + " was damaged and starts anew");
      r->Reset();
      damaged = true;
    }
  }
  // A base Reset marks only the record; the manager must write it too.
  if (damaged) SetDirty();
  return damaged;
}


void UserManager::LoadLocal() {
  SaveData::SaveDataBase& store = SaveData::Store();
  const std::string tag = SaveData::GetString("backupKey", "");
  if (tag != backupKey) {
    // A new save replaces everything stored; what another tag (or a damaged one) held is kept
    // beside the save rather than lost. An unreadable file was already moved aside on opening.
    if (store.saveDictionary().size() > 0) store.SetAsideFile("the save carries another tag");
    engine::Log::Info("Backup 新規作成");
    SaveData::Clear();
    SaveData::Save();
    info_->Reset();
    items_->Reset();
    gs2_->Reset();
    playStatus_->Reset();
    chatAiData_->Reset();
  } else {
    if (BackupUtility::LoadRecord("dirty", dirty_) == BackupUtility::LoadStatus::Damaged) dirty_.Set();
    if (LoadRecords()) {
      // The reset records replace the damaged values at the next save; the file as it was read
      // stays beside it for recovery.
      if (store.SetAsideFile("a damaged record was reset")) SaveData::Save();
    }
    if (SaveData::GetString("backupVer", "") == backupVer) {
      isReady_ = true;
      return;
    }
    engine::Log::Info("Backup アップグレード");
    info_->Upgrade();
    items_->Upgrade();
    gs2_->Upgrade();
    playStatus_->Upgrade();
    chatAiData_->Upgrade();
  }
  dirty_.Set();
  isReady_ = true;
}

void UserManager::SaveLocal() {
  if (!dirty_.isLocalDirty || !info_ || !items_ || !gs2_ || !playStatus_ || !chatAiData_) return;
  SaveData::SetString("backupKey", backupKey);
  SaveData::SetString("backupVer", backupVer);
  info_->SaveLocal();
  items_->SaveLocal();
  gs2_->SaveLocal();
  playStatus_->SaveLocal();
  chatAiData_->SaveLocal();
  dirty_.isLocalDirty = false;
  BackupUtility::Save("dirty", dirty_);
  // The records are in the store in memory; a failed write is tried again at the next save.
  if (!SaveData::Save()) dirty_.isLocalDirty = true;
}

void UserManager::Destroy() {
  if (!_instance) return;
  UserManager* m = _instance;
  _instance = nullptr;
  engine::DestroyImmediate(m->gameObject());
}

void UserManager::Delete() {
  SaveData::Clear();
  SaveData::Save();
  Destroy();
}

void UserManager::SetBackupName(const std::string& name) {
  if (!DebugObject::IsDebugVer()) return;
  currentBackupName = name;
  NameDebugStore(name);
  SaveData::Destroy();
}

void UserManager::SetLastFocus(bool focus) {
  if (!isReady_ || !playStatus_) return;
  playStatus_->SetPlayFocus(focus);
}

void UserManager::ResetInstanceCount() { engine::Preferences::SetInt(instanceCountKey, 1); }

// ---- UserBackupBase ----------------------------------------------------------------------------

bool UserBackupBase::hasInstance() { return UserManager::hasInstance(); }

void UserBackupBase::SetDirty() {
  dirty.Set();
  if (UserManager::hasInstance()) UserManager::instance()->SetDirty();
}

void UserBackupBase::SetLocalDirty() {
  dirty.isLocalDirty = true;
  if (UserManager::hasInstance()) UserManager::instance()->SetDirty();
}
