/*
 * Keeps the list of actions to run on a blast: AddBlastAction moves each callback into onBlast.
 * The owner, spawn, frame and trigger hooks do nothing here, and VisitFields adds no fields to
 * those of Behaviour.
 */
#include "game/ingame/blast_object.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(BlastObject, "BlastObject");

void BlastObject::AddBlastAction(std::function<void(IBlastTarget*, const BlastData&)> action) { onBlast.Add(std::move(action)); }
void BlastObject::SetOwner(engine::SceneObject* ownerObject) { (void)ownerObject; }
void BlastObject::OnSpawn() {}
void BlastObject::Awake() {}
void BlastObject::OnEnable() {}
void BlastObject::Update() {}
void BlastObject::OnTriggerEnter(engine::Collider* other) { (void)other; }
void BlastObject::OnTriggerExit(engine::Collider* other) { (void)other; }
void BlastObject::VisitFields(engine::FieldVisitor& v) { Behaviour::VisitFields(v); }
