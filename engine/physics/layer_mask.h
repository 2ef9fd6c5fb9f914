#pragma once
// LayerMask: a 32-bit set of layers, and the layer names of the project (content/settings.json
// "layers": an array of up to 32 names by index, or an object {"Name": index}). Unnamed slots
// keep the built-in names (0 Default, 1 TransparentFX, 2 Ignore Raycast, 4 Water, 5 UI).
// Scene files may write a mask as an integer or as an array of layer names.
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/core/fields.h"

namespace engine {

struct LayerMask {
  int value = 0;

  constexpr LayerMask() = default;
  constexpr LayerMask(int v) : value(v) {}  // NOLINT(google-explicit-constructor)
  constexpr operator int() const { return value; }  // NOLINT(google-explicit-constructor)
  constexpr bool Contains(int layer) const { return layer >= 0 && layer < 32 && (static_cast<unsigned>(value) & (1u << layer)) != 0; }

  // -1 for an unknown name.
  static int NameToLayer(std::string_view name);
  // Empty for an unnamed layer.
  static std::string LayerToName(int layer);
  // The mask of the named layers; unknown names are skipped with a warning.
  static int GetMask(std::initializer_list<std::string_view> names);
  template <class... S>
  static int GetMask(S... names) {
    return GetMask({std::string_view(names)...});
  }
  // Re-reads the names from settings (after the content root changed). Tests.
  static void ReloadNames();
};

template <>
struct FieldCodec<LayerMask> {
  static bool Read(FieldVisitor& v, const Json& j, LayerMask& out);
  static Json Write(FieldVisitor&, const LayerMask& value) { return value.value; }
};

}  // namespace engine
