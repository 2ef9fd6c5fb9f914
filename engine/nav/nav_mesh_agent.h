#pragma once
// NavMeshAgent: moves its object along paths on the navigation mesh. The agent keeps its own
// simulated position on the mesh (nextPosition); with updatePosition the object follows it, with
// updateRotation the object turns towards the travel direction at angularSpeed. Paths are planned
// at once when a destination is set (pathPending is true only while the agent waits for a mesh
// under it). Off-mesh links on the way stop the agent at their start (isOnOffMeshLink); it then
// crosses by itself (autoTraverseOffMeshLink) or waits for CompleteOffMeshLink.
// Agents move once per frame after all Update calls, in the order they were enabled.
#include <cstdint>
#include <memory>

#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_types.h"

namespace engine {

class NavMeshAgent : public Behaviour {
 public:
  NavMeshAgent();
  ~NavMeshAgent() override;

  // ---- destination and path ----
  Vector3 destination() const;
  void destination(Vector3 target) { SetDestination(target); }
  // Plans to target. False (with a log line) when the agent is not on a mesh or the target is
  // not near the mesh.
  bool SetDestination(Vector3 target);
  bool SetPath(const NavMeshPath& path);  // plans to the path's last corner
  void ResetPath();
  bool hasPath() const { return hasPath_; }
  bool pathPending() const { return pathPending_; }
  bool isPathStale() const { return false; }
  NavMeshPathStatus pathStatus() const { return hasPath_ ? status_ : NavMeshPathStatus::PathInvalid; }
  // Current path: from the agent's position through the remaining corners.
  NavMeshPath path() const;
  Vector3 steeringTarget() const;
  // Distance along the remaining path; infinity when the agent has no path.
  float remainingDistance() const;
  bool CalculatePath(Vector3 target, NavMeshPath& path) const;

  // ---- motion ----
  float speed() const { return speed_; }
  void speed(float v) { speed_ = v < 0.0f ? 0.0f : v; }
  float angularSpeed() const { return angularSpeed_; }
  void angularSpeed(float v) { angularSpeed_ = v; }
  float acceleration() const { return acceleration_; }
  void acceleration(float v) { acceleration_ = v < 0.0f ? 0.0f : v; }
  float stoppingDistance() const { return stoppingDistance_; }
  void stoppingDistance(float v) { stoppingDistance_ = v; }
  bool autoBraking() const { return autoBraking_; }
  void autoBraking(bool v) { autoBraking_ = v; }
  bool isStopped() const { return isStopped_; }
  void isStopped(bool v) { isStopped_ = v; }
  Vector3 velocity() const { return velocity_; }
  void velocity(Vector3 v) { velocity_ = v; }
  Vector3 desiredVelocity() const { return desiredVelocity_; }

  // ---- body ----
  float radius() const { return radius_; }
  void radius(float v) { radius_ = v; }
  float height() const { return height_; }
  void height(float v) { height_ = v; }
  float baseOffset() const { return baseOffset_; }
  void baseOffset(float v) { baseOffset_ = v; }
  int areaMask() const { return areaMask_; }
  void areaMask(int mask);
  bool updatePosition() const { return updatePosition_; }
  void updatePosition(bool v) { updatePosition_ = v; }
  bool updateRotation() const { return updateRotation_; }
  void updateRotation(bool v) { updateRotation_ = v; }
  bool autoRepath() const { return autoRepath_; }
  void autoRepath(bool v) { autoRepath_ = v; }

  // ---- position ----
  // The simulated position (object space: the mesh point raised by baseOffset).
  Vector3 nextPosition() const;
  // Moves the simulated position towards v, staying on the mesh.
  void nextPosition(Vector3 v);
  // Moves by offset along the mesh surface (no path following).
  void Move(Vector3 offset);
  // Places the agent (and its object) at the mesh point nearest newPosition; keeps the
  // destination and replans to it. False when no mesh is near.
  bool Warp(Vector3 newPosition);
  bool isOnNavMesh() const;

  // ---- links ----
  bool isOnOffMeshLink() const { return onLink_; }
  OffMeshLinkData currentOffMeshLinkData() const { return onLink_ ? link_ : OffMeshLinkData{}; }
  OffMeshLinkData nextOffMeshLinkData() const;
  bool autoTraverseOffMeshLink() const { return autoTraverse_; }
  void autoTraverseOffMeshLink(bool v) { autoTraverse_ = v; }
  // Puts the agent at the end of the link it stands on and continues the path.
  void CompleteOffMeshLink();

  // ---- engine ----
  void VisitFields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  // One frame of motion (the agent system calls it after Update).
  void Step(float dt);

 private:
  struct Motor;
  bool EnsurePlaced() const;
  bool PlaceAt(Vector3 surfacePoint) const;
  bool Replan();
  void RefreshCorners() const;
  void ApplyTransform(bool rotate, Vector3 moveDir, float dt);
  void FinishLink();
  bool TryEnterLink();

  // Designer values.
  float speed_ = 3.5f;
  float angularSpeed_ = 120.0f;
  float acceleration_ = 8.0f;
  float stoppingDistance_ = 0.0f;
  bool autoBraking_ = true;
  float radius_ = 0.5f;
  float height_ = 2.0f;
  float baseOffset_ = 0.0f;
  int areaMask_ = NavMesh::AllAreas;
  bool updatePosition_ = true;
  bool updateRotation_ = true;
  bool autoTraverse_ = true;
  bool autoRepath_ = true;
  int avoidancePriority_ = 50;

  // Simulation. Mutable: placement happens lazily from const queries when meshes change.
  std::unique_ptr<Motor> motor_;
  mutable bool hasPath_ = false;
  mutable bool pathPending_ = false;
  mutable NavMeshPathStatus status_ = NavMeshPathStatus::PathInvalid;
  Vector3 target_;
  mutable Vector3 targetOnMesh_;
  bool isStopped_ = false;
  Vector3 velocity_;
  Vector3 desiredVelocity_;
  bool onLink_ = false;
  OffMeshLinkData link_;
  float linkProgress_ = 0.0f;  // distance travelled across the link
  Vector3 linkFrom_;
};

}  // namespace engine
