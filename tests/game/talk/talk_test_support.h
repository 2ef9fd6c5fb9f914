#pragma once
// A chat client on a fresh runtime against the local chat service on loopback, with a key and a
// model already set. Loopback answers are awaited by stepping frames, with a bounded count.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/scene_object.h"
#include "engine/time/runtime.h"
#include "game/talk/chat_gpt_manager.h"
#include "services/chat/chat_server.h"
#include "tests/support/project_root.h"
#include "tests/support/test_folders.h"

namespace talktest {

inline svc::chat::ReplyTable ContentTable() {
  std::string error;
  auto table = svc::chat::ReplyTable::Load((pptest::ProjectRoot() / "content/chat/replies.json").string(), &error);
  EXPECT_TRUE(table) << error;
  return table ? *table : svc::chat::ReplyTable{};
}

class ChatFixture : public ::testing::Test {
 protected:
  static constexpr const char* kKey = "test-key-7f3a";

  ChatFixture() {
    svc::chat::ChatServer::Options options;
    options.table = ContentTable();
    std::string error;
    server = svc::chat::ChatServer::Start(std::move(options), &error);
    EXPECT_TRUE(server) << error;
    engine::SceneObject* o = engine::SceneObject::Create("ChatGPTManager");
    manager = o->AddComponent<ChatGPTManager>();
    manager->endpointUrl = server->url();
    manager->SetApiKey(kKey);
    manager->SetModelName("park-model");
  }

  // Steps frames until `done` holds; false when it did not within the bound.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 200000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      runtime.RunFrames(1);
    }
    return done();
  }

  std::filesystem::path data = pptest::FreshDataFolder("talk");
  engine::Runtime runtime;
  std::unique_ptr<svc::chat::ChatServer> server;
  ChatGPTManager* manager = nullptr;
};

inline ChatAI::Message Msg(std::string role, std::string content,
                           std::optional<std::vector<std::string>> tags = std::nullopt) {
  ChatAI::Message m;
  m.role = std::move(role);
  m.content = std::move(content);
  m.tags = std::move(tags);
  return m;
}

}  // namespace talktest
