#pragma once
// Textures as state: size, name and (for readable 2D textures) pixels. Nothing is uploaded or
// drawn; scripts that recolour or scroll textures see real pixel data.
#include <memory>
#include <string>
#include <vector>

#include "engine/math/color.h"
#include "engine/render/asset.h"

namespace engine {

class Texture : public Asset {
 public:
  int width() const { return width_; }
  int height() const { return height_; }
  // Inline JSON: {"type": "Texture2D" (default) or "RenderTexture", "name", "width", "height",
  // ...}; see the subclasses for their own keys.
  static std::shared_ptr<Texture> FromJson(FieldVisitor& v, const Json& j);
  virtual Json ToJson(FieldVisitor& v) const;

 protected:
  Texture(std::string name, int width, int height);
  Texture(const Texture&) = default;
  int width_ = 1;
  int height_ = 1;
};

class Texture2D : public Texture {
 public:
  // Sizes below 1 become 1. Pixels start clear (0, 0, 0, 0).
  Texture2D(int width, int height, std::string name = {});
  Texture2D(const Texture2D&) = default;

  // Only readable textures give and take pixels; others log an error and give clear.
  bool isReadable() const { return readable_; }
  void isReadable(bool value) { readable_ = value; }

  // Coordinates are clamped to the texture (wrap mode clamp).
  Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color c);
  // Row by row from the bottom-left, width × height entries.
  std::vector<Color> GetPixels() const;
  // Refused (error log) when the count differs from width × height.
  bool SetPixels(const std::vector<Color>& pixels);
  // Uploads in a real engine; here it only counts, so tests can see that a script applied.
  void Apply() { ++applyCount_; }
  int applyCount() const { return applyCount_; }

  // {"pixels": [[r,g,b,a], ...]} or {"fill": [r,g,b,a]}, "readable" (default true).
  static std::shared_ptr<Texture2D> FromJson(FieldVisitor& v, const Json& j);
  Json ToJson(FieldVisitor& v) const override;

 private:
  bool readable_ = true;
  int applyCount_ = 0;
  std::vector<Color> pixels_;
};

class RenderTexture : public Texture {
 public:
  RenderTexture(int width, int height, int depth = 24, std::string name = {});
  int depth() const { return depth_; }
  static std::shared_ptr<RenderTexture> FromJson(FieldVisitor& v, const Json& j);
  Json ToJson(FieldVisitor& v) const override;

 private:
  int depth_ = 24;
};

template <>
struct FieldCodec<std::shared_ptr<Texture>> : SharedAssetCodec<Texture> {};
template <>
struct FieldCodec<std::shared_ptr<Texture2D>> : SharedAssetCodec<Texture2D> {};
template <>
struct FieldCodec<std::shared_ptr<RenderTexture>> : SharedAssetCodec<RenderTexture> {};

}  // namespace engine
