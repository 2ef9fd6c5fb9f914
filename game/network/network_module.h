#pragma once
// Registers the networking components by name, for programs that only ever make them from
// scene and template files (a static library's registrars are otherwise not linked).
namespace Project::Networking {
void RegisterNetworkComponents();
}
