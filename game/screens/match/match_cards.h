#pragma once
// What the matching room, the stage roulette and the results share. The participant cards: a copy of
// the screen's hidden card template under its list, keyed and named by the user id, with the
// player's name (tags stripped: it was typed by another player), skin icon and the own-player
// mark, and its entry animation started after a delay that grows with the list.
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "game/core/scene_names.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/presentation/ui_collection.h"

namespace match_screens {

using Lobby = Project::Networking::LobbyMainConnect;

// The card of `entry` made from `cardTemplate` under `list` and activated; none without a
// template or a list. `moverDelay` < 0 uses the matching room's (children of list) × 0.2 + 0.3 s.
UICollection* AddPlayerCard(const engine::SceneObject* cardTemplate, engine::SceneObject* list,
                            const Lobby::EntryPlayer& entry, float moverDelay = -1.0f);
// Destroys and forgets the card keyed with that user id; false when there is none.
bool RemovePlayerCard(std::vector<engine::Ref<UICollection>>& cards, const std::string& userId);
// The template member of `ui` taken and deactivated; none when the screen has none.
engine::SceneObject* TakeTemplate(UICollection* ui, const char* name);
// Scrolls the member scroll view of `ui` to its bottom.
void ScrollToBottom(UICollection* ui, const char* scrollName);
// The own player's entry of the room of this client; none without one.
Lobby::EntryPlayer* SelfEntry();
// Leaves the room (destroying the connection manager) and then loads the scene; at once when
// there is no room.
void LeaveRoomAndLoad(SceneNames scene);

}  // namespace match_screens
