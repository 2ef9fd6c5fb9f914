#include "services/net/lobby_filter.h"

namespace svc::net {

namespace {

bool IsKeyStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsKeyChar(char c) { return IsKeyStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWs(char c) { return c == ' ' || c == '\t'; }
bool IsStringByte(char c) { return c != '"' && static_cast<uint8_t>(c) >= 0x20; }

bool ValidKey(std::string_view k) {
  if (k.empty() || k.size() > LobbyFilter::kMaxKey || !IsKeyStart(k[0])) return false;
  for (char c : k)
    if (!IsKeyChar(c)) return false;
  return true;
}

bool ValidLiteral(std::string_view s) {
  if (s.size() > LobbyFilter::kMaxString) return false;
  for (char c : s)
    if (!IsStringByte(c)) return false;
  return true;
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  bool Run(LobbyFilter& out) {
    if (s_.size() > LobbyFilter::kMaxBytes) return Fail("filter longer than 512 bytes");
    SkipWs();
    if (AtEnd()) return true;  // empty: every room
    for (;;) {
      FilterTerm t;
      if (!Term(t, 0)) return false;
      if (out.terms().size() >= LobbyFilter::kMaxTerms) return Fail("more than 16 terms");
      out.Add(std::move(t));
      const size_t ws = SkipWs();
      if (AtEnd()) return true;
      if (ws == 0 || !Keyword("AND")) return Fail("expected AND");
      if (SkipWs() == 0) return Fail("expected space after AND");
    }
  }

  const std::string& error() const { return error_; }

 private:
  bool AtEnd() const { return pos_ >= s_.size(); }
  char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }

  bool Fail(const std::string& what) {
    if (error_.empty()) error_ = what + " at offset " + std::to_string(pos_);
    return false;
  }

  size_t SkipWs() {
    size_t n = 0;
    while (!AtEnd() && IsWs(s_[pos_])) ++pos_, ++n;
    return n;
  }

  // Consumes an upper-case keyword that is not the start of a longer word.
  bool Keyword(std::string_view kw) {
    if (s_.substr(pos_, kw.size()) != kw) return false;
    const size_t after = pos_ + kw.size();
    if (after < s_.size() && IsKeyChar(s_[after])) return false;
    pos_ = after;
    return true;
  }

  bool Term(FilterTerm& t, int depth) {
    if (Peek() == '(') {
      if (depth + 1 > LobbyFilter::kMaxParens) return Fail("more than 4 levels of parentheses");
      ++pos_;
      SkipWs();
      if (!Term(t, depth + 1)) return false;
      SkipWs();
      if (Peek() != ')') return Fail("expected )");
      ++pos_;
      return true;
    }
    if (!Key(t.key)) return false;
    const size_t ws = SkipWs();
    if (Peek() == '=') {
      ++pos_;
      SkipWs();
      if (Peek() == '"') {
        t.op = FilterTerm::Op::EqString;
        return String(t.text);
      }
      t.op = FilterTerm::Op::EqInt;
      return Int(t.lo);
    }
    if (ws > 0 && Keyword("BETWEEN")) {
      t.op = FilterTerm::Op::Between;
      if (SkipWs() == 0) return Fail("expected space after BETWEEN");
      if (!Int(t.lo)) return false;
      if (SkipWs() == 0 || !Keyword("AND")) return Fail("expected AND in BETWEEN");
      if (SkipWs() == 0) return Fail("expected space after AND");
      return Int(t.hi);
    }
    return Fail("expected = or BETWEEN");
  }

  bool Key(std::string& key) {
    if (!IsKeyStart(Peek())) return Fail("expected a key");
    const size_t start = pos_;
    while (!AtEnd() && IsKeyChar(s_[pos_])) ++pos_;
    if (pos_ - start > LobbyFilter::kMaxKey) return Fail("key longer than 32 bytes");
    key.assign(s_.substr(start, pos_ - start));
    return true;
  }

  bool String(std::string& out) {
    ++pos_;  // opening quote
    const size_t start = pos_;
    while (!AtEnd() && IsStringByte(s_[pos_])) ++pos_;
    if (Peek() != '"') return Fail("unterminated or invalid string");
    if (pos_ - start > LobbyFilter::kMaxString) return Fail("string longer than 64 bytes");
    out.assign(s_.substr(start, pos_ - start));
    ++pos_;
    return true;
  }

  bool Int(int32_t& out) {
    bool neg = false;
    if (Peek() == '-') neg = true, ++pos_;
    const size_t start = pos_;
    int64_t v = 0;
    while (!AtEnd() && IsDigit(s_[pos_]) && pos_ - start < 10) v = v * 10 + (s_[pos_++] - '0');
    if (pos_ == start) return Fail("expected an integer");
    if (neg) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return Fail("integer outside int32");
    out = static_cast<int32_t>(v);
    return true;
  }

  std::string_view s_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

std::optional<LobbyFilter> LobbyFilter::Parse(std::string_view text, std::string* error) {
  LobbyFilter f;
  Parser p(text);
  if (!p.Run(f)) {
    if (error) *error = p.error();
    return std::nullopt;
  }
  return f;
}

LobbyFilter& LobbyFilter::Equals(std::string key, std::string value) {
  FilterTerm t;
  t.op = FilterTerm::Op::EqString;
  t.key = std::move(key);
  t.text = std::move(value);
  terms_.push_back(std::move(t));
  return *this;
}

LobbyFilter& LobbyFilter::Equals(std::string key, int32_t value) {
  FilterTerm t;
  t.op = FilterTerm::Op::EqInt;
  t.key = std::move(key);
  t.lo = value;
  terms_.push_back(std::move(t));
  return *this;
}

LobbyFilter& LobbyFilter::Between(std::string key, int32_t lo, int32_t hi) {
  FilterTerm t;
  t.op = FilterTerm::Op::Between;
  t.key = std::move(key);
  t.lo = lo;
  t.hi = hi;
  terms_.push_back(std::move(t));
  return *this;
}

bool LobbyFilter::Valid(std::string* error) const {
  auto fail = [&](std::string what) {
    if (error) *error = std::move(what);
    return false;
  };
  if (terms_.size() > kMaxTerms) return fail("more than 16 terms");
  for (const FilterTerm& t : terms_) {
    if (!ValidKey(t.key)) return fail("invalid key");
    if (t.op == FilterTerm::Op::EqString && !ValidLiteral(t.text)) return fail("invalid string literal");
    if (t.op != FilterTerm::Op::EqString && !t.text.empty()) return fail("text on an integer term");
    if (t.op != FilterTerm::Op::Between && t.hi != 0) return fail("upper bound on a non-range term");
  }
  if (ToString().size() > kMaxBytes) return fail("filter longer than 512 bytes");
  return true;
}

bool LobbyFilter::Matches(const PropertyMap& listed) const {
  for (const FilterTerm& t : terms_) {
    const Value* v = listed.Find(t.key);
    if (!v) return false;
    switch (t.op) {
      case FilterTerm::Op::EqString:
        if (!v->string() || *v->string() != t.text) return false;
        break;
      case FilterTerm::Op::EqInt: {
        auto i = v->AsInteger();
        if (!i || *i != t.lo) return false;
        break;
      }
      case FilterTerm::Op::Between: {
        auto i = v->AsInteger();
        if (!i || *i < t.lo || *i > t.hi) return false;
        break;
      }
    }
  }
  return true;
}

bool LobbyFilter::RequiresString(std::string_view key, std::string_view value) const {
  for (const FilterTerm& t : terms_)
    if (t.op == FilterTerm::Op::EqString && t.key == key && t.text == value) return true;
  return false;
}

std::string LobbyFilter::ToString() const {
  std::string s;
  for (size_t i = 0; i < terms_.size(); ++i) {
    const FilterTerm& t = terms_[i];
    if (i) s += " AND ";
    s += t.key;
    switch (t.op) {
      case FilterTerm::Op::EqString: s += "=\"" + t.text + "\""; break;
      case FilterTerm::Op::EqInt: s += "=" + std::to_string(t.lo); break;
      case FilterTerm::Op::Between:
        s += " BETWEEN " + std::to_string(t.lo) + " AND " + std::to_string(t.hi);
        break;
    }
  }
  return s;
}

}  // namespace svc::net
