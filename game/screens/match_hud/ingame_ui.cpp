/*
 * Turns events from the actor roster, the match and the chat into pooled bubbles, console buttons
 * and name markers. Start subscribes to the managers and replays the players already entered;
 * OnDestroy removes those manager subscriptions. Bubbles and buttons pass through SpawnKeyed, are
 * found again by GetObject through name and key, and end in CloseObject, which clears the key
 * before the animation. Dialogs and access buttons exist twice, as a widget and as a record: a
 * press on the widget goes to PressDialogButton or PressAccess, which look the record up by sync
 * id. Name markers sit in one static list that belongs to no instance and is shared with
 * TeamMaking.
 */
#include "game/screens/match_hud/ingame_ui.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/text/rich_text.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "game/actor/actor_controller.h"
#include "game/core/date_string.h"
#include "game/core/debug_object.h"
#include "game/core/id_generator.h"
#include "game/core/pool_manger.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_events.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/room_hub/team_making.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/sound_players.h"
#include "game/presentation/text_sprite_asset.h"
#include "game/presentation/ui_collection.h"

ENGINE_REGISTER_COMPONENT(IngameUI, "IngameUI");

using Project::Networking::LobbyMainConnect;

namespace {
// The party's name plates (TeamMaking, below the display) join the display's name markers.
const bool kPartyNamePlates = [] {
  // Runs during static initialisation for its side effect; the bool only gives the lambda
  // something to initialise.
  Project::Networking::TeamMaking::addNameMarker = &IngameUI::AddPointerList;
  Project::Networking::TeamMaking::removeNameMarker = &IngameUI::RemovePointerList;
  return true;
}();

constexpr const char* kChat = "chat";
constexpr const char* kThinking = "chatThinking";
constexpr const char* kAccess = "access";

bool ChatDisplayOn() {
  // Chat counts as switched on until user settings exist, so a stage without a UserManager still
  // shows and records lines.
  if (!UserManager::hasInstance()) return true;
  UserInfo* info = UserInfo::instance();
  return !info || info->setting.chatDisplay;
}

UICollection* Keyed(engine::SceneObject* object) { return object ? object->GetComponent<UICollection>() : nullptr; }

// The key is what GetObject compares with a sync id. CloseObject passes 0 to take a child out of
// the search.
void SetKey(engine::SceneObject* object, int syncId) {
  if (UICollection* c = Keyed(object)) c->_key.Set(syncId);
}

void FollowTarget(engine::SceneObject* object, ITargetPoint* target) {
  if (auto* marker = object ? object->GetComponent<TargetToScreenPositioner>() : nullptr) marker->target(target);
}

// A pooled child of a holder, placed last, named and keyed, its marker following the target;
// `setUp` finishes it before it is shown.
void SpawnKeyed(const char* poolName, engine::SceneObject* prefab, engine::Transform* holder, const char* name,
                int syncId, ITargetPoint* target, const std::function<void(engine::SceneObject*)>& setUp) {
  // The callback captures this function's arguments by reference, so it has to run before Spawn
  // returns. Name, key and target are set before setUp, which may therefore rely on them.
  PoolManger::instance()->GetPool(poolName)->Spawn(
      prefab, engine::Vector3::zero(), engine::Quaternion::identity(), holder, [&](engine::SceneObject* object) {
        object->transform()->SetAsLastSibling();
        object->name(name);
        SetKey(object, syncId);
        FollowTarget(object, target);
        if (setUp) setUp(object);
      });
}

}  // namespace

LobbyMainConnect* IngameUI::lobby() { return LobbyMainConnect::instance(); }

// ---- keyed children ----

engine::SceneObject* IngameUI::GetObject(engine::Transform* holder, const std::string& name, int syncId) {
  if (!holder) return nullptr;
  for (int i = 0; i < holder->childCount(); ++i) {
    engine::SceneObject* child = holder->GetChild(i)->gameObject();
    // Name and key must both match, because one actor can own a chat bubble and a thinking bubble
    // in the same holder. Inactive children are passed over, since they are finished with even if
    // they still hang under the holder.
    if (!child->activeSelf() || child->name() != name) continue;
    UICollection* c = Keyed(child);
    if (c && c->_key.hash() == syncId) return child;
  }
  return nullptr;
}

