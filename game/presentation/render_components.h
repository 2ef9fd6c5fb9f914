#pragma once
// Registers the camera, animator-state, distance, effect and frame-pacing components (and the
// animator state scripts) by name, with the engine's render components. Each type also
// registers itself from its own source file; a program that creates them only from scene and
// template files calls this once so that the linker keeps every one of them. Idempotent.
void RegisterRenderPresentationComponents();
