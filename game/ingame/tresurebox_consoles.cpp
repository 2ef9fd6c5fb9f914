/*
 * Runs one opening of a box: OnAccess starts OpenRoutine, which waits for the advertisement if
 * adPlayMode is set, tells the box through _onAccess, and then starts the draw. Others follow it
 * through isBusy and isComplated; the draw's callback sets isComplated after the gifts are shown.
 */
#include "game/ingame/tresurebox_consoles.h"

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/backend/core/gift_model.h"
#include "game/backend/core/gs_job.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/ad_manager.h"
#include "game/ingame/ingame_displays.h"
#include "game/playerdata/product_item_obj.h"

ENGINE_REGISTER_COMPONENT(OpenTresureboxConsole, "OpenTresureboxConsole");

void OpenTresureboxConsole::OnAccess() {
  if (!GsManager::hasInstance()) return;
  StartRoutine(OpenRoutine());
}

engine::Routine OpenTresureboxConsole::OpenRoutine() {
  bool success = false;
  if (adPlayMode) {
    AdManager* ads = AdManager::instance();
    if (!ads) co_return;
    isBusy = true;
    // Empty means no answer yet, false means no reward. The shared pointer keeps the value alive
    // for the callback.
    auto rewarded = std::make_shared<std::optional<bool>>();
    ads->Show("reward", [rewarded](bool reward) { *rewarded = reward; });
    while (!rewarded->has_value()) co_await engine::NextFrame{};
    isBusy = false;
    success = **rewarded;
  } else {
    success = true;
  }
  // Without a reward isBusy is already false again, so the console can be used once more.
  if (!success) co_return;
  // Busy before the box hears of the opening, so that nothing sees an idle console in between.
  isBusy = true;
  if (_onAccess) _onAccess();
  GsJob* job = GsJob::instance();
  if (!job) co_return;
  // The result may come after the console is destroyed; the Ref then gives null and the callback
  // leaves.
  engine::Ref<OpenTresureboxConsole> self(this);
  auto onResult = [self](const std::vector<Gs2Data::GiftModel>& gifts) {
    OpenTresureboxConsole* c = self.get();
    if (!c) return;
    if (IAcquisitionDisplay* display = engine::FindObjectOfType<IAcquisitionDisplay>())
      for (const auto& gift : gifts) display->ShowItem(gift.GetProductObj(), gift.count, "get");
    c->isBusy = false;
    c->isComplated = true;
  };
  co_await job->DrawTresureboxLottery(onResult, lotteyName, 1);
}

void OpenTresureboxConsole::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("lotteyName", lotteyName)("adPlayMode", adPlayMode)("isComplated", isComplated);
}
