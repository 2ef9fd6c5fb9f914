/*
 * Turns JSON into object trees, copies live trees and dumps them back to JSON. Fields pass through
 * each component's VisitFields, and a RefCodec chooses how references travel: local ids in files,
 * packed handles in copies, readable paths in dumps. Building and copying both take two passes,
 * first creating the objects and components, then filling fields, because a reference may point
 * forward to something made later. Building collects its errors in a BuildContext and frees the
 * roots it made if there are any; copying keeps its links between originals and copies in a
 * CopyContext.
 */
#include "engine/core/scene_loader.h"

#include <algorithm>
#include <set>

#include "engine/core/component_registry.h"
#include "engine/core/copy_fields.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/transform.h"

namespace engine::detail {
namespace {

// ---- file references (local ids) -------------------------------------------------------------

struct BuildContext {
  std::string file;
  // Local ids of the whole file. Refs, because a component registered here may be replaced by a
  // later transform entry and must then read as none.
  std::map<std::string, Ref<Object>> ids;
  struct Pending {
    Ref<Component> component;
    // Points into the caller's JSON, which has to stay alive and unchanged until ReadPendingFields
    // is done.
    const Json* node = nullptr;
    std::string path;
    std::string type;
  };
  std::vector<Pending> pending;
  std::vector<std::string> errors;
  std::vector<SceneObject*> built;  // roots made so far, freed on failure

  void Error(const std::string& path, const std::string& message) {
    errors.push_back(file + ": " + (path.empty() ? std::string("(root)") : path) + ": " + message);
  }
};

// A string and an integer share one key space, so 7 and "7" are the same id. An empty key means
// the value was of another kind or an empty string, and the callers refuse both.
std::string IdKey(const Json& id) {
  if (id.is_string()) return id.get<std::string>();
  if (id.is_number_integer() || id.is_number_unsigned()) return std::to_string(id.get<int64_t>());
  return {};
}

// Reads references in files. A string or integer is looked up among the ids of this file;
// {"template": "path"} gives the template's own prototype root, not a copy of it.
class LocalIdCodec : public RefCodec {
 public:
  explicit LocalIdCodec(BuildContext& ctx) : ctx_(ctx) {}
  Json Write(const Object*) override { return nullptr; }
  bool Read(const Json& value, Object** out, std::string& error) override {
    if (value.is_object()) {
      if (value.size() == 1 && value.contains("template") && value["template"].is_string()) {
        auto tpl = Resources::TryLoadTemplate(value["template"].get<std::string>());
        if (!tpl.ok()) {
          error = "template " + value["template"].dump() + " did not load: " + tpl.error();
          return false;
        }
        *out = tpl.value()->root();
        return true;
      }
      error = "a reference is a local id or {\"template\": \"path\"}, got " + value.dump();
      return false;
    }
    std::string key = IdKey(value);
    if (key.empty()) {
      error = std::string("a reference is a local id (string or integer), got ") + JsonKindName(value);
      return false;
    }
    auto it = ctx_.ids.find(key);
    if (it == ctx_.ids.end()) {
      error = "unknown local id '" + key + "'";
      return false;
    }
    Object* o = it->second.get();
    if (!o) {
      error = "local id '" + key + "' names a component that was replaced";
      return false;
    }
    *out = o;
    return true;
  }

 private:
  BuildContext& ctx_;
};

// ---- copy references (handles) ---------------------------------------------------------------

class CopyCodec : public RefCodec {
 public:
  explicit CopyCodec(CopyContext& ctx) : ctx_(ctx) {}
  Json Write(const Object* target) override {
    if (!target || !target->alive()) return nullptr;
    // Index in the high half, generation in the low half: index 5 with generation 2 is 5 * 2^32 +
    // 2 = 21474836482, and Read splits it back into 5 and 2.
    return (static_cast<uint64_t>(target->handleIndex()) << 32) | target->handleGeneration();
  }
  bool Read(const Json& value, Object** out, std::string& error) override {
    if (value.is_null()) return *out = nullptr, true;
    if (!value.is_number_unsigned() && !value.is_number_integer()) {
      error = "bad copied reference";
      return false;
    }
    uint64_t h = value.get<uint64_t>();
    uint32_t index = static_cast<uint32_t>(h >> 32);
    uint32_t gen = static_cast<uint32_t>(h & 0xFFFFFFFFu);
    // A target destroyed since it was written reads as none; the table slot is opened only after
    // this check.
    if (!HandleAlive(index, gen)) return *out = nullptr, true;
    Object* o = HandleTable()[index].object;
    // A target inside the copied tree is swapped for its copy; one outside is shared with the
    // original.
    auto it = ctx_.map.find(o);
    *out = it != ctx_.map.end() ? it->second : o;
    return true;
  }

