// Routines: each wait, time scale, stopping rules, nesting and readable state.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "engine/core/engine.h"

using namespace engine;
using Strings = std::vector<std::string>;

namespace {

// A behaviour whose routines write to a shared trace.
class Host : public Behaviour {
 public:
  // Borrowed, not owned. It must be set before the first frame or routine, because Note
  // dereferences it unchecked.
  Strings* trace = nullptr;
  void Note(std::string s) { trace->push_back(std::move(s)); }
  void Update() override { Note("Update " + std::to_string(Time::frameCount())); }
  void LateUpdate() override { Note("LateUpdate " + std::to_string(Time::frameCount())); }
  void FixedUpdate() override { Note("FixedUpdate"); }

  // Notes first and waits afterwards, so n waits give n ticks and the closing note falls n frames
  // after the start. Started in frame 0 with n = 2 it writes tick 0, tick 1 and then frames done
  // 2.
  Routine Frames(int n) {
    for (int i = 0; i < n; ++i) {
      Note("tick " + std::to_string(Time::frameCount()));
      co_await NextFrame{};
    }
    Note("frames done " + std::to_string(Time::frameCount()));
  }
  Routine WaitSeconds(double s) {
    co_await Seconds{s};
    Note("seconds " + std::to_string(Time::frameCount()));
  }
  Routine WaitReal(double s) {
    co_await RealSeconds{s};
    Note("real " + std::to_string(Time::frameCount()));
  }
  // The lambda keeps the pointer, not the value, so the caller's bool must outlive the wait.
  Routine WaitUntil(const bool* flag) {
    co_await Until{[flag] { return *flag; }};
    Note("until " + std::to_string(Time::frameCount()));
  }
  Routine WaitWhile(const bool* flag) {
    co_await While{[flag] { return *flag; }};
    Note("while " + std::to_string(Time::frameCount()));
  }
  Routine WaitFixed() {
    co_await FixedStep{};
    Note("fixed " + std::to_string(Time::frameCount()));
  }
  Routine WaitEnd() {
    co_await EndOfFrame{};
    Note("end " + std::to_string(Time::frameCount()));
  }
  // Awaiting a Routine runs it as part of this one: its first piece runs at once, and this body
  // continues in the frame where it ends.
  Routine Child(int n) {
    Note("child start");
    co_await Frames(n);
    Note("child end " + std::to_string(Time::frameCount()));
  }
  Routine Parent() {
    Note("parent start");
    co_await Child(2);
    Note("parent end " + std::to_string(Time::frameCount()));
  }
  // Counts before waiting, so starting it already adds one tick.
  Routine Forever() {
    for (;;) {
      ++ticks;
      co_await NextFrame{};
    }
  }
  Routine Throws() {
    // The wait puts the throw into a later frame's resume instead of the StartRoutine call.
    co_await NextFrame{};
    throw std::runtime_error("boom");
  }
  Routine StopsItself() {
    Note("before");
    // The stop arrives while this body is still executing, so it can only take hold at the next
    // wait.
    StopAllRoutines();
    co_await NextFrame{};
    Note("after");  // never reached
  }
  Routine Awaits(RoutineHandle other) {
    // Unlike awaiting a Routine, this does not run the other one; it only waits for it to end.
    co_await other;
    Note("other ended " + std::to_string(Time::frameCount()));
  }
  // Another object's routine run inside one of this behaviour's.
  Routine Visit(Host* other, int frames) {
    // The nested body uses other as its this, although the outer routine belongs to this
    // behaviour.
    co_await other->Frames(frames);
    Note("visit back");
    co_await NextFrame{};
    Note("visit end");
  }
  Routine WaitTicks(int n) {
    // The predicate reads this object: it must never run once the object is gone.
    engine::Until enough{[this, n] { return ticks >= n; }};
    co_await enough;
    Note("enough");
  }
  int ticks = 0;
};

class Routines : public ::testing::Test {
 protected:
  Routines() {
    // rt is a member, so it is already built when this body runs and the object is created inside
    // a live Runtime.
    host = SceneObject::Create("Host")->AddComponent<Host>();
    host->trace = &trace;
  }
  // The trace without the Update/LateUpdate/FixedUpdate lines.
  Strings Waits() const {
    Strings out;
    for (auto& s : trace)
      if (s.rfind("Update", 0) != 0 && s.rfind("LateUpdate", 0) != 0 && s.rfind("FixedUpdate", 0) != 0) out.push_back(s);
    return out;
  }
  Runtime rt;
  Strings trace;
  Host* host;
};

TEST_F(Routines, RunsAtOnceThenOncePerFrameAfterUpdate) {
  RoutineHandle h = host->StartRoutine(host->Frames(2));
  // StartRoutine runs the body up to its first wait before returning, hence a tick in frame 0.
  EXPECT_EQ(trace, Strings{"tick 0"});
  EXPECT_TRUE(h.running());
  rt.RunFrames(3);
  // Routines resume between Update and LateUpdate. Frame 1 reaches only 0.0167 s, short of the
  // 0.02 s fixed step, so FixedUpdate first shows up in frame 2 and again in frame 3, at 0.05 s.
  EXPECT_EQ(trace, (Strings{"tick 0", "Update 1", "tick 1", "LateUpdate 1", "FixedUpdate", "Update 2",
                            "frames done 2", "LateUpdate 2", "FixedUpdate", "Update 3", "LateUpdate 3"}));
  EXPECT_TRUE(h.done());
  EXPECT_FALSE(h.running());
}

TEST_F(Routines, SecondsFollowScaledTimeAndRealSecondsDoNot) {
  host->StartRoutine(host->WaitSeconds(1.0));
  host->StartRoutine(host->WaitReal(1.0));
  // 59 frames are about 0.983 s, one frame short of both waits.
  rt.RunFrames(59);
  EXPECT_TRUE(Waits().empty());
  rt.Step();
  EXPECT_EQ(Waits(), (Strings{"seconds 60", "real 60"}));

  trace.clear();
  // At half speed one scaled second takes 120 frames. Both waits start in frame 60, so the real
  // one ends at 120 and the scaled one at 180.
  Time::timeScale(0.5f);
  host->StartRoutine(host->WaitSeconds(1.0));
  host->StartRoutine(host->WaitReal(1.0));
  rt.RunFrames(60);
  EXPECT_EQ(Waits(), (Strings{"real 120"}));
  rt.RunFrames(60);
  EXPECT_EQ(Waits(), (Strings{"real 120", "seconds 180"}));

  trace.clear();
  Time::timeScale(0.0f);
  host->StartRoutine(host->WaitSeconds(0.1));
  host->StartRoutine(host->WaitFixed());
  host->StartRoutine(host->WaitReal(0.5));
  // 300 frames pass here, from 180 to 480, but only the real wait moves on: 0.5 s is 30 frames,
  // which gives 210.
  rt.RunFor(5.0);
  EXPECT_EQ(Waits(), (Strings{"real 210"}));  // scaled time and fixed steps are paused
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "FixedUpdate"), 0);
  Time::timeScale(1.0f);
  // Scaled time stands at 2.0 s when the clock restarts. Frame 481 reaches 2.017 s and 482 reaches
  // 2.033 s, passing the step at 2.02 s; the 0.1 s wait needs six frames and ends at 486.
  rt.RunFrames(6);
  EXPECT_EQ(Waits(), (Strings{"real 210", "fixed 482", "seconds 486"}));
}

