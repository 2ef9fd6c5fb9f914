/*
 * Loads skin and accessory models asynchronously and joins their skeletons by bone name. Requests
 * record the wanted ids and raise dirty flags; Update starts the loads, and OnSkinModel and
 * OnAttachmentInstance parent and bind what arrives. While bound, accessory bones hang inside the
 * skin's skeleton, so a swap must detach them before the old model is destroyed and attach them
 * again once the new bones are read. One skin loads at a time, and accessory changes are worked
 * out only while no accessory load is pending.
 */
#include "game/actor/actor_skin_loader.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "game/core/asset_reference_manager.h"
#include "game/core/transform_helper.h"

ENGINE_REGISTER_COMPONENT(ActorSkinLoader, "ActorSkinLoader");
ENGINE_REGISTER_COMPONENT(ActorAttachment, "ActorAttachment");
ENGINE_REGISTER_COMPONENT(ActorSkinMaterialChanger, "ActorSkinMaterialChanger");

namespace {
// Every transform below and including `root`, depth first in sibling order.
void CollectTree(engine::Transform* root, std::vector<engine::Ref<engine::Transform>>& out) {
  // The null check also covers a model without an "Armature": ReadSkeleton then ends up with an
  // empty bone list.
  if (!root) return;
  out.emplace_back(root);
  for (engine::Transform* child : root->children()) CollectTree(child, out);
}

// With several transforms of one name the first in list order wins; entries whose object has gone
// are skipped.
engine::Transform* FirstNamed(const std::vector<engine::Ref<engine::Transform>>& list, const std::string& name) {
  for (const auto& t : list)
    if (engine::Transform* p = t.get(); p && p->name() == name) return p;
  return nullptr;
}

// The model root: the object of the model's first animator.
engine::Transform* ModelRoot(engine::SceneObject* model) {
  if (!model) return nullptr;
  auto* animator = model->GetComponentInChildren<engine::Animator>(true);
  return animator ? animator->transform() : nullptr;
}

const AttachmentObj* FindAttachment(const std::string& id) { return AttachmentObj::Find(id); }
}  // namespace

// ---- ActorSkinLoader ----------------------------------------------------------------------------

void ActorSkinLoader::VisitFields(engine::FieldVisitor& v) {
  // Only the wanted accessory list is visited, not currentAttachmentIds, so ids filled in here
  // load once LoadAttachments finds that the two lists differ.
  engine::Behaviour::VisitFields(v);
  v("skinId", skinId)("attachmentIds", attachmentIds)("insertRefCollider", insertRefCollider)(
      "insertColliderBoneName", insertColliderBoneName)("attachmentRoot", attachmentRoot);
}

void ActorSkinLoader::Awake() {
  // Accessories need a parent of their own, apart from the model that a skin swap destroys.
  if (!attachmentRoot) {
    engine::SceneObject* holder = engine::SceneObject::Create("attachments", transform());
    attachmentRoot = holder->transform();
  }
  if (transform()->childCount() > 0) ReadSkeleton(transform()->GetChild(0)->gameObject());
  // A model already placed under the actor stays hidden until ShowLoaded or Visible(true) turns
  // its renderer on.
  if (engine::SkinnedMeshRenderer* r = currentRender.get()) r->enabled(false);
  MakeSkinCollider();
}

// Clears the old results first, so a model without an animator leaves no bones or renderer of the
// previous skin behind. The renderer is looked for only among the direct children of the model
// root, and the first one found is taken.
void ActorSkinLoader::ReadSkeleton(engine::SceneObject* model) {
  boneList.clear();
  _rootBone = nullptr;
  currentRender = nullptr;
  engine::Transform* modelRoot = ModelRoot(model);
  if (!modelRoot) return;
  _rootBone = Transform_Helper::FindChild(modelRoot, "Armature");
  CollectTree(_rootBone.get(), boneList);
  for (engine::Transform* child : modelRoot->children()) {
    if (auto* r = child->gameObject()->GetComponent<engine::SkinnedMeshRenderer>()) {
      currentRender = r;
      break;
    }
  }
}