 private:
  CopyContext& ctx_;
};

// ---- debug references (paths) ----------------------------------------------------------------

std::string PathOf(const SceneObject* o) {
  std::string p = o->name();
  for (Transform* t = o->transform()->parent(); t; t = t->parent()) p = t->gameObject()->name() + "/" + p;
  return p;
}

// Write-only codec for people to read: an object becomes its path, and a component its object's
// path plus "#" and its type name. Names need not be unique, so a path could not be reliably
// turned back into a target.
class DumpCodec : public RefCodec {
 public:
  Json Write(const Object* target) override {
    if (!target || !target->alive()) return nullptr;
    if (auto* so = dynamic_cast<const SceneObject*>(target)) return PathOf(so);
    if (auto* c = dynamic_cast<const Component*>(target)) return PathOf(c->gameObject()) + "#" + c->typeName();
    return "?";
  }
  bool Read(const Json&, Object**, std::string& error) override {
    error = "debug dumps cannot be read back";
    return false;
  }
};

// ---- building -------------------------------------------------------------------------------

struct TransformDesc {
  Vector3 position = Vector3::zero();
  Quaternion rotation = Quaternion::identity();
  Vector3 scale = Vector3::one();
  void VisitFields(FieldVisitor& v) { v("position", position)("rotation", rotation)("scale", scale); }
};

// A missing key is a success that leaves `out` as it was, so the caller's default or current value
// stands. False means the key is there with the wrong kind, and the error is already recorded.
bool ReadString(const Json& j, const char* key, std::string& out, BuildContext& ctx, const std::string& path) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_string()) {
    ctx.Error(path, std::string("'") + key + "': expected string, got " + JsonKindName(*it));
    return false;
  }
  out = it->get<std::string>();
  return true;
}

void RegisterId(const Json& j, Object* target, BuildContext& ctx, const std::string& path) {
  auto it = j.find("id");
  if (it == j.end()) return;
  std::string key = IdKey(*it);
  if (key.empty()) {
    ctx.Error(path, std::string("'id': expected string or integer, got ") + JsonKindName(*it));
    return;
  }
  if (ctx.ids.count(key)) {
    ctx.Error(path, "duplicate local id '" + key + "'");
    return;
  }
  ctx.ids[key] = Ref<Object>(target);
}

Component* CreateComponent(SceneObject* o, const ComponentType& type) {
  auto c = type.create();
  Component* raw = c.get();
  if (type.isTransform) {
    // An object has one transform, so a transform type takes the place of the present one instead
    // of being added. The cast relies on isTransform being set just for types that derive from
    // Transform.
    o->ReplaceTransform(std::unique_ptr<Transform>(static_cast<Transform*>(c.release())));
  } else {
    o->AttachComponent(std::move(c));
  }
  return raw;
}

