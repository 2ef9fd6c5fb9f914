#pragma once
// Asset: the base of the render module's shared data (materials, meshes, textures). Assets are
// held by std::shared_ptr: renderers share a material until one asks for its own instance.
// In designer fields an asset is written inline as a JSON object; a copy made by Instantiate
// carries the asset's id ("$asset") and so shares the same asset instead of a duplicate.
#include <cstdint>
#include <memory>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/core/fields.h"

namespace engine {

class Asset {
 public:
  virtual ~Asset() = default;
  const std::string& name() const { return name_; }
  void name(std::string value) { name_ = std::move(value); }
  // Unique for the process lifetime; a copy gets a new one.
  int64_t assetId() const { return id_; }

 protected:
  Asset();
  explicit Asset(std::string name);
  Asset(const Asset& other);
  Asset& operator=(const Asset& other);

 private:
  std::string name_;
  int64_t id_ = 0;
};

namespace detail {
// Remembers a written asset so a read of its id finds it again while it lives.
void RememberAsset(const std::shared_ptr<Asset>& asset);
std::shared_ptr<Asset> FindLiveAsset(int64_t id);
// Reports every key of an inline asset object that is not in `allowed` ("$asset" is always
// allowed); returns whether there were none.
bool CheckAssetKeys(FieldVisitor& v, const Json& j, std::initializer_list<std::string_view> allowed);
}  // namespace detail

// FieldCodec body for std::shared_ptr<T> of an asset type T with
//   static std::shared_ptr<T> FromJson(FieldVisitor&, const Json&);   (nullptr on error, logged in v)
//   Json ToJson(FieldVisitor&) const;
template <class T>
struct SharedAssetCodec {
  static bool Read(FieldVisitor& v, const Json& j, std::shared_ptr<T>& out) {
    if (j.is_null()) {
      out = nullptr;
      return true;
    }
    if (j.is_object()) {
      auto it = j.find("$asset");
      if (it != j.end() && it->is_number_integer()) {
        if (auto found = std::dynamic_pointer_cast<T>(detail::FindLiveAsset(it->template get<int64_t>()))) {
          out = std::move(found);
          return true;
        }
      }
    }
    std::shared_ptr<T> made = T::FromJson(v, j);
    if (!made) return false;
    out = std::move(made);
    return true;
  }
  static Json Write(FieldVisitor& v, const std::shared_ptr<T>& value) {
    if (!value) return nullptr;
    Json j = value->ToJson(v);
    j["$asset"] = value->assetId();
    detail::RememberAsset(value);
    return j;
  }
};

}  // namespace engine
