/*
 * Creates, finds and removes participant cards, and gathers small room and scroll helpers for the
 * match screens. A screen first takes its hidden template with TakeTemplate, then has
 * AddPlayerCard copy it for each entry; RemovePlayerCard later finds the card again by the hash of
 * the same user id.
 */
#include "game/screens/match/match_cards.h"

#include <algorithm>

#include "engine/core/object_api.h"
#include "engine/ui/image.h"
#include "engine/ui/scroll_rect.h"
#include "game/backend/services/gs_friend.h"
#include "game/playerdata/user_gs2.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/scene_loader.h"
#include "game/screens/social/screen_widgets.h"

namespace match_screens {

UICollection* AddPlayerCard(const engine::SceneObject* cardTemplate, engine::SceneObject* list,
                            const Lobby::EntryPlayer& entry, float moverDelay) {
  if (!cardTemplate || !list) return nullptr;
  // The children are counted before the copy joins them: with 3 already in the list the delay is 3
  // × 0.2 + 0.3 = 0.9 s.
  if (moverDelay < 0.0f) moverDelay = static_cast<float>(list->transform()->childCount()) * 0.2f + 0.3f;
  engine::SceneObject* copy = engine::Instantiate(cardTemplate, list->transform());
  copy->name(entry.userId);
  auto* card = copy->GetComponent<UICollection>();
  if (!card) {
    engine::Destroy(copy);
    return nullptr;
  }
  card->_key = StringHash(entry.userId);
  const GsFriend::PublicProfile& profile = entry.status.profile;
  card->SetText("name", screens::PlayerText(profile.playerName));
  if (auto* icon = card->Find<engine::Image>("icon")) icon->sprite(engine::Sprite(profile.skinIcon()));
  card->SetActive("select", entry.IsSelf());
  if (auto* mover = card->Find<DoAnimation>("mover")) {
    // Set while the copy is still inactive, so that activating it does not start the animation;
    // Play is called explicitly once the card is active.
    mover->isAutoPlay = false;
    mover->startDelay = moverDelay;
  }
  copy->SetActive(true);
  if (auto* mover = card->Find<DoAnimation>("mover")) mover->Play();
  return card;
}

bool RemovePlayerCard(std::vector<engine::Ref<UICollection>>& cards, const std::string& userId) {
  const StringHash key(userId);
  auto it = std::find_if(cards.begin(), cards.end(), [&key](const engine::Ref<UICollection>& c) {
    // Empty references are passed over, so a card destroyed elsewhere cannot match.
    return c && c->key().hash() == key.hash();
  });
  if (it == cards.end()) return false;
  if (UICollection* card = it->get()) engine::Destroy(card->gameObject());
  cards.erase(it);
  return true;
}

engine::SceneObject* TakeTemplate(UICollection* ui, const char* name) {
  engine::SceneObject* t = ui ? ui->Find(name) : nullptr;
  // Copies of an inactive template start inactive too, which gives AddPlayerCard time to fill them
  // in.
  if (t) t->SetActive(false);
  return t;
}

void ScrollToBottom(UICollection* ui, const char* scrollName) {
  if (auto* scroll = ui ? ui->Find<engine::ScrollRect>(scrollName) : nullptr) scroll->verticalNormalizedPosition(0.0f);
}

Lobby::EntryPlayer* SelfEntry() {
  Lobby* lobby = Lobby::instance();
  return lobby ? lobby->SelfEntry() : nullptr;
}

void LeaveRoomAndLoad(SceneNames scene) {
  Lobby* lobby = Lobby::instance();
  if (!lobby) {
    SceneLoader::LoadScene(scene);
    return;
  }
  // The scene is loaded from the completion callback, so the disconnect comes first.
  lobby->DisconnectAndDestroy(true, [scene] { SceneLoader::LoadScene(scene); });
}

}  // namespace match_screens
