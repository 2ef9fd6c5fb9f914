#pragma once
// Template: a loaded object template (content/templates/NAME.json): a prototype object tree
// that is never active, never awoken and never found by searches. Instantiate copies it; its
// components can be read to inspect designer values. Loaded and cached by Resources.
#include <string>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace engine {

class Template {
 public:
  Template(std::string path, SceneObject* root) : path_(std::move(path)), root_(root) {}
  ~Template();
  Template(const Template&) = delete;
  Template& operator=(const Template&) = delete;

  // The prototype's root, or nullptr once the Runtime that loaded it has ended.
  SceneObject* root() const { return root_.get(); }
  const std::string& path() const { return path_; }
  const std::string& name() const;
  template <class T>
  T* GetComponent() const {
    SceneObject* r = root();
    return r ? r->GetComponent<T>() : nullptr;
  }

 private:
  std::string path_;
  Ref<SceneObject> root_;
};

}  // namespace engine
