/*
 * Builds textures from inline JSON, writes them back, and gives checked access to the pixels of 2D
 * textures. Texture::FromJson reads "type" and hands over to a subclass, which runs ReadCommon for
 * the shared keys before it constructs anything. Problems go to the FieldVisitor and the result is
 * then nullptr, so a caller gets no half-read texture. Pixels lie in one flat vector of width ×
 * height entries; indexing relies on that size, so it is set at construction and kept by every
 * later write.
 */
#include "engine/render/texture.h"

#include <algorithm>

#include "engine/core/copy_fields.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// Reads the common keys; false (errors in v) when a value is malformed.
bool ReadCommon(FieldVisitor& v, const Json& j, std::string& name, int& width, int& height) {
  if (!j.is_object()) {
    v.TypeError("texture object", j);
    return false;
  }
  bool good = detail::CheckAssetKeys(v, j, {"type", "name", "width", "height", "readable", "fill", "pixels", "depth"});
  // The read stands left of && so that it runs even after an earlier failure, and one pass can
  // report several bad keys. An absent key keeps the caller's default.
  if (auto it = j.find("name"); it != j.end()) good = FieldCodec<std::string>::Read(v, *it, name) && good;
  if (auto it = j.find("width"); it != j.end()) good = FieldCodec<int>::Read(v, *it, width) && good;
  if (auto it = j.find("height"); it != j.end()) good = FieldCodec<int>::Read(v, *it, height) && good;
  if (width < 1 || height < 1) {
    v.Error("texture size must be at least 1x1");
    good = false;
  }
  // Guards against a file asking for an absurd allocation.
  if (good && static_cast<long long>(width) * height > 16LL * 1024 * 1024) {
    // The cast to long long keeps the product from overflowing int. 4096 x 4096 is exactly the
    // limit and passes; 4096 x 4097 does not.
    v.Error("texture larger than 16 megapixels");
    good = false;
  }
  return good;
}

}  // namespace

// Raising sizes to 1 keeps width_ - 1 and height_ - 1 at zero or more, which the clamps in
// GetPixel need.
Texture::Texture(std::string name, int width, int height)
    : Asset(std::move(name)), width_(std::max(1, width)), height_(std::max(1, height)) {}

std::shared_ptr<Texture> Texture::FromJson(FieldVisitor& v, const Json& j) {
  std::string type = "Texture2D";
  if (j.is_object()) {
    if (auto it = j.find("type"); it != j.end() && !FieldCodec<std::string>::Read(v, *it, type)) return nullptr;
  }
  // A value that is not an object gets here with the default type, and ReadCommon then reports the
  // type error.
  if (type == "Texture2D") return Texture2D::FromJson(v, j);
  if (type == "RenderTexture") return RenderTexture::FromJson(v, j);
  v.Error("unknown texture type '" + type + "'");
  return nullptr;
}

Json Texture::ToJson(FieldVisitor&) const {
  Json j = Json::object();
  j["name"] = name();
  j["width"] = width_;
  j["height"] = height_;
  return j;
}

// The count comes from width_ and height_, already clamped by the base constructor, not from the
// raw arguments.
Texture2D::Texture2D(int width, int height, std::string name)
    : Texture(std::move(name), width, height),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {}

Color Texture2D::GetPixel(int x, int y) const {
  if (!readable_) {
    Log::Error("Texture2D.GetPixel > '" + name() + "' is not readable");
    return Color::clear();
  }
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  // In a texture 4 wide and 2 high, (9, -1) was clamped to (3, 0), index 3; (1, 1) is index 5.
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void Texture2D::SetPixel(int x, int y, Color c) {
  if (!readable_) {
    Log::Error("Texture2D.SetPixel > '" + name() + "' is not readable");
    return;
  }
  // Writes outside the texture are dropped silently, where GetPixel would clamp to the edge.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = c;
}

std::vector<Color> Texture2D::GetPixels() const {
  if (!readable_) {
    Log::Error("Texture2D.GetPixels > '" + name() + "' is not readable");
    return {};
  }
  return pixels_;
}

bool Texture2D::SetPixels(const std::vector<Color>& pixels) {
  if (!readable_) {
    Log::Error("Texture2D.SetPixels > '" + name() + "' is not readable");
    return false;
  }
  // The vector must keep its size, because GetPixel and SetPixel index it by width_ and height_
  // without a further bounds check.
  if (pixels.size() != pixels_.size()) {
    Log::Error("Texture2D.SetPixels > '" + name() + "' needs " + std::to_string(pixels_.size()) + " pixels, got " +
               std::to_string(pixels.size()));
    return false;
  }
  pixels_ = pixels;
  return true;
}

std::shared_ptr<Texture2D> Texture2D::FromJson(FieldVisitor& v, const Json& j) {
  std::string name;
  int width = 1, height = 1;
  if (!ReadCommon(v, j, name, width, height)) return nullptr;
  auto tex = std::make_shared<Texture2D>(width, height, name);
  bool good = true;
  if (auto it = j.find("readable"); it != j.end()) good = FieldCodec<bool>::Read(v, *it, tex->readable_) && good;
  // "fill" is applied before "pixels", so explicit pixels win when both are given. Both write
  // pixels_ directly, because SetPixels would refuse once "readable" has been read as false.
  if (auto it = j.find("fill"); it != j.end()) {
    Color c;
    std::size_t mark = v.PushPath("fill");
    if (FieldCodec<Color>::Read(v, *it, c)) std::fill(tex->pixels_.begin(), tex->pixels_.end(), c);
    else good = false;
    v.PopPath(mark);
  }
  if (auto it = j.find("pixels"); it != j.end()) {
    std::vector<Color> px;
    std::size_t mark = v.PushPath("pixels");
    if (FieldCodec<std::vector<Color>>::Read(v, *it, px)) {
      if (px.size() == tex->pixels_.size()) tex->pixels_ = std::move(px);
      else {
        v.Error("needs " + std::to_string(tex->pixels_.size()) + " pixels, got " + std::to_string(px.size()));
        good = false;
      }
    } else {
      good = false;
    }
    v.PopPath(mark);
  }
  return good ? tex : nullptr;
}

Json Texture2D::ToJson(FieldVisitor& v) const {
  if (detail::WritesForCopy(v)) return Json::object();  // the copy shares this asset by its id
  Json j = Texture::ToJson(v);
  // The type lets Texture::FromJson pick the same subclass when this JSON is read back.
  j["type"] = "Texture2D";
  j["readable"] = readable_;
  if (readable_) j["pixels"] = FieldCodec<std::vector<Color>>::Write(v, pixels_);
  return j;
}

RenderTexture::RenderTexture(int width, int height, int depth, std::string name)
    : Texture(std::move(name), width, height), depth_(depth) {}

std::shared_ptr<RenderTexture> RenderTexture::FromJson(FieldVisitor& v, const Json& j) {
  std::string name;
  int width = 256, height = 256, depth = 24;
  if (!ReadCommon(v, j, name, width, height)) return nullptr;
  if (auto it = j.find("depth"); it != j.end() && !FieldCodec<int>::Read(v, *it, depth)) return nullptr;
  return std::make_shared<RenderTexture>(width, height, depth, name);
}

Json RenderTexture::ToJson(FieldVisitor& v) const {
  if (detail::WritesForCopy(v)) return Json::object();  // the copy shares this asset by its id
  Json j = Texture::ToJson(v);
  j["type"] = "RenderTexture";
  j["depth"] = depth_;
  return j;
}

}  // namespace engine
