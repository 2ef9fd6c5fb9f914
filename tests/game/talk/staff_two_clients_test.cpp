// Two clients in one park room on the in-process room server, each with its own networked copy
// of a staff member bound as the park binds its staff. One player's line to the staff is answered
// exactly once: one answer shown on both clients, one request to the chat service, one unit of
// stamina, whichever client owns the staff when the reply delay ends.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "engine/core/transform.h"
#include "engine/platform/asset_delivery.h"
#include "game/actor/actor_controller.h"
#include "game/ingame/ingame_events.h"
#include "game/room_hub/actor_net_connector.h"
#include "game/network/photon_sync_id.h"
#include "game/network/photon_sync_loader.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/user_item_condition.h"
#include "game/playerdata/user_items.h"
#include "game/playerdata/user_manager.h"
#include "game/talk/actor_ai_chat.h"
#include "game/talk/chat_ai_controller.h"
#include "game/talk/chat_gpt_manager.h"
#include "services/chat/chat_server.h"
#include "tests/game/network/net_test_support.h"
#include "tests/game/talk/talk_test_support.h"

namespace netgame {
namespace {

constexpr int32_t kStaffSyncId = 4242;
constexpr const char* kStaminaId = "It8sTm7f";
const engine::Vector3 kStaffAt{0.0f, 0.1f, -2.6f};

class StaffTwoClientsTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
    svc::chat::ChatServer::Options options;
    options.table = talktest::ContentTable();
    std::string error;
    server = svc::chat::ChatServer::Start(std::move(options), &error);
    ASSERT_TRUE(server) << error;
    for (const char* id : {"ua", "ub"}) {
      GameClient& c = NewClient(id);
      c->netObjectFactory = nullptr;
      ASSERT_TRUE(c.As([] { return engine::SceneManager::LoadScene("test_stage"); })) << id;
      clients_[id] = &c;
    }
    // One chat client and one player record in the process, made after the scenes loaded.
    manager = engine::SceneObject::Create("ChatGPTManager")->AddComponent<ChatGPTManager>();
    manager->endpointUrl = server->url();
    manager->SetApiKey("test-key-2c");
    manager->SetModelName("park-model");
    UserManager::instance()->items()->AddItem(kStaminaId, 3, 0);
    ASSERT_TRUE(IntoNewRoom(A(), MatchOption()));
    ASSERT_TRUE(IntoRoomOf(B(), A()));
    // The speaker stands 1.4 from the staff with its back to it: a target by distance alone,
    // answered after 1.4 / 1.5 x (180 / 180 + 0.5) = 1.4 s. The other player is out of reach.
    const std::map<std::string, std::pair<engine::Vector3, float>> spawns = {{"ua", {{3, 0.1f, -4}, 0.0f}},
                                                                              {"ub", {{0, 0.1f, -4}, 180.0f}}};
    for (auto& entry : clients_) {
      GameClient* c = entry.second;
      const std::string userId = entry.first;
      const auto spawn = spawns.at(userId);
      c->As([&] {
        auto* events = engine::SceneObject::Create("IngameEvents")->AddComponent<IngameEvents>();
        events->onChat.Add([this, userId](ActorController* who, const std::string& line, int) {
          if (who && who == staffOf_[userId]) staffLines_[userId].push_back(line);
        });
        events_[userId] = events;
        staffOf_[userId] = MakeStaff();
        engine::SceneObject* link =
            PhotonManager::Instantiate("network/actorSyncConnector", spawn.first, engine::Quaternion::Euler(0, spawn.second, 0));
        ASSERT_NE(link, nullptr);
        link->GetComponent<ActorNetConnector>()->RpcInitalize(userId);
      });
    }
    // Every client sees both players and its staff copy bound to the room, the master owning it.
    ASSERT_TRUE(RunUntil([&] {
      for (auto& entry : clients_) {
        const std::string id = entry.first;
        const bool ready = entry.second->As([&] {
          ActorController* staff = staffOf_[id].get();
          for (const char* who : {"ua", "ub"}) {
            ActorController* a = ActorController::Find(std::string(who));
            if (!a || !a->isReady()) return false;
          }
          return staff && staff->isSync() && staff->syncId() == kStaffSyncId;
        });
        if (!ready) return false;
      }
      return true;
    }, 30.0));
    ASSERT_TRUE(A().As([&] { return staffOf_["ua"]->isMine(); }));
  }
  void TearDown() override {
    NetTest::TearDown();
    engine::AssetDelivery::Reset();
    UserManager::Destroy();
  }

  GameClient& A() { return *clients_.at("ua"); }
  GameClient& B() { return *clients_.at("ub"); }

