#pragma once
// Server scripts known to the job queue (the part kept in the player's backend cache).
#include <string>

class GsJob {
 public:
  struct ScriptData {
    std::string name;
    std::string scriptId;
    template <class V> void Fields(V& v) {
      v("name", name);
      v("scriptId", scriptId);
    }
  };
};
