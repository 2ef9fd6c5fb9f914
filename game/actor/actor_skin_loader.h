/*
 * Keeps what is wanted (skinId, attachmentIds) apart from what was last requested from the loaders
 * (loadingSkinId, currentAttachmentIds). Public calls change the wanted side and Update brings the
 * other side after it. The loader passes its bone list to each ActorAttachment, which moves its
 * own bones, while ActorSkinMaterialChanger listens to onInstantiatedModel for skins and
 * accessories alike.
 */
#pragma once
// ActorSkinLoader: swaps the actor's skin model at run time, keeps the accessories bound to the
// current skin's skeleton, hides the figure while loading and reports once everything asked for
// is in place (the hub's ready wait starts on that report).
// ActorAttachment: on an accessory model, moves its bones onto the skin's bones of the same name.
// ActorSkinMaterialChanger: paints every loaded model with one material.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/event.h"
#include "engine/core/ref.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/time/routine.h"
#include "game/playerdata/equipment_objs.h"

class ActorSkinLoader : public engine::Behaviour {
 public:
  // Name given to an accessory that is being destroyed; lookups among the children of
  // attachmentRoot pass over it.
  static inline const std::string DELETED = "DELETED";

  engine::Event<const std::string&> onChangeId;
  // Fires from Update once no skin or accessory work is left, whereas onSkinLoaded fires for the
  // skin alone and also when a load failed.
  engine::Event<> onLoadComplated;
  // Fires before the model is parented or bound, so listeners get it still detached from the
  // actor.
  engine::Event<engine::SceneObject*> onInstantiatedModel;
  engine::Event<> onSkinLoaded;

  std::string skinId;
  std::vector<std::string> attachmentIds;
  engine::Ref<engine::CapsuleCollider> insertRefCollider;
  std::string insertColliderBoneName = "Bn_Spine";
  engine::Ref<engine::CapsuleCollider> skinCollier;
  // The skin's bones, depth first from the "Armature", collected before accessory bones are hung
  // among them.
  std::vector<engine::Ref<engine::Transform>> boneList;
  engine::Ref<engine::Transform> attachmentRoot;
  engine::Ref<engine::Transform> _rootBone;
  std::string loadingSkinId;
  std::vector<std::string> currentAttachmentIds;
  // Accessory loads still under way; each one raises it by one and its callback lowers it, also on
  // failure.
  int _attachmentLoadingCount = 0;
  bool _isSkinLoading = false;
  bool _isSkinDirty = false;
  bool _isAttachDirty = false;
  // A report through onLoadComplated is still owed.
  bool _isLoadingCheck = false;
  engine::Ref<engine::SkinnedMeshRenderer> currentRender;

  void ChangeSkin(const std::string& id);
  void ChangeSkinByName(const std::string& skinName);
  void LoadSkin();
  void OnLoadSkin() { LoadSkin(); }
  void LoadAttachments();
  void ChangeAttachment(const std::string& attachmentId);
  void AddAttachment(const std::string& attachmentId);
  void RemoveAttachment(const std::string& attachmentId);
  void RemoveAttachment(AttachmentObj::PartsPoint partsPoint);
  void ChangeAttachments(const std::vector<std::string>* ids);
  void ChangeAttachments(const std::vector<std::string>& ids) { ChangeAttachments(&ids); }
  void ReloadAttachments();
  bool HasAttachment(const std::string& id) const;
  engine::Transform* FindBone(const std::string& nodeName) const;
  engine::Transform* rootBone();
  bool isLoading() const;
  void Visible(bool visible);
  void VisibleAttachments(bool visible);
  bool IsVisible() const;

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Update() override;

 private:
  void ReadSkeleton(engine::SceneObject* model);
  void MakeSkinCollider();
  void BindAttachments(bool attach);
  void UpdateSkinLoad();
  void UpdateAttachmentReconcile();
  void OnSkinModel(engine::SceneObject* model, const engine::Ref<engine::SceneObject>& oldModel);
  void OnAttachmentInstance(engine::SceneObject* object, const std::string& id);
  engine::Routine DestroyItems(std::vector<std::string> ids);
  void ShowLoaded();
};

class ActorAttachment : public engine::Behaviour {
 public:
  engine::Ref<engine::Transform> rootBone;
  // Bones of the skin to match against, as a copy: after a skin change the loader has to set it
  // again before AttachBone.
  std::vector<engine::Ref<engine::Transform>> attachNodeList;
  // The bones now moved onto the skin; empty while detached, which makes a second DetachBone
  // harmless.
  std::vector<engine::Ref<engine::Transform>> attachBones;
  engine::Ref<engine::SkinnedMeshRenderer> _renderer;

  engine::SkinnedMeshRenderer* renderer();
  void SetRenderEnabled(bool visible);
  void SetRoot(engine::Transform* targetRootBone);
  void SetRootList(const std::vector<engine::Ref<engine::Transform>>& list) { attachNodeList = list; }
  void AttachBone();
  void DetachBone(engine::Transform* detachRootBone = nullptr);

  void VisitFields(engine::FieldVisitor& v) override;
};

class ActorSkinMaterialChanger : public engine::Behaviour {
 public:
  std::shared_ptr<engine::Material> material;
  engine::Ref<ActorSkinLoader> loader;

  void OnInstantiatedModel(engine::SceneObject* model);
  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
};
