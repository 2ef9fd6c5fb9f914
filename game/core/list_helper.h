#pragma once
// List_Helper: the weighted lottery, lotteries of several picks, shuffle, identity search and
// resize that every subsystem uses on small lists, with the designer-filled weight pairs.
// Every draw goes through the shared engine::Random, so a seed replays the same picks.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <ranges>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/math/random.h"
#include "game/core/id_generator.h"

// Designer-filled weight pairs.
struct NameWeight {
  std::string value;
  float weight = 0.0f;
  friend bool operator==(const NameWeight&, const NameWeight&) = default;
  void VisitFields(engine::FieldVisitor& v) { v("value", value)("weight", weight); }
};

struct ObjectWeight {
  engine::Ref<engine::Object> value;
  float weight = 0.0f;
  friend bool operator==(const ObjectWeight& a, const ObjectWeight& b) {
    return a.value == b.value && a.weight == b.weight;
  }
  void VisitFields(engine::FieldVisitor& v) { v("value", value)("weight", weight); }
};

namespace list_helper_detail {
// Handles compare by what they point at; for them "the very same object" is handle equality.
template <class T>
struct IsHandle : std::is_pointer<T> {};
template <class T>
struct IsHandle<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsHandle<engine::Ref<T>> : std::true_type {};
template <class T>
concept Handle = IsHandle<std::remove_cvref_t<T>>::value;
}  // namespace list_helper_detail

class List_Helper {
 public:
  // One weighted draw: r uniform in [0, total]; entries are walked in order subtracting their
  // weights, and the first that takes r below 0 is drawn; the last entry when none does (r on
  // the total exactly, or every weight 0). An empty sequence gives a value-initialised T (none).
  template <std::ranges::forward_range Seq, class Getter>
  static std::ranges::range_value_t<Seq> Lottery(const Seq& list, Getter weightGetter) {
    using T = std::ranges::range_value_t<Seq>;
    if (std::ranges::empty(list)) return T{};
    double sum = 0.0;
    for (const auto& e : list) sum += static_cast<double>(weightGetter(e));
    float r = engine::Random::Range(0.0f, static_cast<float>(sum));
    const T* last = nullptr;
    for (const auto& e : list) {
      r -= static_cast<float>(weightGetter(e));
      if (r < 0.0f) return e;
      last = std::addressof(e);
    }
    return *last;
  }

  // The same over weight pairs (NameWeight, ObjectWeight): the drawn entry.
  template <class W>
    requires requires(const W& w) { w.weight; }
  static W Lottery(const std::vector<W>& weights) {
    return Lottery(weights, [](const W& w) { return w.weight; });
  }

  // Up to takeCount draws. With sameEexcluded every entry equal to a drawn one leaves the
  // remaining list, so the result is distinct and may be shorter than takeCount.
  template <std::ranges::forward_range Seq, class Getter>
  static std::vector<std::ranges::range_value_t<Seq>> TakeLottery(const Seq& list, Getter weightGetter,
                                                                 int takeCount, bool sameEexcluded) {
    using T = std::ranges::range_value_t<Seq>;
    std::vector<T> remaining(std::ranges::begin(list), std::ranges::end(list));
    std::vector<T> result;
    for (int i = 0; i < takeCount; ++i) {
      if (remaining.empty()) break;
      T drawn = Lottery(remaining, weightGetter);
      if (sameEexcluded) std::erase(remaining, drawn);
      result.push_back(std::move(drawn));
    }
    return result;
  }

  // The same entries in random order: each is sorted on a fresh random 128-bit id drawn in
  // list order. The input is not changed.
  template <std::ranges::forward_range Seq>
  static std::vector<std::ranges::range_value_t<Seq>> Shuffle(const Seq& list) {
    using T = std::ranges::range_value_t<Seq>;
    std::vector<std::pair<IdGenerator::Uuid, std::size_t>> keys;
    std::vector<T> items(std::ranges::begin(list), std::ranges::end(list));
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) keys.emplace_back(IdGenerator::NewUuid(), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> out;
    out.reserve(items.size());
    for (const auto& k : keys) out.push_back(std::move(items[k.second]));
    return out;
  }

  // Position of the first entry that is the very same object as `element`: for handles
  // (pointers, Ref) the same target; for plain values the same storage (a reference into the
  // list). -1 when there is none.
  template <std::ranges::forward_range Seq, class T>
  static int IndexOf(const Seq& list, const T& element) {
    int i = 0;
    for (const auto& e : list) {
      if constexpr (list_helper_detail::Handle<T>) {
        if (e == element) return i;
      } else {
        if (std::addressof(e) == std::addressof(element)) return i;
      }
      ++i;
    }
    return -1;
  }

  // Equal count: nothing; smaller: entries from newSize on are removed; larger: default
  // entries are appended. A negative size empties the list.
  template <class T>
  static void Resize(std::vector<T>& list, int newSize) {
    list.resize(newSize > 0 ? static_cast<std::size_t>(newSize) : 0);
  }

  // A new array of the entries whose value is `value`: despite its name it keeps the
  // matching entries, not the others.
  static std::vector<NameWeight> Remove(const std::vector<NameWeight>& weights, const std::string& value);
  static std::vector<NameWeight> Clone(const std::vector<NameWeight>& weights) { return weights; }
  // The first entry named `value`, or an empty entry (no value, weight 0).
  static NameWeight Find(const std::vector<NameWeight>& weights, const std::string& value);
};

struct NameWeightList {
  std::vector<NameWeight> weights;
  std::string Lottery() const { return List_Helper::Lottery(weights).value; }
  void VisitFields(engine::FieldVisitor& v) { v("weights", weights); }
};

struct ObjectWeightList {
  std::vector<ObjectWeight> weights;
  engine::Ref<engine::Object> Lottery() const { return List_Helper::Lottery(weights).value; }
  void VisitFields(engine::FieldVisitor& v) { v("weights", weights); }
};
