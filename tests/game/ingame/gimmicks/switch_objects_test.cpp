// Switches, circuits, event relays and timers offline (every copy is the owner): a press switch
// with two pressers, a toggle inside its busy time, the circuit's keyed events, and timers
// without a round to follow.
#include "game/ingame/gimmicks/switch_objects.h"
#include "tests/game/ingame/gimmicks/gimmick_fixture.h"

namespace gimmicktest {
namespace {

using namespace IngameObject;

class SwitchTest : public GimmickTest {
 protected:
  // The pad's top face lies at y = 0, and its listeners append "on" and "off" to the shared events
  // list. Comparing that list checks the number of changes and their order at once.
  SwitchObject* Pad(SwitchObject::SwitchType type, float busyTime = 0.0f) {
    SceneObject* o = Make("Pad", {0, -0.5f, 0}, [&](SceneObject* p) {
      p->AddComponent<engine::BoxCollider>()->size({6, 1, 6});
      auto* s = p->AddComponent<SwitchObject>();
      s->switchType = type;
      s->busyTime = busyTime;
    });
    auto* s = o->GetComponent<SwitchObject>();
    s->onSwitchOn.Add([this] { events.push_back("on"); });
    s->onSwitchOff.Add([this] { events.push_back("off"); });
    return s;
  }
  // Placed at y = 0.3, the half-unit cube starts 0.05 above the pad and drops onto it within the
  // first steps.
  SceneObject* Presser(const std::string& name, Vector3 at) {
    return Make(name, at, [](SceneObject* b) {
      b->AddComponent<engine::BoxCollider>()->size({0.5f, 0.5f, 0.5f});
      Body(b, 1.0f);
    });
  }
  std::vector<std::string> events;
};

TEST_F(SwitchTest, APressSwitchStaysOnUntilBothPressersHaveLeft) {
  SwitchObject* pad = Pad(SwitchObject::SwitchType::Press);
  SceneObject* first = Presser("First", {-1, 0.3f, 0});
  SceneObject* second = Presser("Second", {1, 0.3f, 0});
  Seconds(0.5);
  EXPECT_TRUE(pad->isOn());
  EXPECT_EQ(pad->_currentSensorObjects.size(), 2u);
  // One leaves by being lifted away, the other by being switched off.
  first->GetComponent<engine::Rigidbody>()->isKinematic(true);
  // The body is kinematic by now, so it stays up there instead of falling back. At x = 10 it is
  // also clear of the pad, which ends at 3.
  first->transform()->position({10, 20, 0});
  Seconds(0.2);
  EXPECT_TRUE(pad->isOn()) << "the second still presses";
  second->SetActive(false);
  Steps(1);
  EXPECT_FALSE(pad->isOn()) << "a presser switched off counts as gone on the next frame";
  // A single pair is expected although two bodies pressed: the second arrival and the first
  // departure change nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"on", "off"}));
}

// The presses come at 0, 0.5 and 1.1 s with a busy time of 1 s. The last one is accepted, which
// also shows that the ignored press did not restart the busy time; that would have lasted until
// 1.5 s.
TEST_F(SwitchTest, AToggleSwitchIgnoresPressesWithinItsBusyTime) {
  SwitchObject* pad = Pad(SwitchObject::SwitchType::Toggle, 1.0f);
  Steps(1);
  pad->OnSwitchEnter();
  EXPECT_TRUE(pad->isOn());
  Seconds(0.5);
  pad->OnSwitchEnter();
  EXPECT_TRUE(pad->isOn()) << "still busy";
  Seconds(0.6);
  pad->OnSwitchEnter();
  EXPECT_FALSE(pad->isOn());
  EXPECT_EQ(events, (std::vector<std::string>{"on", "off"}));
}

TEST_F(SwitchTest, AnOnOnlySwitchNeverTurnsOffAndNoneNeverTurnsOn) {
  SwitchObject* onOnly = Pad(SwitchObject::SwitchType::OnOnly);
  Steps(1);
  onOnly->OnSwitchEnter();
  // Leaving the pad is what would turn a press switch off; here the state has to survive it.
  onOnly->OnSwitchExit();
  EXPECT_TRUE(onOnly->isOn());
  SwitchObject* none = Pad(SwitchObject::SwitchType::None);
  Steps(1);
  none->OnSwitchEnter();
  EXPECT_FALSE(none->isOn());
}

TEST_F(SwitchTest, TheCircuitSendsEachKeyOnceToItsRelay) {
  SceneObject* relayObject = Make("Relay", {5, 0, 0}, [](SceneObject* r) {
    auto* relay = r->AddComponent<SendEventObject>();
    relay->sendEvents.resize(2);
    relay->sendEvents[0].key = StringHash("on");
    relay->sendEvents[1].key = StringHash("off");
  });
  auto* relay = relayObject->GetComponent<SendEventObject>();
  SwitchObject* pad = Pad(SwitchObject::SwitchType::Toggle);
  auto* circuit = pad->gameObject()->AddComponent<SwitchCircuitObject>();
  circuit->sendTarget = relay;
  // The circuit was added to a pad that already exists, so it gets two steps to start up before
  // the first press.
  Steps(2);
  pad->OnSwitchEnter();
  circuit->Send(true);  // on twice: the on key goes once
  EXPECT_TRUE(circuit->_isOn);
  // The pad was made with the default busy time of 0, so this press counts although no time has
  // passed since the first one.
  pad->OnSwitchEnter();
  EXPECT_FALSE(circuit->_isOn);
  EXPECT_EQ(events, (std::vector<std::string>{"on", "off"}));
}

TEST_F(SwitchTest, WithoutAMatchManagerATimerNeverRuns) {
  SceneObject* o = Make("Timer", {0, 0, 0}, [](SceneObject* t) {
    auto* timer = t->AddComponent<TimerEventObject>();
    // Equal ends fix the interval at 0.1 s. With repeat set, a running timer would fire about 20
    // times in the 2 s below, so a count of 0 cannot be a matter of timing.
    timer->randomTimer = RangeFloat(0.1f, 0.1f);
    timer->repeat = true;
  });
  int fired = 0;
  o->GetComponent<TimerEventObject>()->onTimeElapsed.Add([&] { ++fired; });
  Seconds(2.0);
  EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace gimmicktest
