/*
 * Chains two asynchronous steps, fetching an asset and then loading it as a scene, into one
 * handle. Nothing here runs by itself: Status, PercentComplete and error call Advance, which moves
 * the load on when its current step is ready. Copies of a handle share one state, so progress,
 * failure and release show in all of them. The status leaves None once, for Succeeded or Failed,
 * and Advance then does nothing more.
 */
#include "engine/platform/delivered_scene.h"

#include <algorithm>

#include "engine/core/log.h"

namespace engine {

namespace detail {

struct DeliveredSceneState {
  std::string key;
  LoadSceneMode mode = LoadSceneMode::Single;
  bool activateOnLoad = true;
  DeliveryOperation load;
  // Empty until the asset has arrived and been accepted; Advance uses this to tell which step it
  // is in.
  AsyncOperation sceneOp;
  DeliveryStatus status = DeliveryStatus::None;
  std::string error;
  std::string address;
  bool released = false;
};

}  // namespace detail

namespace {

void Fail(detail::DeliveredSceneState& s, std::string error) {
  s.status = DeliveryStatus::Failed;
  s.error = std::move(error);
  s.load.Release();  // a failed scene load holds nothing
  Log::Warning("DeliveredScene > " + s.key + ": " + s.error);
}

}  // namespace

// ---- DeliveredSceneHandle -------------------------------------------------------------------

bool DeliveredSceneHandle::IsValid() const { return state_ && !state_->released; }

void DeliveredSceneHandle::Advance() const {
  // A released load is not advanced, so its status stays at the last value reached.
  if (!state_ || state_->released || state_->status != DeliveryStatus::None) return;
  detail::DeliveredSceneState& s = *state_;
  if (!s.sceneOp) {
    if (!s.load.IsDone()) return;
    if (s.load.Status() != DeliveryStatus::Succeeded) {
      Fail(s, s.load.error());
      return;
    }
    auto asset = s.load.asset();
    if (!asset || asset->type != "scene" || !asset->data.is_object()) {
      Fail(s, "the asset is not a scene");
      return;
    }
    s.address = asset->address;
    s.sceneOp = SceneManager::LoadSceneAsync(s.address, asset->data, s.mode, "delivery:" + s.address);
    // Set as soon as the operation exists, so that a scene meant to be held is not let in.
    s.sceneOp.allowSceneActivation(s.activateOnLoad);
  }
  if (s.sceneOp.failed()) {
    Fail(s, s.sceneOp.error());
    return;
  }
  // A held operation does not reach isDone, so progress of 0.9 counts as read and waiting for
  // activation.
  if (s.activateOnLoad ? s.sceneOp.isDone() : s.sceneOp.progress() >= 0.9f) s.status = DeliveryStatus::Succeeded;
}

DeliveryStatus DeliveredSceneHandle::Status() const {
  if (!state_) return DeliveryStatus::None;
  Advance();
  return state_->status;
}

float DeliveredSceneHandle::PercentComplete() const {
  if (!state_) return 0.0f;
  Advance();
  // Failed loads also report 1, so completion does not imply success.
  if (state_->status != DeliveryStatus::None) return 1.0f;
  // The download and read of the asset count for 90 %, the scene's own reading for the rest.
  if (!state_->sceneOp) return 0.9f * state_->load.PercentComplete();
  // With the asset half loaded the result is 0.45. Once the scene step starts the value is at
  // least 0.9, so it does not fall back when that step's own progress is still low.
  return std::max(0.9f, state_->sceneOp.progress());
}

std::string DeliveredSceneHandle::error() const {
  if (!state_) return {};
  Advance();
  return state_->error;
}

std::string DeliveredSceneHandle::address() const { return state_ ? state_->address : std::string(); }

bool DeliveredSceneHandle::isActivated() const {
  // Does not call Advance: it stays false until some polling call has started the scene step.
  return state_ && state_->sceneOp && state_->sceneOp.isDone() && !state_->sceneOp.failed();
}

Scene DeliveredSceneHandle::scene() const { return isActivated() ? state_->sceneOp.scene() : Scene(); }

AsyncOperation DeliveredSceneHandle::ActivateAsync() {
  // The Status call also advances the load, so a scene that has just become ready can be activated
  // without an earlier poll.
  if (!IsValid() || Status() != DeliveryStatus::Succeeded) return AsyncOperation();
  state_->sceneOp.allowSceneActivation(true);
  return state_->sceneOp;
}

void DeliveredSceneHandle::Release() {
  if (!IsValid()) return;
  state_->released = true;
  // A finished operation is left alone, which is why a scene in place survives the release.
  if (state_->sceneOp && !state_->sceneOp.isDone()) state_->sceneOp.Cancel();
  state_->load.Release();
}

// ---- DeliveredScene -------------------------------------------------------------------------

DeliveredSceneHandle DeliveredScene::LoadSceneAsync(std::string_view key, LoadSceneMode mode, bool activateOnLoad) {
  auto s = std::make_shared<detail::DeliveredSceneState>();
  s->key = std::string(key);
  s->mode = mode;
  s->activateOnLoad = activateOnLoad;
  s->load = AssetDelivery::LoadAsset(key);
  return DeliveredSceneHandle(std::move(s));
}

bool DeliveredScene::UnloadSceneAsync(DeliveredSceneHandle& handle) {
  // A scene still held is refused here; Release is the call that drops it.
  if (!handle.IsValid() || !handle.isActivated()) return false;
  Scene scene = handle.scene();
  if (!scene.isLoaded()) return false;
  SceneManager::UnloadSceneAsync(scene);
  handle.Release();
  return true;
}

}  // namespace engine
