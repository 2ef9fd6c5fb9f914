/*
 * Runs the park scene from its start to the way home. StartProcess holds the loading fade, waits
 * for the game services, binds the buttons, subscribes to the matchmaking events and then takes
 * over a room already joined or asks for one. The join starts PlayerLoadProcess, which waits for
 * the seat and the actor before it lifts the fade and shows the controls. Visitor cards are kept
 * by user id through one handler for coming and leaving. The ways out meet in NextScene, which
 * takes the room down before the next scene loads.
 */
#include "game/screens/single/matching_park.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/time/time.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/ad_manager.h"
#include "game/backend/services/firebase_manager.h"
#include "game/backend/services/gs_friend.h"
#include "game/core/localization_string.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_lobby.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/room_hub/match_making.h"
#include "game/network/photon_manager.h"
#include "game/playerdata/user_item_condition.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/screens/home/home_displays.h"

ENGINE_REGISTER_COMPONENT(MatchingPark, "MatchingPark")

using Project::Networking::LobbyMainConnect;
using Project::Networking::MatchMaking;
using Project::Networking::PhotonManager;

// Hides the controls until PlayerLoadProcess shows them, and keeps the hidden "playerInfo" card as
// the template that Making_onEntryPlayer clones. Without the template no visitor cards are made.
void MatchingPark::Awake() {
  SingletonBehaviour::Awake();
  if (!systemUI) systemUI = engine::Ref<UICollection>(UICollection::FindCollection("systemUI"));
  if (!systemUI) {
    engine::Log::Error("MatchingPark.Awake > no systemUI");
    return;
  }
  for (const char* hidden : {"back", "interface", "missionList"}) systemUI->SetActive(hidden, false);
  if (engine::SceneObject* card = systemUI->Find("playerInfo")) {
    card->SetActive(false);
    cardTemplate_ = engine::Ref<engine::SceneObject>(card);
  }
}

void MatchingPark::Start() { StartRoutine(StartProcess()); }

// Counts from the first update, so waiting for the services and the room is part of the stay that
// OnBack measures.
void MatchingPark::Update() { playTime += engine::Time::deltaTime(); }

void MatchingPark::OnDestroy() {
  Subscribe(false);
  SingletonBehaviour::OnDestroy();
}

// The flag pairs the unlock with this screen's own lock: a second call, or one after
// Making_onError, does nothing.
void MatchingPark::ReleaseFadingLock() {
  if (!isFadingLocked_) return;
  isFadingLocked_ = false;
  if (SceneLoadingManager* loading = SceneLoadingManager::hasInstance() ? SceneLoadingManager::instance() : nullptr)
    loading->FadingUnlock();
}

// Repeating a call with the same value changes nothing, so no handler is added twice. The flag
// moves only when a MatchMaking exists; a call made too early can simply be made again.
void MatchingPark::Subscribe(bool enable) {
  MatchMaking* making = MatchMaking::instance();
  if (!making || enable == isSubscribed_) return;
  isSubscribed_ = enable;
  if (enable) {
    making->onJoinRoom.Add(this, &MatchingPark::Making_onJoinRoom);
    making->onEntryPlayer.Add(this, &MatchingPark::Making_onEntryPlayer);
    making->onError.Add(this, &MatchingPark::Making_onError);
    making->onErrorComplated.Add(this, &MatchingPark::Making_onErrorComplated);
    making->onUpdateRoomProperty.Add(this, &MatchingPark::Making_onUpdateRoomProperty);
  } else {
    making->onJoinRoom.RemoveAll(this);
    making->onEntryPlayer.RemoveAll(this);
    making->onError.RemoveAll(this);
    making->onErrorComplated.RemoveAll(this);
    making->onUpdateRoomProperty.RemoveAll(this);
  }
}

