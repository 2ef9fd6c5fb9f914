// Lists paged in memory: a page from the offset, at most the limit long, and the token of the
// next page only while rows remain.
#include <gtest/gtest.h>

#include "services/backend/op_util.h"

namespace {

using svc::backend::Json;
using svc::backend::PageOf;

struct PageCase {
  int64_t offset, limit;
  std::vector<int> items;
  const char* next;
};

TEST(Paging, APageOfFiveRows) {
  std::vector<Json> rows;
  for (int i = 0; i < 5; ++i) rows.push_back(i);
  for (const PageCase& c : std::vector<PageCase>{{0, 2, {0, 1}, "2"},
                                                 {2, 2, {2, 3}, "4"},
                                                 {4, 2, {4}, ""},
                                                 {0, 5, {0, 1, 2, 3, 4}, ""},
                                                 {7, 3, {}, ""}}) {
    Json page = PageOf(rows, c.offset, c.limit);
    std::vector<int> got;
    for (const Json& j : page["Items"]) got.push_back(j.get<int>());
    EXPECT_EQ(got, c.items) << "offset " << c.offset << " limit " << c.limit;
    EXPECT_EQ(page["NextPageToken"], c.next) << "offset " << c.offset << " limit " << c.limit;
  }
}

}  // namespace
