/*
 * Builds the steps of a DoAnimation's sequence. For tweening actions, DoActionMoveBase::Action
 * asks OnAction for a tween, shapes it with easing and direction, and hands it to the owner's
 * AddStep; DoActionTransform replaces that path to group several tweens. Sounds, events, waits and
 * removal are put into the sequence directly. OnInitalize must run before a tweening action is
 * built, because it fills in the default target and the components looked up from it. Deferred
 * work holds references and checks them, since a component may be destroyed before its step is
 * reached.
 */
#include "game/presentation/do_actions.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/transform.h"
#include "engine/tween/tweens.h"
#include "game/core/pool_manger.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/ui_color_changer.h"

ENGINE_REGISTER_COMPONENT(DoActions::DoActionAudio, "DoActionAudio");
ENGINE_REGISTER_COMPONENT(DoActions::DoActionDestroy, "DoActionDestroy");
ENGINE_REGISTER_COMPONENT(DoActions::DoActionEventCall, "DoActionEventCall");
ENGINE_REGISTER_COMPONENT(DoActions::DoActionInterval, "DoActionInterval");
ENGINE_REGISTER_COMPONENT(DoActions::DoActionLocalMove, "DoActionLocalMove");
ENGINE_REGISTER_COMPONENT(DoActions::DoActionLocalRotate, "DoActionLocalRotate");
ENGINE_REGISTER_COMPONENT(DoActions::DoActionMove, "DoActionMove");
ENGINE_REGISTER_COMPONENT(DoActions::DoActionRotate, "DoActionRotate");
ENGINE_REGISTER_COMPONENT(DoActions::DoActionScale, "DoActionScale");
ENGINE_REGISTER_COMPONENT(DoActions::DoActionPunchScale, "DoActionPunchScale");
ENGINE_REGISTER_COMPONENT(DoActions::DoActionShakeScale, "DoActionShakeScale");
ENGINE_REGISTER_COMPONENT(DoActions::DoActionMoveTexture, "DoActionMoveTexture");
ENGINE_REGISTER_COMPONENT(DoActions::DoActionToAdapter, "DoActionToAdapter");
ENGINE_REGISTER_COMPONENT(DoActions::DoActionToColor, "DoActionToColor");
ENGINE_REGISTER_COMPONENT(DoActions::DoActionToFade, "DoActionToFade");
ENGINE_REGISTER_COMPONENT(DoActions::DoActionToMaterialFade, "DoActionToMaterialFade");
ENGINE_REGISTER_COMPONENT(DoActions::DoActionTransform, "DoActionTransform");

