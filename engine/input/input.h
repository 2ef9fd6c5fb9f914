#pragma once
// The input module in one include.
#include "engine/input/input_action.h"
#include "engine/input/input_control.h"
#include "engine/input/input_device.h"
#include "engine/input/input_system.h"
#include "engine/input/on_screen_controls.h"
#include "engine/input/scripted_input.h"
