#pragma once
// Registers every render component type by name (idempotent). Each type also registers itself
// from its own source file; a program that only creates render components from scene files
// calls this once so the linker keeps them all.
namespace engine {
void RegisterRenderComponents();
}
