#pragma once
// The conversation of one park staff character. ChatGPTHandler keeps the history (system
// prompt, user lines, answers) and the learned replies; ChatAIController builds the prompt from
// the Talk table, turns a player's line or a preset talk into a request and saves what was
// learned into the player's chat record.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/time/routine.h"
#include "game/ingame/chat_preset_holder.h"
#include "game/talk/chat_ai.h"

namespace ChatAI {

using ResultHandler = std::function<void(const Result&)>;
using Tags = std::optional<std::vector<std::string>>;

struct ChatAISetting {
  std::string role =
      "あなたはテーマパークのゲートで働く、親切で助けになるクマのスタッフです。来場者に入場チケットを販売します。"
      "あなたのセリフの最後には必ず『クマ』をつけてください。短めのセリフで。「パークチケット」を販売してください。"
      "販売時には台詞の最後に[action:sale]を含めてください。最初の挨拶は「ポルテナ・パークへようこそクマ！ [action: sale]」"
      "などの発言。チケット購入後はお礼をいう。掴んだときは慌てる。殴ったときはいたがる。";
  std::string roleSystem = "ai_chat_role_system";
  std::string roleUserId = "ai_chat_role_user";
  std::string roleBegin = "ai_chat_role_begin";
  std::string roleEnd = "ai_chat_role_end";
  std::string roleLocation = "ai_chat_role_location";
  std::vector<std::string> poses = {"disappointed", "bye", "cry", "happy", "thanks", "yeah", "applause"};
  std::string presetKey;

  void VisitFields(engine::FieldVisitor& v) {
    v("role", role)("roleSystem", roleSystem)("roleUserId", roleUserId)("roleBegin", roleBegin)("roleEnd", roleEnd);
    v("roleLocation", roleLocation)("poses", poses)("presetKey", presetKey);
  }
};

struct ChatAIMessages {
  std::string key;
  std::string value;
  void VisitFields(engine::FieldVisitor& v) { v("key", key)("value", value); }
};

class ChatGPTHandler : public engine::Behaviour {
 public:
  static constexpr const char* kRolePoseKey = "ai_chat_role_pose";

  int maxHistoryPerRole = 5;
  int minPresetResponses = 3;
  int maxPresetResponses = 5;
  std::vector<Message> conversationHistory;
  std::map<std::string, std::vector<std::string>> presetResponses;

  void VisitFields(engine::FieldVisitor& v) override;

  void AddSystemRole(const std::string& text, Tags tags);
  void AddSystemRoleByPoses(const std::vector<std::string>& poses, Tags tags);
  void RemoveSystemRole(const std::string& text);
  void AddUserMessage(const std::string& text, Tags tags);
  void SendMessageToChatGPT(ResultHandler onResult, Tags requestTags, bool allowPreset, float waitingTime,
                            engine::Ref<engine::SceneObject> owner);

  std::optional<std::string> GetRandomPresetResponse(const std::string& line);
  void AddPresetResponse(const std::string& line, const std::vector<std::string>& replies);
  // Replaces the learned replies by the record; false (nothing changed, logged) when it is bad.
  bool ImportJson(const std::string& json);
  std::optional<std::string> ExportJson() const;

  std::vector<Message> FindMessagesByRole(std::string_view role) const;
  int CountMessagesByRole(std::string_view role) const;
  void RemoveFirstMessageByRole(std::string_view role);
  int GetMessageIndex(std::string_view role, std::string_view text) const;
  void ResetMessages() { conversationHistory.clear(); }

 private:
  void OnAnswer(const Result& result, const std::string& line, bool allowPreset, const ResultHandler& onResult);
};

class ChatAIController : public engine::Behaviour, public IChatPresetHolder {
 public:
  static constexpr int maxDirtyCount = 5;

  engine::Ref<ChatGPTHandler> handler;
  ChatAISetting chatSetting;
  std::vector<ChatAIMessages> messages;
  int dirtyCount = 0;
  engine::Event<ChatGPTHandler*> onAddCustomRole;

  void VisitFields(engine::FieldVisitor& v) override;
  void Start() override;

  void RequestPresetChat(const std::string& presetKey, ResultHandler onResult);
  void RequestUserChat(const std::string& line, ResultHandler onResult, float waitingTime,
                       engine::Ref<engine::SceneObject> owner);
  void AddSystemRole(const std::string& text);
  void RemoveSystemROle(const std::string& text);
  void SavePreset() override;
  std::string GetRole(const std::string& key) const;

  // The prompt, in its fixed order; done once per scene, a frame after start.
  void BuildPrompt();
  void LoadPreset();

 private:
  engine::Routine StartUp();
  void OnDirty();
};

}  // namespace ChatAI
