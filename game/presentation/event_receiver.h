#pragma once
// A name-keyed event bus between scene objects: EventSender::Send("open") raises onReceived of
// the first EventReceiver, in creation order, whose eventName is "open".
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/ref.h"

class EventReceiver : public engine::Behaviour {
 public:
  engine::Event<> onReceived;
  std::string eventName;
  // Every receiver created and not yet destroyed, enabled or not.
  static inline std::vector<engine::Ref<EventReceiver>> receiverList;

  static void Send(std::string_view eventName);
  void OnReceived() { onReceived.Invoke(); }

  void Awake() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class EventSender : public engine::Behaviour {
 public:
  std::string eventName;
  void Send() { EventReceiver::Send(eventName); }
  void Send(std::string_view name) { EventReceiver::Send(name); }
  void VisitFields(engine::FieldVisitor& v) override;
};
