#pragma once
// TextSpriteAsset: the picture characters the text renderer draws inline (the emoji set). Each
// sprite character carries the code point that chat text refers to; the first asset alive is
// the default one, which the chat's emoji picker lists and its bubbles enlarge.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"

class TextSpriteAsset : public engine::Behaviour {
 public:
  struct SpriteCharacter {
    int unicode = 0;
    std::string name;
    void VisitFields(engine::FieldVisitor& v) { v("unicode", unicode)("name", name); }
  };
  std::vector<SpriteCharacter> spriteCharacterTable;

  // The default asset (the first registered one alive), or none.
  static TextSpriteAsset* defaultSpriteAsset();
  // The UTF-8 text of every sprite character with a code point (0 marks an unused slot).
  static std::vector<std::string> DefaultCharacterTexts();

  void Awake() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
