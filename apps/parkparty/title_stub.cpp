// A stand-in title screen until the game's own title scene takes over content/scenes/_title.json.
#include "engine/core/behaviour.h"
#include "engine/core/component_registry.h"
#include "engine/core/log.h"

namespace parkparty {

class TitleStub : public engine::Behaviour {
 public:
  void Start() override { engine::Log::Info("TitleScene.Start"); }
};

}  // namespace parkparty

ENGINE_REGISTER_COMPONENT(parkparty::TitleStub, "TitleStub")
