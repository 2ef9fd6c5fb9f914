/*
 * Keeps a list of live sprite assets in the order they awoke and turns the first one's character
 * table into UTF-8 strings. Awake adds an asset and OnDestroy removes it, both through Assets(),
 * which drops dead references on each access.
 */
#include "game/presentation/text_sprite_asset.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/ref.h"
#include "engine/text/utf.h"

ENGINE_REGISTER_COMPONENT(TextSpriteAsset, "TextSpriteAsset");

namespace {
std::vector<engine::Ref<TextSpriteAsset>>& Assets() {
  // Built on first use, so registering does not depend on the order in which globals are
  // initialised.
  static std::vector<engine::Ref<TextSpriteAsset>> assets;
  std::erase_if(assets, [](const engine::Ref<TextSpriteAsset>& a) { return !a; });
  return assets;
}
}  // namespace

TextSpriteAsset* TextSpriteAsset::defaultSpriteAsset() {
  auto& assets = Assets();
  return assets.empty() ? nullptr : assets.front().get();
}

std::vector<std::string> TextSpriteAsset::DefaultCharacterTexts() {
  std::vector<std::string> texts;
  TextSpriteAsset* asset = defaultSpriteAsset();
  if (!asset) return texts;
  for (const SpriteCharacter& c : asset->spriteCharacterTable) {
    if (c.unicode == 0) continue;
    std::string text;
    // Code points above 0xFFFF take four bytes: 0x1F600 becomes F0 9F 98 80.
    engine::text::AppendUtf8(text, static_cast<char32_t>(c.unicode));
    texts.push_back(std::move(text));
  }
  return texts;
}

void TextSpriteAsset::Awake() { Assets().emplace_back(this); }

void TextSpriteAsset::OnDestroy() {
  std::erase_if(Assets(), [this](const engine::Ref<TextSpriteAsset>& a) { return a.get() == this; });
}

void TextSpriteAsset::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("spriteCharacterTable", spriteCharacterTable);
}
