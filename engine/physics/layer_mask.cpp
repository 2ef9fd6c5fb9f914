/*
 * Translates between layer names and the bits of a layer mask, for code and for JSON fields.
 * Lookups go through Current, which fills one shared table on first use and again when the content
 * root changes. Built-in names are set first, and the settings file may replace them or name
 * further layers.
 */
#include "engine/physics/layer_mask.h"

#include <array>
#include <mutex>

#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace engine {

namespace {

struct Names {
  bool loaded = false;
  std::string root;
  std::array<std::string, 32> names;
};

Names& Table() {
  static Names table;
  return table;
}

void Load(Names& t) {
  t.names = {};
  t.names[0] = "Default";
  t.names[1] = "TransparentFX";
  t.names[2] = "Ignore Raycast";
  t.names[4] = "Water";
  t.names[5] = "UI";
  t.root = Resources::contentRoot().string();
  // Set before the file is read, so a missing or malformed settings file leaves the built-in names
  // and is not tried again on every lookup.
  t.loaded = true;
  auto settings = Resources::Resolve("settings", {".json"});
  if (!settings) return;
  auto json = Resources::LoadJson("settings");
  if (!json || !json->is_object()) return;
  auto it = json->find("layers");
  if (it == json->end()) return;
  if (it->is_array()) {
    for (std::size_t i = 0; i < it->size() && i < 32; ++i) {
      const Json& n = (*it)[i];
      // An empty string or null keeps the built-in name at that index; other non-strings do too,
      // but are reported.
      if (n.is_string() && !n.get<std::string>().empty()) t.names[i] = n.get<std::string>();
      else if (!n.is_null() && !n.is_string()) Log::Error("settings.json: layers[" + std::to_string(i) + "] must be a string");
    }
  } else if (it->is_object()) {
    for (auto& [name, index] : it->items()) {
      if (!index.is_number_integer() || index.get<int>() < 0 || index.get<int>() > 31) {
        Log::Error("settings.json: layers." + name + " must be an integer 0..31");
        continue;
      }
      t.names[static_cast<std::size_t>(index.get<int>())] = name;
    }
  } else {
    Log::Error("settings.json: 'layers' must be an array of names or an object of name: index");
  }
}

const Names& Current() {
  Names& t = Table();
  if (!t.loaded || t.root != Resources::contentRoot().string()) Load(t);
  return t;
}

}  // namespace

// The lowest index wins when two layers share a name. Unnamed layers are skipped, so an empty name
// gives -1.
int LayerMask::NameToLayer(std::string_view name) {
  const Names& t = Current();
  for (std::size_t i = 0; i < t.names.size(); ++i)
    if (!t.names[i].empty() && t.names[i] == name) return static_cast<int>(i);
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer > 31) return {};
  return Current().names[static_cast<std::size_t>(layer)];
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  int mask = 0;
  for (std::string_view n : names) {
    int layer = NameToLayer(n);
    if (layer < 0) {
      Log::Warning("LayerMask.GetMask > unknown layer '" + std::string(n) + "'");
      continue;
    }
    // Shifts an unsigned 1 so that layer 31 works too. With the built-in names, Water (4) and UI
    // (5) give 16 | 32 = 48.
    mask |= static_cast<int>(1u << layer);
  }
  return mask;
}

// Needed after the file is edited in place, since Current only notices a different content root.
void LayerMask::ReloadNames() { Load(Table()); }

bool FieldCodec<LayerMask>::Read(FieldVisitor& v, const Json& j, LayerMask& out) {
  if (j.is_number_integer()) {
    int64_t raw = j.get<int64_t>();
    // Accepts signed and unsigned spellings of 32 bits: -1 and 4294967295 both become a mask with
    // all bits set.
    if (raw < INT32_MIN || raw > UINT32_MAX) {
      v.Error("layer mask out of range");
      return false;
    }
    out.value = static_cast<int>(static_cast<uint32_t>(raw));
    return true;
  }
  if (j.is_array()) {
    int mask = 0;
    for (const Json& n : j) {
      if (!n.is_string()) return v.TypeError("layer name", n), false;
      int layer = LayerMask::NameToLayer(n.get<std::string>());
      if (layer < 0) {
        v.Error("unknown layer '" + n.get<std::string>() + "'");
        return false;
      }
      mask |= static_cast<int>(1u << layer);
    }
    out.value = mask;
    return true;
  }
  v.TypeError("layer mask (integer or array of layer names)", j);
  return false;
}

}  // namespace engine
