#pragma once
// The party stage as plain data, so the engine's scene and the bare Bullet copy are built from
// one description and do the same work: 30 capsule characters walking about, ~470 static and
// dynamic props, hinged doors with motors, trigger zones, and per step 30 rays and 30 sphere
// casts (the characters' ground and walking probes).
#include <cmath>
#include <vector>

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace party {

using engine::Quaternion;
using engine::Vector3;

constexpr int kDefault = 0, kZone = 4, kGround = 8, kPlayer = 9, kObstacle = 10, kSensor = 13;
constexpr int kWalkMask = (1 << kGround) | (1 << kObstacle) | (1 << kDefault);
constexpr float kDt = 0.02f;
constexpr int kSettleSteps = 100;  // props come to rest as in a running match
constexpr int kMeasuredSteps = 500;

struct Box {
  Vector3 position, size, euler;
  int layer = kDefault;
};

struct Prop {
  Vector3 position;
  bool sphere = false;  // radius 0.3, else a 0.6 cube
  float mass = 1.0f;
};

struct Character {
  Vector3 position;
  static constexpr float kRadius = 0.35f, kHeight = 1.6f, kCenterY = 0.1f;
  static constexpr float kFootY = -0.7f;
  static constexpr float kSensorZ = 0.6f, kSensorRadius = 0.5f;
  static Vector3 FootSize() { return {0.4f, 0.2f, 0.4f}; }
};

struct Door {
  Vector3 position;
  static Vector3 Size() { return {3, 3, 0.2f}; }
  static constexpr float kMass = 5.0f;
  static Vector3 Anchor() { return {-1.5f, 0, 0}; }
  static constexpr float kMotorSpeed = 45.0f;  // degrees per second
  static constexpr float kMotorForce = 50.0f;
};

struct Layout {
  std::vector<Box> statics;
  std::vector<Vector3> hillVertices;
  std::vector<int> hillTriangles;
  std::vector<Box> zones;
  std::vector<Door> doors;
  std::vector<Prop> props;
  std::vector<Character> characters;

  int objectCount() const {
    return static_cast<int>(statics.size() + 1 + zones.size() + doors.size() + props.size() + characters.size());
  }
};

inline Layout MakeLayout() {
  Layout l;
  l.statics.push_back({{0, -0.5f, 0}, {60, 1, 60}, {}, kGround});
  for (int i = 0; i < 4; ++i) {
    float a = static_cast<float>(i) * 90.0f;
    l.statics.push_back({Quaternion::Euler(0, a, 0) * Vector3{0, 1.5f, 30.5f}, {62, 3, 1}, {0, a, 0}, kDefault});
  }
  // Course pieces: steps, slopes, pillars, ledges on a grid.
  for (int i = 0; i < 120; ++i) {
    float x = -25.0f + static_cast<float>(i % 12) * 4.5f, z = -25.0f + static_cast<float>(i / 12) * 5.0f;
    switch (i % 4) {
      case 0: l.statics.push_back({{x, 0.15f, z}, {2, 0.3f, 1}, {}, kGround}); break;
      case 1: l.statics.push_back({{x, 0.3f, z}, {3, 0.3f, 2}, {0, 0, 20}, kGround}); break;
      case 2: l.statics.push_back({{x, 1.5f, z}, {0.6f, 3, 0.6f}, {}, kObstacle}); break;
      default: l.statics.push_back({{x, 0.6f, z}, {2, 1.2f, 2}, {}, kGround}); break;
    }
  }
  // A static triangle-mesh hill (layer kGround).
  const int n = 16;
  for (int zi = 0; zi <= n; ++zi)
    for (int xi = 0; xi <= n; ++xi) {
      float x = 20.0f + static_cast<float>(xi) * 0.5f, z = -4.0f + static_cast<float>(zi) * 0.5f;
      l.hillVertices.push_back({x, 0.8f * std::sin(static_cast<float>(xi) * 0.4f) * std::sin(static_cast<float>(zi) * 0.4f), z});
    }
  for (int zi = 0; zi < n; ++zi)
    for (int xi = 0; xi < n; ++xi) {
      int a = zi * (n + 1) + xi, b = a + 1, c = a + n + 1, d = c + 1;
      l.hillTriangles.insert(l.hillTriangles.end(), {a, c, b, b, c, d});
    }
  for (int i = 0; i < 6; ++i) l.zones.push_back({{-20.0f + static_cast<float>(i) * 8.0f, 1, 20}, {4, 2, 4}, {}, kZone});
  for (int i = 0; i < 4; ++i) l.doors.push_back({{-18.0f + static_cast<float>(i) * 12.0f, 1.5f, 12}});
  // Loose props: boxes and balls, most of which come to rest.
  for (int i = 0; i < 300; ++i) {
    Vector3 p{-27.0f + static_cast<float>(i % 20) * 2.7f, 0.5f + static_cast<float>(i / 100) * 1.2f,
              -12.0f + static_cast<float>((i / 20) % 5) * 6.0f + 1.5f};
    l.props.push_back({p, i % 2 == 1, 1.0f + static_cast<float>(i % 3)});
  }
  for (int i = 0; i < 30; ++i)
    l.characters.push_back({{-14.0f + static_cast<float>(i % 10) * 3.0f, 1.0f, -20.0f + static_cast<float>(i / 10) * 3.0f}});
  return l;
}

// Where character `i` walks at `step` (an acceleration of 20 m/s^2 along it).
inline Vector3 WalkDirection(int step, std::size_t i) {
  float a = static_cast<float>(step) * 0.02f + static_cast<float>(i);
  return {std::cos(a), 0, std::sin(a)};
}
constexpr float kWalkAcceleration = 20.0f;
constexpr float kProbeLength = 2.0f, kProbeRadius = 0.35f, kProbeReach = 0.8f;

}  // namespace party
