#pragma once
// Three small displays that read what the backend or the room connection knows and show it:
// the network access point (AccessPointDisplay), a loading tip (TipsDisplay, one after the other
// through the catalogue's tips), and a figure of the season ranking's player at one rank
// (BannerDisplay). None of them writes data.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/presentation/ui_collection.h"

class ActorController;

class AccessPointDisplay : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> accessViewRoot;
  // One sprite per access point, in the order of UserInfo::AccessPoint.
  std::vector<engine::Sprite> images;
  engine::Ref<engine::Image> icon;
  engine::Ref<engine::TextGraphic> serverNameText;

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
};

class TipsDisplay : public engine::Behaviour {
 public:
  // Shared by every tips display: the first display of a run picks at random, later ones follow.
  static inline int currentTip = -1;
  engine::Ref<UICollection> ui;

  void OnEnable() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class BannerDisplay : public engine::Behaviour {
 public:
  static constexpr int rankingLimit = 100;
  int displayRank = 1;
  engine::Ref<ActorController> actor;
  engine::Ref<UICollection> ui;

  void Awake() override;
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
};
