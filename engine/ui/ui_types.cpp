/*
 * Reads and writes a sprite as JSON: null for no sprite, a string for a name alone, an object when
 * a size or texture goes with it. The object form is built in a local and handed over at the end,
 * so a failed read leaves the caller's sprite as it was.
 */
#include "engine/ui/ui_types.h"

namespace engine {

bool FieldCodec<Sprite>::Read(FieldVisitor& v, const Json& j, Sprite& out) {
  if (j.is_null()) return out = Sprite{}, true;
  if (j.is_string()) return out = Sprite{j.get<std::string>()}, true;
  if (!j.is_object()) return v.TypeError("sprite name or {\"name\", \"size\"}", j), false;
  Sprite s;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() == "name") {
      if (!it->is_string()) return v.Error("sprite 'name' must be a string"), false;
      s.name = it->get<std::string>();
    } else if (it.key() == "size") {
      // The path must be popped before the failure return too, or later errors would be reported
      // under "size".
      std::size_t mark = v.PushPath("size");
      bool ok = FieldCodec<Vector2>::Read(v, *it, s.size);
      v.PopPath(mark);
      if (!ok) return false;
    } else if (it.key() == "texture") {
      std::size_t mark = v.PushPath("texture");
      bool ok = FieldCodec<std::shared_ptr<Texture>>::Read(v, *it, s.texture);
      v.PopPath(mark);
      if (!ok) return false;
    } else {
      v.Error("unknown sprite key '" + it.key() + "'");
      return false;
    }
  }
  out = std::move(s);
  return true;
}

Json FieldCodec<Sprite>::Write(FieldVisitor& v, const Sprite& value) {
  // A sprite without a name is written as null, even if it has a size or texture.
  if (!value) return nullptr;
  if (value.size == Vector2::zero() && !value.texture) return value.name;
  Json j{{"name", value.name}, {"size", FieldCodec<Vector2>::Write(v, value.size)}};
  if (value.texture) j["texture"] = FieldCodec<std::shared_ptr<Texture>>::Write(v, value.texture);
  return j;
}

}  // namespace engine
