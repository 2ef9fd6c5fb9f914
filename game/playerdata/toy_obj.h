#pragma once
#include "game/playerdata/item_obj.h"
