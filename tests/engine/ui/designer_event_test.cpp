// Designer-bound events: widgets' events wired in a scene file to components' registered
// operations, called in order through UiDriver; copies call their own targets; bad wiring is a
// load error naming file and path.
#include <gtest/gtest.h>

#include "engine/core/designer_event.h"
#include "tests/support/ui_builders.h"

using namespace engine;

namespace {

using Strings = std::vector<std::string>;

// Every operation ends in Note, which appends the object's name, the operation and its argument to
// one list, so a single comparison checks the order of calls, the instance that received each one
// and the value it was given.
class Door : public Behaviour {
 public:
  // One list shared by all doors, the doors of copies included. It outlives scenes and tests, so
  // whoever needs a fresh record must clear it first.
  static Strings& calls() {
    static Strings list;
    return list;
  }
  void Note(const std::string& s) { calls().push_back(Who() + " " + s); }
  void Open() { Note("Open"); }
  // std::to_string(2.5f) gives "2.500000" and the first three characters keep "2.5". This suits
  // values with one digit before the point only: 12.5 would be noted as "12.".
  void SetSpeed(float v) { Note("SetSpeed " + std::to_string(v).substr(0, 3)); }
  void SetFloor(int v) { Note("SetFloor " + std::to_string(v)); }
  void Say(const std::string& s) { Note("Say " + s); }
  void Lock(bool on) { Note(std::string("Lock ") + (on ? "on" : "off")); }
  // A null argument is a real case here: it is what arrives when the door named in the scene file
  // has been destroyed, and it is noted as "none".
  void Follow(Door* other) { Note("Follow " + (other ? other->Who() : std::string("none"))); }
  // The name is read at the time of the call, so a door renamed after it was copied is noted under
  // its new name.
  std::string Who() const { return gameObject()->name(); }
};

}  // namespace

// The strings registered here are the ones the scene text gives as "component" and "operation".
// Changing one means changing kScreen and the table of bad wirings as well.
ENGINE_REGISTER_COMPONENT(Door, "Door");
ENGINE_REGISTER_OPERATION(Door, "Open", &Door::Open);
ENGINE_REGISTER_OPERATION(Door, "SetSpeed", &Door::SetSpeed);
ENGINE_REGISTER_OPERATION(Door, "SetFloor", &Door::SetFloor);
ENGINE_REGISTER_OPERATION(Door, "Say", &Door::Say);
ENGINE_REGISTER_OPERATION(Door, "Lock", &Door::Lock);
ENGINE_REGISTER_OPERATION(Door, "Follow", &Door::Follow);

namespace {

// Go's five calls cover an operation without argument and ones taking a float, an integer, a
// string and a reference to another door. The ids point forward, to objects listed after the
// widgets. "front" and "back" are ids of objects, while "backDoor" is the id of the Door component
// itself, so both ways of naming a target are exercised.
constexpr const char* kScreen = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "GraphicRaycaster"}],
   "children": [
     {"name": "Panel", "components": [{"type": "RectTransform", "sizeDelta": [600, 400]}],
      "children": [
        {"name": "Go", "components": [
           {"type": "RectTransform", "anchoredPosition": [-100, -150], "sizeDelta": [160, 50]},
           {"type": "Image"},
           {"type": "Button", "onClick": [
             {"target": "front", "component": "Door", "operation": "Open"},
             {"target": "front", "component": "Door", "operation": "SetSpeed", "argument": 2.5},
             {"target": "back", "component": "Door", "operation": "SetFloor", "argument": 3},
             {"target": "backDoor", "component": "Door", "operation": "Say", "argument": "hello"},
             {"target": "front", "component": "Door", "operation": "Follow", "argument": "back"}]}]},
        {"name": "Safe", "components": [
           {"type": "RectTransform", "anchoredPosition": [0, 30], "sizeDelta": [40, 40]},
           {"type": "Image"},
           {"type": "Toggle", "isOn": false, "onValueChanged": [
             {"target": "front", "component": "Door", "operation": "Lock"},
             {"target": "back", "component": "Door", "operation": "Lock", "argument": false}]}]},
        {"name": "Front", "id": "front", "components": [{"type": "Door"}]},
        {"name": "Back", "id": "back", "components": [{"type": "Door", "id": "backDoor"}]}
      ]}
   ]}
]})";

