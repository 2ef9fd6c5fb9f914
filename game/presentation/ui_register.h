#pragma once
// Registers every user-interface component of the presentation toolkit by name (idempotent).
// Each type also registers itself from its own source file; a program that only creates them
// from scene and template files calls this once so the linker keeps them all.
void RegisterPresentationUiComponents();
