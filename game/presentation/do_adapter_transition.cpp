/*
 * Exposes a transition effect's factor as a value to tween, over a picture of the screen. The
 * first OnInitalize starts a routine that waits for the end of the frame, puts a screen-sized
 * texture on the effect's raw image and then calls onDone; later calls answer at once and start no
 * new capture.
 */
#include "game/presentation/do_adapter_transition.h"

#include "engine/core/component_registry.h"
#include "engine/render/screen.h"
#include "engine/ui/image.h"

ENGINE_REGISTER_COMPONENT(DoAdapters::DoAdapterTransition, "DoAdapterTransition");

namespace DoAdapters {

void DoAdapterTransition::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("effect", effect)("transitionTextures", transitionTextures);
}

void DoAdapterTransition::OnInitalize(std::function<void()> onDone) {
  if (initalized) {
    if (onDone) onDone();
    return;
  }
  initalized = true;
  SnapCapture(std::move(onDone));
}

float DoAdapterTransition::GetValue() { return effect ? effect->effectFactor() : 0.0f; }

void DoAdapterTransition::SetValue(float value) {
  if (UITransitionEffect* e = effect.get()) e->effectFactor(value);
}

// The first entry with the key wins; an unknown key leaves the current texture in place.
void DoAdapterTransition::SetTransitionTexture(const std::string& key) {
  UITransitionEffect* e = effect.get();
  if (!e) return;
  for (auto& t : transitionTextures) {
    if (t.key == key) {
      e->transitionTexture(t.texture);
      return;
    }
  }
}

void DoAdapterTransition::SnapCapture(std::function<void()> onDone) {
  // No routine is started on an inactive object; onDone is called at once, without a picture, so
  // the caller is not left waiting.
  if (!gameObject()->activeInHierarchy()) {
    if (onDone) onDone();
    return;
  }
  StartRoutine(Capture(std::move(onDone)));
}

engine::Routine DoAdapterTransition::Capture(std::function<void()> onDone) {
  // The frame is complete only after everything drew: the capture is taken then.
  co_await engine::EndOfFrame{};
  auto picture = std::make_shared<engine::RenderTexture>(engine::Screen::width(), engine::Screen::height(), 0,
                                                         "ScreenCapture");
  if (UITransitionEffect* e = effect.get())
    if (auto* raw = e->GetComponent<engine::RawImage>()) raw->texture(picture);
  if (onDone) onDone();
}

}  // namespace DoAdapters
