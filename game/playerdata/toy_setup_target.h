#pragma once
// What a spawned toy model carries to take on its catalogue entry (usage, throw icon, whether it
// drops) before it becomes active: the stage physics object that lifts and throws it.
class ToyObj;

class IToySetupTarget {
 public:
  virtual ~IToySetupTarget() = default;
  virtual void Setup(const ToyObj& toy) = 0;
};
