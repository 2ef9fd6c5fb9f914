#pragma once
// CameraSwitcher: while its object is active, every other enabled camera is switched off (the
// ones in keepCameras stay), and with switchFog the scene's fog is swapped for fogSetting. On
// deactivation exactly the cameras it turned off come back, and the saved fog returns.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/color.h"
#include "engine/render/camera.h"
#include "engine/render/render_settings.h"

class CameraSwitcher : public engine::Behaviour {
 public:
  struct FogSetting {
    bool fog = false;
    engine::Color fogColor{0.0f, 0.0f, 0.0f, 1.0f};
    engine::FogMode fogMode = engine::FogMode::Exponential;
    float fogDensity = 0.0f;
    void VisitFields(engine::FieldVisitor& v) {
      v("fog", fog)("fogColor", fogColor)("fogMode", fogMode)("fogDensity", fogDensity);
    }
  };

  std::vector<engine::Ref<engine::Camera>> keepCameras;
  bool switchFog = false;
  FogSetting fogSetting;
  FogSetting currentFog;
  bool isSwitched = false;
  bool isFogSwitched = false;
  std::vector<engine::Ref<engine::Camera>> hiddenCameras;

  void Switch(bool enable);
  void SwitchFog(bool enable);

  void OnEnable() override;
  void OnDisable() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  static void ApplyFog(const FogSetting& f);
};
