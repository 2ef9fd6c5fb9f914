#pragma once
// The input module in one include, and the registration of its components for programs that
// create them only from scene files.
#include "engine/input/input_action.h"
#include "engine/input/input_control.h"
#include "engine/input/input_device.h"
#include "engine/input/input_system.h"
#include "engine/input/on_screen_controls.h"
#include "engine/input/scripted_input.h"

namespace engine {
void RegisterInputComponents();
}
