#include "game/backend/core/gs_setting.h"

GsSetting& GsSetting::instance() {
  static GsSetting setting;
  return setting;
}
