/*
 * Decides which injected faults hit a call. FaultRuleFromJson turns JSON into a rule, Add stores
 * it with its own counters and random generator, and Match tests the rules in the order they were
 * added and returns plain hits for the caller to carry out. A mutex guards the list, since Match
 * also changes the counters and generators.
 */
#include "services/backend/faults.h"

#include <array>

namespace svc::backend {

bool GlobMatch(std::string_view p, std::string_view t) {
  // Iterative '*' matcher with backtracking to the last star.
  std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ti;
    } else if (star != std::string_view::npos) {
      // Mismatch after a star: let the star swallow one more character and retry from just behind
      // it. For "a*c" on "abbc", mark goes from 1 to 2 to 3, where c meets c.
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Trailing stars were skipped because they can match nothing; other leftover pattern characters
  // mean no match.
  return pi == p.size();
}

std::optional<FaultKind> FaultKindFromName(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, FaultKind>, 11> kNames = {{
      {"Delay", FaultKind::Delay},
      {"DropAnswer", FaultKind::DropAnswer},
      {"DropRequest", FaultKind::DropRequest},
      {"NetworkFailure", FaultKind::NetworkFailure},
      {"LostAnswer", FaultKind::LostAnswer},
      {"ServerFailure", FaultKind::ServerFailure},
      {"Declared", FaultKind::Declared},
      {"JobStatus", FaultKind::JobStatus},
      {"PushDelay", FaultKind::PushDelay},
      {"PushDrop", FaultKind::PushDrop},
      {"PushDisconnect", FaultKind::PushDisconnect},
  }};
  for (auto& [n, k] : kNames)
    if (n == name) return k;
  return std::nullopt;
}

// Absent keys keep the defaults of FaultRule. One unknown or mistyped key rejects the whole rule,
// so a misspelt "userId" cannot turn it into a rule for all users. A negative seed counts as
// mistyped.
std::optional<FaultRule> FaultRuleFromJson(const Json& j, std::string* why) {
  auto fail = [&](const char* w) -> std::optional<FaultRule> {
    if (why) *why = w;
    return std::nullopt;
  };
  if (!j.is_object()) return fail("a rule is an object");
  FaultRule r;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const Json& v = it.value();
    if (k == "operation" && v.is_string()) r.operation = v.get<std::string>();
    else if (k == "userId" && v.is_string()) r.userId = v.get<std::string>();
    else if (k == "fromNth" && v.is_number_integer()) r.fromNth = v.get<int>();
    else if (k == "count" && v.is_number_integer()) r.count = v.get<int>();
    else if (k == "probability" && v.is_number()) r.probability = v.get<double>();
    else if (k == "seed" && v.is_number_unsigned()) r.seed = v.get<uint64_t>();
    else if (k == "seconds" && v.is_number()) r.seconds = v.get<double>();
    else if (k == "status" && v.is_number_integer()) r.status = v.get<int>();
    else if (k == "kind" && v.is_string()) {
      auto kind = FaultKindFromName(v.get<std::string>());
      if (!kind) return fail("unknown fault kind");
      r.kind = *kind;
    } else if (k == "code" && v.is_string()) {
      auto code = ErrorCodeFromName(v.get<std::string>());
      if (!code) return fail("unknown error code");
      r.code = *code;
    } else {
      return fail("unknown or mistyped rule key");
    }
  }
  return r;
}

int Faults::Add(const FaultRule& rule) {
  std::lock_guard lock(mutex_);
  // Seeding per rule keeps its rolls independent of the other rules.
  Entry e{nextId_++, rule, 0, 0, std::mt19937_64(rule.seed)};
  rules_.push_back(std::move(e));
  return rules_.back().id;
}

void Faults::Clear() {
  std::lock_guard lock(mutex_);
  // nextId_ is left alone, so ids handed out earlier are not reused.
  rules_.clear();
}

std::vector<FaultHit> Faults::Match(std::string_view operation, std::string_view userId) {
  std::vector<FaultHit> hits;
  std::lock_guard lock(mutex_);
  for (auto& e : rules_) {
    if (!GlobMatch(e.rule.operation, operation)) continue;
    if (!e.rule.userId.empty() && e.rule.userId != userId) continue;
    // Counted before the tests below: with fromNth 3, count 2 and probability 1, matches 1 and 2
    // pass by, 3 and 4 hit, and from the fifth on applied has reached 2.
    ++e.matches;
    if (e.matches < e.rule.fromNth) continue;
    if (e.rule.count >= 0 && e.applied >= e.rule.count) continue;
    // A failed roll leaves applied unchanged, so count limits hits and not attempts.
    if (e.rule.probability < 1.0) {
      double roll = std::uniform_real_distribution<double>(0.0, 1.0)(e.rng);
      if (roll >= e.rule.probability) continue;
    }
    ++e.applied;
    hits.push_back({e.rule.kind, e.rule.seconds, e.rule.code, e.rule.status});
  }
  return hits;
}

}  // namespace svc::backend
