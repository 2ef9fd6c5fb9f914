#pragma once
// The addressable model of a catalogue entry (skins, accessories, toys): designers give its
// delivery key; the entry keeps one reference object for it, because pools and the asset
// instances key their copies by the very reference.
#include <optional>
#include <string>

#include "engine/platform/asset_delivery.h"
#include "game/playerdata/record_fields.h"

class ModelTemplate {
 public:
  ModelTemplate() = default;
  explicit ModelTemplate(std::string key) : key_(std::move(key)) {}

  const std::string& key() const { return key_; }
  bool empty() const { return key_.empty(); }
  // Made on first use; the same object for the entry's life.
  const engine::AssetReference& reference() const {
    if (!reference_) reference_.emplace(key_);
    return *reference_;
  }

  RecordJson::Json ToJsonValue() const { return RecordJson::Json(key_); }
  static bool CheckJsonValue(const RecordJson::Json& j, std::string& error) {
    if (j.is_string() || j.is_null()) return true;
    error = "expected a delivery key";
    return false;
  }
  void AssignJsonValue(const RecordJson::Json& j) {
    key_ = j.is_string() ? j.get<std::string>() : std::string();
    reference_.reset();
  }

 private:
  std::string key_;
  mutable std::optional<engine::AssetReference> reference_;
};
