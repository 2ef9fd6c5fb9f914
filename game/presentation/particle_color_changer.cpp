/*
 * Recolours particle systems, materials, textures and lights from recorded originals. Initalize
 * stores each target's colours and textures in flat lists, and ChangeColor later walks the same
 * properties in the same order, reading the lists by position. The two walks must therefore stay
 * in step: a property added to or reordered in one needs the same change in the other.
 * ReplacementFor picks a prepared texture first and otherwise makes a recoloured copy, kept in
 * changeTextures.
 */
#include "game/presentation/particle_color_changer.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"

ENGINE_REGISTER_COMPONENT(ParticleColorChanger, "ParticleColorChanger");

using engine::Color;
using engine::ParticleSystemGradientMode;

// The first entry with this key wins; a null result sends ReplacementFor on to its own copy.
std::shared_ptr<engine::Texture> ParticleColorChanger::ReplaceTexture::Find(const std::string& colorKey) const {
  for (const auto& r : replaces)
    if (r.colorKey == colorKey) return r.replaceTexture;
  return nullptr;
}

Color ParticleColorChanger::ChangeColor(Color base, Color change) {
  float h = 0, s = 0, v = 0, bh = 0, bs = 0, bv = 0;
  Color::RGBToHSV(change, h, s, v);
  Color::RGBToHSV(base, bh, bs, bv);
  // The brightness of change is not used. Base (0.2, 0.4, 0.4, 1) has brightness 0.4, so with
  // change (1, 0, 0, 0.5) the result is (0.4, 0, 0, 0.5). White and black both have zero
  // saturation, so either one gives a grey of the base's brightness.
  Color out = Color::HSVToRGB(h, s, bv, true);
  out.a = base.a * change.a;
  return out;
}

void ParticleColorChanger::Awake() { Initalize(); }

void ParticleColorChanger::Start() {
  if (isAutoStartChangeColor) ChangeColor(changeColor, std::string(), std::string());
}

void ParticleColorChanger::OnDestroy() { changeTextures.clear(); }

void ParticleColorChanger::Initalize() {
  // Recording a second time would take already changed colours as the originals. It also means
  // that targets added after the first run are not picked up.
  if (initalized) return;
  for (const ColorInfo& info : changeTargets) {
    for (const auto& ref : info.targets) {
      engine::SceneObject* target = ref.get();
      if (!target) continue;
      ColorData data;
      data.key = info.key;
      data.target = target;
      if (auto* ps = target->GetComponent<engine::ParticleSystem>()) {
        data.startColor = info.startColor;
        // Start colours go in first, one or two by mode, then the material colours. A two-colour
        // system whose single material has two of the keys fills indexes 0 and 1 with min and max,
        // and 2 and 3 with the material's colours.
        if (data.startColor) {
          const auto& start = ps->main().startColor;
          if (start.mode == ParticleSystemGradientMode::Color) {
            data.defaultColors.push_back(start.color);
          } else if (start.mode == ParticleSystemGradientMode::TwoColors) {
            data.defaultColors.push_back(start.colorMin);
            data.defaultColors.push_back(start.colorMax);
          }
        }
      }
      if (auto* renderer = target->GetComponent<engine::Renderer>()) {
        for (const auto& m : renderer->materials()) {
          if (!m) continue;
          for (const auto& k : info.shaderColorKeys)
            if (m->HasProperty(k)) data.defaultColors.push_back(m->GetColor(k));
          for (const auto& k : info.textureKeys)
            if (m->HasProperty(k)) data.defaultTextures.push_back(m->GetTexture(k));
        }
        data.shaderColorKeys = info.shaderColorKeys;
        data.textureKeys = info.textureKeys;
      }
      changeDatas.push_back(std::move(data));
    }
  }
  changeLightDatas.clear();
  // A missing light still gets an entry, white, so that index i means the same light in both
  // lists.
  for (const auto& l : changeLights) changeLightDatas.push_back(l ? l->color : Color::white());
  initalized = true;
}