  // A staff as the park places one: a computer actor bound to the room by a loader, with its
  // talk and its conversation with the chat service.
  static ActorController* MakeStaff() {
    engine::SceneObject* holder = engine::SceneObject::Create("StaffHolder");
    holder->SetActive(false);
    engine::SceneObject* o = engine::Instantiate(*engine::Resources::LoadTemplate("actors/ComputerPlayer"), holder->transform());
    o->name("Guide");
    o->transform()->position(kStaffAt);
    o->AddComponent<PhotonSyncId>()->value = kStaffSyncId;
    o->AddComponent<PhotonSyncLoader>()->photonConnectName = "gimmickSyncConnector";
    auto* staff = o->GetComponent<ActorController>();
    auto* handler = o->AddComponent<ChatAI::ChatGPTHandler>();
    auto* chatController = o->AddComponent<ChatAI::ChatAIController>();
    chatController->handler = handler;
    chatController->chatSetting.role = "ai_chat_role_guide";
    auto* chat = o->AddComponent<ActorAiChat>();
    chat->controller = staff;
    chat->chatController = chatController;
    holder->SetActive(true);
    return staff;
  }

  // The speaker's line goes out as the chat input sends it.
  void Say(GameClient& c, const std::string& line) {
    c.As([&] {
      ActorController* self = ActorController::Find(c.userId);
      events_[c.userId]->SendIngameChat(self->syncId(), line);
    });
  }
  bool OwnsStaff(GameClient& c) { return c.As([&] { return staffOf_[c.userId]->isMine(); }); }
  static int Stamina() { return UserItemCondition::GetStamina()->NbOfItem(); }
  // The answer comes over loopback from the service's thread: frames are stepped until it has.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 20000) {
    for (int i = 0; i < maxFrames && !done(); ++i) rt->RunFrames(1);
    return done();
  }

  std::unique_ptr<svc::chat::ChatServer> server;
  ChatGPTManager* manager = nullptr;
  std::map<std::string, GameClient*> clients_;
  std::map<std::string, IngameEvents*> events_;
  std::map<std::string, engine::Ref<ActorController>> staffOf_;
  std::map<std::string, std::vector<std::string>> staffLines_;
};

TEST_F(StaffTwoClientsTest, TheSpeakersClientTakesTheStaffAndAnswersOnceOnBothClients) {
  const int stamina = Stamina();
  Say(B(), "hello");
  ASSERT_TRUE(StepUntil([&] { return !staffLines_["ua"].empty() && !staffLines_["ub"].empty(); }));
  RunFor(3.0);
  EXPECT_TRUE(OwnsStaff(B())) << "the speaker's client took the staff over";
  EXPECT_FALSE(OwnsStaff(A()));
  for (const char* id : {"ua", "ub"}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(staffLines_[id].size(), 1u) << "exactly one answer";
    EXPECT_NE(staffLines_[id][0], "・・・") << "the service's answer";
    EXPECT_EQ(staffLines_[id][0].find('<'), std::string::npos) << "shown without its tags";
  }
  EXPECT_EQ(staffLines_["ua"], staffLines_["ub"]);
  EXPECT_EQ(server->requestCount(), 1);
  EXPECT_EQ(Stamina(), stamina - 1) << "one unit, once";
}

// The other client takes the staff back while the speaker's client waits out the delay (its
// player grabs the staff): the speaker's client finds it no longer owns the staff and stays
// silent; the owner answers, and cannot spend the speaker's stamina.
TEST_F(StaffTwoClientsTest, WhenTheOtherClientOwnsTheStaffAfterTheDelayOnlyItAnswers) {
  const int stamina = Stamina();
  Say(B(), "hello");
  ASSERT_TRUE(StepUntil([&] { return OwnsStaff(B()) && !OwnsStaff(A()); }, 600));
  ASSERT_TRUE(staffLines_["ua"].empty() && staffLines_["ub"].empty()) << "still within the delay";
  A().As([&] { staffOf_["ua"]->RequestOwnership(); });
  ASSERT_TRUE(StepUntil([&] { return OwnsStaff(A()) && !OwnsStaff(B()); }, 600));
  ASSERT_TRUE(StepUntil([&] { return !staffLines_["ua"].empty() && !staffLines_["ub"].empty(); }));
  RunFor(3.0);
  for (const char* id : {"ua", "ub"}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(staffLines_[id].size(), 1u) << "exactly one answer";
    EXPECT_EQ(staffLines_[id][0], "・・・");
  }
  EXPECT_EQ(server->requestCount(), 0);
  EXPECT_EQ(Stamina(), stamina) << "the other client spends none of the speaker's stamina";
}

}  // namespace
}  // namespace netgame
