#pragma once
// Annotations for the designers' editor and a designer's note component. The game never reads
// them at run time; types list the ones they carry in an Attributes tuple.
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"

struct DrawFuncAttribute {
  std::string Function;               // the name of a drawing function
  std::vector<std::string> Parameters;
};

struct IdGenerateAttribute {
  int minHashLength = 0;
  std::string alphabets;
};

struct NoteAttribute {
  std::string comment;
  std::string tooltip;
};

// A designer's note on a scene object; does nothing.
class Memo : public engine::Behaviour {
 public:
  std::string text;
  void VisitFields(engine::FieldVisitor& v) override {
    Behaviour::VisitFields(v);
    v("text", text);
  }
};
