#pragma once
// The player's local data: five saved records and one set of change flags for the whole. Made
// from the template "userData" (the manager with the records as children) on first access; reads
// them from the save store at once (ending ready whatever the file holds), decides whether the
// stored data is current, to be upgraded or to be replaced by a new save, and writes the changed
// records back on Save. Kept across scene changes; every record's static instance is the
// manager's record.
//
// A record whose stored value is damaged is reset (and the file kept aside for recovery); a file
// with another tag is kept aside before the new save replaces it.
#include <string>

#include "engine/core/behaviour.h"
#include "game/playerdata/user_backup_base.h"

class UserInfo;
class UserItems;
class UserGs2;
class UserPlayStatus;
class ChatAIData;

class UserManager : public engine::Behaviour {
 public:
  static constexpr const char* backupKey = "KEY002";
  static constexpr const char* backupVer = "1.02";
  static constexpr const char* instanceCountKey = "instanceCount";
  static constexpr const char* templatePath = "userData";
  static std::string currentBackupName;

  // The manager, created (and loaded) on first access; none (logged) without an engine runtime.
  static UserManager* instance();
  static bool hasInstance() { return _instance != nullptr; }

  UserInfo* info() const { return info_; }
  UserItems* items() const { return items_; }
  UserGs2* gs2() const { return gs2_; }
  UserPlayStatus* playStatus() const { return playStatus_; }
  ChatAIData* chatAiData() const { return chatAiData_; }
  bool isReady() const { return isReady_; }
  const Dirty& dirty() const { return dirty_; }

  void Save() { SaveLocal(); }
  void SaveLocal();
  void LoadLocal();
  void SetDirty() { dirty_.Set(); }

  static void Destroy();
  static void Delete();
  static void SetBackupName(const std::string& name);
  static std::string GetBackupName() { return currentBackupName; }
  void SetLastFocus(bool focus);
  static void ResetInstanceCount();
  static int GetInstanceCount() { return 0; }
  static void AddInstanceCount(int add) { (void)add; }

  // Lifecycle.
  void Awake() override;
  void Start() override;
  void OnApplicationFocus(bool hasFocus) override { SetLastFocus(hasFocus); }
  void OnApplicationQuit() override { SetLastFocus(false); }
  void OnDestroy() override;

  void VisitFields(engine::FieldVisitor& v) override { Behaviour::VisitFields(v); }

 private:
  static void Create();
  void Initialize();
  // Loads each record; a damaged one is reset. True when any was damaged.
  bool LoadRecords();

  static UserManager* _instance;
  UserInfo* info_ = nullptr;
  UserItems* items_ = nullptr;
  UserGs2* gs2_ = nullptr;
  UserPlayStatus* playStatus_ = nullptr;
  ChatAIData* chatAiData_ = nullptr;
  bool isReady_ = false;
  bool initialized_ = false;
  Dirty dirty_;
};