// Copies the shape of insertRefCollider onto a new object under the named bone. It needs the list
// filled by ReadSkeleton, and since the holder hangs in the skeleton it goes with the model, so
// each new skin gets its own.
void ActorSkinLoader::MakeSkinCollider() {
  engine::CapsuleCollider* ref = insertRefCollider.get();
  if (!ref) return;
  engine::Transform* bone = FindBone(insertColliderBoneName);
  if (!bone) return;
  engine::SceneObject* holder = engine::SceneObject::Create("skinCollider", bone);
  // Switched off before the capsule is added, so the collider does not take part in physics until
  // other code activates the holder.
  holder->SetActive(false);
  auto* capsule = holder->AddComponent<engine::CapsuleCollider>();
  capsule->center(ref->center());
  capsule->radius(ref->radius());
  capsule->height(ref->height());
  capsule->direction(ref->direction());
  skinCollier = capsule;
}

void ActorSkinLoader::ChangeSkin(const std::string& id) {
  // Asking for the same id again starts no load and does not fire onChangeId. When no load is
  // running it shows the figure and fires onSkinLoaded again, so a caller waiting for that event
  // still gets it.
  if (id == skinId) {
    if (_isSkinLoading) return;
    ShowLoaded();
    return;
  }
  skinId = id;
  onChangeId.Invoke(id);
  LoadSkin();
}

void ActorSkinLoader::ChangeSkinByName(const std::string& skinName) { ChangeSkin(ActorObj::NameToId(skinName)); }

void ActorSkinLoader::LoadSkin() {
  Visible(false);
  // Raised even when no load is needed, so that the next idle Update still fires onLoadComplated
  // for this request.
  _isLoadingCheck = true;
  // loadingSkinId keeps its value after the load ends. An equal id therefore means that the skin
  // is either still loading, and OnSkinModel will show it, or is finished and can be shown now.
  if (loadingSkinId != skinId) {
    _isSkinDirty = true;
  } else if (!_isSkinLoading) {
    ShowLoaded();
  }
}

void ActorSkinLoader::LoadAttachments() {
  // The comparison includes order: {a, b} against {b, a} counts as a change, though the reconcile
  // then finds nothing to add or remove.
  if (currentAttachmentIds == attachmentIds) return;
  _isAttachDirty = true;
  _isLoadingCheck = true;
}

// Puts the accessory in place of those at the same parts point; an unknown id or one already
// listed changes nothing.
void ActorSkinLoader::ChangeAttachment(const std::string& attachmentId) {
  if (HasAttachment(attachmentId)) return;
  const AttachmentObj* entry = FindAttachment(attachmentId);
  if (!entry) return;
  RemoveAttachment(entry->partsPoint);
  AddAttachment(attachmentId);
}

void ActorSkinLoader::AddAttachment(const std::string& attachmentId) {
  if (!FindAttachment(attachmentId) || HasAttachment(attachmentId)) return;
  attachmentIds.push_back(attachmentId);
  _isAttachDirty = true;
  _isLoadingCheck = true;
}

void ActorSkinLoader::RemoveAttachment(const std::string& attachmentId) {
  auto it = std::find(attachmentIds.begin(), attachmentIds.end(), attachmentId);
  if (it == attachmentIds.end()) return;
  attachmentIds.erase(it);
  _isAttachDirty = true;
  _isLoadingCheck = true;
}

void ActorSkinLoader::RemoveAttachment(AttachmentObj::PartsPoint partsPoint) {
  auto sits = [partsPoint](const std::string& id) {
    const AttachmentObj* entry = FindAttachment(id);
    return entry && entry->partsPoint == partsPoint;
  };
  // An id without an entry has no known parts point, so it stays in the list.
  auto end = std::remove_if(attachmentIds.begin(), attachmentIds.end(), sits);
  if (end == attachmentIds.end()) return;
  attachmentIds.erase(end, attachmentIds.end());
  _isAttachDirty = true;
  _isLoadingCheck = true;
}

// Settles the Hand and Shoulder points one by one. The first wanted id for a point wins and a
// point without one is emptied: with two Hand ids and no Shoulder id, the first Hand id is kept
// and the Shoulder is cleared. A null list changes nothing, while an empty one clears both points.
void ActorSkinLoader::ChangeAttachments(const std::vector<std::string>* ids) {
  if (!ids) return;
  const std::vector<std::string> wanted = *ids;  // the caller may pass this loader's own list
  for (AttachmentObj::PartsPoint point : {AttachmentObj::PartsPoint::Hand, AttachmentObj::PartsPoint::Shoulder}) {
    auto it = std::find_if(wanted.begin(), wanted.end(), [point](const std::string& id) {
      const AttachmentObj* entry = FindAttachment(id);
      return entry && entry->partsPoint == point;
    });
    if (it != wanted.end()) ChangeAttachment(*it);
    else RemoveAttachment(point);
  }
}