void IngameUI::CloseObject(engine::SceneObject* object) {
  if (!object) return;
  // Unkeying comes first: a new bubble for the same actor can then be spawned while this one is
  // still animating, and later searches find only the new one.
  SetKey(object, 0);
  if (DoAnimation* open = DoAnimation::FindAnimation(object, "open")) open->Stop(false);
  // The pool takes the object back once it is inactive: the close animation ends that way.
  engine::Ref<engine::SceneObject> ref(object);
  if (DoAnimation* close = DoAnimation::FindAnimation(object, "close")) {
    // The animation outlives this call and the object may be destroyed meanwhile, so the callback
    // holds a Ref and tests it instead of a raw pointer.
    close->PlaySeq([ref] {
      if (ref) ref->SetActive(false);
    });
  } else {
    object->SetActive(false);
  }
}

// ---- chat ----

std::string IngameUI::EnlargeEmoji(const std::string& message) {
  std::string out = message;
  for (const std::string& emoji : TextSpriteAsset::DefaultCharacterTexts()) {
    const std::string large = "<size=50>" + emoji + "</size>";
    // The search resumes after the whole inserted text. Each replacement contains the emoji
    // itself, 9 characters in, so resuming at the same place would find it again and never end.
    for (std::size_t at = out.find(emoji); at != std::string::npos; at = out.find(emoji, at + large.size()))
      out.replace(at, emoji.size(), large);
  }
  return out;
}

void IngameUI::CreateChat(ActorController* actor, const std::string& message, int msgId) {
  // The ordinary path: priority 0 and the point holder. An open console dialog of the same actor
  // therefore takes precedence over the line.
  CreateChat(actor, ChatMsg{message, msgId, 0}, chatPrefab.get(), pointHolder.get(), nullptr);
}

// Works in stages: clean the text, record it, decide whether it may show, close the actor's old
// bubbles, then spawn the new one. Each early return keeps what was done before it, so a line can
// enter the history without ever getting a bubble.
void IngameUI::CreateChat(ActorController* actor, const ChatMsg& chat, engine::SceneObject* chatTemplate,
                          engine::Transform* holder, const SpawnCallback& onSpawn) {
  if (!actor) return;
  const int syncId = actor->syncId();
  // Id 0 skips the chat setting, the history and the sound, so staff lines and dialogs appear even
  // with chat switched off.
  const bool isStaffLine = chat.msgId == 0;
  // A line from another client is shown as plain text: markup a player typed must not restyle
  // the display (the emoji enlarging below is ours and comes after).
  const std::string line =
      actor == ActorController::instance() ? chat.message : engine::text::StripRichText(chat.message);
  if (!isStaffLine) {
    // With chat display off, a player's line is dropped before the history too, so switching it on
    // later does not bring the line back.
    if (!ChatDisplayOn()) return;
    AddChatHistory({chat.msgId, syncId, line, DateString::NowServerTime()});
  }
  // Ordinary chat must not replace an open dialog of the same actor. The line is already in the
  // history at this point; only its bubble is left out. Priority 1 passes and replaces the dialog.
  if (chat.priority == 0 && GetObject(consoleHolder.get(), kChat, syncId)) return;
  const std::string shown = EnlargeEmoji(line);
  // Closes widgets only. CloseChat would also erase the dialog record that CreateDialogChat has
  // just pushed, and its buttons would then find nothing to call.
  CloseChatObjects(syncId);
  if (!chatTemplate || !holder) return;
  SpawnKeyed(kChat, chatTemplate, holder, kChat, syncId, actor, [&](engine::SceneObject* bubble) {
    if (UICollection* c = Keyed(bubble)) {
      c->SetText("msg", shown);
      if (!isStaffLine)
        if (auto* sound = c->Find<TimedSoundPlayer>("sound")) sound->Play();
    }
    if (onSpawn) onSpawn(bubble);
  });
  if (TargetToScreenPositioner* pointer = GetPointer(actor))
    if (UICollection* c = Keyed(pointer->gameObject())) c->SetActive("hidden", true);
}

