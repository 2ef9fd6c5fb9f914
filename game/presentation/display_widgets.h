#pragma once
// Small display components designers put on user-interface objects:
//   MultiOutline         an outline drawn as several offset copies of the mesh in one colour
//   AspectRatioSetter    gives an aspect-ratio fitter the ratio of the preferred size or texture
//   AutoScroller         scrolls a view to its bottom whenever its content changes size
//   CanvasCameraSelector attaches the canvas to the camera of a given name
//   FPSText              shows the frames drawn per interval
//   UILocalizedImage     a Japanese or an English sprite by the current language
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/time/routine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"

class MultiOutline : public engine::BaseMeshEffect {
 public:
  int _amount = 0;
  engine::Color _color = engine::Color::white();
  float _offset = 0.0f;
  std::vector<engine::UIVertex> _outlineVertexList;
  std::vector<engine::UIVertex> _vertexList;

  void ModifyMesh(engine::VertexHelper& vh) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class AspectRatioSetter : public engine::Behaviour {
 public:
  engine::Ref<engine::AspectRatioFitter> fitter;
  engine::Ref<engine::LayoutElement> _layout;
  engine::Ref<engine::Graphic> _graphic;

  void Apply();
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class AutoScroller : public engine::Behaviour {
 public:
  engine::Ref<engine::RectTransform> contentRect;
  engine::Ref<engine::ScrollRect> scrollRect;
  engine::Vector2 lastSize;

  void Start() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class CanvasCameraSelector : public engine::Behaviour {
 public:
  std::string targetCameraName = "UI_Camera";
  engine::RenderMode randerMode = engine::RenderMode::ScreenSpaceCamera;
  engine::Ref<engine::CanvasScaler> activateScaler;

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class FPSText : public engine::Behaviour {
 public:
  float UpdateInterval = 1.0f;
  std::string fpsFormat = "FPS: {0}";
  engine::Ref<engine::Text> text;
  int frames = 0;

  void UpdateFPS();
  void Start() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine Repeat();
};

class UILocalizedImage : public engine::Behaviour {
 public:
  engine::Sprite jp;
  engine::Sprite en;

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