std::shared_ptr<engine::Texture> ParticleColorChanger::ReplacementFor(const std::shared_ptr<engine::Texture>& source,
                                                                      Color color, const std::string& colorKey) {
  if (source) {
    for (const ReplaceTexture& r : replaceTextures) {
      // Textures are matched by name, not by identity.
      if (r.texture && r.texture->name() == source->name()) {
        if (auto found = r.Find(colorKey)) return found;
        // Only the first entry with this name is consulted; if it lacks the colour key, the search
        // ends and a recoloured copy is tried.
        break;
      }
    }
  }
  auto readable = std::dynamic_pointer_cast<engine::Texture2D>(source);
  // A null source, one that is not a Texture2D, or one whose pixels cannot be read gives null, and
  // the caller then leaves the material's texture alone.
  if (!readable || !readable->isReadable()) return nullptr;
  for (const auto& made : changeTextures)
    if (made && made->name() == source->name()) return made;
  // The new pixels are written to a copy, since the source is the recorded original.
  auto copy = std::make_shared<engine::Texture2D>(*readable);
  std::vector<Color> pixels = readable->GetPixels();
  for (Color& p : pixels) p = ChangeColor(p, color);
  copy->SetPixels(pixels);
  copy->Apply();
  changeTextures.push_back(copy);
  return copy;
}

void ParticleColorChanger::ChangeColor(Color color, const std::string& key, const std::string& colorKey) {
  // Makes sure the originals are recorded before anything is overwritten, even if this is called
  // before Awake.
  Initalize();
  for (ColorData& data : changeDatas) {
    engine::SceneObject* target = data.target.get();
    if (!target) continue;
    bool match = data.key == key;
    std::size_t next = 0;
    // Hands out the recorded colours one by one and moves on at each call, so it must be called
    // exactly once per recorded property, in recording order. Past the end it gives white.
    auto recorded = [&data, &next]() -> Color {
      Color c = next < data.defaultColors.size() ? data.defaultColors[next] : Color::white();
      ++next;
      return c;
    };
    if (auto* ps = target->GetComponent<engine::ParticleSystem>(); ps && data.startColor) {
      auto& start = ps->main().startColor;
      if (start.mode == ParticleSystemGradientMode::Color) {
        Color base = recorded();
        if (match) start.color = ChangeColor(base, color);
      } else if (start.mode == ParticleSystemGradientMode::TwoColors) {
        Color lo = recorded(), hi = recorded();
        if (match) {
          start.colorMin = ChangeColor(lo, color);
          start.colorMax = ChangeColor(hi, color);
        }
      } else {
        // Initalize records nothing for other modes, so no colour is taken here and the material
        // colours still start at index 0.
        engine::Log::Warning("Not Support ColorMode");
      }
    }
    auto* renderer = target->GetComponent<engine::Renderer>();
    // Without a renderer or materials only the start colour applies to this target.
    if (!renderer || renderer->materialCount() == 0) continue;
    std::size_t nextTexture = 0;
    for (const auto& m : renderer->materials()) {
      if (!m) continue;
      for (const auto& k : data.shaderColorKeys) {
        if (!m->HasProperty(k)) continue;
        Color base = recorded();
        if (match) m->SetColor(k, ChangeColor(base, color));
      }
      for (const auto& k : data.textureKeys) {
        if (!m->HasProperty(k)) continue;
        std::shared_ptr<engine::Texture> source =
            nextTexture < data.defaultTextures.size() ? data.defaultTextures[nextTexture] : nullptr;
        ++nextTexture;
        if (!match) continue;
        if (auto replacement = ReplacementFor(source, color, colorKey)) m->SetTexture(k, replacement);
      }
    }
  }
  // Both sizes are checked because changeLights can change after the light colours were recorded.
  // Lights are not filtered by key.
  for (std::size_t i = 0; i < changeLights.size() && i < changeLightDatas.size(); ++i)
    if (engine::Light* l = changeLights[i].get()) l->color = ChangeColor(changeLightDatas[i], color);
}

void ParticleColorChanger::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("changeTargets", changeTargets)("replaceTextures", replaceTextures)("changeLights", changeLights);
  v("isAutoStartChangeColor", isAutoStartChangeColor)("changeColor", changeColor);
}