void IngameUI::CreateDialogChat(engine::SceneObject* dialogTemplate, ActorController* actor,
                                const std::string& message, std::function<void(const std::string&)> onButton) {
  if (!actor) return;
  const int syncId = actor->syncId();
  // Drops any earlier dialog of this actor together with its record, so at most one record per
  // sync id exists and FindDialogChat is unambiguous.
  CloseChat(syncId);
  // Recorded before the widget is spawned, and kept even if no template is given, so
  // PressDialogButton works without a visible bubble.
  dialogChats.push_back({syncId, dialogTemplate, message, std::move(onButton)});
  engine::Ref<IngameUI> self(this);
  // Id 0 keeps the dialog out of the chat history, and priority 1 gets it past the open-dialog
  // check in CreateChat.
  CreateChat(actor, ChatMsg{message, 0, 1}, dialogTemplate, consoleHolder.get(), [self, syncId](engine::SceneObject* d) {
    UICollection* buttons = Keyed(d) ? Keyed(d)->Find<UICollection>("buttons") : nullptr;
    if (!buttons) return;
    for (const auto& member : buttons->objects) {
      auto* button = member ? member->GetComponentInChildren<engine::Button>(true) : nullptr;
      if (!button) continue;
      std::string name = member->name();
      // Bubbles come from a pool and may carry a listener from an earlier use. Without the
      // removal, one press would also run the old handler with the old sync id.
      button->onClick.RemoveAll(self.get());
      // The button's object name is copied at setup and is what the dialog's handler receives, so
      // renaming a button in the template changes the value the console sees.
      button->onClick.Add(self.get(), [self, syncId, name] {
        if (self) self->PressDialogButton(syncId, name);
      });
    }
  });
}

void IngameUI::DisplayShop(bool show) {
  if (!shopDlg) {
    if (show) engine::Log::Warning("IngameUI.DisplayShop > this stage has no shop");
    return;
  }
  shopDlg->SetActive(show);
}

void IngameUI::CloseChat(int syncId) {
  // Erases the record as well as the widgets; CloseChatObjects alone leaves the record in place.
  std::erase_if(dialogChats, [syncId](const DialogChat& d) { return d.syncId == syncId; });
  CloseChatObjects(syncId);
}

void IngameUI::CloseChatObjects(int syncId) {
  CloseObject(GetObject(pointHolder.get(), kChat, syncId));
  CloseObject(GetObject(consoleHolder.get(), kChat, syncId));
}

// Looks only in the point holder, so an open console dialog does not count as a displayed chat and
// does not hide the thinking bubble.
bool IngameUI::IsDisplayChat(int syncId) const { return GetObject(pointHolder.get(), kChat, syncId) != nullptr; }

void IngameUI::CreateChatThinking(ActorController* actor) {
  if (!actor) return;
  // Closing first prevents two thinking bubbles when the event arrives twice for the same actor.
  CloseChatThinking(actor);
  if (!chatThinkingPrefab || !pointHolder) return;
  const int syncId = actor->syncId();
  engine::Ref<IngameUI> self(this);
  // Shares the chat pool but has its own object name, so closing chat bubbles leaves the thinking
  // bubble alone and the other way round.
  SpawnKeyed(kChat, chatThinkingPrefab.get(), pointHolder.get(), kThinking, syncId, actor,
             [&](engine::SceneObject* bubble) {
               // Hidden while the same actor's chat bubble shows.
               if (auto* marker = bubble->GetComponent<TargetToScreenPositioner>())
                 marker->isHiddenFunction([self, syncId] { return self && self->IsDisplayChat(syncId); });
             });
}

void IngameUI::CloseChatThinking(ActorController* actor) {
  if (actor) CloseObject(GetObject(pointHolder.get(), kThinking, actor->syncId()));
}

void IngameUI::AddChatHistory(const ChatHolder& holder) {
  chatHistory.push_back(holder);
  // One line is added per call, so removing one is enough to hold the limit: the 101st line pushes
  // out the oldest and 100 remain. The event fires afterwards, so listeners read the trimmed list.
  if (static_cast<int>(chatHistory.size()) > maxChatHistroy) chatHistory.erase(chatHistory.begin());
  onUpdateChat.Invoke();
}

void IngameUI::OnTestChat() {
  ActorController* actor = ActorController::instance();
  if (!actor) return;
  for (int i = 0; i < testChatCount; ++i)
    CreateChat(actor, "テストメッセージ", static_cast<int>(static_cast<std::uint32_t>(IdGenerator::NewId())));
}

void IngameUI::Instance_onChat(ActorController* actor, const std::string& message, int msgId) {
  CreateChat(actor, message, msgId);
}

