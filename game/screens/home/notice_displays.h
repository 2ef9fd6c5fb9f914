#pragma once
// Notice badges: marks on the home screen's buttons that show when something waits for the
// player (a completed mission, unread mail, a new friend or request, an unset one-time flag, a
// new shop entry), and two faces set from backend data (the mode's name, the gem button).
// Each waits for the backend manager before it reads; those fed by events re-evaluate at most
// once per frame after an event marked them dirty.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/time/routine.h"
#include "game/backend/core/gs_dictionary.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/ui_collection.h"

class MissionNoticeDisplay : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> noticeImage;
  bool isDirty = false;
  bool subscribed = false;

  // A completed task not yet received in the achievement, daily or daily-activity groups.
  static bool IsNotice();
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
};

class MailNoticeDisplay : public engine::Behaviour {
 public:
  enum class MailType : int { All = 0, Global = 1, Personal = 2 };
  engine::Ref<engine::SceneObject> image;
  MailType mailType = MailType::All;
  bool isDirty = false;
  bool subscribed = false;

  bool IsNotice() const;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
};

class FriendNoticeDisplay : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> image;
  bool isDirty = false;
  bool subscribed = false;

  static bool IsNotice();
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
};

class FlagNoticeDisplay : public engine::Behaviour {
 public:
  engine::Ref<GsFlagSender> flag;
  engine::Ref<engine::SceneObject> noticeImage;
  bool isDirty = false;

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
};

class ShowcaseNoticeDisplay : public engine::Behaviour {
 public:
  std::string showcaseType;
  engine::Ref<engine::SceneObject> image;
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
};

class GameModeDisplay : public engine::Behaviour {
 public:
  engine::Ref<UICollection> ui;
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
};

class GemButtonDisplay : public engine::Behaviour {
 public:
  engine::Ref<SceneLoader> gemMenuLoader;
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
};

ENGINE_ENUM_NAMES(MailNoticeDisplay::MailType, {MailNoticeDisplay::MailType::All, "All"},
                  {MailNoticeDisplay::MailType::Global, "Global"}, {MailNoticeDisplay::MailType::Personal, "Personal"});
