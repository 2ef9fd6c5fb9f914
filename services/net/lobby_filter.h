#pragma once
// LobbyFilter: the room-listing filter, read by our own recursive-descent parser. The grammar
// has only AND-ed terms (equality on a string or integer, inclusive BETWEEN), no escapes and no
// operators beyond that, so a filter can only narrow a listing; text pasted into a literal can
// never widen it. Filters also travel as terms (built in code, e.g. around a party code) so a
// value is compared by the server rather than spliced into text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/net/value.h"

namespace svc::net {

struct FilterTerm {
  enum class Op : uint8_t { EqString = 0, EqInt = 1, Between = 2 };
  Op op = Op::EqString;
  std::string key;
  std::string text;  // EqString
  int32_t lo = 0;    // EqInt (the value) and Between
  int32_t hi = 0;    // Between
  friend bool operator==(const FilterTerm&, const FilterTerm&) = default;
};

class LobbyFilter {
 public:
  static constexpr size_t kMaxBytes = 512;
  static constexpr size_t kMaxTerms = 16;
  static constexpr int kMaxParens = 4;
  static constexpr size_t kMaxKey = 32;
  static constexpr size_t kMaxString = 64;

  // Parses filter text; on failure returns empty and, if asked, says what and where.
  static std::optional<LobbyFilter> Parse(std::string_view text, std::string* error = nullptr);

  LobbyFilter& Equals(std::string key, std::string value);
  LobbyFilter& Equals(std::string key, int32_t value);
  LobbyFilter& Between(std::string key, int32_t lo, int32_t hi);
  void Add(FilterTerm term) { terms_.push_back(std::move(term)); }

  // Within the grammar's limits (keys, literals, term count, printed length). A filter built in
  // code or received as terms is checked with this before use.
  bool Valid(std::string* error = nullptr) const;
  // Every term holds on the given (listed) properties. An empty filter matches every room.
  bool Matches(const PropertyMap& listed) const;
  // The filter names `key = "value"`.
  bool RequiresString(std::string_view key, std::string_view value) const;
  // Canonical text: `k="s"`, `k=5`, `k BETWEEN 0 AND 2`, joined by " AND ". Never longer than
  // any text that parses to the same terms, so print and parse again always agree.
  std::string ToString() const;

  const std::vector<FilterTerm>& terms() const { return terms_; }
  bool empty() const { return terms_.empty(); }
  friend bool operator==(const LobbyFilter&, const LobbyFilter&) = default;

 private:
  std::vector<FilterTerm> terms_;
};

}  // namespace svc::net
