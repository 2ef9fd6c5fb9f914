#include "game/ingame/ingame_mode.h"

IngameMode IngameConfig::gameMode = IngameMode::None;
