/*
 * Turns timeline markers into calls: OnNotify records the signal's name, runs the matching
 * reactions in the order they were added, then raises onSignal. A reaction tied to an owner is
 * skipped once that owner is gone.
 */
#include "engine/timeline/signal_receiver.h"

#include <algorithm>

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(engine::SignalReceiver, "SignalReceiver");

namespace engine {

EventToken SignalReceiver::AddReaction(std::string signal, std::function<void()> reaction, const Object* owner) {
  Reaction r;
  r.token = nextToken_++;
  r.signal = std::move(signal);
  r.fn = std::move(reaction);
  if (owner && owner->alive()) {
    r.watchesOwner = true;
    r.ownerIndex = owner->handleIndex();
    r.ownerGeneration = owner->handleGeneration();
  }
  reactions_.push_back(std::move(r));
  return EventToken{reactions_.back().token};
}

bool SignalReceiver::RemoveReaction(EventToken token) {
  auto before = reactions_.size();
  std::erase_if(reactions_, [&](const Reaction& r) { return r.token == token.id; });
  return reactions_.size() != before;
}

int SignalReceiver::reactionCount(std::string_view signal) const {
  return static_cast<int>(std::count_if(reactions_.begin(), reactions_.end(), [&](const Reaction& r) {
    return r.signal == signal && (!r.watchesOwner || detail::HandleAlive(r.ownerIndex, r.ownerGeneration));
  }));
}

void SignalReceiver::OnNotify(Director&, const TimelineMarker& marker) {
  if (!isActiveAndEnabled()) return;
  // A reaction or onSignal listener may destroy this receiver, so self is tested after each
  // callback before members are touched again.
  Ref<SignalReceiver> self(this);
  std::string signal = marker.signal;  // the marker may go with a director destroyed meanwhile
  received_.push_back(signal);
  // A reaction removed during this pass still runs from the copy; one added waits for the next
  // signal.
  auto list = reactions_;  // reactions may add or remove others
  for (const Reaction& r : list) {
    if (r.signal != signal) continue;
    if (r.watchesOwner && !detail::HandleAlive(r.ownerIndex, r.ownerGeneration)) continue;
    r.fn();
    if (!self) return;
  }
  onSignal.Invoke(signal);
  if (!self) return;
  // Entries of dead owners are swept only here and can linger between signals, which is why
  // reactionCount filters them too.
  std::erase_if(reactions_,
                [](const Reaction& r) { return r.watchesOwner && !detail::HandleAlive(r.ownerIndex, r.ownerGeneration); });
}

}  // namespace engine
