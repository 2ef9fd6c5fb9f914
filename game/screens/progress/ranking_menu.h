#pragma once
// RankingMenu: the rankings overlay. One page per mode (season points, challenge distance, one
// event), each the top 100 of its ranking with the player's own entry merged in at its place,
// the list's date, and the page scrolled to the player's row. The season tabs choose the season
// of the first two. Lists come from the ranking wrapper's cache, which the home screen also
// reads: pages merge into a copy of it.
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "engine/ui/ui_types.h"
#include "game/backend/services/gs_ranking.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/ui_collection.h"

class GsSetting;
class SeasonSelect;

class RankingMenu : public engine::Behaviour {
 public:
  enum class Modes { SeasonPoint = 0, Challenge = 1, Event = 2, Count = 3 };

  struct CreatedUser {
    std::string userId;
    engine::Ref<UICollection> ui;
  };
  struct ContentHolder {
    engine::Ref<engine::SceneObject> root;
    engine::Ref<engine::SceneObject> content;
    bool isCreated = false;
    std::vector<CreatedUser> createdUsers;
  };

  engine::Ref<UICollection> systemUI;
  engine::Ref<SceneLoader> unloader;
  engine::Sprite defaultFrame;
  engine::Sprite myFrame;
  std::vector<ContentHolder> pageList;
  int currentModeIdx = 0;
  GsRanking::SelfRankData selfRank;
  std::string currentEventName;

  // The merged list of a page: the own entry placed among the top list (see Merge).
  static std::vector<GsRanking::Ranking> MergeSelf(std::vector<GsRanking::Ranking> list,
                                                   const GsRanking::Ranking& self);

  void ChangeMode(Modes mode, bool isForce);
  void OnChangeMode(bool isOn, Modes mode);
  void SeasonSelect_onChanged(std::string key);
  void OnBack();
  std::string currentRankName() const;
  Modes currentModeType() const { return static_cast<Modes>(currentModeIdx); }
  int currentIdx() const { return currentModeIdx; }
  ContentHolder* currentPage();
  std::string selfUserId() const;
  GsSetting& setting() const;

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartUp();
  engine::Routine CreatePage(int modeIdx);
  engine::Routine ScrollToSelf(engine::Ref<engine::SceneObject> page, engine::Ref<engine::SceneObject> row);
  void UpdateItem(UICollection* row, const GsRanking::Ranking& entry, bool isSelf, Modes mode) const;
  std::string RankNameOf(Modes mode) const;

  engine::Ref<engine::SceneObject> pageTemplate_;
  engine::Ref<engine::SceneObject> rowTemplate_;
  engine::Ref<SeasonSelect> seasonSelect_;
  // Bumped by every build, so that a build overtaken by a newer one of its page stops.
  std::vector<int> buildGeneration_;
};