void ActorSkinLoader::ReloadAttachments() {
  engine::Transform* root = attachmentRoot.get();
  bool hasModels = false;
  if (root)
    for (engine::Transform* child : root->children())
      if (child->name() != DELETED) hasModels = true;
  if (!hasModels) return;
  if (gameObject()->activeInHierarchy()) StartRoutine(DestroyItems(currentAttachmentIds));
  // With this list empty the next reconcile sees every wanted id as added and loads it afresh. The
  // routine above works on its own copy of the ids.
  currentAttachmentIds.clear();
  _isAttachDirty = true;
  _isLoadingCheck = true;
}

bool ActorSkinLoader::HasAttachment(const std::string& id) const {
  return std::find(attachmentIds.begin(), attachmentIds.end(), id) != attachmentIds.end();
}

engine::Transform* ActorSkinLoader::FindBone(const std::string& nodeName) const { return FirstNamed(boneList, nodeName); }

// Looks the bone up on demand when it is not set, but does not fill boneList, so FindBone still
// depends on ReadSkeleton.
engine::Transform* ActorSkinLoader::rootBone() {
  if (!_rootBone && transform()->childCount() > 0) {
    if (engine::Transform* modelRoot = ModelRoot(transform()->GetChild(0)->gameObject()))
      _rootBone = Transform_Helper::FindChild(modelRoot, "Armature");
  }
  return _rootBone.get();
}

// The dirty flags count as loading too, so a request that Update has not yet picked up already
// holds back onLoadComplated.
bool ActorSkinLoader::isLoading() const {
  return _attachmentLoadingCount > 0 || _isSkinLoading || _isSkinDirty || _isAttachDirty;
}

void ActorSkinLoader::Visible(bool visible) {
  if (engine::SkinnedMeshRenderer* r = currentRender.get()) r->enabled(visible);
  VisibleAttachments(visible);
}

void ActorSkinLoader::VisibleAttachments(bool visible) {
  engine::Transform* root = attachmentRoot.get();
  if (!root) return;
  for (ActorAttachment* a : root->gameObject()->GetComponentsInChildren<ActorAttachment>(true)) a->SetRenderEnabled(visible);
}

bool ActorSkinLoader::IsVisible() const {
  engine::SkinnedMeshRenderer* r = currentRender.get();
  return r && r->enabled();
}

void ActorSkinLoader::ShowLoaded() {
  Visible(true);
  onSkinLoaded.Invoke();
}

void ActorSkinLoader::Update() {
  UpdateSkinLoad();
  UpdateAttachmentReconcile();
  // Checked after both steps, so work that ends at once is reported in the same frame. The flag
  // drops before the event fires, so a handler that asks for another load can raise it again for a
  // further report.
  if (_isLoadingCheck && !isLoading()) {
    _isLoadingCheck = false;
    onLoadComplated.Invoke();
  }
}

void ActorSkinLoader::UpdateSkinLoad() {
  // A skin asked for during a load stays dirty and starts in an Update after that load has ended.
  if (!_isSkinDirty || _isSkinLoading) return;
  loadingSkinId = skinId;
  _isSkinLoading = true;
  _isSkinDirty = false;
  _isLoadingCheck = true;
  const ActorObj* entry = ActorObj::Find(skinId);
  // An unknown id keeps the model that is there and shows it again, so the figure does not stay
  // hidden.
  if (!entry) {
    engine::Log::Warning("Not Found Skin > " + skinId);
    _isSkinLoading = false;
    ShowLoaded();
    return;
  }
  engine::Ref<engine::SceneObject> oldModel;
  if (transform()->childCount() > 0) {
    engine::Transform* first = transform()->GetChild(0);
    // Without a model the accessory holder can be the first child; it must not be taken for the
    // old skin and destroyed.
    if (first != attachmentRoot.get()) oldModel = first->gameObject();
  }
  engine::Ref<ActorSkinLoader> self(this);
  entry->LoadModel([self, oldModel](engine::SceneObject* model) {
    if (ActorSkinLoader* loader = self.get()) loader->OnSkinModel(model, oldModel);
    else if (model) engine::Destroy(model);  // the actor went away while its skin was loading
  });
}

