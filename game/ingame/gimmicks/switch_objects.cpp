/*
 * Turns touches, blasts and elapsed time into designer-wired calls that run on all clients. Sensor
 * callbacks feed a list of current pressers, and a state change goes out as a sync action whose
 * handler, not the caller, runs the on or off list. A circuit listens to those lists and passes a
 * keyed event to its relays with local calls. The relay and the timer have sync actions of their
 * own, which only the owning client requests. Sync actions are registered in Start, so nothing can
 * be requested before it.
 */
#include "game/ingame/gimmicks/switch_objects.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/time/time.h"
#include "game/actor/actor_controller.h"
#include "game/actor/blast_object.h"
#include "game/ingame/gimmicks/gimmick_support.h"

ENGINE_REGISTER_COMPONENT(IngameObject::SwitchObject, "IngameObject.SwitchObject");
ENGINE_REGISTER_COMPONENT(IngameObject::SwitchCircuitObject, "IngameObject.SwitchCircuitObject");
ENGINE_REGISTER_COMPONENT(IngameObject::SendEventObject, "IngameObject.SendEventObject");
ENGINE_REGISTER_COMPONENT(IngameObject::TimerEventObject, "IngameObject.TimerEventObject");
ENGINE_REGISTER_OPERATION(IngameObject::SwitchObject, "SetSwitch", &IngameObject::SwitchObject::SetSwitch);
ENGINE_REGISTER_OPERATION(IngameObject::SwitchObject, "Reset", &IngameObject::SwitchObject::Reset);
ENGINE_REGISTER_OPERATION(IngameObject::SwitchObject, "OnSwitchEnter", &IngameObject::SwitchObject::OnSwitchEnter);
ENGINE_REGISTER_OPERATION(IngameObject::SwitchObject, "OnSwitchExit", &IngameObject::SwitchObject::OnSwitchExit);
ENGINE_REGISTER_OPERATION(IngameObject::SendEventObject, "SendEvent", &IngameObject::SendEventObject::SendEvent);