// Builds one entry and its children, leaving component fields in ctx.pending. The object is an
// existing child, a template copy or a new object, and the entry's settings go on top. Null means
// the entry could not be started; later mistakes are recorded and the work goes on, so one run can
// report many of them. Either way the error ends up in ctx.
SceneObject* BuildObject(const Json& j, SceneData* scene, Transform* parent, const std::string& parentPath,
                         std::size_t index, BuildContext& ctx) {
  // Names the entry in errors until its real name is known: index 2 under "Park" is "Park/[2]".
  std::string where = parentPath.empty() ? "[" + std::to_string(index) + "]" : parentPath + "/[" + std::to_string(index) + "]";
  if (!j.is_object()) {
    ctx.Error(where, std::string("expected an object, got ") + JsonKindName(j));
    return nullptr;
  }
  static const std::set<std::string> kKeys = {"name", "id", "active", "layer", "tag", "transform",
                                              "components", "children", "template", "override"};

  std::string name = "New Object";
  bool nameGiven = j.contains("name");
  if (!ReadString(j, "name", name, ctx, where)) return nullptr;

  // A template instance: copy the template's prototype tree, then apply this entry on top.
  // A child entry with "override": true applies itself to the child of that name the parent's
  // template copy already has.
  SceneObject* o = nullptr;
  bool overridesChild = false;
  if (auto ov = j.find("override"); ov != j.end()) {
    if (!ov->is_boolean()) {
      ctx.Error(where, "'override': expected boolean");
      return nullptr;
    }
    overridesChild = ov->get<bool>();
  }
  if (overridesChild) {
    Transform* existing = nullptr;
    // The first child of that name wins. A root entry has no parent, so it finds nothing and is
    // refused below.
    for (int i = 0; parent && nameGiven && i < parent->childCount() && !existing; ++i)
      if (parent->GetChild(i)->gameObject()->name() == name) existing = parent->GetChild(i);
    if (!existing || j.contains("template")) {
      ctx.Error(parentPath.empty() ? where : parentPath + "/" + name,
                "'override': needs the name of a child the template copy already has (and no template)");
      return nullptr;
    }
    o = existing->gameObject();
  } else if (auto it = j.find("template"); it != j.end()) {
    if (!it->is_string()) {
      ctx.Error(where, std::string("'template': expected string, got ") + JsonKindName(*it));
      return nullptr;
    }
    auto tpl = Resources::TryLoadTemplate(it->get<std::string>());
    if (!tpl.ok()) {
      ctx.Error(nameGiven ? (parentPath.empty() ? name : parentPath + "/" + name) : where,
                "template '" + it->get<std::string>() + "' did not load: " + tpl.error());
      return nullptr;
    }
    CopyContext copy;
    o = CopyObjectTree(tpl.value()->root(), scene, parent, copy);
    // The template's own field values are set now, so the entry's values from ctx.pending are
    // applied over them later.
    FinishCopy(copy);
    if (nameGiven) o->name(name);
  } else {
    o = NewObject(name, scene, parent);
  }
  std::string path = parentPath.empty() ? o->name() : parentPath + "/" + o->name();
  // Recorded before the remaining checks so that a later error still frees it. Children are not
  // listed, as they go with their root.
  if (!parent) ctx.built.push_back(o);

  for (auto it = j.begin(); it != j.end(); ++it)
    if (!kKeys.count(it.key())) ctx.Error(path, "unknown key '" + it.key() + "'");

  if (auto it = j.find("active"); it != j.end()) {
    if (it->is_boolean()) o->SetActiveSelfRaw(it->get<bool>());
    else ctx.Error(path, std::string("'active': expected boolean, got ") + JsonKindName(*it));
  }
  if (auto it = j.find("layer"); it != j.end()) {
    // Checked as int64_t before narrowing, so 4294967297 is refused instead of turning into 1.
    if (it->is_number_integer() && it->get<int64_t>() >= 0 && it->get<int64_t>() <= 31) o->layer(it->get<int>());
    else ctx.Error(path, "'layer': expected an integer 0-31, got " + it->dump());
  }
  std::string tag = o->tag();
  if (ReadString(j, "tag", tag, ctx, path)) o->tag(tag);
  RegisterId(j, o, ctx, path);

  if (auto it = j.find("transform"); it != j.end()) {
    // Seeded with the present pose, so what ReadRecord does not set keeps its value. Nothing is
    // applied unless the whole record is read without errors.
    TransformDesc d{o->transform()->localPosition(), o->transform()->localRotation(), o->transform()->localScale()};
    auto errors = ReadRecord(*it, d);
    for (auto& e : errors) ctx.Error(path, "transform: " + e);
    if (errors.empty()) {
      o->transform()->localPosition(d.position);
      o->transform()->localRotation(d.rotation);
      o->transform()->localScale(d.scale);
    }
  }

  if (auto it = j.find("components"); it != j.end()) {
    if (!it->is_array()) {
      ctx.Error(path, std::string("'components': expected array, got ") + JsonKindName(*it));
    } else {
      // Components already taken by an override entry. Two entries for one type therefore reach
      // the first and then the second component of that type, and a third entry finds nothing if
      // there are two.
      std::set<const Component*> overridden;
      for (std::size_t ci = 0; ci < it->size(); ++ci) {
        const Json& cj = (*it)[ci];
        if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
          ctx.Error(path, "components[" + std::to_string(ci) + "]: expected an object with a \"type\" string");
          continue;
        }
        std::string typeName = cj["type"].get<std::string>();
        const ComponentType* type = ComponentRegistry::Find(typeName);
        if (!type) {
          ctx.Error(path, "unknown component type '" + typeName + "'");
          continue;
        }
        Component* c = nullptr;
        bool isOverride = false;
        if (auto ov = cj.find("override"); ov != cj.end()) {
          if (!ov->is_boolean()) {
            ctx.Error(path, "component " + typeName + ": 'override': expected boolean");
            continue;
          }
          isOverride = ov->get<bool>();
        }
        if (isOverride) {
          for (auto& existing : o->components()) {
            const Component& existingComponent = *existing;
            if (std::type_index(typeid(existingComponent)) == type->type && !overridden.count(existing.get())) {
              c = existing.get();
              break;
            }
          }
          if (!c) {
            ctx.Error(path, "component " + typeName + ": nothing of this type to override");
            continue;
          }
          overridden.insert(c);
        } else {
          c = CreateComponent(o, *type);
        }
        RegisterId(cj, c, ctx, path + ": component " + typeName);
        if (auto en = cj.find("enabled"); en != cj.end()) {
          auto* b = dynamic_cast<Behaviour*>(c);
          if (!b) ctx.Error(path, "component " + typeName + ": 'enabled' applies to behaviours only");
          else if (!en->is_boolean()) ctx.Error(path, "component " + typeName + ": 'enabled': expected boolean");
          else b->enabled(en->get<bool>());
        }
        // Fields wait, since they may name an id that appears further down the file. The component
        // is held by Ref because a later entry may still replace it.
        ctx.pending.push_back({Ref<Component>(c), &cj, path, typeName});
      }
    }
  }

  if (auto it = j.find("children"); it != j.end()) {
    if (!it->is_array()) {
      ctx.Error(path, std::string("'children': expected array, got ") + JsonKindName(*it));
    } else {
      for (std::size_t i = 0; i < it->size(); ++i) BuildObject((*it)[i], scene, o->transform(), path, i, ctx);
    }
  }
  return o;
}

