#pragma once
// IMatchRound: a stage's running round as the actors and the stage gimmicks follow it: the match
// screens are up, the round runs (and when that changes), the stage has loaded. The match flow
// (IngameManager, game/ingame) implements it and sets `find` when its library starts; with none
// set, or no match flow on the stage (tests, the park, a stage played by its autopilot), there
// is none.
#include "engine/core/event.h"

class IMatchRound {
 public:
  virtual ~IMatchRound() = default;

  virtual bool roundInterfaceReady() const = 0;
  virtual bool roundReady() const = 0;
  virtual bool roundLoaded() const = 0;
  // Raised with the new ready state each time it changes.
  virtual engine::Event<bool>& roundReadyChanged() = 0;

  // The current client's match flow, also one placed on a loaded stage and not yet registered (as
  // the match flow's own instance()).
  static IMatchRound* current() { return find ? find() : nullptr; }
  // Set by the match flow's library.
  static inline IMatchRound* (*find)() = nullptr;
};
