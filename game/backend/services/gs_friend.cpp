#include "game/backend/services/gs_friend.h"

#include "game/playerdata/actor_obj.h"

std::string GsFriend::PublicProfile::skinIcon() const {
  if (skinId.empty()) return {};
  const ActorObj* skin = ActorObj::Find(skinId);
  return skin ? skin->icon : std::string();
}