// Swaps the arrived model in for the old one. A null model leaves the old skin in place, but the
// load still ends and the figure is shown again.
void ActorSkinLoader::OnSkinModel(engine::SceneObject* model, const engine::Ref<engine::SceneObject>& oldModel) {
  if (model) {
    onInstantiatedModel.Invoke(model);
    // Brings the accessory bones home first; left on the old skeleton they would be destroyed with
    // it.
    BindAttachments(false);
    if (engine::SceneObject* old = oldModel.get()) {
      old->transform()->SetAsLastSibling();
      engine::Destroy(old);
    }
    model->transform()->SetParent(transform(), false);
    // The skin has to be child 0, because Awake, rootBone and UpdateSkinLoad look for it there.
    model->transform()->SetAsFirstSibling();
    Transform_Helper::SetLayer(model->transform(), gameObject()->layer());
    // The order matters: the collider and the accessories are both placed by the bone list that
    // this call fills from the new model.
    ReadSkeleton(model);
    MakeSkinCollider();
    BindAttachments(true);
  }
  _isSkinLoading = false;
  ShowLoaded();
}

void ActorSkinLoader::BindAttachments(bool attach) {
  engine::Transform* root = attachmentRoot.get();
  if (!root) return;
  for (engine::Transform* child : root->children()) {
    if (child->name() == DELETED) continue;
    for (ActorAttachment* a : child->gameObject()->GetComponentsInChildren<ActorAttachment>(true)) {
      if (attach) {
        a->SetRootList(boneList);
        a->AttachBone();
      } else {
        a->DetachBone(nullptr);
      }
    }
  }
}

// Compares what was last asked for with what is wanted now. With current {a, b} and wanted {b, c},
// a is removed, c is loaded and b is left alone. Changes made while accessories load stay dirty
// until the count is back at zero.
void ActorSkinLoader::UpdateAttachmentReconcile() {
  if (!_isAttachDirty || _attachmentLoadingCount > 0) return;
  _isAttachDirty = false;
  std::vector<std::string> removed, added;
  for (const auto& id : currentAttachmentIds)
    if (std::find(attachmentIds.begin(), attachmentIds.end(), id) == attachmentIds.end()) removed.push_back(id);
  for (const auto& id : attachmentIds)
    if (std::find(currentAttachmentIds.begin(), currentAttachmentIds.end(), id) == currentAttachmentIds.end())
      added.push_back(id);
  // Recorded before the loads finish, so an id that has no entry or fails to load is not tried
  // again by later passes while it stays listed.
  currentAttachmentIds = attachmentIds;
  engine::Ref<ActorSkinLoader> self(this);
  for (const auto& id : added) {
    const AttachmentObj* entry = FindAttachment(id);
    if (!entry) continue;
    // Counted before the call, so the balance also holds if the callback runs at once.
    ++_attachmentLoadingCount;
    _isLoadingCheck = true;
    AssetReferenceManager::instance()->InstantiateAsync(
        entry->modelTemplate.reference(),
        [self, id](engine::SceneObject* object) {
          if (ActorSkinLoader* loader = self.get()) loader->OnAttachmentInstance(object, id);
          else if (object) engine::Destroy(object);
        },
        1);
  }
  if (!removed.empty() && gameObject()->activeInHierarchy()) StartRoutine(DestroyItems(removed));
}

void ActorSkinLoader::OnAttachmentInstance(engine::SceneObject* object, const std::string& id) {
  // Lowered before the null check; otherwise a failed load would keep isLoading true and block
  // every later reconcile.
  --_attachmentLoadingCount;
  if (!object) return;
  onInstantiatedModel.Invoke(object);
  object->transform()->SetParent(attachmentRoot.get(), false);
  // DestroyItems finds the accessory by this name.
  object->name(id);
  engine::SkinnedMeshRenderer* skin = currentRender.get();
  // An accessory that arrives while the skin is hidden stays hidden with it, and Visible turns
  // both on later.
  if (auto* a = object->GetComponent<ActorAttachment>()) a->SetRenderEnabled(skin && skin->enabled());
  Transform_Helper::SetLayer(object->transform(), gameObject()->layer());
  for (ActorAttachment* a : object->GetComponents<ActorAttachment>()) {
    // If a skin is still loading these are the old skin's bones; OnSkinModel detaches the
    // accessory and binds it to the new ones.
    a->SetRootList(boneList);
    a->AttachBone();
  }
}

