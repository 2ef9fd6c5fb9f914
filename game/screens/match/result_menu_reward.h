#pragma once
// ResultMenuReward: the result screen's event reward counters. One counter per reward item
// shown, raised to the item's count either by flying item pictures (when the counters hold a
// picture template for the item) or by counting up, with the rise sound at most every 0.05 s.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/core/localization_string.h"
#include "game/presentation/ui_collection.h"

class ResultMenuReward : public engine::Behaviour {
 public:
  struct RewardData {
    std::string rewardName;
    int current = 0;
    engine::Ref<UICollection> ui;
  };

  std::string adRewardEventName = "Event_2023_EndOfWinter_Exchange";
  std::string adRewardItemName = "gem_red";
  LocalizationString adRewardDlgText;
  engine::Ref<UICollection> ui;
  engine::Ref<engine::Transform> itemCreatePoint;
  std::string seRewardAdd;
  float displayTime = 1.0f;
  float createDelayTime = 0.2f;
  std::vector<RewardData> rewardList;
  float delayTime = 0.0f;
  bool isAddTest = false;

  // The reward event runs on the backend's schedule.
  bool IsAdRewardEvent() const;
  void AddReward(const std::string& rewardName, int count, std::function<void()> onDone);
  RewardData& GetReward(const std::string& rewardName);
  engine::Routine AddRewardProcess(std::string rewardName, int count, std::function<void()> onDone);
  void OnAddTest();

  void Start() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void ShowCount(RewardData& reward, int count);
  engine::Routine CreateItems(std::string rewardName, int count, std::shared_ptr<int> landed);
  engine::Routine FlyItem(engine::Ref<engine::SceneObject> picture, engine::Vector3 middle, engine::Vector3 end,
                          std::string rewardName, std::shared_ptr<int> landed);
};
