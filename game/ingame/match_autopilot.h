#pragma once
// MatchAutopilot: lets the main job play a stage's match headless. It steers the local player
// towards the stage's goal with the scripted gamepad (so the player neither idles out nor stands
// still) and logs the round as it goes: the start, every finish notice with the player's rank,
// the time-up, and the scores of every entry once the round is scored ("MatchAutopilot > ...").
// It asks the application to quit once the match has taken its branch after the round.
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"

class MatchAutopilot : public engine::Behaviour {
 public:
  // Quit the application after the round (false: keep running until the run ends).
  bool quitWhenDone = true;
  bool isDone = false;

  // Every entry's standing once the round was scored, as logged.
  struct Standing {
    std::string userId;
    bool self = false;  // the local player
    bool cleared = false;
    int roundRank = 0;
    int score = 0;
    int rank = 0;
  };
  int roundsScored = 0;
  std::vector<Standing> standings;

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void OnChangeReady(bool ready);
  void OnFinishedUserId(const std::string& userId);
  void OnResult();
  bool subscribed_ = false;
  // When to quit: a moment after the round is scored, so the match's branch is logged too.
  double quitAt_ = -1.0;
};
