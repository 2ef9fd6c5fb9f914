#pragma once
// The comma-separated reader behind the localisation tables: a small state machine fed one
// character (quote, comma, other) or end of line at a time. Cells are never trimmed, rows may
// differ in length, and a quoted value may run over several lines.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CsvParser {
 public:
  using Row = std::vector<std::string>;
  using Grid = std::vector<Row>;

  enum class State {
    LineStartState = 0,    // start of a row; the initial state
    ValueStartState = 1,   // after a comma
    ValueState = 2,        // inside an unquoted value
    QuotedValueState = 3,  // inside quotes
    QuoteState = 4,        // a quote seen inside quotes
  };

  // A grid with the 1-based source line each row started on, and the start line of the row
  // whose quoted value never closed (0 when every quote was closed), so loaders can say where.
  struct Result {
    Grid rows;
    std::vector<std::size_t> rowLines;
    std::size_t unterminatedQuoteLine = 0;
  };

  // Line breaks are CR LF, a lone LF or a lone CR; a break at the very end starts no line.
  static std::vector<std::string_view> SplitLines(std::string_view text);

  static Result Read(std::string_view text);
  // The same over lines already split; `firstLine` is the 1-based number of lines[0].
  static Result ReadLines(const std::vector<std::string_view>& lines, std::size_t firstLine = 1);

 private:
  void Quote();
  void Comma();
  void Other(char c);
  void EndOfLine();
  void EndValue();
  void EndRow();
  void Finish();

  State state_ = State::LineStartState;
  std::string value_;
  Row row_;
  std::size_t line_ = 0;
  std::size_t rowLine_ = 0;
  Result result_;
};

class CsvParser2 {
 public:
  // The grid of rows and cells of a text.
  static CsvParser::Grid Parse(std::string_view text);
};
