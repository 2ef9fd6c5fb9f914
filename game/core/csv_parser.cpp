/*
 * Walks the text line by line through a small state machine that gathers characters into value_,
 * values into row_ and rows into result_. The state lasts from one line to the next, which lets a
 * quoted value span several lines. Finish has to run after the last line, as it stores whatever is
 * still being gathered.
 */
#include "game/core/csv_parser.h"

// The lines are views into the text, which must outlive them. A final line break adds no empty
// line: "a\r\nb\n" gives a and b, while "a\n\nb" gives an empty line in the middle.
std::vector<std::string_view> CsvParser::SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(text.substr(start, i - start));
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

CsvParser::Result CsvParser::Read(std::string_view text) { return ReadLines(SplitLines(text)); }

CsvParser::Result CsvParser::ReadLines(const std::vector<std::string_view>& lines,
                                       std::size_t firstLine) {
  CsvParser parser;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    parser.line_ = firstLine + n;
    if (parser.state_ == State::LineStartState) parser.rowLine_ = parser.line_;
    for (char c : lines[n]) {
      if (c == '"') {
        parser.Quote();
      } else if (c == ',') {
        parser.Comma();
      } else {
        parser.Other(c);
      }
    }
    parser.EndOfLine();
  }
  parser.Finish();
  return std::move(parser.result_);
}

void CsvParser::EndValue() {
  row_.push_back(std::move(value_));
  value_.clear();
}

void CsvParser::EndRow() {
  result_.rows.push_back(std::move(row_));
  result_.rowLines.push_back(rowLine_);
  row_.clear();
}

void CsvParser::Quote() {
  switch (state_) {
    case State::LineStartState:
    case State::ValueStartState:
      state_ = State::QuotedValueState;
      break;
    case State::ValueState:
      value_.push_back('"');
      break;
    case State::QuotedValueState:
      state_ = State::QuoteState;
      break;
    case State::QuoteState:
      // Two quotes in a row inside a quoted value stand for one: "a""b" is read as a"b.
      value_.push_back('"');
      state_ = State::QuotedValueState;
      break;
  }
}

void CsvParser::Comma() {
  switch (state_) {
    case State::LineStartState:
    case State::ValueStartState:
    case State::ValueState:
    case State::QuoteState:
      EndValue();
      state_ = State::ValueStartState;
      break;
    case State::QuotedValueState:
      value_.push_back(',');
      break;
  }
}

void CsvParser::Other(char c) {
  value_.push_back(c);
  switch (state_) {
    case State::LineStartState:
    case State::ValueStartState:
      state_ = State::ValueState;
      break;
    case State::ValueState:
    case State::QuotedValueState:
      break;
    case State::QuoteState:
      // Text after a closing quote joins the value, which goes on as a quoted one.
      state_ = State::QuotedValueState;
      break;
  }
}

void CsvParser::EndOfLine() {
  switch (state_) {
    case State::LineStartState:
      EndRow();  // a blank line: a row without cells
      break;
    case State::ValueStartState:
    case State::ValueState:
    case State::QuoteState:
      // A line that ends in a comma still gets its last, empty value: "a," gives two.
      EndValue();
      EndRow();
      state_ = State::LineStartState;
      break;
    case State::QuotedValueState:
      value_ += "\r\n";  // the value continues on the next line
      break;
  }
}

void CsvParser::Finish() {
  // The line reported is where the row began. The unfinished value is still kept, with the line
  // break that EndOfLine added.
  if (state_ == State::QuotedValueState) result_.unterminatedQuoteLine = rowLine_;
  if (!value_.empty()) EndValue();
  if (!row_.empty()) EndRow();
}

CsvParser::Grid CsvParser2::Parse(std::string_view text) { return CsvParser::Read(text).rows; }
