/*
 * Stores material properties by name in one map per kind, and converts them to and from JSON.
 * Integer ids are a process-wide alias for names: the id overloads look the name up in a shared
 * table and then use the same maps. A texture, its offset and its scale share one slot in memory
 * but are three separate objects in JSON, so reading merges them and writing splits them again.
 * Reading goes on after an error so that further problems are reported too, but then yields no
 * material.
 */
#include "engine/render/material.h"

#include <unordered_map>

#include "engine/core/copy_fields.h"

namespace engine {
namespace {

// Maps names to ids and back. An id is the index of its name in the vector, so entries must never
// be removed or reordered.
struct PropertyTable {
  std::unordered_map<std::string, int> ids;
  std::vector<std::string> names{""};  // id 0 is never handed out
};

PropertyTable& Properties() {
  // Allocated once and never freed, so ids and names still resolve while other static objects are
  // being destroyed at exit.
  static PropertyTable* table = new PropertyTable();
  return *table;
}

// Reads {"name": value, ...} into `out` with the value codec of V.
template <class V, class Map>
bool ReadNamed(FieldVisitor& v, const Json& j, const char* key, Map& out) {
  auto it = j.find(key);
  // A missing key is not an error and leaves the output untouched.
  if (it == j.end()) return true;
  std::size_t mark = v.PushPath(key);
  bool good = true;
  if (!it->is_object()) {
    v.TypeError("object of property names", *it);
    good = false;
  } else {
    for (auto p = it->begin(); p != it->end(); ++p) {
      std::size_t inner = v.PushPath(p.key());
      V value{};
      // A bad entry is skipped and marks the whole read as failed, but the loop continues so later
      // entries are checked as well.
      if (FieldCodec<V>::Read(v, p.value(), value)) out[p.key()] = value;
      else good = false;
      // Each PushPath is paired with a PopPath of its mark, so errors name the right place in the
      // JSON.
      v.PopPath(inner);
    }
  }
  v.PopPath(mark);
  return good;
}

}  // namespace

int Shader::PropertyToID(std::string_view name) {
  auto& t = Properties();
  std::string key(name);
  auto it = t.ids.find(key);
  if (it != t.ids.end()) return it->second;
  // The id must be taken before the push, when the size equals the new name's index. The first
  // name gets 1, because slot 0 is already filled.
  int id = static_cast<int>(t.names.size());
  t.names.push_back(key);
  t.ids.emplace(std::move(key), id);
  return id;
}

const std::string& Shader::PropertyName(int id) {
  auto& t = Properties();
  // Unknown ids give the empty name. Since the setters ignore an empty name, setting a property
  // through such an id does nothing.
  if (id <= 0 || static_cast<std::size_t>(id) >= t.names.size()) return t.names[0];
  return t.names[static_cast<std::size_t>(id)];
}

Material::Material(std::string name, std::string shader) : Asset(std::move(name)), shader_(std::move(shader)) {}

bool Material::HasProperty(std::string_view name) const {
  // Any one kind is enough, and a texture slot counts even if only its offset or scale was set.
  return colors_.find(name) != colors_.end() || floats_.find(name) != floats_.end() ||
         vectors_.find(name) != vectors_.end() || textures_.find(name) != textures_.end();
}

Color Material::GetColor(std::string_view name) const {
  auto it = colors_.find(name);
  return it == colors_.end() ? Color::clear() : it->second;
}
void Material::SetColor(std::string_view name, Color c) {
  // An empty name would otherwise declare a property that every unknown id resolves to.
  if (name.empty()) return;
  colors_[std::string(name)] = c;
}

float Material::GetFloat(std::string_view name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}
void Material::SetFloat(std::string_view name, float f) {
  if (name.empty()) return;
  floats_[std::string(name)] = f;
}

Vector4 Material::GetVector(std::string_view name) const {
  auto it = vectors_.find(name);
  return it == vectors_.end() ? Vector4{} : it->second;
}
void Material::SetVector(std::string_view name, Vector4 v) {
  if (name.empty()) return;
  vectors_[std::string(name)] = v;
}

std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
  auto it = textures_.find(name);
  return it == textures_.end() ? nullptr : it->second.texture;
}
void Material::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
  if (name.empty()) return;
  // Only the texture changes: an existing slot keeps its offset and scale, and a new one starts at
  // offset 0 and scale 1.
  textures_[std::string(name)].texture = std::move(texture);
}
Vector2 Material::GetTextureOffset(std::string_view name) const {
  auto it = textures_.find(name);
  return it == textures_.end() ? Vector2{0.0f, 0.0f} : it->second.offset;
}
void Material::SetTextureOffset(std::string_view name, Vector2 offset) {
  if (name.empty()) return;
  // Creates the slot if needed, so the property becomes declared while its texture is still null.
  textures_[std::string(name)].offset = offset;
}
Vector2 Material::GetTextureScale(std::string_view name) const {
  auto it = textures_.find(name);
  // Undeclared textures report a scale of 1 rather than 0, matching the default of a new slot.
  return it == textures_.end() ? Vector2{1.0f, 1.0f} : it->second.scale;
}
void Material::SetTextureScale(std::string_view name, Vector2 scale) {
  if (name.empty()) return;
  textures_[std::string(name)].scale = scale;
}

