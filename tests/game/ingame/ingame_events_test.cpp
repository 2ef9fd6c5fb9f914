// The match events as a receiver: content from a peer of the wrong shape, or naming an actor
// this client does not have, changes nothing and raises nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/time/runtime.h"
#include "game/ingame/ingame_events.h"
#include "game/network/photon_event.h"

namespace {

using Project::Networking::EventData;
using Project::Networking::PhotonEventCode;
using Project::Networking::Value;

EventData Event(PhotonEventCode code, Value content) {
  EventData d;
  d.code = static_cast<uint8_t>(code);
  d.content = std::move(content);
  return d;
}

TEST(IngameEventsTest, MalformedOrUnknownContentIsDropped) {
  engine::Runtime rt;
  engine::SceneObject* o = engine::SceneObject::Create("IngameEvents");
  o->SetActive(false);
  auto* events = o->AddComponent<IngameEvents>();
  int raised = 0;
  events->onFinishedNotice.Add([&raised](const std::string&) { ++raised; });
  events->onTimeupNotice.Add([&raised](std::int64_t, const std::vector<std::string>&) { ++raised; });
  events->onChat.Add([&raised](ActorController*, const std::string&, int) { ++raised; });
  engine::LogCapture logs;

  using A = Value::Array;
  const std::vector<EventData> bad = {
      Event(PhotonEventCode::InGameFinishedNotice, Value(int32_t(5))),                          // not an array
      Event(PhotonEventCode::InGameFinishedNotice, Value(A{Value(int32_t(5)), Value(true)})),   // too short
      Event(PhotonEventCode::InGameFinishedNotice, Value(A{Value("x"), Value(true), Value(int64_t(1))})),
      Event(PhotonEventCode::InGameTimeupNotice, Value(A{Value(int32_t(1)), Value(int64_t(1))})),  // ids not an array
      Event(PhotonEventCode::InGameSendChat, Value(A{Value(int32_t(1)), Value(int32_t(2)), Value(int32_t(0))})),
  };
  for (const EventData& d : bad) events->OnEvent(d);
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(logs.Count("IngameEvents.On"), bad.size()) << logs.Dump();

  // Well-formed, but naming no actor of this client: nothing either.
  events->OnEvent(Event(PhotonEventCode::InGameFinishedNotice, Value(A{Value(int32_t(77)), Value(true), Value(int64_t(9))})));
  events->OnEvent(Event(PhotonEventCode::InGameSendChat, Value(A{Value(int32_t(77)), Value("hi"), Value(int32_t(0))})));
  EXPECT_EQ(raised, 0);
  // Other codes are left to other receivers without a word.
  logs.Clear();
  events->OnEvent(Event(static_cast<PhotonEventCode>(9), Value(int32_t(1))));
  EXPECT_EQ(logs.Count("IngameEvents"), 0u);

  // A time-up without rest users (everybody finished) is still raised, with an empty list.
  std::vector<std::string> rest{"stale"};
  events->onTimeupNotice.Add([&rest](std::int64_t, const std::vector<std::string>& r) { rest = r; });
  events->OnEvent(Event(PhotonEventCode::InGameTimeupNotice, Value(A{Value(std::vector<int32_t>{77}), Value(int64_t(0))})));
  EXPECT_TRUE(rest.empty());
}

}  // namespace
