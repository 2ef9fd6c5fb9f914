#pragma once
// PhotonSyncId: the number that names a synchronised object the same way on every client, and
// the registry of all ids alive on this client. A scene object keeps the id set on it in the
// scene, or derives one from its numbered place in the scene (the same scene gives the same
// ids everywhere without a message); an object made while playing gets NewId on the client
// that makes it, and the id travels in the call that makes it elsewhere.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

namespace Project::Networking {

class NetworkClientContext;

class PhotonSyncId : public engine::Behaviour {
 public:
  int32_t value = 0;  // 0: no id
  bool isAdded = false;

  // Registered ids in order of registration. Equal values are not refused: lookups see the
  // first one registered.
  static std::vector<engine::Ref<PhotonSyncId>>& objectList();

  // None for 0; else the first registered component carrying `id`.
  static PhotonSyncId* Find(int32_t id);
  // The T on the object of the first registered component with `id` (a later one with the
  // same id is not tried).
  template <class T>
  static T* Find(int32_t id) {
    PhotonSyncId* s = Find(id);
    return s ? s->GetComponent<T>() : nullptr;
  }
  // A fresh id no registered component carries (never 0).
  static int32_t NewId();
  // The id the object at this place in its scene derives.
  static int32_t PathId(const engine::Transform* node);

  void AddList();
  void RemoveList();

  void Awake() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  std::weak_ptr<NetworkClientContext> home_;
};

}  // namespace Project::Networking
