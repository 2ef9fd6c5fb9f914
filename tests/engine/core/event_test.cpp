// Event: identity of member handlers, tokens, and changes made while invoking.
#include <gtest/gtest.h>

#include "test_components.h"

using namespace engine;

namespace {

// Adds, removes and invokes handlers on Event and checks which of them ran, through counters and
// call lists that the handlers write to. A member handler is identified by object and method
// together, a callable by the token Add returns. Later tests change or destroy the event from
// inside a running handler, and the last ones destroy components that own handlers, with a Runtime
// set up before the first object.
struct Counter {
  int a = 0, b = 0;
  void OnA(int v) { a += v; }
  void OnB(int v) { b += v; }
};

TEST(EventTest, MemberHandlersAreRemovedByExactIdentity) {
  Event<int> e;
  Counter x, y;
  e.Add(&x, &Counter::OnA);
  e.Add(&x, &Counter::OnB);
  e.Add(&y, &Counter::OnA);
  e.Add(&y, &Counter::OnA);  // twice: needs two removes
  EXPECT_EQ(e.count(), 4u);

  EXPECT_TRUE(e.Remove(&x, &Counter::OnB));
  EXPECT_FALSE(e.Remove(&x, &Counter::OnB));
  // One Remove takes out one registration: y.OnA was added twice, so one is left and Invoke(1)
  // brings y.a to 1, not 2.
  EXPECT_TRUE(e.Remove(&y, &Counter::OnA));
  e.Invoke(1);
  EXPECT_EQ(x.a, 1);
  EXPECT_EQ(x.b, 0);
  EXPECT_EQ(y.a, 1);
  EXPECT_TRUE(e.Contains(&y, &Counter::OnA));
  EXPECT_FALSE(e.Remove(&x, &Counter::OnB));
}

TEST(EventTest, LambdaTokens) {
  Event<> e;
  int n = 0;
  EventToken t1 = e.Add([&] { n += 1; });
  EventToken t2 = e.Add([&] { n += 10; });
  EXPECT_NE(t1, t2);
  e();
  EXPECT_TRUE(e.Remove(t1));
  EXPECT_FALSE(e.Remove(t1));
  e();
  // The first call adds 1 + 10, the second only 10 because t1 is gone: 21.
  EXPECT_EQ(n, 21);
  e.Clear();
  e();
  EXPECT_EQ(n, 21);
  EXPECT_TRUE(e.empty());
}

TEST(EventTest, ChangesDuringInvokeAreSafe) {
  Event<> e;
  std::vector<std::string> calls;
  // Declared ahead of the first handler, which captures it by reference and so reads the token
  // assigned further down.
  EventToken later;
  e.Add([&] {
    calls.push_back("first");
    e.Remove(later);                                  // removed before its turn: not called
    e.Add([&] { calls.push_back("added"); });         // runs from the next invoke
  });
  later = e.Add([&] { calls.push_back("later"); });
  e.Add([&] { calls.push_back("last"); });
  e.Invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "last"}));
  calls.clear();
  e.Invoke();
  // The handler added during this second invoke waits in its turn, so "added" appears once.
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "last", "added"}));

  Event<> clearing;
  int after = 0;
  clearing.Add([&] { clearing.Clear(); });
  clearing.Add([&] { ++after; });
  clearing.Invoke();
  EXPECT_EQ(after, 0);
}

TEST(EventTest, OwnerDestroyedByAHandlerDoesNotCrash) {
  auto holder = std::make_unique<Event<>>();
  int n = 0;
  // The handler frees the Event whose Invoke is still on the stack; the second handler must not
  // run after that.
  holder->Add([&] { holder.reset(); });
  holder->Add([&] { ++n; });
  holder->Invoke();
  EXPECT_EQ(n, 0);
  EXPECT_EQ(holder, nullptr);
}

class Listener : public Behaviour {
 public:
  int got = 0;
  void On(int v) { got += v; }
};

TEST(EventTest, DestroyedComponentHandlersAreSkipped) {
  Runtime rt;
  Event<int> e;
  auto* l1 = SceneObject::Create("L1")->AddComponent<Listener>();
  auto* l2 = SceneObject::Create("L2")->AddComponent<Listener>();
  e.Add(l1, &Listener::On);
  e.Add(l2, &Listener::On);
  DestroyImmediate(l1->gameObject());
  // The count drops at the destruction itself, with no invoke needed to clear the entry.
  EXPECT_EQ(e.count(), 1u);
  e.Invoke(5);
  EXPECT_EQ(l2->got, 5);
}

TEST(EventTest, ALambdaBoundToAnObjectGoesWithIt) {
  Runtime rt;
  Event<int> e;
  auto* gone = SceneObject::Create("Gone")->AddComponent<Listener>();
  auto* kept = SceneObject::Create("Kept")->AddComponent<Listener>();
  // Raw captures: the sanitizer build sees any call into the freed listener.
  e.Add(gone, [gone](int v) { gone->got += v; });
  e.Add(kept, [kept](int v) { kept->got += v; });
  // The factor 100 tells the two kept handlers apart: one call of each gives 1 + 100.
  e.Add(kept, [kept](int v) { kept->got += 100 * v; });
  EXPECT_EQ(e.count(), 3u);
  DestroyImmediate(gone->gameObject());
  EXPECT_EQ(e.count(), 2u);
  e.Invoke(1);
  EXPECT_EQ(kept->got, 101);
  e.RemoveAll(kept);  // bound callables are removed with the owner's member handlers
  e.Invoke(1);
  EXPECT_EQ(kept->got, 101);
  EXPECT_TRUE(e.empty());
}

}  // namespace
