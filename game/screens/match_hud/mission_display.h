#pragma once
// MissionDisplay: the in-game list of missions (a treasure hunt, say). Each entry shows its
// mission's name, icon and done mark; the first time an entry finds its mission done it plays
// its done effect and tells the mission once.
#include <string>
#include <vector>

#include "game/core/singleton_behaviour.h"

class IMission {
 public:
  virtual ~IMission() = default;
  virtual std::string displayName() const = 0;
  virtual std::string displayIcon() const = 0;
  virtual bool IsDoneMission() const = 0;
  virtual void OnDoneMission() = 0;
};

class MissionDisplay : public SingletonBehaviour<MissionDisplay> {
 public:
  struct Entry {
    IMission* mission = nullptr;
    std::string name;
    std::string icon;
    bool done = false;
  };
  std::vector<Entry> entries;

  void Add(IMission* mission);
  void Remove(IMission* mission);
  const Entry* Find(const IMission* mission) const;
};
