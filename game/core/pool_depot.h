#pragma once
// IPoolDepot: implemented by components that reset themselves when their object is handed out
// again by a pool (effects, particle movers, network link loaders, stage items).
class IPoolDepot {
 public:
  virtual ~IPoolDepot() = default;
  virtual void OnSpawn() = 0;
};
