# The game's layers, bottom to top, as game/LAYERS lists them (tools/game-back-edges reads the
# same list). pp_check_game_layers() stops the configure step when a game library, or the tests
# of a game folder, link a game library of a layer above their own: a library links only what is
# below it, and its tests link it and what is below it.
file(STRINGS ${PROJECT_SOURCE_DIR}/game/LAYERS PP_GAME_LAYERS REGEX "^[a-z]")

function(pp_check_game_layers)
  set(rank 0)
  foreach(folder IN LISTS PP_GAME_LAYERS)
    string(REPLACE "/" "_" name ${folder})
    set(rank_of_game_${name} ${rank})
    math(EXPR rank "${rank} + 1")
  endforeach()
  # The save codec is the player data's own library, split off so the save tools link it alone.
  set(rank_of_game_save_codec ${rank_of_game_playerdata})
  set(errors "")
  foreach(folder IN LISTS PP_GAME_LAYERS)
    string(REPLACE "/" "_" name ${folder})
    foreach(target game_${name} test_game_${name})
      if(NOT TARGET ${target})
        continue()
      endif()
      get_target_property(libs ${target} LINK_LIBRARIES)
      foreach(lib IN LISTS libs)
        if(DEFINED rank_of_${lib} AND rank_of_${lib} GREATER rank_of_game_${name})
          string(APPEND errors "\n  ${target} (game/${folder}) links ${lib}, a layer above it")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(errors)
    message(FATAL_ERROR "game/LAYERS orders the game's folders bottom to top:${errors}")
  endif()
endfunction()
