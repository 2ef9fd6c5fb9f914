#pragma once
// An integer that reports every write.
#include <limits>

#include "engine/core/event.h"

// Counts come from the backend and the save file; a sum past the int range stops at its end
// instead of wrapping.
inline int SaturatingAdd(int a, int b) {
  int out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

class IntValue {
 public:
  engine::Event<int> onValueChanged;

  int value() const { return _value; }
  void value(int v) {
    _value = v;
    onValueChanged.Invoke(_value);
  }
  void Add(int amount) { value(SaturatingAdd(_value, amount)); }

  template <class V> void Fields(V& v) { v("_value", _value); }

 private:
  int _value = 0;
};