void ReadPendingFields(BuildContext& ctx) {
  LocalIdCodec codec(ctx);
  for (auto& p : ctx.pending) {
    Component* c = p.component.get();
    if (!c) continue;
    FieldVisitor v = FieldVisitor::Reader(*p.node, &codec);
    c->VisitFields(v);
    // BuildObject has dealt with these keys itself, so they are not fields the component should
    // have read.
    v.CheckUnvisited({"type", "id", "enabled", "override"});
    for (auto& e : v.errors()) ctx.Error(p.path, "component " + p.type + ": " + e);
  }
}

void FreeBuilt(BuildContext& ctx) {
  for (SceneObject* root : ctx.built) DestroyTreeNow(root);
  ctx.built.clear();
}

std::string JoinErrors(const std::vector<std::string>& errors) {
  std::string out;
  for (auto& e : errors) {
    if (!out.empty()) out += '\n';
    out += e;
  }
  return out;
}

}  // namespace

Result<std::vector<SceneObject*>> BuildObjects(const Json& objects, SceneData* scene, const std::string& file) {
  BuildContext ctx;
  ctx.file = file;
  if (!objects.is_array()) {
    return Result<std::vector<SceneObject*>>::Fail(file + ": 'objects': expected array, got " + JsonKindName(objects));
  }
  for (std::size_t i = 0; i < objects.size(); ++i) BuildObject(objects[i], scene, nullptr, "", i, ctx);
  // With entries missing, their ids would be missing too and references to them would add
  // misleading errors, so fields are read only after a first pass without errors.
  if (ctx.errors.empty()) ReadPendingFields(ctx);
  // Tested again because reading the fields can add errors. One error is enough to drop every
  // root, so half a file is not left in the scene.
  if (!ctx.errors.empty()) {
    FreeBuilt(ctx);
    return Result<std::vector<SceneObject*>>::Fail(JoinErrors(ctx.errors));
  }
  return Result<std::vector<SceneObject*>>::Ok(ctx.built);
}

Result<SceneObject*> BuildTemplate(const Json& root, SceneData* scene, const std::string& file) {
  Json one = Json::array();
  one.push_back(root);
  auto r = BuildObjects(one, scene, file);
  if (!r.ok()) return Result<SceneObject*>::Fail(r.error());
  // An entry that yields no object has recorded an error, so a success has exactly one root here.
  return Result<SceneObject*>::Ok(r.value().front());
}

Result<std::vector<SceneObject*>> BuildSceneFile(const Json& sceneJson, SceneData* scene, const std::string& file) {
  if (!sceneJson.is_object())
    return Result<std::vector<SceneObject*>>::Fail(file + ": expected an object with \"objects\"");
  for (auto it = sceneJson.begin(); it != sceneJson.end(); ++it)
    if (it.key() != "objects" && it.key() != "name")
      return Result<std::vector<SceneObject*>>::Fail(file + ": unknown key '" + it.key() + "'");
  auto it = sceneJson.find("objects");
  // A file without objects is a valid empty scene.
  if (it == sceneJson.end()) return Result<std::vector<SceneObject*>>::Ok({});
  return BuildObjects(*it, scene, file);
}

// ---- copying --------------------------------------------------------------------------------

