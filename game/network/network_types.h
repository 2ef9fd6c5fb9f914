#pragma once
// The room service's records as the game's networking classes name them. A Player pointer
// handed to game code is good for the current call only (the room's player list changes as
// players come and go); keep the actor number or a copy across frames.
#include "services/net/net_view.h"
#include "services/net/room_types.h"
#include "services/net/value.h"

namespace Project::Networking {

using Value = svc::net::Value;
using Player = svc::net::Player;
// A room as the lobby lists it.
using RoomInfo = svc::net::RoomListEntry;
// The room this client is in.
using Room = svc::net::RoomInfo;
using RpcTarget = svc::net::RpcTarget;
using EventData = svc::net::EventData;

}  // namespace Project::Networking
