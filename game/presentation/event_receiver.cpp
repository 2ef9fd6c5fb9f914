/*
 * Each receiver joins a shared static list in Awake and leaves it in OnDestroy; Send walks that
 * list by name, and a name nobody listens for is dropped silently.
 */
#include "game/presentation/event_receiver.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"

ENGINE_REGISTER_COMPONENT(EventReceiver, "EventReceiver");
ENGINE_REGISTER_COMPONENT(EventSender, "EventSender");

void EventReceiver::Send(std::string_view eventName) {
  for (auto& ref : receiverList) {
    EventReceiver* r = ref.get();
    if (r && r->eventName == eventName) {
      r->OnReceived();
      // Leaving straight after the call keeps the loop off the list, which a handler may change by
      // creating or destroying receivers.
      return;
    }
  }
}

void EventReceiver::Awake() {
  // Receivers of an ended run read as none; drop them so the list does not grow for ever.
  receiverList.erase(std::remove_if(receiverList.begin(), receiverList.end(),
                                    [](const engine::Ref<EventReceiver>& r) { return !r; }),
                     receiverList.end());
  // Appending preserves creation order, which decides who answers when receivers share a name.
  receiverList.emplace_back(this);
}

void EventReceiver::OnDestroy() {
  receiverList.erase(std::remove_if(receiverList.begin(), receiverList.end(),
                                    [this](const engine::Ref<EventReceiver>& r) { return !r || r.get() == this; }),
                     receiverList.end());
}

void EventReceiver::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("eventName", eventName);
}

void EventSender::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("eventName", eventName);
}
