/*
 * Declares the two behaviours a stage route is built from: links that know their neighbours, and
 * the route that keeps the links and answers queries over them. The forward edges are in nextLinks
 * and the backward ones in _prevLinks, so a walk can go either way. Search cost is stored on the
 * links themselves, so searches over one route share that state and cannot hold separate results
 * at once.
 */
#pragma once
// WaypointRoute: a course stage's route, a directed graph of waypoints (WaypointLink children of
// the route's object) from the root to the goal, with branches and shortcuts. It answers which
// waypoint a position is nearest to, where a fallen actor continues, which waypoint comes next
// and how far along the course a position is.
#include <limits>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"

class WaypointRoute;

class WaypointLink : public engine::Behaviour {
 public:
  // A null link with the largest float stands for no cost recorded yet, so a first real cost such
  // as 12.5 compares as smaller without a special case.
  struct LinkCost {
    engine::Ref<WaypointLink> link;
    float cost = std::numeric_limits<float>::max();
    // Must restore the same pair of values as the member initialisers, or a search after a reset
    // would start differently from one on a fresh link.
    void Reset() {
      link = nullptr;
      cost = std::numeric_limits<float>::max();
    }
  };

  std::vector<engine::Ref<WaypointLink>> nextLinks;
  float movableRange = 2.0f;
  bool immovable = false;
  LinkCost linkCost;
  std::vector<engine::Ref<WaypointLink>> _prevLinks;
  engine::Ref<WaypointLink> _shortNextLink;
  engine::Ref<WaypointLink> _shortPrevLink;
  // Kept beside the reference because a null _shortNextLink alone could not tell a finished
  // calculation that found no link from one not yet done.
  bool _isShortNextCalculated = false;
  bool _isShortPrevCalculated = false;
  engine::Ref<WaypointRoute> _route;

  // Hands out the link's own list without copying it, so changing _prevLinks while a caller
  // iterates invalidates that loop.
  const std::vector<engine::Ref<WaypointLink>>& prevLinks() const { return _prevLinks; }
  WaypointLink* shortNextLink();
  void shortNextLink(WaypointLink* link);
  WaypointLink* shortPrevLink();
  void shortPrevLink(WaypointLink* link);
  WaypointRoute* route();
  engine::Vector3 position() const;
  engine::Vector3 GetRandomPosition() const;
  void ReadPrevLink(WaypointRoute* owner);

  void VisitFields(engine::FieldVisitor& v) override;
};

class WaypointRoute : public engine::Behaviour {
 public:
  engine::Ref<WaypointLink> root;
  std::vector<engine::Ref<engine::Transform>> waypoints;
  std::vector<engine::Ref<WaypointLink>> linkList;
  engine::Ref<WaypointLink> _last;
  // A separate flag is needed because 0, the starting _totalDistance, can also be a genuine total.
  bool _totalCashed = false;
  float _totalDistance = 0.0f;

  int IndexOf(const WaypointLink* waypoint) const;
  WaypointLink* GetWaypoint(int idx, bool isBack) const;
  WaypointLink* Last();
  WaypointLink* NearWaypoint(engine::Vector3 position, bool isShortRoute, bool isActiveOnly);
  WaypointLink* NextWaypoint(WaypointLink* current, bool isBack, bool isActiveOnly);
  WaypointLink* NextNearWaypoint(WaypointLink* current, engine::Vector3 position, bool isActiveOnly);
  WaypointLink* RespawnPoint(engine::Vector3 position, bool isShortRoute, bool isNearNext, bool isActiveOnly);
  float GetTotalDistance();
  float GetWaypointDistance(WaypointLink* way1, WaypointLink* way2);
  float GetMainRouteDistanceTraveled(engine::Vector3 position);
  float GetCurrentRouteDistanceTraveled(engine::Vector3 position);
  engine::Vector3 GetPositionOnWaypoint(engine::Vector3 position);
  void CalcNextRouteCost(WaypointLink* current);
  void CalcPrevRouteCost(WaypointLink* current);
  void ResetCost();
  std::vector<WaypointLink*> GetPrevLinks(const WaypointLink* link) const;
  void Convert();

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;

 private:
  void RelaxPrev(WaypointLink* node, WaypointLink* current);
  void RelaxNext(WaypointLink* node, WaypointLink* current);
  float DistanceTraveled(engine::Vector3 position, bool isShortRoute);
};