TEST_F(Routines, UntilAndWhile) {
  bool flag = false;
  host->StartRoutine(host->WaitUntil(&flag));
  bool busy = true;
  host->StartRoutine(host->WaitWhile(&busy));
  rt.RunFrames(3);
  EXPECT_TRUE(Waits().empty());
  flag = true;
  busy = false;
  rt.Step();
  EXPECT_EQ(Waits(), (Strings{"until 4", "while 4"}));
  // Already true: no wait at all.
  trace.clear();
  host->StartRoutine(host->WaitUntil(&flag));
  // The predicate is tested before suspending, so the note appears with no further frame run.
  EXPECT_EQ(trace, Strings{"until 4"});
}

TEST_F(Routines, FixedStepAndEndOfFrameWaits) {
  host->StartRoutine(host->WaitEnd());
  host->StartRoutine(host->WaitFixed());
  rt.Step();  // no fixed step in the first 1/60 s
  EXPECT_EQ(trace, (Strings{"Update 1", "LateUpdate 1", "end 1"}));
  trace.clear();
  // Time is now 0.033 s, so one fixed step runs. Its waiter resumes right after the FixedUpdate
  // callbacks and still ahead of Update.
  rt.Step();
  EXPECT_EQ(trace, (Strings{"FixedUpdate", "fixed 2", "Update 2", "LateUpdate 2"}));
}

TEST_F(Routines, NestedRoutinesAndWaitingOnAHandle) {
  RoutineHandle parent = host->StartRoutine(host->Parent());
  // Starting the parent goes down through both nested routines until the innermost wait.
  EXPECT_EQ(trace, (Strings{"parent start", "child start", "tick 0"}));
  RoutineHandle watcher = host->StartRoutine(host->Awaits(parent));
  rt.RunFrames(4);
  // When the innermost routine ends, the child, the parent and the watcher all continue within
  // frame 2; no level costs an extra frame.
  EXPECT_EQ(Waits(), (Strings{"parent start", "child start", "tick 0", "tick 1", "frames done 2", "child end 2",
                              "parent end 2", "other ended 2"}));
  EXPECT_TRUE(parent.done());
  EXPECT_TRUE(watcher.done());
}

