// Computer players: the generated profiles the master publishes once, from which every client
// makes the same computer-player entries as the published count grows.
#include <cmath>

#include "engine/core/log.h"
#include "engine/math/random.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/services/gs_friend.h"
#include "game/core/id_generator.h"
#include "game/core/list_helper.h"
#include "game/core/random_extensions.h"
#include "game/playerdata/catalogue_object.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/equipment_objs.h"
#include "game/playerdata/user_items.h"
#include "game/room_hub/lobby_main_connect.h"

namespace Project::Networking {

namespace {
// Splits the 'ai_names' text at commas and line breaks and skips empty pieces, so "Ann,,Bo" gives
// Ann and Bo. Spaces and repeated names are kept. A missing asset gives an empty pool, which
// CreteNpcs has to cope with.
std::vector<std::string> NamePool() {
  std::vector<std::string> pool;
  const TextAsset* names = CollectionData::instance().dataCollection.Find<TextAsset>("ai_names");
  if (!names) return pool;
  std::string piece;
  // The added comma closes the last name, which would otherwise stay in piece and be lost.
  for (char c : names->text + ",") {
    if (c == ',' || c == '\n' || c == '\r') {
      if (!piece.empty()) pool.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  return pool;
}

// The pointers are borrowed from the collection's items, so they must not be deleted or kept
// beyond them.
template <class T, class Keep>
std::vector<T*> Pool(const ItemCollection& collection, Keep keep) {
  std::vector<T*> out;
  for (const auto& item : collection.items())
    if (T* t = dynamic_cast<T*>(item.get()); t && t->isDisplayed && keep(*t)) out.push_back(t);
  return out;
}

// Zero or a negative number means no season limit. Without a schedule a numbered season counts as
// not reached, which keeps its skins out of the draw.
bool SeasonReached(int seasonNumber) {
  if (seasonNumber <= 0) return true;
  const GsSchedule* schedule = GsSchedule::instance();
  return schedule && schedule->IsSeasonNumberOrLater(seasonNumber);
}
}  // namespace

std::string LobbyMainConnect::NpcProfile::NewUserId() {
  // Ten characters of the short-id alphabet: no backend user id (a dashed UUID) has that form,
  // so a computer player can never be taken for a real player.
  return IdGenerator::NewHashId(10, IdGenerator::kAlphabet);
}

// Appends to profiles without clearing it, so a second call adds to the first. The result stays on
// this client until SendNpcProfiles writes it to the room.
void LobbyMainConnect::NpcProfileList::CreteNpcs(int count) {
  const std::vector<std::string> allNames = NamePool();
  std::vector<std::string> names = allNames;
  CollectionData& catalogue = CollectionData::instance();
  auto skins = Pool<ActorObj>(catalogue.actorCollection, [](const ActorObj& a) { return SeasonReached(a.displaySeasonNumber); });
  auto acces = Pool<AttachmentObj>(catalogue.attachmentCollection, [](const AttachmentObj&) { return true; });
  auto emotes = Pool<EmoteObj>(catalogue.emoteCollection, [](const EmoteObj&) { return true; });

  for (int n = 0; n < count; ++n) {
    ActorObj* skin = List_Helper::Lottery(skins, [](const ActorObj* a) { return a->usedNpcWeight; });
    if (names.empty()) {
      // More computer players than names: start over rather than draw from nothing.
      names = allNames;
      if (names.empty()) engine::Log::Warning("LobbyMainConnect.NpcProfileList.CreteNpcs > no names in 'ai_names'");
    }
    std::string name;
    if (!names.empty()) {
      name = names[engine::Random::Range(0, static_cast<int>(names.size()))];
      // Erases every equal entry, so a name listed twice in the asset is used up by one draw and
      // cannot repeat until the pool is refilled.
      std::erase(names, name);
    }
    NpcProfile npc;
    // Draws again until no profile already in the list has the id, since Find and the entries tell
    // computer players apart by it.
    do {
      npc.userId = NpcProfile::NewUserId();
    } while (Find(npc.userId));
    npc.cpuLevel = engine::Random::Range(1, 11);
    npc.profile.identifyID = GsFriend::PublicProfile::NPC_IDENTIFY_ID;
    npc.profile.playerName = name;
    // The fraction is cut before 1 is added: cpuLevel 4 with a Sin() of 0.5 gives 0.5 * 4 * 5 =
    // 10, so level 11, and a product below 1 gives level 1.
    npc.profile.level = static_cast<std::int64_t>(std::trunc(RandomExtensions::Sin() * npc.cpuLevel * 5.0f)) + 1;
    if (skin) npc.profile.skinId = skin->id;
    for (int slot = 0; slot < UserItems::MaxEquipAcces; ++slot) {
      // A slot that is passed over adds nothing, so positions in acces are not slot numbers.
      if (engine::Random::value() >= AcceSelectRate || acces.empty()) continue;
      AttachmentObj* a = List_Helper::Lottery(acces, [slot](const AttachmentObj* x) {
        return static_cast<int>(x->partsPoint) == slot ? x->usedNpcWeight : 0.0f;
      });
      npc.profile.acces.push_back(a->id);
    }
    // Each pass draws from the whole pool, so one profile can hold the same emote twice.
    for (int slot = 0; slot < UserItems::MaxEquipEmotes; ++slot) {
      if (engine::Random::value() >= EmoteSelectRate || emotes.empty()) continue;
      npc.profile.emotes.push_back(List_Helper::Lottery(emotes, [](const EmoteObj* e) { return e->usedNpcWeight; })->id);
    }
    profiles.push_back(std::move(npc));
  }
}

// The pointer leads into the profiles vector and goes stale once that vector grows or is replaced
// by a received list.
const LobbyMainConnect::NpcProfile* LobbyMainConnect::NpcProfileList::Find(const std::string& userId) const {
  for (const auto& p : profiles)
    if (p.userId == userId) return &p;
  return nullptr;
}

}  // namespace Project::Networking