class DesignerEvents : public ::testing::Test {
 protected:
  DesignerEvents() : ui(rt) {
    // The list still holds the calls of the test before, so it is emptied before the load.
    Door::calls().clear();
    UiSystem::screenSize({1000.0f, 500.0f});
    auto scene = SceneManager::LoadSceneFromText("screen", kScreen, LoadSceneMode::Additive, "scenes/screen.json");
    // EXPECT, since gtest's ASSERT macros return from the function and can't be used in a
    // constructor. A failed load is therefore reported but the test body still runs.
    EXPECT_TRUE(scene.ok()) << scene.error();
    rt.Step();
  }
  // Must stay declared before ui: members are initialised in order of declaration, and ui is
  // constructed from rt.
  Runtime rt;
  UiDriver ui;
};

TEST_F(DesignerEvents, AButtonWiredInASceneFileCallsItsTargetsInOrder) {
  int codeHandlers = 0;
  // This handler is added after the load, and its "code" entry is expected last: the calls wired
  // in the file run before handlers added at run time.
  ui.Find("Canvas/Panel/Go")->GetComponent<Button>()->onClick.Add([&] {
    ++codeHandlers;
    Door::calls().push_back("code");
  });
  ASSERT_TRUE(ui.Click("Canvas/Panel/Go").ok());
  // "Back Say hello" was wired through the component id, the other calls through object ids.
  // Follow received the Door of the object "back", not the text of the id.
  EXPECT_EQ(Door::calls(), (Strings{"Front Open", "Front SetSpeed 2.5", "Back SetFloor 3", "Back Say hello",
                                    "Front Follow Back", "code"}));
  EXPECT_EQ(codeHandlers, 1);
}

TEST_F(DesignerEvents, AToggleCallWithoutAnArgumentPassesTheToggleValue) {
  ASSERT_TRUE(ui.SetToggle("Canvas/Panel/Safe", true).ok());
  // The first call has no argument, so the toggle's new value, true, is passed. The second has the
  // argument false written in the file, which wins over the value of the event.
  EXPECT_EQ(Door::calls(), (Strings{"Front Lock on", "Back Lock off"}));
}

TEST_F(DesignerEvents, ACopyCallsItsOwnTargetsAndAGoneTargetIsSkipped) {
  SceneObject* panel = ui.Find("Canvas/Panel");
  SceneObject* copy = Instantiate(panel, panel->transform()->parent());
  // Both panels hold objects called Front and Back. Without new names the list couldn't show
  // whether the copy called its own doors or those of the original.
  copy->name("Copy");
  copy->transform()->Find("Front")->gameObject()->name("CopyFront");
  copy->transform()->Find("Back")->gameObject()->name("CopyBack");
  // Press triggers the button directly, so no pointer position or raycast decides which of the two
  // Go buttons responds.
  copy->transform()->Find("Go")->GetComponent<Button>()->Press();
  // The reference passed to Follow is redirected to the copy too, not just the targets: CopyFront
  // follows CopyBack.
  EXPECT_EQ(Door::calls(), (Strings{"CopyFront Open", "CopyFront SetSpeed 2.5", "CopyBack SetFloor 3",
                                    "CopyBack Say hello", "CopyFront Follow CopyBack"}));
  Door::calls().clear();
  DestroyImmediate(copy);
  // Back is the target of SetFloor and Say and the argument of Follow, so this one removal tests
  // both a lost target and a lost argument.
  DestroyImmediate(ui.Find("Canvas/Panel/Back"));
  LogCapture log;
  ASSERT_TRUE(ui.Click("Canvas/Panel/Go").ok());
  // Of the five calls three remain. Those aimed at Back are skipped without stopping the later
  // ones, and Follow still runs because its target Front exists; only its argument is null.
  EXPECT_EQ(Door::calls(), (Strings{"Front Open", "Front SetSpeed 2.5", "Front Follow none"}));
  EXPECT_TRUE(log.Contains("the target is gone"));
}

