/*
 * Checks how CSV text is cut into rows and cells, edge cases included. Each row of a table of
 * texts and expected grids runs as its own test through CsvParser2::Parse. A separate test covers
 * what CsvParser::Read reports beside the rows: the line each row starts on and the line of an
 * unclosed quote.
 */
#include "game/core/csv_parser.h"

#include <gtest/gtest.h>

namespace {

using Grid = CsvParser::Grid;

struct CsvCase {
  const char* name;
  const char* text;
  Grid expected;
};

class CsvParserCases : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvParserCases, Parses) {
  EXPECT_EQ(CsvParser2::Parse(GetParam().text), GetParam().expected) << GetParam().name;
}

// Line breaks inside quotes come out as CRLF whatever they were, and an unclosed quote adds one
// after its last line too.
INSTANTIATE_TEST_SUITE_P(
    Reader, CsvParserCases,
    ::testing::Values(
        CsvCase{"quotes inside and around", "a,\"b,\"\"c\"\"\",d", {{"a", "b,\"c\"", "d"}}},
        CsvCase{"trailing comma gives an empty cell", "a,b,", {{"a", "b", ""}}},
        CsvCase{"quoted value over two lines", "k,\"one\ntwo\"\nx,y", {{"k", "one\r\ntwo"}, {"x", "y"}}},
        CsvCase{"line breaks CRLF, LF and CR", "a\r\nb\nc\rd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        CsvCase{"final line break starts no row", "a,b\n", {{"a", "b"}}},
        CsvCase{"blank line is a row without cells", "a\n\nb", {{"a"}, {}, {"b"}}},
        CsvCase{"cells are not trimmed", " a , b ", {{" a ", " b "}}},
        CsvCase{"quote inside an unquoted value stays", "ab\"c,d", {{"ab\"c", "d"}}},
        CsvCase{"text after a closing quote continues the value", "\"ab\"cd,e\"f\",g",
                {{"abcd,ef", "g"}}},
        CsvCase{"leading comma gives an empty first cell", ",a", {{"", "a"}}},
        CsvCase{"unterminated quote runs to the end", "a,\"bc\nd", {{"a", "bc\r\nd\r\n"}}},
        CsvCase{"rows may differ in length", "a,b,c\nd", {{"a", "b", "c"}, {"d"}}},
        CsvCase{"empty text", "", {}},
        CsvCase{"multi-byte text passes through", "key,\xE3\x81\x82\xE3\x81\x84",
                {{"key", "\xE3\x81\x82\xE3\x81\x84"}}}),
    [](const auto& info) {
      // Test names allow only letters, digits and underscores, so "empty text" becomes
      // "empty_text". The cast matters because isalnum is undefined for negative values.
      std::string n = info.param.name;
      for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

TEST(CsvParser, ReportsRowLinesAndUnterminatedQuotes) {
  const auto result = CsvParser::Read("h1,h2\nk1,\"multi\nline\"\nk2,\"open\nk3,x");
  ASSERT_EQ(result.rows.size(), 3u);
  EXPECT_EQ(result.rowLines, (std::vector<std::size_t>{1, 2, 4}));
  EXPECT_EQ(result.unterminatedQuoteLine, 4u);
  EXPECT_EQ(CsvParser::Read("a,\"b\"\n").unterminatedQuoteLine, 0u);
}

}  // namespace
