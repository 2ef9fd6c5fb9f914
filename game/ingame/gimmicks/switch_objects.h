#pragma once
// The wiring of a stage. SwitchObject: pressed by standing on it (collider sensor) or punching
// it (trigger sensor); its state is the named action "switch", and a member entering the room
// gets the owner's state. SwitchCircuitObject turns its switch's on and off into keyed events
// for event relays. SendEventObject runs designer-wired event lists by key on every client
// ("SendEvent"). TimerEventObject fires its event list after a random time, once or repeatedly,
// faster and faster with its motor ("TimeElaped").
#include <vector>

#include "engine/core/designer_event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/actor/base_object.h"
#include "game/core/pool_depot.h"
#include "game/core/range_float.h"
#include "game/core/string_hash.h"
#include "game/presentation/trigger_events.h"

namespace IngameObject {

class SendEventObject;

class SwitchObject : public BaseObject, public ICollisionEvent, public ITriggerEvent {
 public:
  enum class SwitchType : int { None = 0, Press = 1, Toggle = 2, OnOnly = 3 };
  enum class SensorType : int { None = 0, Collider = 1, Trigger = 2 };

  SwitchType switchType = SwitchType::Press;
  SensorType sensorType = SensorType::Collider;
  float busyTime = 0.0f;
  bool isSelfOnly = false;
  engine::Ref<engine::SceneObject> sensorTarget;
  engine::DesignerEvent<> onSwitchOn;
  engine::DesignerEvent<> onSwitchOff;
  bool note = false;

  SyncActionId syncSwitchId;
  bool _isOn = false;
  std::vector<engine::Ref<engine::SceneObject>> _currentSensorObjects;
  float busyTimer = 0.0f;
  bool _button = false;
  bool _startOn = false;

  bool isOn() const { return _isOn; }
  bool IsBusy() const { return busyTimer > 0.0f; }
  void SetSwitch(bool on);
  void Reset() { SetSwitch(_startOn); }
  void SetLocalSwitch(bool on) { _isOn = on; }
  void OnSwitchEnter();
  void OnSwitchExit();
  void OnSyncSwitch(bool on);

  void OnCollisionEnterEvent(const engine::Collision& collision) override;
  void OnCollisionExitEvent(const engine::Collision& collision) override;
  void OnTriggerEnterEvent(engine::Collider* other) override;
  void OnTriggerExitEvent(engine::Collider* other) override;
  void OnSyncPlayerEntered(const Player& player) override;

  void Start() override;
  void Update() override;
  void OnCollisionEnter(const engine::Collision& collision) override { OnCollisionEnterEvent(collision); }
  void OnCollisionExit(const engine::Collision& collision) override { OnCollisionExitEvent(collision); }
  void OnTriggerEnter(engine::Collider* other) override { OnTriggerEnterEvent(other); }
  void OnTriggerExit(engine::Collider* other) override { OnTriggerExitEvent(other); }
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void SensorEnter(engine::SceneObject* obj);
  void SensorExit(engine::SceneObject* obj);
};

class SwitchCircuitObject : public BaseObject {
 public:
  engine::Ref<SendEventObject> sendTarget;
  engine::Ref<engine::SceneObject> sendTargetRoot;
  bool sendToChildren = false;
  StringHash switchOnKey{"on"};
  StringHash swtichOffKey{"off"};
  bool note = false;

  engine::Ref<SwitchObject> switchObject;
  std::vector<engine::Ref<SendEventObject>> sendTargets;
  bool _isOn = false;

  void Send(bool on);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Switch_onSwitchOn() { Send(true); }
  void Switch_onSwitchOff() { Send(false); }
};

class SendEventObject : public BaseObject {
 public:
  struct EventData {
    StringHash key;
    // The designer's calls of this key (a plain list, so the entries copy).
    engine::DesignerCalls onEvent;
    void VisitFields(engine::FieldVisitor& v);
  };

  std::vector<EventData> sendEvents;
  SyncActionId syncSendEventId;

  // Owner only: fires the keyed event on every client.
  void SendEvent(const std::string& key);
  // This client only.
  void OnSendEvent(int32_t keyHash);

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class TimerEventObject : public BaseObject, public IPoolDepot {
 public:
  struct Motor {
    float timeSavingSpeed = 0.0f;
    float minimumValue = 0.0f;
    void VisitFields(engine::FieldVisitor& v) { v("timeSavingSpeed", timeSavingSpeed)("minimumValue", minimumValue); }
  };

  RangeFloat randomTimer;
  bool repeat = false;
  bool useMotor = false;
  Motor motor;
  engine::DesignerEvent<> onTimeElapsed;
  bool note = false;

  RangeFloat startRandomTimer;
  bool isReady = false;
  float currentTime = 0.0f;
  float timer = 0.0f;
  SyncActionId syncTimeElapedId;

  void OnSpawn() override;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

}  // namespace IngameObject

ENGINE_ENUM_NAMES(IngameObject::SwitchObject::SwitchType, {IngameObject::SwitchObject::SwitchType::None, "None"},
                  {IngameObject::SwitchObject::SwitchType::Press, "Press"},
                  {IngameObject::SwitchObject::SwitchType::Toggle, "Toggle"},
                  {IngameObject::SwitchObject::SwitchType::OnOnly, "OnOnly"});
ENGINE_ENUM_NAMES(IngameObject::SwitchObject::SensorType, {IngameObject::SwitchObject::SensorType::None, "None"},
                  {IngameObject::SwitchObject::SensorType::Collider, "Collider"},
                  {IngameObject::SwitchObject::SensorType::Trigger, "Trigger"});