SceneObject* CopyObjectTree(const SceneObject* src, SceneData* scene, Transform* parent, CopyContext& ctx) {
  SceneObject* o = NewObject(src->name(), scene, parent);
  o->SetActiveSelfRaw(src->activeSelf());
  o->layer(src->layer());
  o->tag(src->tag());
  // Each original is mapped to its copy, which later lets CopyCodec turn references within the
  // tree towards the copies.
  ctx.map[src] = o;
  const auto& comps = src->components();
  for (std::size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    const ComponentType* type = ComponentRegistry::Find(std::type_index(typeid(*c)));
    // Component 0 is the transform. The new object already has a plain one, so only a derived type
    // has to be created and paired for field copying; the pose is copied by hand for both kinds.
    if (i == 0) {
      if (typeid(*c) != typeid(Transform)) {
        if (!type) {
          Log::Error("Instantiate > " + src->name() + ": transform type " + c->typeName() + " is not registered");
        } else {
          o->ReplaceTransform(std::unique_ptr<Transform>(static_cast<Transform*>(type->create().release())));
          ctx.pairs.emplace_back(c, o->transform());
        }
      }
      Transform* st = src->transform();
      o->transform()->localPosition(st->localPosition());
      o->transform()->localRotation(st->localRotation());
      o->transform()->localScale(st->localScale());
      ctx.map[c] = o->transform();
      continue;
    }
    if (!type) {
      Log::Error("Instantiate > " + src->name() + ": component type " + c->typeName() +
                 " is not registered, so it is not copied");
      continue;
    }
    auto made = type->create();
    Component* copy = made.get();
    if (auto* sb = dynamic_cast<Behaviour*>(c)) {
      if (auto* db = dynamic_cast<Behaviour*>(copy)) db->enabled(sb->enabled());
    }
    o->AttachComponent(std::move(made));
    ctx.map[c] = copy;
    ctx.pairs.emplace_back(c, copy);
  }
  for (Transform* child : src->transform()->children()) CopyObjectTree(child->gameObject(), scene, o->transform(), ctx);
  return o;
}

// True for both visitors FinishCopy makes, so a VisitFields can tell a copy from a file load or a
// dump.
bool WritesForCopy(const FieldVisitor& v) { return dynamic_cast<const CopyCodec*>(v.refs()) != nullptr; }

void FinishCopy(CopyContext& ctx) {
  CopyCodec codec(ctx);
  // Each source writes its fields to JSON and its copy reads them back through the same codec. If
  // a lamp refers to a switch in the copied tree, Write packs the old switch's handle, and Read
  // finds it in ctx.map and gives the new one. This needs the finished map, so CopyObjectTree must
  // have covered the whole tree first.
  for (auto& [src, dst] : ctx.pairs) {
    Json fields = Json::object();
    FieldVisitor w = FieldVisitor::Writer(fields, &codec);
    src->VisitFields(w);
    FieldVisitor r = FieldVisitor::Reader(fields, &codec);
    dst->VisitFields(r);
    // A field that fails is only logged; the copy stays and the remaining pairs are still filled.
    for (auto& e : r.errors()) Log::Error("Instantiate > " + src->name() + ": " + src->typeName() + ": " + e);
  }
}

Json DumpObject(const SceneObject* o) {
  DumpCodec codec;
  Json j = Json::object();
  j["name"] = o->name();
  j["active"] = o->activeSelf();
  j["layer"] = o->layer();
  j["tag"] = o->tag();
  Transform* t = o->transform();
  Vector3 e = t->localEulerAngles();
  j["transform"] = {{"position", {t->localPosition().x, t->localPosition().y, t->localPosition().z}},
                    {"rotation", {e.x, e.y, e.z}},
                    {"scale", {t->localScale().x, t->localScale().y, t->localScale().z}}};
  Json comps = Json::array();
  for (auto& c : o->components()) {
    // A plain Transform is already covered by "transform" above; a derived one is listed, as it
    // may have fields of its own.
    if (c.get() == t && typeid(*t) == typeid(Transform)) continue;
    Json cj = Json::object();
    cj["type"] = c->typeName();
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) cj["enabled"] = b->enabled();
    FieldVisitor w = FieldVisitor::Writer(cj, &codec);
    c->VisitFields(w);
    comps.push_back(std::move(cj));
  }
  j["components"] = std::move(comps);
  Json kids = Json::array();
  for (Transform* c : t->children()) kids.push_back(DumpObject(c->gameObject()));
  if (!kids.empty()) j["children"] = std::move(kids);
  return j;
}

}  // namespace engine::detail