namespace IngameObject {

namespace {
// Files hold a key as its text; the hash follows from it.
void VisitKey(engine::FieldVisitor& v, const char* name, StringHash& key) {
  // The visitor works on a copy of the text; only a read puts it back through Set, which keeps
  // text and hash in step.
  std::string text = key.value();
  v(name, text);
  if (v.reading()) key.Set(text);
}
}  // namespace

// ---- SwitchObject ----

void SwitchObject::Start() {
  RegisterSyncAction(syncSwitchId, "switch", [this](const Value& on) { OnSyncSwitch(ToBool(on)); });
  // Keeps the stored state for Reset, which goes through SetSwitch and so does nothing when the
  // switch is already there.
  _startOn = _isOn;
}

// Changes the state here at once, so a repeated call in the same frame stops at the first test,
// but leaves the event lists to OnSyncSwitch. The busy time starts only on the client that made
// the change.
void SwitchObject::SetSwitch(bool on) {
  if (on == _isOn) return;
  _isOn = on;
  RequestSyncAction(syncSwitchId, {Value(on)});
  busyTimer = busyTime;
}

void SwitchObject::OnSyncSwitch(bool on) {
  _isOn = on;
  if (on)
    onSwitchOn.Invoke();
  else
    onSwitchOff.Invoke();
}

void SwitchObject::OnSwitchEnter() {
  // The busy time holds back presses only; releases, Reset and direct SetSwitch calls pass.
  if (busyTimer > 0.0f) return;
  switch (switchType) {
    case SwitchType::Press:
    case SwitchType::OnOnly: SetSwitch(true); break;
    case SwitchType::Toggle: SetSwitch(!_isOn); break;
    case SwitchType::None: break;
  }
}

// Releases without looking at the presser list; the sensors use SensorExit instead, which waits
// for the last presser to leave.
void SwitchObject::OnSwitchExit() {
  if (switchType == SwitchType::Press) SetSwitch(false);
}

void SwitchObject::SensorEnter(engine::SceneObject* obj) {
  if (!obj) return;
  // An object touching again while still listed must not count as a new press, or it would flip a
  // Toggle switch twice.
  if (std::any_of(_currentSensorObjects.begin(), _currentSensorObjects.end(),
                  [obj](const engine::Ref<engine::SceneObject>& o) { return o.get() == obj; }))
    return;
  _currentSensorObjects.emplace_back(obj);
  OnSwitchEnter();
}

void SwitchObject::SensorExit(engine::SceneObject* obj) {
  auto it = std::find_if(_currentSensorObjects.begin(), _currentSensorObjects.end(),
                         [obj](const engine::Ref<engine::SceneObject>& o) { return o.get() == obj; });
  if (it == _currentSensorObjects.end()) return;
  _currentSensorObjects.erase(it);
  // With two objects on a Press switch, the first to leave shrinks the list to one and the switch
  // stays on; the second empties it and turns it off.
  if (_currentSensorObjects.empty() && switchType == SwitchType::Press) SetSwitch(false);
}

void SwitchObject::OnCollisionEnterEvent(const engine::Collision& collision) {
  if (sensorType != SensorType::Collider) return;
  engine::SceneObject* obj = collision.gameObject();
  if (sensorTarget && obj != sensorTarget.get()) return;
  SensorEnter(obj);
}

void SwitchObject::OnCollisionExitEvent(const engine::Collision& collision) {
  if (sensorType != SensorType::Collider) return;
  // Needs no target test: an object refused on entry was never listed, so SensorExit ignores it.
  SensorExit(collision.gameObject());
}

void SwitchObject::OnTriggerEnterEvent(engine::Collider* other) {
  if (sensorType != SensorType::Trigger || !other) return;
  // Only blasts (a punch, an explosion) press a trigger switch.
  auto* blast = other->GetComponent<BlastObject>();
  if (!blast) return;
  // Only the client whose own actor made the blast reacts; the others get the change through the
  // sync action.
  if (isSelfOnly) {
    engine::SceneObject* ownerObject = blast->blastOwner() ? blast->blastOwner()->gameObject() : nullptr;
    auto* actor = ownerObject ? ownerObject->GetComponent<ActorController>() : nullptr;
    if (!actor || !actor->isMyself) return;
  }
  SensorEnter(other->gameObject());
}

void SwitchObject::OnTriggerExitEvent(engine::Collider* other) {
  if (sensorType != SensorType::Trigger || !other) return;
  SensorExit(other->gameObject());
}

void SwitchObject::Update() {
  if (busyTimer > 0.0f) busyTimer -= engine::Time::deltaTime();
  if (!_isOn || _currentSensorObjects.empty()) return;
  // A presser that was destroyed or switched off has left.
  std::erase_if(_currentSensorObjects,
                [](const engine::Ref<engine::SceneObject>& o) { return !o || !o->activeInHierarchy(); });
  if (_currentSensorObjects.empty() && switchType == SwitchType::Press) SetSwitch(false);
}

void SwitchObject::OnSyncPlayerEntered(const Player& player) { SendSyncAction(&player, syncSwitchId, {Value(_isOn)}); }

void SwitchObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("switchType", switchType)("sensorType", sensorType)("busyTime", busyTime)("isSelfOnly", isSelfOnly);
  // A stored isOn sets the state directly, so a switch can start on without its on list having
  // run.
  v("sensorTarget", sensorTarget)("onSwitchOn", onSwitchOn.calls)("onSwitchOff", onSwitchOff.calls)("isOn", _isOn);
  v("note", note);
}

// ---- SwitchCircuitObject ----

void SwitchCircuitObject::Awake() {
  switchObject = GetComponent<SwitchObject>();
  if (sendToChildren && sendTargetRoot)
    for (SendEventObject* t : sendTargetRoot->GetComponentsInChildren<SendEventObject>(true)) sendTargets.emplace_back(t);
}

void SwitchCircuitObject::Start() {
  if (SwitchObject* s = switchObject.get()) {
    s->onSwitchOn.Add(this, &SwitchCircuitObject::Switch_onSwitchOn);
    s->onSwitchOff.Add(this, &SwitchCircuitObject::Switch_onSwitchOff);
  }
}

void SwitchCircuitObject::OnDestroy() {
  if (SwitchObject* s = switchObject.get()) {
    s->onSwitchOn.RemoveAll(this);
    s->onSwitchOff.RemoveAll(this);
  }
}

