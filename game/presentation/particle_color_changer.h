#pragma once
// ParticleColorChanger: gives an effect a new hue while keeping its brightness: particle start
// colours, named material colours, named textures (prepared variants, else recoloured copies)
// and lights. Every change starts from the values recorded once at creation, so colours never
// drift; a texture is recoloured at most once per component and then reused.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/color.h"
#include "engine/render/light.h"
#include "engine/render/texture.h"

class ParticleColorChanger : public engine::Behaviour {
 public:
  struct ColorInfo {
    std::string key;
    std::vector<engine::Ref<engine::SceneObject>> targets;
    bool startColor = false;
    std::vector<std::string> shaderColorKeys;
    std::vector<std::string> textureKeys;
    void VisitFields(engine::FieldVisitor& v) {
      v("key", key)("targets", targets)("startColor", startColor)("shaderColorKeys", shaderColorKeys);
      v("textureKeys", textureKeys);
    }
  };

  struct ColorData {
    std::string key;
    engine::Ref<engine::SceneObject> target;
    bool startColor = false;
    std::vector<engine::Color> defaultColors;
    std::vector<std::shared_ptr<engine::Texture>> defaultTextures;
    std::vector<std::string> shaderColorKeys;
    std::vector<std::string> textureKeys;
  };

  struct ReplaceTexture {
    struct TextureData {
      std::string colorKey;
      std::shared_ptr<engine::Texture> replaceTexture;
      void VisitFields(engine::FieldVisitor& v) { v("colorKey", colorKey)("replaceTexture", replaceTexture); }
    };
    std::shared_ptr<engine::Texture> texture;
    std::vector<TextureData> replaces;
    std::shared_ptr<engine::Texture> Find(const std::string& colorKey) const;
    void VisitFields(engine::FieldVisitor& v) { v("texture", texture)("replaces", replaces); }
  };

  std::vector<ColorInfo> changeTargets;
  std::vector<ReplaceTexture> replaceTextures;
  std::vector<engine::Ref<engine::Light>> changeLights;
  bool isAutoStartChangeColor = false;
  engine::Color changeColor = engine::Color::white();
  std::vector<ColorData> changeDatas;
  std::vector<engine::Color> changeLightDatas;
  std::vector<std::shared_ptr<engine::Texture>> changeTextures;
  bool initalized = false;

  // Recolours the targets of `key` (and every light) from their recorded values.
  void ChangeColor(engine::Color color, const std::string& key, const std::string& colorKey);
  // The colour rule: hue and saturation of `change`, brightness of `base`, alpha multiplied.
  static engine::Color ChangeColor(engine::Color base, engine::Color change);
  void OnUpdateColor() { ChangeColor(changeColor, std::string(), std::string()); }
  void Initalize();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  std::shared_ptr<engine::Texture> ReplacementFor(const std::shared_ptr<engine::Texture>& source, engine::Color color,
                                                  const std::string& colorKey);
};