engine::Routine MatchingPark::StartProcess() {
  if (SceneLoadingManager* loading = SceneLoadingManager::hasInstance() ? SceneLoadingManager::instance() : nullptr) {
    loading->FadingLock();
    isFadingLocked_ = true;
  }
  co_await engine::Until{[] { return GsManager::IsReady(); }};
  if (!systemUI) co_return;
  if (auto* back = systemUI->Find<engine::Button>("back")) back->onClick.Add(this, [this] { OnBack(); });
  if (auto* stamina = systemUI->Find<engine::Button>("staminaButton"))
    stamina->onClick.Add(this, [this] {
      if (coinStoreLoader) coinStoreLoader->LoadScenes();
    });
  // Players already in the room raise no entry event for this screen, which is not subscribed yet,
  // so they are passed to the handler directly.
  if (LobbyMainConnect* room = LobbyMainConnect::instance()) {
    for (const auto& e : room->entryPlayers)
      if (e) Making_onEntryPlayer(*e, +1);
  }
  co_await engine::NextFrame{};
  if (PhotonManager::hasInstance()) PhotonManager::isMessageQueueRunning(true);
  MatchMaking* making = MatchMaking::instance();
  if (!making) making = engine::SceneObject::Create("MatchMaking")->AddComponent<MatchMaking>();
  // Subscribed before a room is asked for, so that the join event of CreateOrJoinRoom finds its
  // handler.
  Subscribe(true);
  if (making->inRoom()) {
    // A room the stage's match frame opened meanwhile (or one kept from before) is joined
    // already: its entries get their cards as if they had just come in.
    if (LobbyMainConnect* room = LobbyMainConnect::instance())
      for (const auto& e : room->entryPlayers)
        if (e) Making_onEntryPlayer(*e, +1);
    // The room was joined before the subscription, so the handler is called directly; isJoined_
    // keeps a later join event from starting the player load a second time.
    Making_onJoinRoom(true);
    co_return;
  }
  co_await making->CreateOrJoinRoom(IngameConfig::gameMode == IngameMode::ParkSingle);
}

void MatchingPark::Making_onJoinRoom(bool inRoom) {
  if (!inRoom || isJoined_) return;
  isJoined_ = true;
  engine::Log::Info("MatchingPark.Making_onJoinRoom > in the park room, mode " +
                    IngameConfig::GetGameModeTypeName(IngameConfig::gameMode));
  LobbyMainConnect* room = LobbyMainConnect::instance();
  if (room) room->SetPlayerState(LobbyMainConnect::PlayerState::Busy);
  FirebaseManager::LogMatchRoom(IngameConfig::gameMode, IngameConfig::accessPointRegion());
  StartRoutine(PlayerLoadProcess());
}

// Waits in steps: for an own entry with a seat, for a ready actor, then half a second more. The
// singletons are looked up anew in each check because a room or an actor can come or go between
// frames.
engine::Routine MatchingPark::PlayerLoadProcess() {
  while (true) {
    LobbyMainConnect* room = LobbyMainConnect::instance();
    if (!room || IngameLobby::isError(*room)) co_return;
    const EntryPlayer* self = IngameLobby::SelfEntry(*room);
    if (self && self->index >= 0) break;
    co_await engine::NextFrame{};
  }
  // Where the scene runs the match frame, it places the room's players itself; a second
  // local actor must never be spawned beside its one.
  if (!IngameManager::instance() && !ActorController::instance())
    if (IngameActorManager* roster = IngameActorManager::instance()) roster->LoadSelfPlayer();
  engine::Log::Info("MatchingPark.PlayerLoad > the own seat is known");
  // Offline nobody else needs the actor's network link, so it is not waited for.
  co_await engine::Until{[] {
    ActorController* self = ActorController::instance();
    return self && self->isReady() && (self->isSync() || PhotonManager::offlineMode());
  }};
  engine::Log::Info("MatchingPark.PlayerLoad > the local player stands");
  if (ActorController* self = ActorController::instance()) {
    if (ActorInput* input = self->input.get()) {
      input->ResetCameraPosition(0.0f);
      input->isNoTimelimt = false;
      input->timeoutTimeLimit = selfIdleTimeLimit;
    }
  }
  co_await engine::Seconds{0.5f};
  ReleaseFadingLock();
  for (const char* shown : {"interface", "back", "bag", "missionList"}) systemUI->SetActive(shown, true);
  if (trackPlayer) trackPlayer->Play();
  if (AcquisitionDisplay* display = AcquisitionDisplay::instance())
    display->ShowTitle(LocalizationString::GetText(LocalizeKey::Stage, "park_name"), "title");
}

