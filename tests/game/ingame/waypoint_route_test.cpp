// Course routes: where a position respawns, how far along it is, where it projects, the best
// next links with a shortcut, the choice at a branch, and the goal on a cyclic main line.
#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <string>

#include "engine/core/engine.h"
#include "game/actor/waypoint_route.h"

namespace {

using engine::Vector3;

class RouteTest : public ::testing::Test {
 protected:
  engine::Runtime rt;
  WaypointRoute* route = nullptr;
  std::map<std::string, WaypointLink*> w;

  // Waypoints by name and place; `links` as "A>B" pairs, each list in order; the first is root.
  void Build(const std::vector<std::pair<std::string, Vector3>>& points, const std::vector<std::string>& links) {
    engine::SceneObject* r = engine::SceneObject::Create("Route");
    r->SetActive(false);
    for (const auto& [name, at] : points) {
      engine::SceneObject* o = engine::SceneObject::Create(name, r->transform());
      o->transform()->position(at);
      w[name] = o->AddComponent<WaypointLink>();
    }
    for (const std::string& l : links) {
      auto gt = l.find('>');
      w[l.substr(0, gt)]->nextLinks.emplace_back(w[l.substr(gt + 1)]);
    }
    route = r->AddComponent<WaypointRoute>();
    route->root = w[points.front().first];
    r->SetActive(true);
  }
  std::string Name(WaypointLink* l) {
    for (const auto& [n, link] : w)
      if (link == l) return n;
    return "none";
  }
  // A straight course A (z 0) → B (z 10) → C (z 20).
  void Straight() { Build({{"A", {0, 0, 0}}, {"B", {0, 0, 10}}, {"C", {0, 0, 20}}}, {"A>B", "B>C"}); }
};

struct RespawnCase {
  float z, x;
  const char* respawn;
  float traveled;
};
void PrintTo(const RespawnCase& c, std::ostream* os) { *os << "z " << c.z << " x " << c.x; }
class RespawnTableTest : public RouteTest, public ::testing::WithParamInterface<RespawnCase> {};

TEST_P(RespawnTableTest, RespawnPointAndDistanceTraveledOnAStraightCourse) {
  Straight();
  const RespawnCase c = GetParam();
  const Vector3 p{c.x, 0, c.z};
  EXPECT_EQ(Name(route->RespawnPoint(p, true, false, false)), c.respawn) << "z " << c.z;
  EXPECT_NEAR(route->GetMainRouteDistanceTraveled(p), c.traveled, 1e-4f) << "z " << c.z;
  EXPECT_NEAR(route->GetCurrentRouteDistanceTraveled(p), c.traveled, 1e-4f) << "z " << c.z;
}

INSTANTIATE_TEST_SUITE_P(
    Positions, RespawnTableTest,
    ::testing::Values(RespawnCase{0, 0, "A", 0},          // at a segment's start: inside it (t = 0)
                      RespawnCase{5, 0, "A", 5},          // tie between A and B: the first found
                      RespawnCase{5, 3, "A", 5},          // off to the side: projected
                      RespawnCase{7, 0, "A", 7},          // nearest B but not yet past it: back to A
                      RespawnCase{10, 0, "A", 10},        // exactly on B: both sides equal, the back one
                      RespawnCase{12, 0, "B", 12},        // past B
                      RespawnCase{19, 0, "B", 19},        // nearest the goal, still before it
                      RespawnCase{25, 0, "C", 20},        // beyond the goal: the whole length
                      RespawnCase{-3, 0, "A", -3}));      // before the start: the projection is not clamped

TEST_F(RouteTest, PositionOnTheRouteIsTheClampedNearestPointOfItsSegment) {
  Straight();
  EXPECT_EQ(route->GetPositionOnWaypoint({3, 0, 5}), Vector3(0, 0, 5));
  EXPECT_EQ(route->GetPositionOnWaypoint({-2, 0, 14}), Vector3(0, 0, 14));
  EXPECT_EQ(route->GetPositionOnWaypoint({0, 0, 30}), Vector3(0, 0, 20)) << "past the goal: the goal";
  EXPECT_FLOAT_EQ(route->GetTotalDistance(), 20.0f);
  EXPECT_EQ(route->IndexOf(w["B"]), 1);
  EXPECT_EQ(route->GetWaypoint(0, true), w["C"]);
  EXPECT_EQ(route->GetWaypoint(3, false), nullptr);
}

// A main line A → B → D with a detour through B, and a shortcut A → S → D.
class BranchRouteTest : public RouteTest {
 protected:
  void SetUp() override {
    Build({{"A", {0, 0, 0}}, {"B", {10, 0, 10}}, {"S", {0, 0, 10}}, {"D", {0, 0, 20}}}, {"A>B", "A>S", "B>D", "S>D"});
  }
};

TEST_F(BranchRouteTest, TheGoalFollowsTheMainLineAndTheBestLinksTakeTheShortcut) {
  EXPECT_EQ(route->Last(), w["D"]);
  EXPECT_EQ(w["A"]->shortNextLink(), w["S"]);
  EXPECT_EQ(Name(route->NextWaypoint(nullptr, false, false)), "S") << "from none: the root's next, not the root";
  EXPECT_EQ(Name(route->NextWaypoint(w["D"], true, false)), "S");
  EXPECT_FLOAT_EQ(route->GetTotalDistance(), 20.0f);
  EXPECT_FLOAT_EQ(route->GetWaypointDistance(w["A"], w["D"]), 20.0f);
}

TEST_F(BranchRouteTest, AtABranchTheBranchNearestThePositionAndTheGoalWins) {
  EXPECT_EQ(Name(route->NextNearWaypoint(w["A"], {9, 0, 10}, false)), "B");
  EXPECT_EQ(Name(route->NextNearWaypoint(w["A"], {0, 0, 9}, false)), "S");
  w["S"]->immovable = true;
  EXPECT_EQ(Name(route->NextNearWaypoint(w["A"], {0, 0, 9}, false)), "B");
  w["B"]->immovable = true;
  EXPECT_EQ(route->NextNearWaypoint(w["A"], {0, 0, 9}, false), nullptr);
}

TEST_F(BranchRouteTest, InactiveWaypointsAreSkippedWhenAsked) {
  w["S"]->gameObject()->SetActive(false);
  EXPECT_EQ(Name(route->NextWaypoint(w["A"], false, true)), "D");
  EXPECT_EQ(Name(route->NearWaypoint({0, 0, 9}, false, true)), "A");
  EXPECT_EQ(Name(route->NearWaypoint({0, 0, 9}, false, false)), "S");
}

TEST_F(RouteTest, ACyclicMainLineStopsAfterAThousandSteps) {
  Build({{"A", {0, 0, 0}}, {"B", {0, 0, 10}}}, {"A>B", "B>A"});
  WaypointLink* last = route->Last();
  EXPECT_TRUE(last == w["A"] || last == w["B"]);
}

}  // namespace
