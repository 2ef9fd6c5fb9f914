#pragma once
// IngameUI: the in-game display. Here only its list of name markers: screens that show names
// over characters (the party screen's plates) register their markers, which the display places
// each frame; the caller makes and destroys the marker itself.
#include <vector>

#include "engine/core/ref.h"
#include "game/actor/target_point.h"
#include "game/core/singleton_behaviour.h"

class IngameUI : public SingletonBehaviour<IngameUI> {
 public:
  // Every registered marker (destroyed ones drop out when the list is read).
  static std::vector<engine::Ref<TargetToScreenPositioner>>& pointerList();
  static void AddPointerList(TargetToScreenPositioner* marker);
  static void RemovePointerList(TargetToScreenPositioner* marker);
};
