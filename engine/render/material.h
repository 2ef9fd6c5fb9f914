#pragma once
// Material: named shader properties (colours, floats, vectors, textures with offset and scale),
// keywords and a render queue. A material "has" a property once a file or a setter declared it,
// which is what scripts test with HasProperty before touching it. Renderers share materials;
// Renderer::material() makes the renderer its own instance ("NAME (Instance)").
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "engine/math/vector4.h"
#include "engine/render/asset.h"
#include "engine/render/texture.h"

namespace engine {

// Property names to ids and back; ids are stable for the process lifetime.
class Shader {
 public:
  static int PropertyToID(std::string_view name);
  // "" for an id never handed out.
  static const std::string& PropertyName(int id);
};

class Material : public Asset {
 public:
  explicit Material(std::string name = {}, std::string shader = "Standard");
  // A copy with the same properties, keywords and queue (and a new asset id).
  Material(const Material& other) = default;
  Material& operator=(const Material& other) = default;

  const std::string& shader() const { return shader_; }
  void shader(std::string name) { shader_ = std::move(name); }

  // The shader's default queue (2000, geometry) until set; -1 goes back to the default.
  int renderQueue() const { return renderQueue_ < 0 ? 2000 : renderQueue_; }
  void renderQueue(int queue) { renderQueue_ = queue < 0 ? -1 : queue; }

  bool HasProperty(std::string_view name) const;
  bool HasProperty(int id) const { return HasProperty(Shader::PropertyName(id)); }
  bool HasColor(std::string_view name) const { return colors_.count(std::string(name)) != 0; }
  bool HasFloat(std::string_view name) const { return floats_.count(std::string(name)) != 0; }
  bool HasVector(std::string_view name) const { return vectors_.count(std::string(name)) != 0; }
  bool HasTexture(std::string_view name) const { return textures_.count(std::string(name)) != 0; }

  // Getters of an undeclared property give the type's zero (clear, 0, no texture).
  Color GetColor(std::string_view name) const;
  Color GetColor(int id) const { return GetColor(Shader::PropertyName(id)); }
  void SetColor(std::string_view name, Color c);
  void SetColor(int id, Color c) { SetColor(Shader::PropertyName(id), c); }
  float GetFloat(std::string_view name) const;
  float GetFloat(int id) const { return GetFloat(Shader::PropertyName(id)); }
  void SetFloat(std::string_view name, float f);
  void SetFloat(int id, float f) { SetFloat(Shader::PropertyName(id), f); }
  int GetInt(std::string_view name) const { return static_cast<int>(GetFloat(name)); }
  void SetInt(std::string_view name, int i) { SetFloat(name, static_cast<float>(i)); }
  Vector4 GetVector(std::string_view name) const;
  void SetVector(std::string_view name, Vector4 v);
  std::shared_ptr<Texture> GetTexture(std::string_view name) const;
  std::shared_ptr<Texture> GetTexture(int id) const { return GetTexture(Shader::PropertyName(id)); }
  void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);
  void SetTexture(int id, std::shared_ptr<Texture> texture) { SetTexture(Shader::PropertyName(id), std::move(texture)); }
  Vector2 GetTextureOffset(std::string_view name) const;
  Vector2 GetTextureOffset(int id) const { return GetTextureOffset(Shader::PropertyName(id)); }
  void SetTextureOffset(std::string_view name, Vector2 offset);
  void SetTextureOffset(int id, Vector2 offset) { SetTextureOffset(Shader::PropertyName(id), offset); }
  Vector2 GetTextureScale(std::string_view name) const;
  void SetTextureScale(std::string_view name, Vector2 scale);

  // Names of declared properties of each kind, sorted.
  std::vector<std::string> GetColorPropertyNames() const;
  std::vector<std::string> GetTexturePropertyNames() const;

  // "_Color" and "_MainTex".
  Color color() const { return GetColor("_Color"); }
  void color(Color c) { SetColor("_Color", c); }
  std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
  void mainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }
  Vector2 mainTextureOffset() const { return GetTextureOffset("_MainTex"); }
  void mainTextureOffset(Vector2 o) { SetTextureOffset("_MainTex", o); }

  void EnableKeyword(std::string_view keyword) { keywords_.insert(std::string(keyword)); }
  void DisableKeyword(std::string_view keyword) { keywords_.erase(std::string(keyword)); }
  bool IsKeywordEnabled(std::string_view keyword) const { return keywords_.count(std::string(keyword)) != 0; }
  std::vector<std::string> shaderKeywords() const { return {keywords_.begin(), keywords_.end()}; }

  // Takes every property, keyword and the queue of `other` (the name stays).
  void CopyPropertiesFromMaterial(const Material& other);

  // Inline JSON: {"name", "shader", "renderQueue", "colors": {"_Color": [r,g,b,a]},
  // "floats": {"_Glossiness": 0.5}, "vectors": {...}, "textures": {"_MainTex": {texture}},
  // "textureOffsets": {"_MainTex": [x,y]}, "textureScales": {...}, "keywords": [...]}.
  static std::shared_ptr<Material> FromJson(FieldVisitor& v, const Json& j);
  Json ToJson(FieldVisitor& v) const;

 private:
  struct TextureSlot {
    std::shared_ptr<Texture> texture;
    Vector2 offset{0.0f, 0.0f};
    Vector2 scale{1.0f, 1.0f};
  };
  std::string shader_;
  int renderQueue_ = -1;
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, Vector4, std::less<>> vectors_;
  std::map<std::string, TextureSlot, std::less<>> textures_;
  std::set<std::string, std::less<>> keywords_;
};

template <>
struct FieldCodec<std::shared_ptr<Material>> : SharedAssetCodec<Material> {};

}  // namespace engine