namespace DoActions {

using engine::Tweens;
using engine::Vector3;

// ---- bases -------------------------------------------------------------------------------

void DoActionBase::Action(DoAnimation&, engine::Sequence&) {}

// True for a zero-length step at the very start of an animation that does not loop. Callers then
// set the end value during the build and return no tween. The same step at time 0.5, or in a loop,
// becomes a tween so that it happens in its turn on each pass.
bool DoActionBase::IsFirstAction(float duration, const DoAnimation& owner) {
  return duration == 0.0f && owner.currentSeqTime <= 0.0f && !owner.isLoop;
}

void DoActionMoveBase::VisitFields(engine::FieldVisitor& v) {
  DoActionBase::VisitFields(v);
  v("seqType", seqType)("easeType", easeType)("_customEase", _customEase)("isFrom", isFrom)("target", target);
  v("duration", duration);
  // Checked only when values are being read in, so Shape can cast the number to an Ease. The
  // replacement 0 makes Shape leave the tween's own easing alone.
  if (v.reading() && !engine::IsValidEase(easeType)) {
    engine::Log::Warning("DoActionMoveBase > easeType " + std::to_string(easeType) + " is not an easing; using 0");
    easeType = 0;
  }
}

void DoActionMoveBase::SetTargetDefault() {
  // An assigned target is kept; only an empty one falls back to this object's transform.
  if (!target) target = transform();
}

void DoActionMoveBase::OnInitalize() {
  initalized_ = true;
  SetTargetDefault();
}

void DoActionMoveBase::Shape(engine::Tween& tween) const {
  // Custom is tested first because it needs the curve in _customEase rather than the enum value.
  if (easeType == static_cast<int>(engine::Ease::Custom)) tween.SetEase(_customEase);
  else if (easeType != 0) tween.SetEase(static_cast<engine::Ease>(easeType));
  if (isFrom)
    if (auto* tweener = dynamic_cast<engine::Tweener*>(&tween)) tweener->From();
}

void DoActionMoveBase::Action(DoAnimation& owner, engine::Sequence& seq) {
  std::shared_ptr<engine::Tween> tween = OnAction(owner);
  // No tween means that the target is missing or that the value has already been applied, so the
  // sequence gets no step.
  if (!tween) return;
  Shape(*tween);
  owner.AddStep(seq, tween, seqType == SeqType::join, duration);
}

// ---- callbacks and waits -----------------------------------------------------------------

void DoActionAudio::VisitFields(engine::FieldVisitor& v) {
  DoActionBase::VisitFields(v);
  v("audioType", audioType)("uiSound", uiSound)("sfxSound", sfxSound)("trackSound", trackSound)("use3d", use3d);
}

void DoActionAudio::Action(DoAnimation&, engine::Sequence& seq) {
  // The sound plays when the sequence gets there, which may be after this component is gone; the
  // reference turns that case into no sound instead of a dangling pointer.
  engine::Ref<DoActionAudio> self(this);
  seq.AppendCallback([self] {
    if (DoActionAudio* a = self.get()) a->PlaySound();
  });
}

void DoActionAudio::PlaySound() {
  AudioManager* m = AudioManager::instance();
  if (!m) return;
  // A type other than UI or Track falls through to sfxSound.
  const std::string& name = audioType == AudioType::UI ? uiSound : audioType == AudioType::Track ? trackSound : sfxSound;
  if (use3d) {
    // The found sound is kept for later plays, so changing the name afterwards has no effect on 3D
    // playback. A failed search leaves it empty and is tried again next time.
    if (!sound) {
      if (Sound* s = m->FindSound(audioType, name)) sound = SoundRef(m, s);
    }
    if (!sound) return;
    PoolAudioDepot::GetAudioPool()->PlayInGame(sound.get(), transform()->position(), 1.0f, AudioGroup(), 0.0f,
                                                       true);
    return;
  }
  switch (audioType) {
    case AudioType::UI: m->PlaySound(AudioType::UI, uiSound, 0.0f); break;
    case AudioType::Track: m->PlayTrackSound(trackSound); break;
    case AudioType::SFX: m->PlaySound(AudioType::SFX, sfxSound, 0.0f); break;
  }
}

void DoActionDestroy::VisitFields(engine::FieldVisitor& v) {
  DoActionBase::VisitFields(v);
  v("target", target)("destroyMethod", destroyMethod);
}

void DoActionDestroy::Action(DoAnimation&, engine::Sequence& seq) {
  // Target and method are copied at build time; later edits to these fields do not reach a
  // sequence already built. Without a target the action's own object is used.
  engine::Ref<engine::SceneObject> what = target ? target : engine::Ref<engine::SceneObject>(gameObject());
  DestroyMethod method = destroyMethod;
  seq.AppendCallback([what, method] {
    engine::SceneObject* o = what.get();
    if (!o) return;
    if (method == DestroyMethod::Disable) o->SetActive(false);
    else engine::Destroy(o);
  });
}

void DoActionEventCall::Action(DoAnimation& owner, engine::Sequence& seq) {
  // At the start of an animation that does not loop, the event fires during the build itself and
  // leaves nothing in the sequence. Anywhere else it becomes a callback and fires when playback
  // reaches it.
  if (owner.currentSeqTime <= 0.0f && !owner.isLoop) {
    callEvents.Invoke();
    return;
  }
  engine::Ref<DoActionEventCall> self(this);
  seq.AppendCallback([self] {
    if (DoActionEventCall* a = self.get()) a->callEvents.Invoke();
  });
}

void DoActionEventCall::VisitFields(engine::FieldVisitor& v) {
  DoActionBase::VisitFields(v);
  v("callEvents", callEvents.calls);
}

void DoActionInterval::VisitFields(engine::FieldVisitor& v) {
  DoActionBase::VisitFields(v);
  v("intervalType", intervalType)("interval", interval);
  // The range passes through the visitor as a vector, x for the minimum and y for the maximum, and
  // is turned back into a RangeFloat only on reading.
  engine::Vector2 range{randomInterval._minValue, randomInterval._maxValue};
  v("randomInterval", range);
  if (v.reading()) randomInterval = RangeFloat(range.x, range.y);
}

float DoActionInterval::intervalValue() const {
  return intervalType == ValueType::Random ? randomInterval.RandomRange() : interval;
}

void DoActionInterval::Action(DoAnimation& owner, engine::Sequence& seq) {
  float value = intervalValue();  // picked once per build; replays keep it
  seq.AppendInterval(value);
  // The wait does not go through AddStep, so the owner's time is advanced here. After a wait of
  // 0.5 at the start, a following zero-length move is no longer a first action and stays behind
  // the wait.
  owner.currentSeqTime += value;
}

// ---- transforms --------------------------------------------------------------------------

void DoActionLocalMove::VisitFields(engine::FieldVisitor& v) {
  DoActionMoveBase::VisitFields(v);
  v("endType", endType)("endValue", endValue)("endPointObject", endPointObject)("startPoint", startPoint);
  v("addition", addition);
}

void DoActionLocalMove::OnInitalize() {
  DoActionMoveBase::OnInitalize();
  // Captured on initialization, replacing the value that was read in; EndType::StartPoint
  // therefore returns to where the target stood at that moment.
  if (target) startPoint = target->localPosition();
}

Vector3 DoActionLocalMove::EndPoint() const {
  switch (endType) {
    case EndType::Value: return endValue;
    case EndType::StartPoint: return startPoint;
    case EndType::Object: {
      engine::Transform* end = endPointObject.get();
      // A missing end object gives zero, which means the parent's origin, or no movement when
      // addition is set.
      if (!end) return Vector3::zero();
      // In the space of this action's parent, where a local position means something.
      engine::Transform* parent = transform()->parent();
      return parent ? parent->InverseTransformPoint(end->position()) : end->position();
    }
  }
  return endValue;
}

std::shared_ptr<engine::Tween> DoActionLocalMove::OnAction(DoAnimation& owner) {
  engine::Transform* t = target.get();
  if (!t) return nullptr;
  Vector3 end = EndPoint();
  // The offset is added to the position held at build time: an end of (0, 10, 0) from (5, 2, 0)
  // gives (5, 12, 0). The sum is then fixed for this tween.
  if (addition) end = end + t->localPosition();
  if (IsFirstAction(duration, owner)) {
    t->localPosition(end);
    return nullptr;
  }
  return Tweens::LocalMove(t, end, duration);
}

void DoActionLocalRotate::VisitFields(engine::FieldVisitor& v) {
  DoActionMoveBase::VisitFields(v);
  v("endValue", endValue);
}

std::shared_ptr<engine::Tween> DoActionLocalRotate::OnAction(DoAnimation& owner) {
  engine::Transform* t = target.get();
  if (!t) return nullptr;
  if (IsFirstAction(duration, owner)) {
    t->localEulerAngles(endValue);
    return nullptr;
  }
  return Tweens::LocalRotate(t, endValue, duration, engine::RotateMode::Fast);
}

void DoActionMove::VisitFields(engine::FieldVisitor& v) {
  DoActionMoveBase::VisitFields(v);
  v("endValue", endValue);
}

std::shared_ptr<engine::Tween> DoActionMove::OnAction(DoAnimation& owner) {
  engine::Transform* t = target.get();
  if (!t) return nullptr;
  if (IsFirstAction(duration, owner)) {
    t->position(endValue);
    return nullptr;
  }
  // endValue is a world position here, whereas DoActionLocalMove works in the parent's space.
  return Tweens::Move(t, endValue, duration);
}

void DoActionRotate::VisitFields(engine::FieldVisitor& v) {
  DoActionMoveBase::VisitFields(v);
  v("endValue", endValue);
}

std::shared_ptr<engine::Tween> DoActionRotate::OnAction(DoAnimation& owner) {
  engine::Transform* t = target.get();
  if (!t) return nullptr;
  if (IsFirstAction(duration, owner)) {
    t->eulerAngles(endValue);
    return nullptr;
  }
  return Tweens::Rotate(t, endValue, duration, engine::RotateMode::Fast);
}

void DoActionScale::VisitFields(engine::FieldVisitor& v) {
  DoActionMoveBase::VisitFields(v);
  v("endValue", endValue);
}

std::shared_ptr<engine::Tween> DoActionScale::OnAction(DoAnimation& owner) {
  engine::Transform* t = target.get();
  if (!t) return nullptr;
  if (IsFirstAction(duration, owner)) {
    t->localScale(endValue);
    return nullptr;
  }
  return Tweens::Scale(t, endValue, duration);
}

void DoActionPunchScale::VisitFields(engine::FieldVisitor& v) {
  DoActionMoveBase::VisitFields(v);
  v("punch", punch)("vibrato", vibrato)("elasticity", elasticity);
}

// There is no first-action shortcut, because a punch has no end value that could be set at once;
// even a zero duration produces a tween.
std::shared_ptr<engine::Tween> DoActionPunchScale::OnAction(DoAnimation&) {
  engine::Transform* t = target.get();
  if (!t) return nullptr;
  return Tweens::PunchScale(t, punch, duration, vibrato, elasticity);
}

void DoActionShakeScale::VisitFields(engine::FieldVisitor& v) {
  DoActionMoveBase::VisitFields(v);
  v("strength", strength)("vibrato", vibrato)("randomness", randomness)("fadeOut", fadeOut);
}

std::shared_ptr<engine::Tween> DoActionShakeScale::OnAction(DoAnimation&) {
  engine::Transform* t = target.get();
  if (!t) return nullptr;
  // Duration comes before strength in this call, unlike PunchScale, where it follows the punch
  // vector.
  return Tweens::ShakeScale(t, duration, strength, vibrato, randomness, fadeOut);
}

void DoActionTransform::VisitFields(engine::FieldVisitor& v) {
  DoActionMoveBase::VisitFields(v);
  v("endTransform", endTransform)("applyPosition", applyPosition)("applyRotation", applyRotation)("applyScale", applyScale);
}

// Overrides Action rather than OnAction because up to three tweens have to form one step.
void DoActionTransform::Action(DoAnimation& owner, engine::Sequence& seq) {
  if (IsFirstAction(duration, owner)) return;
  engine::Transform* t = target.get();
  engine::Transform* end = endTransform.get();
  if (!t || !end) return;
  std::vector<std::shared_ptr<engine::Tween>> tweens;
  // The end pose is read during the build, so moving endTransform afterwards does not redirect the
  // tween.
  if (applyPosition) tweens.push_back(Tweens::Move(t, end->position(), duration));
  if (applyRotation) tweens.push_back(Tweens::Rotate(t, end->eulerAngles(), duration, engine::RotateMode::Fast));
  if (applyScale) tweens.push_back(Tweens::Scale(t, end->localScale(), duration));
  if (tweens.empty()) return;
  auto sub = Tweens::Sequence();
  // The first tween opens the group and the others join it, so they run side by side. The test is
  // on the index, not the kind: with position switched off, the rotation is the one appended. The
  // owner then receives one step with one duration.
  for (std::size_t i = 0; i < tweens.size(); ++i) {
    Shape(*tweens[i]);
    if (i == 0) sub->Append(tweens[i]);
    else sub->Join(tweens[i]);
  }
  owner.AddStep(seq, sub, seqType == SeqType::join, duration);
}

// ---- textures, adapters, colours ---------------------------------------------------------

void DoActionMoveTexture::VisitFields(engine::FieldVisitor& v) {
  DoActionMoveBase::VisitFields(v);
  v("propertyName", propertyName)("endUV", endUV)("transType", transType);
}

void DoActionMoveTexture::OnInitalize() {
  DoActionMoveBase::OnInitalize();
  propertyId = 0;
  // The renderer is looked up on this object and not on target, so assigning another target does
  // not change which texture moves.
  auto* renderer = GetComponent<engine::Renderer>();
  material = renderer ? renderer->material() : nullptr;
  if (!material) return;
  propertyId = engine::Shader::PropertyToID(propertyName);
  if (!material->HasTexture(propertyName)) {
    engine::Log::Warning("No texture properties > " + gameObject()->name() + ": " + propertyName);
    // Zero marks the property as unusable and makes OnAction return no tween. Get and Set address
    // the texture by name, so the id serves only as this mark.
    propertyId = 0;
  }
}

engine::Vector2 DoActionMoveTexture::Get() const {
  if (!material) return {};
  return transType == TransType::Offset ? material->GetTextureOffset(propertyName) : material->GetTextureScale(propertyName);
}

void DoActionMoveTexture::Set(engine::Vector2 uv) const {
  if (!material) return;
  if (transType == TransType::Offset) material->SetTextureOffset(propertyName, uv);
  else material->SetTextureScale(propertyName, uv);
}

std::shared_ptr<engine::Tween> DoActionMoveTexture::OnAction(DoAnimation& owner) {
  if (propertyId == 0 || !material) return nullptr;
  if (IsFirstAction(duration, owner)) {
    Set(endUV);
    return nullptr;
  }
  engine::Ref<DoActionMoveTexture> self(this);
  // The tween reads and writes through Get and Set, so transType decides on each access whether
  // offset or scale is animated. Once the component is gone, reads give a zero vector and writes
  // do nothing.
  auto tween = Tweens::To<engine::Vector2>(
      [self] { return self ? self->Get() : engine::Vector2{}; },
      [self](engine::Vector2 uv) {
        if (self) self->Set(uv);
      },
      endUV, duration);
  tween->SetTarget(this);
  return tween;
}

void DoActionToAdapter::VisitFields(engine::FieldVisitor& v) {
  DoActionMoveBase::VisitFields(v);
  v("endValue", endValue);
}

void DoActionToAdapter::OnInitalize() {
  // The base version is not called here because it would set initalized_ at once, before the
  // adapter has reported that it is ready.
  SetTargetDefault();
  adapter = target ? target->GetComponent<IDoActionAdapter>() : nullptr;
  IDoActionAdapter* a = adapter.get();
  if (!a) {
    // With no adapter there is nothing to wait for, so the action counts as initialized and
    // OnAction later adds no step.
    initalized_ = true;
    return;
  }
  // Ready only when the adapter says so (a screen capture may take frames).
  engine::Ref<DoActionToAdapter> self(this);
  a->OnInitalize([self] {
    // The qualified name runs the base version directly. A plain virtual call would enter this
    // override again and start another round with the adapter.
    if (DoActionToAdapter* s = self.get()) s->DoActionMoveBase::OnInitalize();
  });
}

std::shared_ptr<engine::Tween> DoActionToAdapter::OnAction(DoAnimation& owner) {
  IDoActionAdapter* a = adapter.get();
  if (!a) return nullptr;
  if (IsFirstAction(duration, owner)) {
    a->SetValue(endValue);
    return nullptr;
  }
  engine::Ref<IDoActionAdapter> ref = adapter;
  auto tween = Tweens::To<float>([ref] { return ref ? ref->GetValue() : 0.0f; },
                                 [ref](float x) {
                                   if (IDoActionAdapter* r = ref.get()) r->SetValue(x);
                                 },
                                 endValue, duration);
  // The adapter is held as an interface, so it is converted to its engine object to serve as the
  // tween's target.
  tween->SetTarget(engine::detail::AsObject(a));
  return tween;
}

namespace {
// Returns the changer already on the object or adds one, so colour and fade actions with the same
// target work on the same updateColor. A null target gives null, and the actions then add no step.
UIColorChanger* ChangerOn(engine::Transform* t) {
  if (!t) return nullptr;
  auto* changer = t->GetComponent<UIColorChanger>();
  return changer ? changer : t->gameObject()->AddComponent<UIColorChanger>();
}
}  // namespace

void DoActionToColor::VisitFields(engine::FieldVisitor& v) {
  DoActionMoveBase::VisitFields(v);
  v("endValue", endValue);
}

void DoActionToColor::OnInitalize() {
  DoActionMoveBase::OnInitalize();
  colorChanger = ChangerOn(target.get());
}

std::shared_ptr<engine::Tween> DoActionToColor::OnAction(DoAnimation& owner) {
  UIColorChanger* c = colorChanger.get();
  if (!c) return nullptr;
  if (IsFirstAction(duration, owner)) {
    c->updateColor = endValue;
    return nullptr;
  }
  engine::Ref<UIColorChanger> ref(c);
  // The tween starts from the changer's current updateColor and writes all four channels, so it
  // also overrides the alpha of a fade running at the same time.
  auto tween = Tweens::To<engine::Color>([ref] { return ref ? ref->updateColor : engine::Color::white(); },
                                         [ref](engine::Color x) {
                                           if (UIColorChanger* r = ref.get()) r->updateColor = x;
                                         },
                                         endValue, duration);
  tween->SetTarget(c);
  return tween;
}

void DoActionToFade::VisitFields(engine::FieldVisitor& v) {
  DoActionMoveBase::VisitFields(v);
  v("endValue", endValue);
}

void DoActionToFade::OnInitalize() {
  DoActionMoveBase::OnInitalize();
  colorChanger = ChangerOn(target.get());
}

std::shared_ptr<engine::Tween> DoActionToFade::OnAction(DoAnimation& owner) {
  UIColorChanger* c = colorChanger.get();
  if (!c) return nullptr;
  if (IsFirstAction(duration, owner)) {
    // Only alpha is written; red, green and blue keep their values, here and in the tween below.
    c->updateColor.a = endValue;
    return nullptr;
  }
  engine::Ref<UIColorChanger> ref(c);
  auto tween = Tweens::To<float>([ref] { return ref ? ref->updateColor.a : 0.0f; },
                                 [ref](float a) {
                                   if (UIColorChanger* r = ref.get()) r->updateColor.a = a;
                                 },
                                 endValue, duration);
  tween->SetTarget(c);
  return tween;
}

void DoActionToMaterialFade::VisitFields(engine::FieldVisitor& v) {
  DoActionMoveBase::VisitFields(v);
  v("endValue", endValue)("propertyName", propertyName);
}

void DoActionToMaterialFade::OnInitalize() {
  DoActionMoveBase::OnInitalize();
  propertyId = engine::Shader::PropertyToID(propertyName);
  // Emptied first so that a repeated initialization does not list a renderer twice. The list is a
  // snapshot: renderers added under the target later are not faded.
  renderers.clear();
  if (engine::Transform* t = target.get())
    for (auto* r : t->GetComponentsInChildren<engine::Renderer>(false)) renderers.emplace_back(r);
}

float DoActionToMaterialFade::GetAlpha() const {
  if (renderers.empty()) return 0.0f;
  // The first renderer alone supplies the starting alpha for all of them. If it stands at 1.0 and
  // a second at 0.5, a fade to 0 takes both down from 1.0. If it is gone or lacks the colour
  // property, the fade starts from 0.
  engine::Renderer* r = renderers.front().get();
  if (!r) return 0.0f;
  auto m = r->sharedMaterial();
  return m && m->HasColor(propertyName) ? m->GetColor(propertyName).a : 0.0f;
}

void DoActionToMaterialFade::SetAlpha(float alpha) const {
  for (auto& ref : renderers) {
    engine::Renderer* r = ref.get();
    // Renderers that are gone, have no material or lack the property are skipped one by one, so
    // the rest still fade. material() is asked for only after these checks have passed.
    if (!r || !r->sharedMaterial() || !r->sharedMaterial()->HasColor(propertyName)) continue;
    auto m = r->material();
    // The colour is read back before writing so that only its alpha changes.
    engine::Color c = m->GetColor(propertyName);
    c.a = alpha;
    m->SetColor(propertyName, c);
  }
}

std::shared_ptr<engine::Tween> DoActionToMaterialFade::OnAction(DoAnimation& owner) {
  // There is no check for a target here: with no renderers, SetAlpha does nothing and the tween
  // still takes up its duration in the sequence.
  if (IsFirstAction(duration, owner)) {
    SetAlpha(endValue);
    return nullptr;
  }
  engine::Ref<DoActionToMaterialFade> self(this);
  auto tween = Tweens::To<float>([self] { return self ? self->GetAlpha() : 0.0f; },
                                 [self](float a) {
                                   if (self) self->SetAlpha(a);
                                 },
                                 endValue, duration);
  tween->SetTarget(this);
  return tween;
}

}  // namespace DoActions
