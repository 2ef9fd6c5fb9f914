// The game's face script named by the actor's controller, stood in for this binary.
#include "tests/engine/game_face_stand_in.h"
