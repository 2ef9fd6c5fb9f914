#pragma once
// Registers the animation components with the component registry; a program that only makes
// them from scene files calls this once so the linker keeps their files.
namespace engine {

void RegisterAnimComponents();

}  // namespace engine
