#pragma once
// SimNetwork: the in-process transport. Deterministic: packets travel on the injected clock
// with per-link latency, jitter and loss drawn from the network's own seeded xorshift, so one
// seed gives one run. A lost reliable packet arrives two round trips late and keeps its order;
// a lost unreliable one is gone. Carries encoded bytes only.
#include <cstdint>
#include <memory>
#include <string>

#include "services/net/transport.h"
#include "services/net/types.h"

namespace svc::net {

struct LinkParams {
  double latency = 0.010;  // one way, seconds
  double jitter = 0.0;     // extra one-way delay, uniform in [0, jitter)
  double loss = 0.0;       // probability a packet is lost (reliable ones are resent late)
  std::string name;        // lets tests change one link's conditions later
};

// xorshift128 with four 32-bit words, seeded through splitmix64.
class XorShift128 {
 public:
  explicit XorShift128(uint64_t seed = 1);
  uint32_t Next();
  double Unit();  // [0, 1)

 private:
  uint32_t s_[4];
};

class SimNetwork {
 public:
  struct Stats {
    uint64_t sent = 0, delivered = 0, lost = 0, resent = 0, dropped = 0;
  };

  SimNetwork(Clock clock, uint64_t seed = 1);
  ~SimNetwork();
  SimNetwork(const SimNetwork&) = delete;
  SimNetwork& operator=(const SimNetwork&) = delete;

  // A server end at `address`; nullptr when the address is taken.
  std::unique_ptr<ServerTransport> Listen(const std::string& address);
  // A client end towards `address`; it connects when its Connect() is called.
  std::unique_ptr<ClientTransport> Dial(const std::string& address, LinkParams params = {});

  // Device reachability: while false every packet, in flight or new, is dropped.
  void SetReachable(bool reachable);
  // The same for the links dialled with this name (a cable pulled on one machine).
  void SetReachable(const std::string& linkName, bool reachable);
  void SetParams(const std::string& linkName, const LinkParams& params);
  Stats stats() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace svc::net