// ---- consoles ----

void IngameUI::CreateAccess(int syncId, const std::string& icon, ITargetPoint* target, std::function<void()> onPress) {
  // The first registration wins: until CloseAccess is called, a repeated request for the same sync
  // id changes neither the icon nor the handler.
  if (IsAccessOpened(syncId)) return;
  // The record goes in before the prefab check, so the console can be pressed through PressAccess
  // even where no button can be drawn. The target is kept as a raw pointer and is not owned here.
  accessButtons.push_back({syncId, icon, target, std::move(onPress)});
  if (!accessPrefab || !consoleHolder) return;
  engine::Ref<IngameUI> self(this);
  SpawnKeyed(kAccess, accessPrefab.get(), consoleHolder.get(), kAccess, syncId, target, [&](engine::SceneObject* button) {
    if (UICollection* c = Keyed(button))
      if (auto* image = c->Find<engine::Image>("icon")) image->sprite(engine::Sprite(icon));
    if (auto* b = button->GetComponentInChildren<engine::Button>(true)) {
      // Clears what a reused pooled button may still hold from its previous console, so one press
      // reaches one sync id.
      b->onClick.RemoveAll(self.get());
      b->onClick.Add(self.get(), [self, syncId] {
        if (self) self->PressAccess(syncId);
      });
    }
  });
}

bool IngameUI::IsAccessOpened(int syncId) const {
  return std::any_of(accessButtons.begin(), accessButtons.end(), [syncId](const auto& b) { return b.syncId == syncId; });
}

void IngameUI::CloseAccess(int syncId) {
  // Without the record IsAccessOpened turns false at once, so the button can be reopened while the
  // old widget is still closing.
  std::erase_if(accessButtons, [syncId](const auto& b) { return b.syncId == syncId; });
  CloseObject(GetObject(consoleHolder.get(), kAccess, syncId));
}

bool IngameUI::PressAccess(int syncId) {
  auto it = std::find_if(accessButtons.begin(), accessButtons.end(), [syncId](const auto& b) { return b.syncId == syncId; });
  if (it == accessButtons.end()) return false;
  // The handler may close this button or open others: call a copy.
  std::function<void()> onPress = it->onPress;
  if (onPress) onPress();
  return true;
}

bool IngameUI::PressDialogButton(int syncId, const std::string& buttonName) {
  const DialogChat* d = FindDialogChat(syncId);
  if (!d) return false;
  // Copied before CloseChat, which erases the record that d points into. The handler runs last and
  // may open a new dialog for the same actor without it being closed again.
  std::function<void(const std::string&)> onButton = d->onButton;
  CloseChat(syncId);  // a dialog's button closes the actor's bubbles first
  if (onButton) onButton(buttonName);
  return true;
}

// The pointer leads into dialogChats and is valid only until a dialog is added or closed.
const IngameUI::DialogChat* IngameUI::FindDialogChat(int syncId) const {
  for (const DialogChat& d : dialogChats)
    if (d.syncId == syncId) return &d;
  return nullptr;
}

// ---- name markers ----

std::vector<engine::Ref<TargetToScreenPositioner>>& IngameUI::pointerList() {
  // A function-local static is built on first use, so markers can register before any IngameUI
  // exists, and the list survives a change of display.
  static std::vector<engine::Ref<TargetToScreenPositioner>> list;
  // Each call may erase entries, so iterators or positions from an earlier call must not be used
  // after a new one.
  std::erase_if(list, [](const engine::Ref<TargetToScreenPositioner>& m) { return !m; });
  return list;
}

void IngameUI::AddPointerList(TargetToScreenPositioner* marker) {
  if (!marker) return;
  auto& list = pointerList();
  // Registering the same marker twice leaves one entry.
  if (std::find(list.begin(), list.end(), marker) == list.end()) list.emplace_back(marker);
}

void IngameUI::RemovePointerList(TargetToScreenPositioner* marker) {
  std::erase_if(pointerList(), [&](const engine::Ref<TargetToScreenPositioner>& m) { return m.get() == marker; });
}

// Finds a marker by what it follows, so it also returns party name plates if they target this
// actor. The first match wins.
TargetToScreenPositioner* IngameUI::GetPointer(const ActorController* actor) {
  if (!actor) return nullptr;
  for (const auto& marker : pointerList())
    if (marker && marker->target() == static_cast<const ITargetPoint*>(actor)) return marker.get();
  return nullptr;
}

