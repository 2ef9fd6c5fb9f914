#pragma once
// The room's score records (LobbyMainConnect::ScoreStatus and its parts), which the play status
// saves and restores, live with the room hub.
#include "game/room_hub/lobby_main_connect.h"
