/*
 * Checks how the gate turns the project and page ids of a route into one of three results:
 * loading, an error text, or a project with its page. The fakes keep what the lists know apart
 * from what a fetch would find, and they count fetches. The gate answers evaluate() at once and
 * leaves fetches and writes to the selection to the event loop, so the tests alternate between
 * evaluating and processing events, as frames would.
 */
#include "app/model/canvas_project_gate_model.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>

namespace tavrin {
namespace {

using Kind = CanvasProjectGateModel::Kind;

Project project(const QString &id) {
  Project p;
  p.uid = id;
  p.name = "Project " + id;
  return p;
}

// `count` is what the page claims to have and `measurements` how many it carries. Giving 5 and 0
// makes an incomplete page, 5 and 5 a complete one.
ProjectPage page(const QString &projectId, const QString &id, int64_t count, int measurements) {
  ProjectPage p;
  p.uid = id;
  p.projectUID = projectId;
  p.measurementsCount = count;
  p.measurements.resize(measurements);
  return p;
}

// `listed` stands for the loaded list and `remote` for the store behind it; an id in neither is a
// missing project.
struct FakeProjects : ProjectLookup {
  std::map<QString, Project> listed, remote;
  bool loading = false;
  int fetches = 0;
  std::optional<Project> listedProject(const QString &id) const override {
    const auto it = listed.find(id);
    return it == listed.end() ? std::nullopt : std::optional<Project>(it->second);
  }
  bool isListLoading() const override { return loading; }
  // The id is taken by value, so the coroutine holds its own copy.
  QCoro::Task<std::optional<Project>> fetchProjectById(QString id) override {
    ++fetches;
    const auto it = remote.find(id);
    co_return it == remote.end() ? std::nullopt : std::optional<Project>(it->second);
  }
};

// Pages are keyed by page id alone and the project id is ignored, so a test must not use one page
// id for two projects.
struct FakePages : PageLookup {
  std::map<QString, ProjectPage> listed, remote;
  bool loading = false;
  int fetches = 0;
  std::optional<ProjectPage> listedPage(const QString &, const QString &id) const override {
    const auto it = listed.find(id);
    return it == listed.end() ? std::nullopt : std::optional<ProjectPage>(it->second);
  }
  bool isListLoading(const QString &) const override { return loading; }
  QCoro::Task<std::optional<ProjectPage>> fetchPageById(QString, QString id) override {
    ++fetches;
    const auto it = remote.find(id);
    co_return it == remote.end() ? std::nullopt : std::optional<ProjectPage>(it->second);
  }
  // Stores the page before the signal goes out, so a listener that looks it up at once finds the
  // new one.
  void upsertPageInState(const QString &, const ProjectPage &p) override {
    listed[p.uid] = p;
    emit changed();
  }
};

struct FakeSelection : ActiveSelection {
  std::optional<Project> project;
  std::optional<ProjectPage> activePageValue;
  // Starts at a value other than -1, so that a reset by the gate can be seen.
  int index = 3;
  std::optional<Project> activeProject() const override { return project; }
  std::optional<ProjectPage> activePage() const override { return activePageValue; }
  int currentPageIndex() const override { return index; }
  void setActiveProject(const Project &p) override { project = p; }
  void setActivePage(const std::optional<ProjectPage> &p) override { activePageValue = p; }
  void setCurrentPageIndex(int i) override { index = i; }
};

class CanvasProjectGateModelTest : public ::testing::Test {
protected:
  // Runs the event loop once, so the result may still be loading; settle() carries on from there.
  CanvasProjectGateModel::Result open(CanvasGateArgs args) {
    gate.setArgs(std::move(args));
    QCoreApplication::processEvents();
    return gate.evaluate();
  }
  // Evaluates and lets the queued work run, as frames would.
  CanvasProjectGateModel::Result settle() {
    // Several rounds are needed because one step can lead to the next, such as a fetched project
    // and then its page. Work queued by the closing evaluate stays pending until events run again.
    for (int frame = 0; frame < 3; ++frame) {
      gate.evaluate();
      QCoreApplication::processEvents();
    }
    return gate.evaluate();
  }

