#pragma once
// The backend manager as the player data sees it: whether one runs. The manager component with
// its login and load flow registers itself here.
class GsManager {
 public:
  static bool hasInstance() { return instance_ != nullptr; }
  static GsManager* instance() { return instance_; }
  static void SetInstance(GsManager* manager) { instance_ = manager; }

 private:
  static inline GsManager* instance_ = nullptr;
};
