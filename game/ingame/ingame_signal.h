#pragma once
// IngameSignal: relays the intro timeline's signals ("count", "start") to the match flow.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/timeline/signal_receiver.h"

class IngameSignal : public engine::Behaviour, public engine::INotificationReceiver {
 public:
  engine::Event<const std::string&> onReaction;

  void OnReaction(const std::string& key) { onReaction.Invoke(key); }
  void OnNotify(engine::Director& origin, const engine::TimelineMarker& marker) override;
};