  FakeProjects projects;
  FakePages pages;
  FakeSelection selection;
  // Declared last because it is built on the three fakes; it is also destroyed before them.
  CanvasProjectGateModel gate{projects, pages, selection};
};

TEST_F(CanvasProjectGateModelTest, ErrorTexts) {
  struct Case {
    CanvasGateArgs args;
    const char *error;
  };
  // Only p1 is known, so the last two cases get past the project and fail on the page.
  projects.listed["p1"] = project("p1");
  const Case cases[] = {
      {{std::nullopt, "g"}, "Invalid project link."},
      {{QString(""), "g"}, "Invalid project link."},
      {{QString("missing"), "g"}, "Project not found or access denied."},
      {{QString("p1"), std::nullopt}, "Invalid page link."},
      {{QString("p1"), QString("gone")}, "Page not found or access denied."},
  };
  // All cases go through the same gate, so new arguments must also clear the error of the case
  // before.
  for (const Case &c : cases) {
    open(c.args);
    const auto result = settle();
    EXPECT_EQ(result.kind, Kind::error) << c.error;
    EXPECT_EQ(result.error, c.error);
  }
}

TEST_F(CanvasProjectGateModelTest, CalculatorOpensWithoutAPageAndClearsAnotherProjectsPage) {
  // Known to the store but not to the list, so opening it takes exactly one fetch.
  projects.remote["p1"] = project("p1");
  // Belongs to another project; left active, it would be paired with p1.
  selection.activePageValue = page("other", "g0", 0, 0);
  CanvasGateArgs args{QString("p1"), std::nullopt};
  // Without this flag the missing page id would end in "Invalid page link."
  args.pageOptional = true;
  gate.setArgs(args);
  const auto result = settle();
  EXPECT_EQ(projects.fetches, 1);
  ASSERT_EQ(result.kind, Kind::ready);
  EXPECT_EQ(result.project->uid, "p1");
  EXPECT_FALSE(result.page);
  EXPECT_EQ(selection.project->uid, "p1");
  EXPECT_FALSE(selection.activePageValue);
  EXPECT_EQ(selection.index, -1);
}

TEST_F(CanvasProjectGateModelTest, IncompletePageIsFetchedOnceAndReplacedInTheList) {
  projects.listed["p1"] = project("p1");
  // Claims five measurements and carries none, which is what makes the gate fetch the full page.
  pages.listed["g"] = page("p1", "g", 5, 0);
  pages.remote["g"] = page("p1", "g", 5, 5);
  open({QString("p1"), QString("g")});
  auto result = settle();
  EXPECT_EQ(pages.fetches, 1);
  ASSERT_EQ(result.kind, Kind::ready);
  EXPECT_EQ(result.page->measurements.size(), 5u);
  EXPECT_EQ(selection.activePageValue->uid, "g");

  // Stored incomplete for good: still one fetch, however often the screen is built.
  pages.listed["g"] = page("p1", "g", 5, 0);
  pages.remote["g"] = page("p1", "g", 5, 0);
  selection.activePageValue.reset();
  // Opening another page first makes the return to g a fresh opening, not a repeat of the same
  // arguments.
  open({QString("p1"), QString("h")});
  open({QString("p1"), QString("g")});
  settle();
  // Counted only now, because the detour to h and the return may each fetch; what matters is that
  // later frames add none.
  const int fetchesAfterReopen = pages.fetches;
  settle();
  settle();
  EXPECT_EQ(pages.fetches, fetchesAfterReopen);
  // The page still lacks its five measurements, yet it is shown, since fetching again would bring
  // the same.
  EXPECT_EQ(gate.evaluate().kind, Kind::ready);
}

// A preview or the page a navigation hands over carries no measurements and may report none;
// shown as the page, the next save would delete the stored ones.
TEST_F(CanvasProjectGateModelTest, OnlyTheStoredPageIsShownNeverAStandIn) {
  // With a count of 0 and no measurements it agrees with itself, so comparing the two numbers
  // cannot expose it; only its source tells it from the stored page.
  const ProjectPage standIn = page("p1", "g", 0, 0);
  const ProjectPage stored = page("p1", "g", 2, 2);
  struct Case {
    const char *name;
    bool preview, handedOver, listLoading;
  };
  const Case cases[] = {
      {"preview while the list loads", true, false, true},
      {"page handed over, list loading", false, true, true},
      {"page handed over, list loaded without it", false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // These hide the fixture's members of the same names, so each case starts with fresh fakes and
    // a fresh gate.
    FakeProjects projects;
    FakePages pages;
    FakeSelection selection;
    CanvasProjectGateModel gate{projects, pages, selection};
    Project p = project("p1");
    if (c.preview)
      p.pagesPreview = {standIn};
    projects.listed["p1"] = p;
    pages.loading = c.listLoading;
    pages.remote["g"] = stored;
    CanvasGateArgs args{QString("p1"), QString("g")};
    if (c.handedOver) {
      args.initialPage = standIn;
      selection.activePageValue = standIn; // as a tap on a project card does
    }
    gate.setArgs(args);
    for (int frame = 0; frame < 4; ++frame) {
      const auto result = gate.evaluate();
      if (result.kind == Kind::ready)
        EXPECT_EQ(result.page->measurements.size(), 2u) << "frame " << frame;
      QCoreApplication::processEvents();
    }
    const auto result = gate.evaluate();
    ASSERT_EQ(result.kind, Kind::ready);
    EXPECT_EQ(result.page->measurements.size(), 2u);
    // The selection is written from the event loop, so it can be read only after this.
    QCoreApplication::processEvents();
    ASSERT_TRUE(selection.activePageValue);
    EXPECT_EQ(selection.activePageValue->measurements.size(), 2u);
  }
}

// A page the store does not hold yet may come with the page list: it is looked for again once
// the list has loaded, and only then reported missing.
TEST_F(CanvasProjectGateModelTest, APageMissingWhileTheListLoadsIsLookedForAgain) {
  projects.listed["p1"] = project("p1");
  pages.loading = true;
  open({QString("p1"), QString("g")});
  // The fetch found nothing, but with the list still loading that is not yet an error.
  EXPECT_EQ(settle().kind, Kind::loading);
  EXPECT_EQ(pages.fetches, 1);
  // No signal is sent here; the gate notices the finished list when it is next evaluated.
  pages.loading = false;
  pages.remote["g"] = page("p1", "g", 1, 1);
  const auto result = settle();
  ASSERT_EQ(result.kind, Kind::ready);
  EXPECT_EQ(pages.fetches, 2);
  EXPECT_EQ(result.page->measurements.size(), 1u);
}

TEST_F(CanvasProjectGateModelTest, LoadsWhileTheProjectListLoads) {
  projects.loading = true;
  EXPECT_EQ(open({QString("p2"), QString("g")}).kind, Kind::loading);
  // With the list loaded and p2 neither in it nor in the store, waiting turns into the error.
  projects.loading = false;
  EXPECT_EQ(settle().error, "Project not found or access denied.");
}

TEST_F(CanvasProjectGateModelTest, InitialObjectsWinAndTheActiveCompletePageIsPreferred) {
  const Project p = project("p9");
  selection.project = p;
  // The active page carries both of its measurements while the listed one below has none, so
  // taking the listed page would lead to a fetch.
  selection.activePageValue = page("p9", "g", 2, 2);
  CanvasGateArgs args{QString("p9"), QString("g")};
  // p9 is in no list, so without the handed-over project it would have to be fetched.
  args.initialProject = p;
  pages.listed["g"] = page("p9", "g", 2, 0);
  gate.setArgs(args);
  // Evaluated before any event has run: everything needed is at hand, so the first frame must be
  // ready.
  const auto result = gate.evaluate();
  ASSERT_EQ(result.kind, Kind::ready);
  EXPECT_EQ(result.page->measurements.size(), 2u);
  // Gives a wrongly queued fetch the chance to run before the counters are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(pages.fetches, 0);
  EXPECT_EQ(projects.fetches, 0);
}

// The routed page is handed to the selection once; a page the screen switches to afterwards
// stays open while the gate evaluates again.
TEST_F(CanvasProjectGateModelTest, ThePageTheScreenSwitchedToIsNotSwitchedBack) {
  projects.listed["p1"] = project("p1");
  // Zero claimed and zero carried counts as complete, so both pages can be used as listed.
  pages.listed["g1"] = page("p1", "g1", 0, 0);
  pages.listed["g2"] = page("p1", "g2", 0, 0);
  CanvasGateArgs args{QString("p1"), QString("g1")};
  args.initialPage = pages.listed["g1"];
  open(args);
  settle();
  ASSERT_TRUE(selection.activePageValue);
  EXPECT_EQ(selection.activePageValue->uid, "g1");
  // The route still names g1. Writing the routed page on each evaluation would undo this switch.
  selection.setActivePage(pages.listed["g2"]);
  settle();
  EXPECT_EQ(selection.activePageValue->uid, "g2");
}

} // namespace
} // namespace tavrin
