#pragma once
// RoadAutopilot: the main job's player. It plays a route of the game as a person would: it taps
// the screens' buttons through UiDriver, steers its character with the action pad's stick (the
// scripted gamepad where a stage shows no pad), reads what the screens show into a RoadSummary,
// and says when the route is over. It lives on its own object kept across scene loads; the play
// command makes it and steps the frame loop until it is done.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/parkparty/road_summary.h"
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/time/routine.h"
#include "engine/ui/ui_driver.h"

class ActorActionUI;
class ActorController;

namespace parkparty {

class Deadline;

// The routes `--autopilot` offers. Road is the whole road: first start, a point match, a single
// level, a park visit, home.
enum class RoadRoute { None, Road, Match, Single, Park };

std::optional<RoadRoute> ParseRoadRoute(const std::string& name);
std::string RoadRouteName(RoadRoute route);

// A party by invitation before the point match, each player its own process: the host waits in
// the park until its guests have come, accepts their friend requests and invites them from their
// friend cards; a guest meets the host there, asks for its friendship by the id the host's title
// screen showed, and joins from the invitation notice. Both go to the matching room with the
// host's start.
struct PartyPlan {
  enum class Role { None, Host, Guest };
  Role role = Role::None;
  int guests = 0;      // the host's: how many friends it waits for and invites
  std::string hostId;  // a guest's: the host's user id
};

// "host:N" (1 to 4 guests, the party's seats beside the host) or "join:ID"; none otherwise.
std::optional<PartyPlan> ParsePartyPlan(const std::string& text);

class RoadAutopilot : public engine::Behaviour {
 public:
  RoadRoute route = RoadRoute::Road;
  std::string playerName = "Autopilot";
  // The longest a route may take, in simulated seconds; beyond it the route ends unfinished.
  double routeLimitSeconds = 1500.0;
  // With a party the point match is played by invitation instead of through the lobby.
  PartyPlan party;

  RoadSummary summary;
  bool isDone = false;
  // The route stopped on a screen that did not come or did not answer (summary.legsMissed says).
  bool isStuck = false;
  // The route ended because the game showed an error it could not get past (summary.errors
  // says which), after the retries a player would try.
  bool isFailed = false;
  // Frames steered with the action pad's stick, and with the scripted gamepad where a stage
  // showed no pad.
  int64_t stickFrames = 0;
  int64_t gamepadFrames = 0;

  // Makes the autopilot on an object that survives scene loads.
  static RoadAutopilot* Create(RoadRoute route, std::string playerName);

  void Start() override;

 private:
  engine::Routine Road();
  engine::Routine TitleLeg();
  engine::Routine HomeLeg();
  engine::Routine MatchLeg();
  // The party's steps, from home to the host's start (see PartyPlan).
  engine::Routine PartyLeg();
  engine::Routine MeetInPark();
  engine::Routine AskForFriendship();
  engine::Routine JoinInvitation();
  engine::Routine AcceptFriendRequests();
  engine::Routine InviteFriends();
  engine::Routine StartParty();
  // Opens the home's friend screen on the page of `tab` ("played", "friend", "receive", ...).
  engine::Routine OpenFriendScreen(std::string tab);
  engine::Routine CloseFriendScreen();
  // Opens the player card of `row` and answers `button` ("request", "accept", "invite") and its
  // confirmation.
  engine::Routine AnswerPlayerCard(std::string row, std::string button);
  // Waits, tapping the page's reload as often as it may be tapped, until the friend screen's
  // page holding `rows` shows `count` of them; `what` names them for a miss.
  engine::Routine WaitForFriendRows(std::string rows, int count, double limitSeconds, std::string what);
  // The paths of the shown children of `path`.
  std::vector<std::string> ShownChildren(const std::string& path) const;
  // The other players' cards in the park's player list, by the user id each is keyed with.
  std::vector<std::string> ParkVisitors() const;
  // The home's party name plates: each member's name, and whether it shows ready.
  std::vector<std::pair<std::string, bool>> PartyPlates() const;
  // Adds the members' names on the plates to the summary's, the host's left out.
  void ReadPartyMembers(const std::string& host);
  engine::Routine SingleLeg();
  engine::Routine ParkLeg();
  // From home into the park the dialog's `choice` names ("one": alone, "two": open to others),
  // until the own character stands there.
  engine::Routine EnterPark(std::string choice);
  // Buys chat stamina in the coin store when the home shows the player holds less than two.
  engine::Routine BuyChatStamina();
  // Opens the mailbox and collects every mail's gifts, as a player short of coins would.
  engine::Routine CollectMailGifts();
  // The action pad's chat button when the screen shows a pad with its chat input, else none.
  static engine::SceneObject* ChatButton();
  // Says `line` through the action pad's chat input.
  engine::Routine SayInChat(std::string line);
  // One stage round: steers towards the goal until `over` holds or the stage's scene goes.
  engine::Routine PlayStage(std::function<bool()> over);

