#pragma once
// The headers most screen sources include (the standard library, JSON, the engine's objects, UI
// and routines, the game's localisation, records, save data and backend managers), compiled once
// for all the screen libraries (game/screens/CMakeLists.txt): with them precompiled, a screen
// source compiles in about two thirds of the time. Every screen source is compiled as if it
// included this first; it still includes what it uses itself, so it builds without.
#include <algorithm>
#include <any>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ranges>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/behaviour.h"
#include "engine/core/component_registry.h"
#include "engine/core/designer_event.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_manager.h"
#include "engine/platform/asset_delivery.h"
#include "engine/time/routine.h"
#include "engine/tween/animation_curve.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/toggle.h"
#include "game/backend/core/gift_model.h"
#include "game/backend/core/gs_base.h"
#include "game/backend/core/gs_job.h"
#include "game/backend/core/gs_limit.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_utility.h"
#include "game/backend/services/gs_exchange.h"
#include "game/backend/services/gs_showcase.h"
#include "game/core/localization_string.h"
#include "game/core/scene_names.h"
#include "game/core/singleton_behaviour.h"
#include "game/core/string_hash.h"
#include "game/playerdata/backup_utility.h"
#include "game/playerdata/catalogue_object.h"
#include "game/playerdata/collect_type.h"
#include "game/playerdata/item_collection.h"
#include "game/playerdata/product_item_obj.h"
#include "game/playerdata/record_fields.h"
#include "game/playerdata/save_data.h"
#include "game/playerdata/skin_equip_data.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/presentation/ui_collection.h"
#include "game/presentation/ui_tap_screen.h"
#include "services/backend/client.h"
