/*
 * Checks the sidebar's decisions as plain functions of their arguments: which page opens by
 * itself, which rows are expanded, whose measurements a row lists and whether a page lacks a
 * source. Each test is a table whose rows give the inputs and the expected answer, and the row's
 * name is printed on failure. No canvas or session is needed.
 */
#include "canvas/model/canvas_sidebar_rules.h"
#include "measurement_fixtures.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Both ids matter, because the rules compare the project as well as the page.
ProjectPage sidebarPage(const QString &uid, const QString &projectId,
                 std::vector<CanvasMeasurement> measurements = {}) {
  ProjectPage made;
  made.uid = uid;
  made.projectUID = projectId;
  made.measurements = std::move(measurements);
  return made;
}

// An open page blocks the automatic opening only if its uid and its project both match a listed
// page. With p2 open from project b, p1 of project a still opens. While the list is loading
// nothing opens, even if pages are already shown.
TEST(FirstPageToOpen, OpensTheFirstListedPageUnlessOneOfTheProjectsPagesIsOpen) {
  const std::vector<ProjectPage> listed{sidebarPage("p1", "a"), sidebarPage("p2", "a")};
  struct Case {
    const char *name;
    ProjectPagesState state;
    std::optional<ProjectPage> open;
    QString expected; // empty: nothing opens
  };
  const Case cases[] = {
      {"list loading", {listed, true}, std::nullopt, ""},
      {"list empty", {{}, false}, std::nullopt, ""},
      {"no open page", {listed, false}, std::nullopt, "p1"},
      {"open page of this project", {listed, false}, sidebarPage("p2", "a"), ""},
      {"open page of another project", {listed, false}, sidebarPage("p2", "b"), "p1"},
      {"open page gone from the list", {listed, false}, sidebarPage("p9", "a"), "p1"},
      {"refreshing with pages shown", {listed, true}, sidebarPage("p9", "b"), ""},
  };
  for (const Case &row : cases) {
    const auto opened = firstPageToOpen(row.state, "a", row.open);
    // No page is turned into an empty string so that both outcomes fit one comparison.
    EXPECT_EQ(opened ? opened->uid : QString(), row.expected) << row.name;
  }
}

// The old set survives only while the project stays the same. With p3 expanded and p2 open, the
// result is p2 and p3, but after a change of project it is p2 alone. An open page of a foreign
// project is ignored in favour of the first listed page, and with no pages nothing is added.
TEST(SidebarExpandedPages, KeepsTheSetWithinAProjectAndAlwaysHoldsTheOpenOrFirstPage) {
  const std::vector<ProjectPage> pages{sidebarPage("p1", "a"), sidebarPage("p2", "a"), sidebarPage("p3", "a")};
  struct Case {
    const char *name;
    std::optional<ProjectPage> active;
    std::set<QString> expanded;
    std::vector<ProjectPage> pages;
    std::optional<QString> expandedProject;
    std::set<QString> expected;
  };
  const Case cases[] = {
      {"same project keeps and adds the open page", sidebarPage("p2", "a"), {"p3"}, pages, "a",
       {"p2", "p3"}},
      {"another project resets to the open page", sidebarPage("p2", "a"), {"p3"}, pages, "b", {"p2"}},
      {"first build resets", sidebarPage("p3", "a"), {"p1"}, pages, std::nullopt, {"p3"}},
      {"another project's open page gives the first page", sidebarPage("x9", "b"), {}, pages, "a",
       {"p1"}},
      {"no open page gives the first page", std::nullopt, {"p3"}, pages, "a", {"p1", "p3"}},
      {"no pages and no open page add nothing", std::nullopt, {"p3"}, {}, "a", {"p3"}},
      {"no pages after a project change give none", sidebarPage("x9", "b"), {"p3"}, {}, "b", {}},
  };
  for (const Case &row : cases)
    EXPECT_EQ(nextCanvasSidebarExpandedPageIds(row.active, row.expanded, row.pages,
                                               row.expandedProject, "a"),
              row.expected)
        << row.name;
}

TEST(SidebarMeasurements, TheRowsOwnElseTheOpenPagesLiveOnesElseNone) {
  const CanvasMeasurement line = test::linearRun({{0, 0}, {10, 0}});
  // Only the number of measurements is compared, so the sources are given different sizes: 1 means
  // the row's own and 2 means the open page's.
  CanvasMeasurement other = line;
  other.uid = "other";
  struct Case {
    const char *name;
    std::optional<ProjectPage> active;
    ProjectPage row;
    std::size_t expected;
  };
  const Case cases[] = {
      {"own measurements win", sidebarPage("p1", "a", {other, other}), sidebarPage("p1", "a", {line}), 1},
      {"open page's live ones", sidebarPage("p1", "a", {other, other}), sidebarPage("p1", "a"), 2},
      {"open page of another project", sidebarPage("p1", "b", {other}), sidebarPage("p1", "a"), 0},
      {"another open page", sidebarPage("p2", "a", {other}), sidebarPage("p1", "a"), 0},
      {"no open page", std::nullopt, sidebarPage("p1", "a"), 0},
  };
  for (const Case &row : cases)
    EXPECT_EQ(resolveCanvasSidebarMeasurements(row.active, row.row).size(), row.expected)
        << row.name;
}

TEST(MissingSource, ALocalFileOrAServerCopyIsASource) {
  // The file is deleted together with this object, so it has to live until the last case has run.
  QTemporaryFile file;
  // The file gets its name on opening, and the cases below read that name.
  ASSERT_TRUE(file.open());
  struct Case {
    const char *name;
    QString local;
    QString server;
    bool missing;
  };
  // A local path counts only if it names an existing file, so a folder doesn't, and blanks around
  // the path are ignored. A server path counts as soon as it is more than blanks, even when the
  // local file is gone.
  const Case cases[] = {
      {"nothing", "", "", true},
      {"blanks", "  ", " \t", true},
      {"local file gone", "/no/such/file.png", "", true},
      {"local file exists", file.fileName(), "", false},
      {"local file with blanks around", "  " + file.fileName() + " ", "", false},
      {"local path is a folder", QFileInfo(file.fileName()).absolutePath(), "", true},
      {"server copy only", "", "users/u/p.pdf", false},
      {"local gone, server copy", "/no/such/file.png", "users/u/p.pdf", false},
  };
  for (const Case &row : cases) {
    ProjectPage made = sidebarPage("p1", "a");
    made.localPath = row.local;
    made.serverPath = row.server;
    EXPECT_EQ(isMissingSource(made), row.missing) << row.name;
  }
}

} // namespace
