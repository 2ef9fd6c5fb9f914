#pragma once
// DebugObject: the switches that tell debug versions (first version number 0, or none) from
// release versions, and a component that keeps debug-only scene objects inactive in release.
// The title screen's debug menu changes the switches.
#include "engine/core/behaviour.h"
#include "engine/math/rect.h"

class DebugObject : public engine::Behaviour {
 public:
  static int _currentVersion;
  static bool _useDebug;
  static bool _useDebugServer;
  static bool _IsPromotionMode;
  static bool _IsNoMaintenanceMessage;

  // The first number of the application's version text, -1 (and read again next time) when
  // it has none.
  static int currentVersion();
  static constexpr int masterVersion() { return 1; }
  static bool IsDebugVer() { return currentVersion() < 1; }
  static bool IsDebug() { return IsDebugVer() && _useDebug; }
  static bool IsDebugServer() { return IsDebugVer() && _useDebugServer; }
  static bool IsPromotionMode() { return _IsPromotionMode && IsDebugVer(); }
  static void IsPromotionMode(bool value) { _IsPromotionMode = value; }
  static bool useDebug() { return _useDebug; }
  static void useDebug(bool value) { _useDebug = value; }
  static bool useDebugServer() { return _useDebugServer; }
  static void useDebugServer(bool value) { _useDebugServer = value; }
  static bool IsNoMaintenanceMessage() { return _IsNoMaintenanceMessage; }
  static void IsNoMaintenanceMessage(bool value) { _IsNoMaintenanceMessage = value; }

  void Awake() override;
  void Update() override;

 private:
  void Check();
};

class UtilityPlugin {
 public:
  // The display's safe area as the engine reports it.
  static engine::Rect GetSafeArea();
};