std::vector<std::string> Material::GetColorPropertyNames() const {
  std::vector<std::string> out;
  // The map is ordered by key, which is what makes the names come out sorted.
  for (auto& [k, _] : colors_) out.push_back(k);
  return out;
}
std::vector<std::string> Material::GetTexturePropertyNames() const {
  std::vector<std::string> out;
  for (auto& [k, _] : textures_) out.push_back(k);
  return out;
}

void Material::CopyPropertiesFromMaterial(const Material& other) {
  // Copying from itself would change nothing, so it returns early.
  if (&other == this) return;
  shader_ = other.shader_;
  // Copies the stored value rather than the resolved one, so an unset queue of -1 stays unset.
  renderQueue_ = other.renderQueue_;
  colors_ = other.colors_;
  floats_ = other.floats_;
  vectors_ = other.vectors_;
  textures_ = other.textures_;
  keywords_ = other.keywords_;
}

std::shared_ptr<Material> Material::FromJson(FieldVisitor& v, const Json& j) {
  if (!j.is_object()) {
    v.TypeError("material object", j);
    return nullptr;
  }
  auto m = std::make_shared<Material>();
  // Holds the combined result of every step below; one failure anywhere makes the method return
  // null.
  bool good = detail::CheckAssetKeys(
      v, j, {"name", "shader", "renderQueue", "colors", "floats", "vectors", "textures", "textureOffsets", "textureScales", "keywords"});
  std::string name;
  if (auto it = j.find("name"); it != j.end()) {
    std::size_t mark = v.PushPath("name");
    if (FieldCodec<std::string>::Read(v, *it, name)) m->name(name);
    else good = false;
    v.PopPath(mark);
  }
  if (auto it = j.find("shader"); it != j.end()) {
    std::size_t mark = v.PushPath("shader");
    // The read stands left of && so that it still runs, and reports its own errors, after an
    // earlier failure.
    good = FieldCodec<std::string>::Read(v, *it, m->shader_) && good;
    v.PopPath(mark);
  }
  if (auto it = j.find("renderQueue"); it != j.end()) {
    std::size_t mark = v.PushPath("renderQueue");
    good = FieldCodec<int>::Read(v, *it, m->renderQueue_) && good;
    v.PopPath(mark);
  }
  good = ReadNamed<Color>(v, j, "colors", m->colors_) && good;
  good = ReadNamed<float>(v, j, "floats", m->floats_) && good;
  good = ReadNamed<Vector4>(v, j, "vectors", m->vectors_) && good;
  // The three texture objects are read into temporaries first, because each fills a different
  // field of the same slot.
  std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures;
  std::map<std::string, Vector2, std::less<>> offsets, scales;
  good = ReadNamed<std::shared_ptr<Texture>>(v, j, "textures", textures) && good;
  good = ReadNamed<Vector2>(v, j, "textureOffsets", offsets) && good;
  good = ReadNamed<Vector2>(v, j, "textureScales", scales) && good;
  // Indexing creates a slot on first use, so a name found only in "textureOffsets" gets that
  // offset, no texture and a scale of 1.
  for (auto& [k, t] : textures) m->textures_[k].texture = t;
  for (auto& [k, o] : offsets) m->textures_[k].offset = o;
  for (auto& [k, s] : scales) m->textures_[k].scale = s;
  if (auto it = j.find("keywords"); it != j.end()) {
    std::vector<std::string> words;
    std::size_t mark = v.PushPath("keywords");
    // Keywords land in a set, so duplicates in the list collapse into one.
    if (FieldCodec<std::vector<std::string>>::Read(v, *it, words)) m->keywords_.insert(words.begin(), words.end());
    else good = false;
    v.PopPath(mark);
  }
  return good ? m : nullptr;
}

Json Material::ToJson(FieldVisitor& v) const {
  if (detail::WritesForCopy(v)) return Json::object();  // the copy shares this asset by its id
  Json j = Json::object();
  j["name"] = name();
  j["shader"] = shader_;
  // Writes the raw value, so a material on the default queue saves -1 and not 2000, and reads back
  // as unset.
  j["renderQueue"] = renderQueue_;
  Json colors = Json::object(), floats = Json::object(), vectors = Json::object();
  Json textures = Json::object(), offsets = Json::object(), scales = Json::object();
  for (auto& [k, c] : colors_) colors[k] = FieldCodec<Color>::Write(v, c);
  for (auto& [k, f] : floats_) floats[k] = f;
  for (auto& [k, x] : vectors_) vectors[k] = FieldCodec<Vector4>::Write(v, x);
  // Every slot is written to all three objects, even with a null texture or default offset and
  // scale, so a slot declared by its offset alone keeps its name in the output.
  for (auto& [k, t] : textures_) {
    textures[k] = FieldCodec<std::shared_ptr<Texture>>::Write(v, t.texture);
    offsets[k] = FieldCodec<Vector2>::Write(v, t.offset);
    scales[k] = FieldCodec<Vector2>::Write(v, t.scale);
  }
  j["colors"] = std::move(colors);
  j["floats"] = std::move(floats);
  j["vectors"] = std::move(vectors);
  j["textures"] = std::move(textures);
  j["textureOffsets"] = std::move(offsets);
  j["textureScales"] = std::move(scales);
  j["keywords"] = Json(std::vector<std::string>(keywords_.begin(), keywords_.end()));
  return j;
}

}  // namespace engine
