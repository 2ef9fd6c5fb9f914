#pragma once
// The base of the player's five saved records: a store key, a pair of change flags, reset,
// upgrade, save and load. The records are components owned by the user manager's object.
#include <string>
#include <utility>

#include "engine/core/behaviour.h"
#include "game/playerdata/backup_utility.h"

// A pair of change flags.
struct Dirty {
  bool isLocalDirty = false;
  bool _isServerDirty = false;

  bool isServerDirty() const { return _isServerDirty; }
  void isServerDirty(bool value) {
    _isServerDirty = value;
    isLocalDirty = true;
  }
  void Set() { isLocalDirty = _isServerDirty = true; }
  void Reset() { isLocalDirty = _isServerDirty = false; }

  template <class V> void Fields(V& v) {
    v("isLocalDirty", isLocalDirty);
    v("_isServerDirty", _isServerDirty);
  }
};

class UserBackupBase : public engine::Behaviour {
 public:
  Dirty dirty;

  static bool hasInstance();

  virtual std::string backupKey() const { return {}; }
  virtual void SetDirty();
  virtual void Reset() { dirty.Set(); }
  virtual void Upgrade() { dirty.Set(); }
  virtual void SaveLocal() {}
  virtual void LoadLocal() {}

  void SetLocalDirty();

  template <class V> void Fields(V& v) { v("dirty", dirty); }

  // Set when the last load met this record's stored value damaged (the record was left as it
  // was); reading clears it. The user manager then resets the record.
  bool TakeLoadDamaged() { return std::exchange(loadDamaged_, false); }

 protected:
  // Stores the record under the key when its local flag is set (clearing it first); true when
  // it stored.
  template <RecordJson::Record T>
  static bool Save(const std::string& key, Dirty& flags, const T& record) {
    if (!flags.isLocalDirty) return false;
    flags.isLocalDirty = false;
    BackupUtility::Save(key, record);
    return true;
  }
  // Overwrites the record from the store; true when the key was stored. A damaged value leaves
  // the record as it was (logged by the codec) and is remembered for TakeLoadDamaged.
  template <RecordJson::Record T>
  bool Load(const std::string& key, T& record) {
    const auto status = BackupUtility::LoadRecord(key, record);
    if (status == BackupUtility::LoadStatus::Damaged) loadDamaged_ = true;
    return status != BackupUtility::LoadStatus::Absent;
  }

 private:
  bool loadDamaged_ = false;
};