// One row of the table: the label names the test and marks its failures, call is the JSON object
// placed in onClick, and error is a part of the expected message.
struct BadWiring {
  const char* label;
  const char* call;
  const char* error;
};

// The base fixture has already loaded the valid screen, so each bad scene is loaded next to a
// working one.
class BadDesignerEvents : public DesignerEvents, public ::testing::WithParamInterface<BadWiring> {};

TEST_P(BadDesignerEvents, AreLoadErrorsNamingFileAndPath) {
  const BadWiring& c = GetParam();
  // The call becomes the sole element of onClick. The closing text then ends, from the inside out,
  // onClick, the Button, Knob's components, Knob, the children, Root, the objects and the
  // document.
  std::string json = std::string(R"({"objects": [{"name": "Root", "children": [
    {"name": "Target", "id": "t", "components": [{"type": "Door"}]},
    {"name": "Knob", "components": [{"type": "RectTransform"}, {"type": "Button", "onClick": [)") +
                     c.call + "]}]}]}]}";
  auto r = SceneManager::LoadSceneFromText("bad", json, LoadSceneMode::Additive, "scenes/bad.json");
  ASSERT_FALSE(r.ok()) << c.label;
  // The text searched for stops right after "[0]", so a message whose path goes on to a key inside
  // the call matches too.
  EXPECT_NE(r.error().find("scenes/bad.json: Root/Knob: component Button: field 'onClick[0]"), std::string::npos)
      << c.label << ": " << r.error();
  EXPECT_NE(r.error().find(c.error), std::string::npos) << c.label << ": " << r.error();
  // A refused file leaves nothing behind: even Root, which has no error of its own, must not
  // exist.
  EXPECT_EQ(ui.Find("Root"), nullptr);
}

// Each row breaks one thing. The string "3" is not converted to the integer SetFloor takes. Lock
// without an argument fails here though it works on a Toggle, since a button's click has no value
// to pass on.
INSTANTIATE_TEST_SUITE_P(
    Table, BadDesignerEvents,
    ::testing::Values(
        BadWiring{"unknown operation", R"({"target": "t", "component": "Door", "operation": "Slam"})",
                  "component Door has no operation 'Slam' that files may call"},
        BadWiring{"unknown type", R"({"target": "t", "component": "Gate", "operation": "Open"})",
                  "unknown component type 'Gate'"},
        BadWiring{"wrong argument kind", R"({"target": "t", "component": "Door", "operation": "SetFloor", "argument": "3"})",
                  "expected integer"},
        BadWiring{"argument to none", R"({"target": "t", "component": "Door", "operation": "Open", "argument": 1})",
                  "takes no argument"},
        BadWiring{"missing argument", R"({"target": "t", "component": "Door", "operation": "Lock"})",
                  "takes a bool argument and this event passes no"},
        BadWiring{"unknown target", R"({"target": "nobody", "component": "Door", "operation": "Open"})",
                  "unknown local id 'nobody'"},
        BadWiring{"unknown key", R"({"target": "t", "component": "Door", "operation": "Open", "delay": 1})",
                  "unknown key 'delay'"}),
    [](const auto& info) {
      // gtest accepts only letters, digits and underscores in test names, so "unknown operation"
      // becomes "unknown_operation". Labels must still differ after this change, as names have to
      // be unique. The cast to unsigned char is needed because isalnum is undefined for negative
      // values.
      std::string n = info.param.label;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace
