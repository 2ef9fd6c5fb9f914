/*
 * Adds the timeline's Director and SignalReceiver components to the component registry, each under
 * its class name.
 */
#include "engine/timeline/timeline_module.h"

#include "engine/core/component_registry.h"
#include "engine/timeline/director.h"
#include "engine/timeline/signal_receiver.h"

namespace engine {

void RegisterTimelineComponents() {
  ComponentRegistry::Register<Director>("Director");
  ComponentRegistry::Register<SignalReceiver>("SignalReceiver");
}

}  // namespace engine
