#pragma once
// An engine::Event member of a saved record that sits in a list. Records are copied and moved
// when lists are read back; handlers belong to the live object, so a copy starts with none.
#include "engine/core/event.h"

template <class... Args>
class TransientEvent : public engine::Event<Args...> {
 public:
  TransientEvent() = default;
  TransientEvent(const TransientEvent&) : engine::Event<Args...>() {}
  TransientEvent(TransientEvent&&) noexcept : engine::Event<Args...>() {}
  TransientEvent& operator=(const TransientEvent&) { return *this; }
  TransientEvent& operator=(TransientEvent&&) noexcept { return *this; }
};
