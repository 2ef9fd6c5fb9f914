#pragma once
// Room-service scenarios written once and run on both worlds (simulated clock, ENet loopback).
#include <string>
#include <vector>

#include "tests/services/net/net_world.h"

namespace nettest {

// Lines of `log` starting with any of `prefixes`, in order.
std::vector<std::string> Filter(const std::vector<std::string>& log, const std::vector<std::string>& prefixes);

// The room-ordered part of a log: property echoes, events and calls received.
std::vector<std::string> Ordered(const std::vector<std::string>& log);

void ScenarioTwoClients(World& w);
void ScenarioThreeClientsAtOnce(World& w, int rounds);
void ScenarioLateJoiner(World& w);

enum class MasterExit { Graceful, Kicked, TimedOut };
void ScenarioMasterLeaves(World& w, MasterExit how);

// Puts `peers` into one room "Room" created by the first; returns false on a time-out.
bool IntoRoom(World& w, const std::vector<Peer*>& peers, const std::string& room = "Room");

}  // namespace nettest
