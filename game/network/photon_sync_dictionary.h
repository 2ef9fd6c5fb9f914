#pragma once
// PhotonSyncDictionary: a building block for a networked component that keeps a dictionary of
// values in step. The owner of the view sends the entries that changed since the last send, at
// most once per frame (SetDirty(false)) or at the end of a period (SetDirty(true)); the other
// copies write them into their own dictionary and remember them, so a copy that later becomes
// the owner does not send back what it was told.
//
// Keys travel as int32; values as one value array of the value kind. A concrete component
// decides what the keys mean, when to mark the dictionary dirty and how to answer
// "OnRpcSendValues" (sent to a single player by RpcSendValues).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/time/time.h"
#include "game/network/photon_manager.h"
#include "game/network/photon_object.h"

namespace Project::Networking {

// How one value of the dictionary's value kind travels.
template <class T>
struct SyncDictionaryValue;

template <>
struct SyncDictionaryValue<bool> {
  static Value To(bool v) { return Value(v); }
  static std::optional<bool> From(const Value& v) { return v.AsBool(); }
};
template <>
struct SyncDictionaryValue<int32_t> {
  static Value To(int32_t v) { return Value(v); }
  static std::optional<int32_t> From(const Value& v) { return v.AsInt32(); }
};
template <>
struct SyncDictionaryValue<int64_t> {
  static Value To(int64_t v) { return Value(v); }
  static std::optional<int64_t> From(const Value& v) { return v.AsInt64(); }
};
template <>
struct SyncDictionaryValue<float> {
  static Value To(float v) { return Value(v); }
  static std::optional<float> From(const Value& v) { return v.AsFloat(); }
};
template <>
struct SyncDictionaryValue<std::string> {
  static Value To(const std::string& v) { return Value(v); }
  static std::optional<std::string> From(const Value& v) {
    if (const std::string* s = v.string()) return *s;
    return std::nullopt;
  }
};

template <class TKey, class TValue>
class PhotonSyncDictionary : public PhotonObject {
  static_assert(std::is_same_v<TKey, int32_t> || (std::is_enum_v<TKey> && sizeof(TKey) == 4),
                "keys travel as int32");

 public:
  using Dictionary = std::map<TKey, TValue>;

  // ---- designer field ----
  float periodUpdateFrequency = 1.0f;

  // The synchronised dictionary (shared with the concrete component) and the values last sent
  // or received per key.
  std::shared_ptr<Dictionary> data = std::make_shared<Dictionary>();
  Dictionary sync;
  std::vector<std::pair<TKey, TValue>> syncTargets;
  float periodTime = 0.0f;
  bool dirty = false;
  bool periodDirty = false;

  // The new dictionary takes the old one's entries (through OnSetValue) and is sent whole at
  // the next frame.
  void SetTarget(std::shared_ptr<Dictionary> target) {
    std::shared_ptr<Dictionary> previous = std::move(data);
    data = std::move(target);
    sync.clear();
    if (previous && data)
      for (const auto& [key, value] : *previous) OnSetValue(key, value);
    dirty = true;
    periodTime = 0.0f;
  }

  void SetDirty(bool isPeriod) {
    if (isPeriod) {
      periodDirty = true;
    } else {
      dirty = true;
    }
  }

  // Every received and carried-over value passes here; a concrete component may react.
  virtual void OnSetValue(TKey key, const TValue& value) {
    if (!data) return;
    auto it = data->find(key);
    if (it != data->end() && it->second == value) return;
    (*data)[key] = value;
  }

  virtual std::string GetSyncMethodName() const { return "OnRpcSyncValues"; }
  virtual std::string GetSendMethodName() const { return "OnRpcSendValues"; }

  // The entries to one player only (a late joiner, say); the concrete component answers it.
  bool RpcSendValues(const Player* player, const std::vector<std::pair<TKey, TValue>>& entries) {
    auto [keys, values] = Pack(entries);
    return RPC(GetSendMethodName(), player, {Value(std::move(keys)), Value(std::move(values))});
  }

  void OnRpcSyncValues(const std::vector<int32_t>& keys, const Value::Array& values) {
    if (!data) {
      engine::Log::Warning("No Target Sync > " + gameObject()->name());
      return;
    }
    if (keys.empty()) return;
    std::vector<std::pair<TKey, TValue>> received;
    if (!Unpack(keys, values, received)) return;
    for (const auto& [key, value] : received) {
      OnSetValue(key, value);
      sync[key] = value;
    }
  }

  // Reads a peer's keys and values; false (logged) when the two differ in length or a value is
  // not of the value kind, so nothing of a malformed message is applied.
  bool Unpack(const std::vector<int32_t>& keys, const Value::Array& values,
              std::vector<std::pair<TKey, TValue>>& out) const {
    if (keys.size() != values.size()) {
      engine::Log::Warning("PhotonSyncDictionary.OnRpcSyncValues > " + std::to_string(keys.size()) + " keys, " +
                           std::to_string(values.size()) + " values");
      return false;
    }
    out.clear();
    out.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      auto value = SyncDictionaryValue<TValue>::From(values[i]);
      if (!value) {
        engine::Log::Warning("PhotonSyncDictionary.OnRpcSyncValues > value " + std::to_string(i) + " is a " +
                             svc::net::ValueKindName(values[i].kind()));
        return false;
      }
      out.emplace_back(static_cast<TKey>(keys[i]), std::move(*value));
    }
    return true;
  }

  void Update() override {
    if (isOther() || !data || !CanUseRpc()) return;
    periodTime -= engine::Time::deltaTime();
    if (periodTime <= 0.0f) {
      periodTime = periodUpdateFrequency;
      if (periodDirty) {
        dirty = true;
        periodDirty = false;
      }
    }
    if (!dirty) return;
    dirty = false;
    syncTargets.clear();
    for (const auto& [key, value] : *data) {
      auto it = sync.find(key);
      if (it == sync.end() || !(it->second == value)) syncTargets.emplace_back(key, value);
    }
    if (syncTargets.empty()) return;
    auto [keys, values] = Pack(syncTargets);
    RPC(GetSyncMethodName(), RpcTarget::Others, {Value(std::move(keys)), Value(std::move(values))});
    for (const auto& [key, value] : syncTargets) sync[key] = value;
  }

  void RegisterRpcs(RpcMethods& methods) override {
    PhotonObject::RegisterRpcs(methods);
    methods.Add(GetSyncMethodName(), {svc::net::ValueKind::Int32Array, svc::net::ValueKind::Array},
                [this](const std::vector<Value>& args, const svc::net::RpcInfo&) {
                  OnRpcSyncValues(*args[0].int32Array(), *args[1].array());
                });
  }

  void VisitFields(engine::FieldVisitor& v) override {
    PhotonObject::VisitFields(v);
    v("periodUpdateFrequency", periodUpdateFrequency);
  }

 private:
  static std::pair<std::vector<int32_t>, Value::Array> Pack(const std::vector<std::pair<TKey, TValue>>& entries) {
    std::pair<std::vector<int32_t>, Value::Array> out;
    out.first.reserve(entries.size());
    out.second.reserve(entries.size());
    for (const auto& [key, value] : entries) {
      out.first.push_back(static_cast<int32_t>(key));
      out.second.push_back(SyncDictionaryValue<TValue>::To(value));
    }
    return out;
  }
};

}  // namespace Project::Networking
