#pragma once
#include "game/playerdata/stage_obj.h"