// The sign of add tells coming from leaving. The user id check lets an entry be reported twice, as
// StartProcess may do: the second report makes no card and plays no sound. Leaving removes the
// card together with its map entry, and an id without a card is passed over.
void MatchingPark::Making_onEntryPlayer(EntryPlayer& entry, int add) {
  engine::SceneObject* listObject = systemUI ? systemUI->Find("list") : nullptr;
  if (add < 0) {
    auto it = playerList.find(entry.userId);
    if (it != playerList.end()) {
      if (UICollection* card = it->second.get()) engine::Destroy(card->gameObject());
      playerList.erase(it);
    }
  } else if (add > 0 && listObject && cardTemplate_ && !playerList.count(entry.userId)) {
    engine::SceneObject* obj = engine::Instantiate(cardTemplate_.get(), listObject->transform());
    obj->name(entry.userId);
    obj->SetActive(true);
    if (auto* card = obj->GetComponent<UICollection>()) {
      card->SetText("name", entry.status.profile.playerName);
      if (auto* icon = card->Find<engine::Image>("icon")) icon->sprite(engine::Sprite(entry.status.profile.skinIcon()));
      card->SetActive("select", entry.IsSelf());
      playerList[entry.userId] = engine::Ref<UICollection>(card);
      if (DoAnimation* mover = DoAnimation::FindAnimation(obj, "mover")) {
        // The delay grows by 0.2 s for each child of the list, the new card included: with three
        // children it is 3 * 0.2 + 0.3 = 0.9 s.
        mover->startDelay = static_cast<float>(listObject->transform()->childCount()) * 0.2f + 0.3f;
        mover->Play();
      }
    }
    if (entrySe) entrySe->Play();
  }
  // Every other human in the park is a player met, even one who left at once.
  if (GsManager::hasInstance() && !entry.IsSelf() && !entry.IsNpc)
    if (GsFriend* friends = GsFriend::instance()) friends->AddPlayedPlayer(entry.userId, entry.status.profile);
}

// Saves before any scene change begins. The comparison is strict: with the default limit of 300, a
// stay of exactly 300 s goes straight home and a longer one goes through CmNextScene.
void MatchingPark::OnBack() {
  if (trackPlayer) trackPlayer->Stop();
  if (IngameActorManager* roster = IngameActorManager::instance()) roster->SaveAllChatAiPresets();
  if (UserManager* users = UserManager::instance()) users->Save();
  if (playTime > playTimeToDisplayCM) {
    CmNextScene(SceneNames::_home);
  } else {
    NextScene(SceneNames::_home);
  }
}

// With a room present, the scene loads only from the callback of DisconnectAndDestroy, so the room
// is left first. That callback captures the scene alone and does not need this screen to exist any
// more.
void MatchingPark::NextScene(SceneNames scene) {
  LobbyMainConnect* room = LobbyMainConnect::instance();
  if (!room) {
    SceneLoader::LoadScene(scene);
    return;
  }
  room->DisconnectAndDestroy(true, [scene] { SceneLoader::LoadScene(scene); });
}

void MatchingPark::CmNextScene(SceneNames scene) {
  AdManager* ads = AdManager::instance();
  if (UserItemCondition::HasNoAdsTicket() || !ads) {
    NextScene(scene);
    return;
  }
  // The screen may be gone when the advertisement ends. The Ref lets the callback notice this and
  // load the scene directly instead. The callback's bool is ignored, so the way home does not
  // depend on how the advertisement went.
  engine::Ref<MatchingPark> self(this);
  ads->Show("interstitial", [self, scene](bool) {
    if (self) {
      self->NextScene(scene);
    } else {
      SceneLoader::LoadScene(scene);
    }
  });
}

// The lock is reset as a whole, so the flag is cleared with it; otherwise a later
// ReleaseFadingLock would unlock once too often. "back" is hidden because Making_onErrorComplated
// leads home by itself.
void MatchingPark::Making_onError() {
  if (SceneLoadingManager* loading = SceneLoadingManager::hasInstance() ? SceneLoadingManager::instance() : nullptr)
    loading->ResetFadingLock();
  isFadingLocked_ = false;
  if (systemUI) systemUI->SetActive("back", false);
}

void MatchingPark::Making_onErrorComplated() {
  if (trackPlayer) trackPlayer->Stop();
  NextScene(SceneNames::_home);
}

void MatchingPark::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour::VisitFields(v);
  v("trackPlayer", trackPlayer)("entrySe", entrySe)("systemUI", systemUI)("playTime", playTime)(
      "playTimeToDisplayCM", playTimeToDisplayCM)("coinStoreLoader", coinStoreLoader);
}
