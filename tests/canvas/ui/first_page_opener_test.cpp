/*
 * Checks the choice of a page to open on entering a project: the first listed one, unless the list
 * is loading or empty, or a listed page of this project is already open.
 */
#include "canvas/ui/first_page_opener.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

ProjectPage page(const QString &uid, const QString &projectId) {
  ProjectPage made;
  made.uid = uid;
  made.projectUID = projectId;
  return made;
}

TEST(FirstPageToOpen, OpensTheFirstListedPageUnlessOneOfTheProjectsPagesIsOpen) {
  const std::vector<ProjectPage> listed{page("p1", "a"), page("p2", "a")};
  struct Case {
    const char *name;
    ProjectPagesState state;
    std::optional<ProjectPage> open;
    QString expected; // empty: nothing opens
  };
  // An open page counts only when both uid and project match the list: p2 under project b and p9
  // under project a each still lead to p1. A loading list opens nothing even when it already holds
  // pages.
  const Case cases[] = {
      {"list loading", {listed, true}, std::nullopt, ""},
      {"list empty", {{}, false}, std::nullopt, ""},
      {"no open page", {listed, false}, std::nullopt, "p1"},
      {"open page of this project", {listed, false}, page("p2", "a"), ""},
      {"open page of another project", {listed, false}, page("p2", "b"), "p1"},
      {"open page gone from the list", {listed, false}, page("p9", "a"), "p1"},
      {"refreshing with pages shown", {listed, true}, page("p9", "b"), ""},
  };
  for (const Case &row : cases) {
    const auto opened = firstPageToOpen(row.state, "a", row.open);
    EXPECT_EQ(opened ? opened->uid : QString(), row.expected) << row.name;
  }
}

} // namespace
