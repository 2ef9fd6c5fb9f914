#pragma once
#include "game/playerdata/equipment_objs.h"