TEST_F(Routines, StopOnDeactivateOrDestroyButNotOnDisable) {
  RoutineHandle h = host->StartRoutine(host->Forever());
  host->enabled(false);
  rt.RunFrames(3);
  // One tick from the start and one for each of the three frames.
  EXPECT_EQ(host->ticks, 4);  // a disabled behaviour's routines keep running
  EXPECT_TRUE(h.running());
  host->enabled(true);

  host->gameObject()->SetActive(false);
  // Checked with no frame in between: deactivating stops the routine at once.
  EXPECT_TRUE(h.stopped());
  host->gameObject()->SetActive(true);
  rt.RunFrames(3);
  EXPECT_EQ(host->ticks, 4);  // not resumed by reactivation

  SceneObject* parent = SceneObject::Create("Parent");
  auto* child = SceneObject::Create("Child", parent->transform())->AddComponent<Host>();
  child->trace = &trace;
  RoutineHandle viaParent = child->StartRoutine(child->Forever());
  // The child itself is never switched off; losing its active parent is enough.
  parent->SetActive(false);
  EXPECT_TRUE(viaParent.stopped());

  parent->SetActive(true);
  RoutineHandle beforeDestroy = child->StartRoutine(child->Forever());
  Destroy(parent);
  // Destroy is followed by a frame before the check, and the handle must stay readable after its
  // object is gone.
  rt.Step();
  EXPECT_TRUE(beforeDestroy.stopped());
}

TEST_F(Routines, ARoutineRunningAnotherObjectsMemberStopsWithThatObject) {
  auto other = [this](const char* name) {
    Host* h = SceneObject::Create(name)->AddComponent<Host>();
    h->trace = &trace;
    return h;
  };
  Host* a = other("A");
  Host* b = other("B");
  Host* c = other("C");
  Host* d = other("D");
  RoutineHandle direct = host->StartRoutine(a->Forever());        // a's member, started on host
  RoutineHandle nested = host->StartRoutine(host->Visit(b, 100));  // b's member nested in host's
  // With one frame to wait, c's part ends in frame 1 and the outer body in frame 2, before c is
  // destroyed.
  RoutineHandle finished = host->StartRoutine(host->Visit(c, 1));  // c's part ends before c goes
  RoutineHandle waiting = host->StartRoutine(d->WaitTicks(1000));  // a predicate over d
  rt.RunFrames(2);
  EXPECT_TRUE(direct.running() && nested.running() && waiting.running());
  // One tick at the start and one in each of two frames, driven by host although the counter is
  // a's.
  EXPECT_EQ(a->ticks, 3);
  EXPECT_EQ(direct.state()->members.size(), 1u);
  // host stays alive, so its own lifetime cannot be what ends these routines; the runtime has to
  // follow the objects whose members are running.
  for (Host* h : {a, b, c, d}) Destroy(h->gameObject());
  rt.RunFrames(3);  // under the address sanitizer, any resume into a freed object is reported
  EXPECT_TRUE(direct.stopped());
  EXPECT_TRUE(nested.stopped());
  EXPECT_TRUE(waiting.stopped());
  // Done and not stopped, because it had already finished when c went away.
  EXPECT_TRUE(finished.done());
  // The one line comes from the visit to c; the visit to b was still inside its 100 frames.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "visit end"), 1);
  // Destroying only the component does the same.
  Host* e = SceneObject::Create("E")->AddComponent<Host>();
  RoutineHandle component = host->StartRoutine(e->Forever());
  DestroyImmediate(e);
  rt.Step();
  EXPECT_TRUE(component.stopped());
}

TEST_F(Routines, StopRoutineStopAllAndStartingOnAnInactiveObject) {
  RoutineHandle a = host->StartRoutine(host->Forever());
  RoutineHandle b = host->StartRoutine(host->Frames(100));
  host->StopRoutine(a);
  EXPECT_TRUE(a.stopped());
  EXPECT_TRUE(b.running());
  host->StopAllRoutines();
  EXPECT_TRUE(b.stopped());
  // Kept as a baseline, so the next check proves that no stopped routine ticks again.
  int ticks = host->ticks;
  rt.RunFrames(2);
  EXPECT_EQ(host->ticks, ticks);

  trace.clear();
  RoutineHandle self = host->StartRoutine(host->StopsItself());
  rt.RunFrames(2);
  EXPECT_TRUE(self.stopped());
  EXPECT_EQ(Waits(), Strings{"before"});

  host->gameObject()->SetActive(false);
  // Must exist before StartRoutine is called, so that the message is caught.
  LogCapture log;
  // A refused start still returns a handle, already in the stopped state, so callers can query it.
  RoutineHandle refused = host->StartRoutine(host->Forever());
  EXPECT_TRUE(refused.stopped());
  EXPECT_TRUE(log.Contains("inactive"));
}

TEST_F(Routines, AnExceptionStopsTheRoutineWithALog) {
  LogCapture log;
  RoutineHandle h = host->StartRoutine(host->Throws());
  // The throw comes in the first frame; the second shows that the loop carries on after it.
  rt.RunFrames(2);
  EXPECT_TRUE(h.stopped());
  EXPECT_TRUE(log.Contains("boom"));
}

}  // namespace