// Takes the ids by value because the routine can outlive the caller's list. It waits until no load
// is running, then removes one child for each id, the first that bears the name.
engine::Routine ActorSkinLoader::DestroyItems(std::vector<std::string> ids) {
  while (_attachmentLoadingCount > 0 || _isSkinLoading) co_await engine::NextFrame{};
  engine::Transform* root = attachmentRoot.get();
  if (!root) co_return;
  std::vector<engine::SceneObject*> found;
  for (const auto& id : ids) {
    for (engine::Transform* child : root->children()) {
      if (child->name() == id) {
        found.push_back(child->gameObject());
        break;
      }
    }
  }
  // Bones still hanging on the skin would survive their accessory, so they return to it before it
  // is destroyed.
  for (engine::SceneObject* object : found)
    for (ActorAttachment* a : object->GetComponents<ActorAttachment>()) a->DetachBone(nullptr);
  for (engine::SceneObject* object : found) {
    // The new name keeps an object that is on its way out from being matched by id, bound to a
    // skin or counted by ReloadAttachments.
    object->name(DELETED);
    engine::Destroy(object);
  }
}

// ---- ActorAttachment ----------------------------------------------------------------------------

void ActorAttachment::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("rootBone", rootBone);
}

// Looks among the children of the root bone's parent, where the mesh sits beside the skeleton, and
// keeps the first renderer found.
engine::SkinnedMeshRenderer* ActorAttachment::renderer() {
  if (_renderer) return _renderer.get();
  engine::Transform* root = rootBone.get();
  engine::Transform* holder = root ? root->parent() : nullptr;
  if (!holder) return nullptr;
  for (engine::Transform* child : holder->children()) {
    if (auto* r = child->gameObject()->GetComponent<engine::SkinnedMeshRenderer>()) {
      _renderer = r;
      break;
    }
  }
  return _renderer.get();
}

void ActorAttachment::SetRenderEnabled(bool visible) {
  if (engine::SkinnedMeshRenderer* r = renderer()) r->enabled(visible);
}

void ActorAttachment::SetRoot(engine::Transform* targetRootBone) {
  attachNodeList.clear();
  CollectTree(targetRootBone, attachNodeList);
}

// Moves each bone that has a namesake in attachNodeList under it with no offset or rotation. A
// bone without one stays with its parent: if the skin has "Hand" but not "Grip", a Grip below the
// accessory's Hand follows that Hand.
void ActorAttachment::AttachBone() {
  DetachBone(nullptr);
  attachBones.clear();
  engine::Transform* root = rootBone.get();
  if (!root) return;
  // The hierarchy as it is before any bone moves.
  std::vector<engine::Ref<engine::Transform>> bones;
  CollectTree(root, bones);
  // Starts at 1 to leave out the root itself, which stays in the accessory as the place DetachBone
  // returns the bones to.
  for (std::size_t i = 1; i < bones.size(); ++i) {
    engine::Transform* bone = bones[i].get();
    if (!bone) continue;
    engine::Transform* target = FirstNamed(attachNodeList, bone->name());
    if (!target) continue;
    bone->SetParent(target, false);
    bone->localPosition(engine::Vector3::zero());
    bone->localRotation(engine::Quaternion::identity());
    attachBones.emplace_back(bone);
  }
}

// Puts the moved bones directly under the given root, or under rootBone when it is null. Nesting
// between them is not rebuilt; AttachBone finds them by name at any depth.
void ActorAttachment::DetachBone(engine::Transform* detachRootBone) {
  engine::Transform* root = detachRootBone ? detachRootBone : rootBone.get();
  if (attachBones.empty()) return;
  for (const auto& bone : attachBones)
    if (engine::Transform* b = bone.get(); b && root) b->SetParent(root, true);
  attachBones.clear();
}

// ---- ActorSkinMaterialChanger -------------------------------------------------------------------

void ActorSkinMaterialChanger::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("material", material)("loader", loader);
}

void ActorSkinMaterialChanger::Awake() {
  if (!loader) loader = GetComponent<ActorSkinLoader>();
  // Models created before this subscription are not painted.
  if (ActorSkinLoader* l = loader.get()) l->onInstantiatedModel.Add(this, &ActorSkinMaterialChanger::OnInstantiatedModel);
}

void ActorSkinMaterialChanger::OnInstantiatedModel(engine::SceneObject* model) {
  if (!model || !material) return;
  // Each renderer's material list is replaced by this single entry; without a material the model
  // keeps its own.
  for (engine::Renderer* r : model->GetComponentsInChildren<engine::Renderer>(true)) r->materials({material});
}
