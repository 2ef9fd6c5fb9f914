// The room error path, as far as the entries, scores and the match timer need it: the flag,
// the log line and the event. Disconnecting and the dialog belong to the room flow.
#include "engine/core/log.h"
#include "game/core/localization_string.h"
#include "game/network/lobby_main_connect.h"

namespace Project::Networking {

void LobbyMainConnect::OnError(const std::string& key) {
  isError = true;
  engine::Log::Info("LobbyError Key: " + key);
  onError.Invoke(key.empty() ? std::string() : LocalizationString::GetUIText(key));
}

}  // namespace Project::Networking