void SwitchCircuitObject::Send(bool on) {
  // The state starts as off, so a first off event sends nothing. A disabled circuit doesn't record
  // the change either, and its next event is compared with the last state it sent.
  if (!isActiveAndEnabled() || on == _isOn) return;
  _isOn = on;
  const int32_t key = on ? switchOnKey.hash() : swtichOffKey.hash();
  // Local calls: the switch event that triggers them already runs on every client.
  if (sendToChildren) {
    for (const auto& t : sendTargets)
      if (t) t->OnSendEvent(key);
  } else if (SendEventObject* t = sendTarget.get()) {
    t->OnSendEvent(key);
  }
}

void SwitchCircuitObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("sendTarget", sendTarget)("sendTargetRoot", sendTargetRoot)("sendToChildren", sendToChildren);
  VisitKey(v, "switchOnKey", switchOnKey);
  VisitKey(v, "swtichOffKey", swtichOffKey);
  v("note", note);
}

// ---- SendEventObject ----

void SendEventObject::EventData::VisitFields(engine::FieldVisitor& v) {
  VisitKey(v, "key", key);
  v("onEvent", onEvent);
}

void SendEventObject::Start() {
  RegisterSyncAction(syncSendEventId, "SendEvent", [this](const Value& hash) { OnSendEvent(ToInt(hash)); });
}

void SendEventObject::SendEvent(const std::string& key) {
  if (!isMine()) return;
  RequestSyncAction(syncSendEventId, {Value(key.empty() ? 0 : StringHash::GetHash(key))});
}

// The first entry with a matching hash wins: a second entry with the same key never runs, and an
// unknown key does nothing.
void SendEventObject::OnSendEvent(int32_t keyHash) {
  for (EventData& e : sendEvents)
    if (e.key.hash() == keyHash) {
      engine::DesignerCalls::Run(e.onEvent.calls, engine::CallArgument{});
      return;
    }
}

void SendEventObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("sendEvents", sendEvents);
}

// ---- TimerEventObject ----

void TimerEventObject::Awake() { startRandomTimer = randomTimer; }

void TimerEventObject::Start() {
  if (GimmickRound::HasManager()) {
    isReady = GimmickRound::IsReady();
    // The callback holds this object, so OnDestroy has to unfollow.
    GimmickRound::Follow(this, [this](bool ready) { isReady = ready; });
  }
  timer = randomTimer.RandomRange();
  RegisterSyncAction(syncTimeElapedId, "TimeElaped", [this] { onTimeElapsed.Invoke(); });
}

void TimerEventObject::OnDestroy() { GimmickRound::Unfollow(this); }

void TimerEventObject::Update() {
  // Only the owner counts, so the sync action is requested once per wait and not by each client.
  if (!isReady || !isMine()) return;
  const float dt = engine::Time::deltaTime();
  currentTime += dt;
  if (timer <= currentTime) {
    RequestSyncAction(syncTimeElapedId);
    if (repeat) {
      // Time past the mark is dropped: a wait of 2.0 that ends at 2.05 starts again from 0, not
      // 0.05.
      currentTime = 0.0f;
      timer = randomTimer.RandomRange();
    } else {
      isReady = false;
    }
  }
  // Lowers the range, not the wait already drawn, so the effect shows at the next draw. With a
  // range of 4 to 6, a speed of 0.5 and a minimum of 1, four seconds bring it to 2 to 4; both ends
  // stop at 1.
  if (useMotor) {
    randomTimer._minValue = std::max(motor.minimumValue, randomTimer._minValue - motor.timeSavingSpeed * dt);
    randomTimer._maxValue = std::max(motor.minimumValue, randomTimer._maxValue - motor.timeSavingSpeed * dt);
  }
}

void TimerEventObject::OnSpawn() {
  if (GimmickRound::HasManager()) isReady = GimmickRound::IsReady();
  currentTime = 0.0f;
  timer = randomTimer.RandomRange();
  randomTimer = startRandomTimer;
}

void TimerEventObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("randomTimer", randomTimer)("repeat", repeat)("useMotor", useMotor)("motor", motor);
  v("onTimeElapsed", onTimeElapsed.calls)("note", note);
}

}  // namespace IngameObject
