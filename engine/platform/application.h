#pragma once
// The running application as the game sees it: focus, pause and quit with their events, the
// quit request, platform name, build version and network reachability. OpenURL stands in for
// the device's opening of a link (a mail link, a store page): nothing here may reach a mail
// program or a browser, so it logs the link and raises urlOpened. The runtime (or a test)
// drives the state with SetFocus / SetPaused / NotifyQuit; the runtime also forwards the events
// to behaviours' application focus/pause/quit steps. Events are raised on the calling thread,
// which is the main thread; the state itself may be read from any thread.
#include <string>
#include <string_view>

#include "engine/core/event.h"
#include "engine/platform/reachability.h"

namespace engine {

class Application {
 public:
  static bool isFocused();
  static bool isPaused();
  // Quit() was called; the runtime ends the loop and calls NotifyQuit.
  static bool isQuitRequested();
  static bool isQuitting();  // NotifyQuit has run
  static void Quit();

  // "Linux" unless set (tests pretend to be other platforms).
  static std::string platform();
  static void platform(std::string_view name);
  // "app.version" of the content root's settings.json, "1.0.0" when absent; settable.
  static std::string version();
  static void version(std::string_view value);

  static NetworkReachability internetReachability() { return Reachability::Current(); }
  static void internetReachability(NetworkReachability value) { Reachability::Set(value); }

  // Hands a link to the device: logged ("Application.OpenURL > LINK") and raised as urlOpened.
  static void OpenURL(std::string_view url);
  static Event<const std::string&>& urlOpened();

  // Raised only when the state changes.
  static Event<bool>& focusChanged();
  static Event<bool>& pauseChanged();
  static Event<>& quitting();

  static void SetFocus(bool focused);
  static void SetPaused(bool paused);
  // Once per run: raises `quitting`, then saves the preferences.
  static void NotifyQuit();

  // Focused, not paused, no quit, default platform and version; handlers are kept.
  static void ResetState();
};

}  // namespace engine
