#pragma once
// Registers the navigation components with the component registry. Component types register
// themselves from their own files, but a program that only creates them from scene files must
// call this once so the linker keeps those files.
namespace engine {

void RegisterNavComponents();

}  // namespace engine
