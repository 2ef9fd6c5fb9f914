#pragma once
// Builders for widget trees made in code, and a tap through the event system.
#include <string>

#include "engine/core/engine.h"
#include "engine/render/screen.h"
#include "engine/ui/ui.h"

namespace uitest {

using namespace engine;

// A root canvas with a raycaster, filling the screen.
SceneObject* MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0,
                        RenderMode mode = RenderMode::ScreenSpaceOverlay);

// A child rect anchored at the parent's centre, at `pos` with `size`.
SceneObject* MakeRect(const std::string& name, SceneObject* parent, Vector2 pos = {}, Vector2 size = {100, 100});

// A rect with an Image (a raycast target).
SceneObject* MakeImage(const std::string& name, SceneObject* parent, Vector2 pos = {}, Vector2 size = {100, 100});

Button* MakeButton(const std::string& name, SceneObject* parent, Vector2 pos = {}, Vector2 size = {100, 40});

// Screen position of a rect's centre.
Vector2 Centre(SceneObject* o);

// Pointer 0 down and up at the centre of `o`.
void Tap(SceneObject* o);

}  // namespace uitest
