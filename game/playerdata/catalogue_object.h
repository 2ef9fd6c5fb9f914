#pragma once
// Designer-made data assets of the catalogue: every one has an asset name. Images and model
// templates are referred to by asset name or address; the headless build has no pixels.
#include <memory>
#include <string>
#include <vector>

class CatalogueObject : public std::enable_shared_from_this<CatalogueObject> {
 public:
  virtual ~CatalogueObject() = default;
  std::string name;  // the asset name
};

// An image (icon, flag, picture) by its asset name.
class ImageAsset : public CatalogueObject {};

// A text asset ("ai_names").
class TextAsset : public CatalogueObject {
 public:
  std::string text;
};

// An atlas of images ("flags").
class ImageAtlas : public CatalogueObject {
 public:
  std::vector<std::shared_ptr<ImageAsset>> images;
};

// An object template by its content path ("actions/Emote_Wave"): action templates and network
// connector templates, loaded through Resources when used.
class TemplateAsset : public CatalogueObject {
 public:
  std::string path;
};

// A colour ("#RRGGBB" or "#RRGGBBAA").
class ColorAsset : public CatalogueObject {
 public:
  std::string value;
};
