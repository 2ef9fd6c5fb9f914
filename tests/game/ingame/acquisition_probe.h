/*
 * Builds a working acquisition display by hand and reads its pop-ups back as plain frame names and
 * texts. Make assembles the objects and must run first; the display then fills its content root,
 * and shown() walks that root's children. Destroy takes the tree down and clears the display's
 * static instance, which would otherwise outlive the test.
 */
#pragma once
// A real acquisition display for the in-game tests: "get" and "msg" pop-up templates, each with a
// "name" text and an "icon" image, and the pop-ups it has shown read back in order.
#include <string>
#include <vector>

#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/home/home_displays.h"

struct AcquisitionProbe {
  struct Shown {
    std::string frameName;
    std::string text;
  };
  AcquisitionDisplay* display = nullptr;
  engine::SceneObject* root = nullptr;

  AcquisitionDisplay* Make() {
    root = engine::SceneObject::Create("AcquisitionDisplay");
    // Kept inactive while the tree is built, so the display's creation step runs at the final
    // SetActive(true), when contentRoot and itemsUI are already set.
    root->SetActive(false);
    engine::SceneObject* content = engine::SceneObject::Create("content");
    content->transform()->SetParent(root->transform());
    engine::SceneObject* items = engine::SceneObject::Create("items");
    items->transform()->SetParent(root->transform());
    auto* itemsUI = items->AddComponent<UICollection>();
    for (const char* frame : {"get", "msg"}) {
      engine::SceneObject* popup = engine::SceneObject::Create(frame);
      popup->transform()->SetParent(items->transform());
      auto* parts = popup->AddComponent<UICollection>();
      engine::SceneObject* name = engine::SceneObject::Create("name");
      name->transform()->SetParent(popup->transform());
      name->AddComponent<engine::Text>();
      engine::SceneObject* icon = engine::SceneObject::Create("icon");
      icon->transform()->SetParent(popup->transform());
      icon->AddComponent<engine::Image>();
      // The collection holds the parts by object. shown() later asks a pop-up's collection for the
      // text of "name", so that object's name must stay as it is.
      parts->objects = {engine::Ref<engine::SceneObject>(name), engine::Ref<engine::SceneObject>(icon)};
      itemsUI->objects.emplace_back(popup);
    }
    display = root->AddComponent<AcquisitionDisplay>();
    display->contentRoot = content->transform();
    display->itemsUI = itemsUI;
    root->SetActive(true);
    return display;
  }

  // The pop-ups under the display's content, oldest first.
  std::vector<Shown> shown() const {
    std::vector<Shown> out;
    // Gives an empty list before Make and after Destroy, when display is null.
    if (!display || !display->contentRoot) return out;
    for (engine::Transform* child : display->contentRoot->children()) {
      std::string frame = child->gameObject()->name();
      // Copies carry a suffix after the template's name; cutting it turns "get(Clone)" back into
      // "get".
      if (auto at = frame.find("(Clone)"); at != std::string::npos) frame.resize(at);
      auto* parts = child->gameObject()->GetComponent<UICollection>();
      out.push_back({frame, parts ? parts->GetText("name") : std::string()});
    }
    return out;
  }

  // May be called without Make, since a null root is skipped. The pointers are cleared so that a
  // later shown() does not touch destroyed objects.
  void Destroy() {
    if (root) engine::DestroyImmediate(root);
    root = nullptr;
    display = nullptr;
    AcquisitionDisplay::_instance = nullptr;
  }
};
