#pragma once
// The last answer of Runtime::Service<T>() for the Runtime and world it was for, for a module
// whose service is asked many times a frame (a service lookup walks the world's list of
// services). Runtime serials and world ids are never reused, and a service lives as long as its
// world; the service's destructor calls Forget, so a destroyed one is never handed out.
#include <cstdint>

#include "engine/time/runtime.h"

namespace engine {

template <class T>
class RememberedService {
 public:
  T& Get(Runtime& rt) {
    const WorldId world = rt.currentWorld();
    if (service_ && runtime_ == rt.serial() && world_ == world) return *service_;
    T& service = rt.Service<T>();
    runtime_ = rt.serial();
    world_ = world;
    service_ = &service;
    return service;
  }
  void Forget(const T* gone) {
    if (service_ == gone) *this = RememberedService();
  }

 private:
  uint64_t runtime_ = 0;
  WorldId world_ = 0;
  T* service_ = nullptr;
};

}  // namespace engine
