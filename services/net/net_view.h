#pragma once
// NetView: the client's record of one networked object. The client owns it; the access layer
// attaches its object to it through a ViewHost (observed components for serialisation,
// named call handlers, pre-destroy hooks) and looks it up by id. Pointers to a view are valid
// until the view is destroyed or forgotten; keep the ViewId across frames.
#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/net/types.h"
#include "services/net/value.h"

namespace svc::net {

class Client;
class NetView;

struct RpcInfo {
  int32_t sender = 0;      // actor number, as stamped by the server (the local actor on the direct road)
  int64_t serverTime = 0;  // ms
  NetView* view = nullptr;
};
using RpcHandler = std::function<void(const std::vector<Value>& args, const RpcInfo& info)>;

struct TickInfo {
  int32_t sender = 0;
  int64_t stamp = 0;  // the sender's server time, clamped by the server
  NetView* view = nullptr;
};

// One observed component's stream in one tick: a count then its values.
class NetStream {
 public:
  explicit NetStream(bool writing) : writing_(writing) {}
  NetStream(std::vector<Value> values) : writing_(false), values_(std::move(values)) {}

  bool isWriting() const { return writing_; }
  bool isReading() const { return !writing_; }
  // Writing side; a stream holds at most 255 values.
  void Send(Value v) { values_.push_back(std::move(v)); }
  // Reading side: the next value, or empty past the end.
  std::optional<Value> Receive() {
    if (cursor_ >= values_.size()) return std::nullopt;
    return values_[cursor_++];
  }
  size_t count() const { return values_.size(); }
  size_t remaining() const { return values_.size() - cursor_; }
  const std::vector<Value>& values() const { return values_; }
  std::vector<Value> TakeValues() { return std::move(values_); }

 private:
  bool writing_;
  std::vector<Value> values_;
  size_t cursor_ = 0;
};

struct NetObserver {
  std::function<void(NetStream&)> write;
  std::function<void(NetStream&, const TickInfo&)> read;
};

class NetView {
 public:
  NetView(Client& client, ViewId id, std::string templateName, Vec3 position, Quat rotation, int32_t owner);
  NetView(const NetView&) = delete;
  NetView& operator=(const NetView&) = delete;

  const ViewId& id() const { return id_; }
  const std::string& templateName() const { return template_; }
  Vec3 position() const { return position_; }  // creation pose
  Quat rotation() const { return rotation_; }
  int32_t creatorActor() const { return id_.creator; }
  int32_t ownerActor() const { return owner_; }  // 0: none (a room object)
  int32_t controllerActor() const { return controller_; }
  bool isRoomObject() const { return owner_ == 0; }
  bool isMine() const;
  // The owner's user id, else the master's.
  std::string ownerUserId() const;
  StreamMode streamMode() const { return mode_; }
  void setStreamMode(StreamMode mode) { mode_ = mode; }
  // Sent with the creator's instantiation; read there once the access layer has bound the view.
  OwnershipOption ownershipOption() const { return ownership_; }
  void setOwnershipOption(OwnershipOption option) { ownership_ = option; }
  Client& client() const { return *client_; }

  // Observed components in template order; each writes and reads one stream per tick.
  size_t AddObserved(NetObserver observer);
  size_t observedCount() const { return observers_.size(); }
  // A call handler; calls reach every handler of the name in registration order (register in
  // component order). `kinds` are the declared argument kinds (ValueKind::Any takes anything).
  void RegisterRpc(std::string name, std::vector<ValueKind> kinds, RpcHandler handler);
  bool HasRpc(std::string_view name) const;
  // Runs just before the library destroys the view, on every client.
  void AddPreDestroyHook(std::function<void(NetView&)> hook);

  // The access layer's own handle for the object (e.g. its component).
  std::any userData;

 private:
  friend class Client;
  struct Handler {
    std::string name;
    std::vector<ValueKind> kinds;
    RpcHandler fn;
  };

  Client* client_;
  ViewId id_;
  std::string template_;
  Vec3 position_;
  Quat rotation_;
  int32_t owner_;
  int32_t controller_ = 0;
  StreamMode mode_ = StreamMode::Reliable;
  OwnershipOption ownership_ = OwnershipOption::Takeover;
  std::vector<NetObserver> observers_;
  std::vector<Handler> handlers_;
  std::vector<std::function<void(NetView&)>> preDestroy_;
  // Serialisation bookkeeping: our own tick numbers while we control it, and the newest
  // unreliable tick applied from its controller.
  bool destroying_ = false;
  bool tickWarned_ = false;  // a misaligned stream is said once per view, not 20 times a second  // hooks are running; a second destruction is a no-op
  uint32_t sentTicks_ = 0;
  int32_t lastTickSender_ = 0;
  uint32_t lastTickNo_ = 0;
};

// Implemented by the access layer: makes and removes the local object of a view.
class ViewHost {
 public:
  virtual ~ViewHost() = default;
  // Builds the object for a new view (observed components, call handlers). False when the
  // template is unknown here: the view is then ignored on this client.
  virtual bool CreateViewObject(NetView& view) = 0;
  // Removes it; the view's pre-destroy hooks have run.
  virtual void DestroyViewObject(NetView& view) = 0;
};

}  // namespace svc::net