  // Answers the backend's error dialog whenever it shows, as a player would: "retry" while the
  // dialog offers it, up to kErrorRetries times in a row; then (or when it offers no retry)
  // back to the title, which ends the route with the dialog's text as its reason.
  engine::Routine AnswerErrors();
  // The retries of the error shown last worked: the summary says so, and the count starts anew.
  void EndOutage();

  // Waits frame by frame until `done` holds; after `limitSeconds` the route is stuck (`what`
  // names the screen it waited for).
  engine::Routine WaitFor(std::function<bool()> done, double limitSeconds, std::string what);
  // Taps `path` once it shows and can be tapped (within `limitSeconds`).
  engine::Routine TapWhenShown(std::string path, double limitSeconds);
  // Dismisses the popups the home hub shows on arrival (tutorial, news, gifts) until it is calm.
  engine::Routine ClearHomePopups();

  bool Tap(const std::string& path);
  // Logs the buttons that could be tapped now (a route that waits in vain says what it saw).
  void LogTappable() const;
  // Taps the first shown popup button of `buttons` ("DialogName/path/to/button", the dialog found
  // by its name wherever it shows), one tap a look; true when it tapped one.
  bool AnswerPopups(std::initializer_list<const char*> buttons);
  bool Shown(const std::string& path) const;
  std::string ReadPlain(const std::string& path) const;
  std::string ReadRaw(const std::string& path) const;
  // The path of `name` in the current screen's widget collection ("systemUI"), "" when absent.
  std::string ScreenWidget(const std::string& name) const;
  static engine::SceneObject* ScreenObject(const std::string& name);
  static bool SceneLoaded(const std::string& scene);
  static bool SceneInBuild(const std::string& scene);
  // The home's coin count text into `shown`, and the figure in it when it shows one.
  std::optional<long long> ReadCoins(std::string& shown) const;
  // A leg that cannot be played stops the route; one whose screens this build lacks is skipped.
  void Miss(const std::string& leg, const std::string& why);
  void Skip(const std::string& leg, const std::string& why);

  // Steering the local actor: the pad's stick once the stage's pad shows it; the gamepad only
  // where a scene has no pad at all.
  void Steer(engine::Vector3 towards);
  void StopSteering();
  // A small circle where the character stands, so that it is never idle.
  void WalkAround();
  // The shown action pad, or nullptr.
  ActorActionUI* Pad();

  // The park's staff member nearest the own character whose console is set up, or none.
  static ActorController* NearestStaff();
  static std::string StaffName(const std::string& objectName);
  // The text of the staff member's speech bubble on the display, "" while none shows.
  static std::string StaffBubble(int staffSyncId);

  void ReadResults();
  void ReadRoulette();

  std::optional<engine::UiDriver> ui_;
  engine::Ref<ActorActionUI> pad_;
  int nextPadLook_ = 0;
  bool stickHeld_ = false;
  engine::Vector2 stickCentre_;
  // When the route has taken longer than its limit (routeLimitSeconds from the start).
  std::shared_ptr<Deadline> routeDeadline_;
  double nextPopupLook_ = 0.0;
  // The text of the error being retried, and the retries answered since it last stayed away.
  std::string openError_;
  int retriesInARow_ = 0;
};

}  // namespace parkparty