std::string IngameUI::PlayerName(ActorController* actor) {
  return actor ? engine::text::StripRichText(actor->playerName()) : std::string();
}

void IngameUI::CreatePointer(ActorController* actor) {
  if (DebugObject::IsPromotionMode() || !lobby() || !pointerPrefab || !actor || !actor->isDisplayUserName()) return;
  auto* entry = actor->entry();
  if (!entry) return;
  engine::SceneObject* object = engine::Instantiate(pointerPrefab->gameObject(), pointHolder.get());
  auto* pointer = object->GetComponent<TargetToScreenPositioner>();
  // The target is set before activation, so the marker does not become active without something to
  // follow. Awake switched the template off, which is why the clone needs SetActive.
  pointer->target(actor);
  object->SetActive(true);
  if (UICollection* c = Keyed(object)) {
    // The local player gets a mark instead of a name; other players get the name twice, once as
    // its shadow.
    if (actor->isMine()) {
      c->SetActive("mark", true);
      c->SetActive("name", false);
      c->SetActive("shadow", false);
    } else {
      const std::string name = PlayerName(actor);
      c->SetText("name", name);
      c->SetText("shadow", name);
    }
    c->SetActive("crown", false);
  }
  AddPointerList(pointer);

  const bool singlePlayer = IngameConfig::gameMode == IngameMode::Single ||
                            IngameConfig::gameMode == IngameMode::Training ||
                            IngameConfig::gameMode == IngameMode::Challenge;
  // Crowns belong to matches ranked by finishing order against others; elsewhere the marker is
  // complete here and listens to nothing.
  if (!IngameConfig::isFastestOrderRank() || singlePlayer) return;
  engine::Ref<TargetToScreenPositioner> marker(pointer);
  engine::Ref<ActorController> who(actor);
  // Both objects can go before the event does, so the handler tests both. After the finish it does
  // nothing, which keeps a late rank change from bringing the crown back beside the clear sign.
  actor->onChangeRank.Add(pointer, [marker, who](int rank) {
    if (!marker || !who || who->isFinished) return;
    if (UICollection* c = Keyed(marker->gameObject())) c->SetActive("crown", rank == 1);
  });
  actor->onFinished.Add(pointer, [marker](ActorController*) {
    if (!marker) return;
    if (UICollection* c = Keyed(marker->gameObject())) {
      c->SetActive("crown", false);
      c->SetActive("clear", true);
    }
  });
}

// ---- lifecycle ----

void IngameUI::Awake() {
  SingletonBehaviour::Awake();
  // An instance that did not become the singleton leaves the shared templates as they are.
  if (!isThisInstanced()) return;
  useTotalDistance = IngameConfig::gameMode == IngameMode::Challenge;
  if (pointerPrefab) pointerPrefab->gameObject()->SetActive(false);
  if (chatPrefab) chatPrefab->SetActive(false);
}

void IngameUI::Start() {
  // These two panels are not among the fields in VisitFields, so they are looked up by collection
  // name unless something has already set them.
  if (!systemUI) systemUI = UICollection::FindCollection("systemUI");
  if (!infoUI) infoUI = UICollection::FindCollection("infoUI");
  if (IngameManager* manager = IngameManager::instance()) {
    manager->onFinishedUserId.Add(this, &IngameUI::Ingame_OnFinishedUserId);
    if (UICollection* s = systemUI.get()) {
      // Clears placeholder texts before the roster loop below, where binding the local actor can
      // start filling them.
      for (const char* name : {"rank", "distance", "clearCount"}) s->SetText(name, "");
      s->SetActive("distanceFrame", false);
      s->SetActive("coin", false);
    }
    if (UICollection* i = infoUI.get()) {
      i->SetActive("clearPlayer", false);
      i->SetActive("coinLive", false);
    }
    DisplayClearCount();
  }
  if (IngameActorManager* roster = IngameActorManager::instance()) {
    // Players who entered before this display started sent their event too early for it, so the
    // same handler is run for them by hand; later ones come through the subscription.
    for (const auto& actor : roster->entryPlayers)
      if (actor) Instance_onActorEntry(actor.get());
    roster->onActorEntry.Add(this, &IngameUI::Instance_onActorEntry);
    roster->onActorExit.Add(this, &IngameUI::Instance_onActorExit);
    if (IngameConfig::stageType() == StageObj::StageType::CoinRace)
      roster->onUpdateCoin.Add(this, &IngameUI::Instance_onUpdateCoin);
    // Distance is shown in challenge mode and on athletic stages. Without a config only the
    // challenge flag decides.
    const bool measure = IngameConfig::instance()
                             ? useTotalDistance || IngameConfig::stageType() == StageObj::StageType::Athletic
                             : useTotalDistance;
    if (measure) roster->onUpdateRank.Add(this, &IngameUI::OnUpdateDistance);
  }
  if (IngameEvents* events = IngameEvents::instance()) events->onChat.Add(this, &IngameUI::Instance_onChat);
  // OnDestroy detaches only if this was reached, as an object destroyed before Start has nothing
  // to remove.
  registered_ = true;
}

