#pragma once
// SignalReceiver: receives the named signals of timeline markers sent to its object and hands
// them to reactions registered by name, and to onSignal. Signals reach every enabled
// INotificationReceiver on the marker's object: a signal track's bound object, or the director's
// own object for markers on the timeline itself.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/timeline/timeline_asset.h"

namespace engine {

class Director;

class INotificationReceiver {
 public:
  virtual ~INotificationReceiver() = default;
  virtual void OnNotify(Director& origin, const TimelineMarker& marker) = 0;
};

class SignalReceiver : public Behaviour, public INotificationReceiver {
 public:
  // Every signal received, after its reactions.
  Event<const std::string&> onSignal;

  // `owner` (optional) drops the reaction once that object is destroyed.
  EventToken AddReaction(std::string signal, std::function<void()> reaction, const Object* owner = nullptr);
  bool RemoveReaction(EventToken token);
  int reactionCount(std::string_view signal) const;
  // Signals received so far (most recent last), for tests and tools.
  const std::vector<std::string>& received() const { return received_; }

  void OnNotify(Director& origin, const TimelineMarker& marker) override;

 private:
  struct Reaction {
    uint64_t token = 0;
    std::string signal;
    std::function<void()> fn;
    bool watchesOwner = false;
    uint32_t ownerIndex = 0, ownerGeneration = 0;
  };
  std::vector<Reaction> reactions_;
  std::vector<std::string> received_;
  uint64_t nextToken_ = 1;
};

}  // namespace engine
