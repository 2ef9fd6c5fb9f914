#pragma once
// AcquisitionDisplay: the queue of pop-ups that tell the player what they got ("get": an item
// and its quantity) or a short notice ("msg"), shown one after another.
#include <string>
#include <vector>

#include "game/core/singleton_behaviour.h"

class ItemCollectionObject;

class AcquisitionDisplay : public SingletonBehaviour<AcquisitionDisplay> {
 public:
  struct Popup {
    const ItemCollectionObject* item = nullptr;  // none for a message
    int quantity = 0;
    std::string text;
    std::string frameName;
  };
  std::vector<Popup> queue;

  void ShowItem(const ItemCollectionObject* item, int quantity, const std::string& frameName);
  void ShowMessage(const std::string& text, const std::string& frameName);
};