void IngameUI::OnDestroy() {
  if (registered_) {
    if (IngameManager::hasInstance()) IngameManager::instance()->onFinishedUserId.Remove(this, &IngameUI::Ingame_OnFinishedUserId);
    if (IngameActorManager::hasInstance()) {
      IngameActorManager* roster = IngameActorManager::instance();
      roster->onActorEntry.Remove(this, &IngameUI::Instance_onActorEntry);
      roster->onActorExit.Remove(this, &IngameUI::Instance_onActorExit);
      roster->onUpdateCoin.Remove(this, &IngameUI::Instance_onUpdateCoin);
      roster->onUpdateRank.Remove(this, &IngameUI::OnUpdateDistance);
    }
    if (IngameEvents::hasInstance()) IngameEvents::instance()->onChat.Remove(this, &IngameUI::Instance_onChat);
  }
  SingletonBehaviour::OnDestroy();
}

void IngameUI::Instance_onActorEntry(ActorController* actor) {
  if (!actor) return;
  CreatePointer(actor);
  engine::Ref<ActorController> who(actor);
  actor->onChangeThinking.Add(this, [this, who](bool thinking) {
    if (!who) return;
    if (thinking) {
      CreateChatThinking(who.get());
    } else {
      CloseChatThinking(who.get());
    }
  });
  // Only the local player's rank and coins feed the system panel; everyone gets a marker and a
  // thinking bubble.
  if (actor == ActorController::instance()) BindLocalActor(actor);
}

void IngameUI::BindLocalActor(ActorController* actor) {
  if (IngameConfig::isFastestOrderRank()) actor->onChangeRank.Add(this, &IngameUI::Actor_onChangeRank);
  const IngameConfig* config = IngameConfig::instance();
  // The coin counter exists only for stages that define a quota icon; otherwise the panel stays
  // hidden as Start left it.
  if (!config || !config->stageObj || config->stageObj->quotaIcon.empty() || !systemUI) return;
  if (UICollection* coin = systemUI->Find<UICollection>("coin"))
    if (auto* icon = coin->Find<engine::Image>("icon")) icon->sprite(engine::Sprite(config->stageObj->quotaIcon));
  engine::Ref<UICollection> ui = systemUI;
  // The counter appears with the first coin change, not at the start of the stage.
  actor->onChangeCoin.Add(this, [ui](int count) {
    if (!ui) return;
    ui->SetActive("coin", true);
    if (UICollection* coin = ui->Find<UICollection>("coin")) coin->SetText("value", std::to_string(count));
  });
}

void IngameUI::Instance_onActorExit(ActorController* actor) {
  if (TargetToScreenPositioner* pointer = GetPointer(actor)) {
    // Taken off the list before being destroyed, so GetPointer cannot hand out a marker that is on
    // its way out.
    RemovePointerList(pointer);
    engine::Destroy(pointer->gameObject());
  }
  DisplayClearCount();
}

void IngameUI::Actor_onChangeRank(int rank) {
  if (systemUI) systemUI->SetText("rank", RankText(rank));
}

void IngameUI::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour::VisitFields(v);
  v("pointerPrefab", pointerPrefab)("chatPrefab", chatPrefab)("chatThinkingPrefab", chatThinkingPrefab);
  v("accessPrefab", accessPrefab)("pointHolder", pointHolder)("consoleHolder", consoleHolder)("shopDlg", shopDlg);
  v("testChatCount", testChatCount);
}
