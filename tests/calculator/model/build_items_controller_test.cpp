// The build-item catalogue: edits shown at once and written whole, bad edits ignored, and the
// panels' order and search.
#include "calculator_fixture.h"

#include "calculator/model/build_items_controller.h"
#include "sync/build_items_repository.h"
#include "sync/firebase_paths.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace test;

// Items leave out the last argument and so have an empty child order. The order is stored as
// given, even when an id in it has no node, and the sample catalogue relies on that.
BuildMenuItem node(const QString &id, BuildMenuItemType type, const QString &name,
                   std::vector<QString> children = {}) {
  return {.id = id, .type = type, .name = name, .childOrder = std::move(children)};
}

// Groups g1 "Interior paint" {i1 Primer, i2 Roller}, g2 "Framing" {i3 Paint brush, i4 Studs},
// g3 "Electrical" {i5 Wire}; the root order lacks g3 and names an item and a missing id.
BuildItemDoc sampleCatalogue() {
  BuildItemDoc doc = BuildItemDoc::empty();
  using T = BuildMenuItemType;
  // Each node is keyed by its own id, in groups and items alike, so a group's children are found
  // through childOrder alone. The "nope" in g2 has no node and must drop out wherever children are
  // listed.
  for (const BuildMenuItem &n :
       {node("g1", T::group, "Interior paint", {"i1", "i2"}), node("i1", T::item, "Primer"),
        node("i2", T::item, "Roller"), node("g2", T::group, "Framing", {"i3", "nope", "i4"}),
        node("i3", T::item, "Paint brush"), node("i4", T::item, "Studs"),
        node("g3", T::group, "Electrical", {"i5"}), node("i5", T::item, "Wire")})
    doc.items.set(n.id, n);
  // Readers have to skip i1 and "missing" and still find g3, so the groups come out as g2, g1, g3.
  doc.rootOrder = {"g2", "i1", "missing", "g1"};
  return doc;
}

std::vector<QString> ids(const std::vector<BuildMenuItem> &nodes) {
  std::vector<QString> out;
  for (const BuildMenuItem &n : nodes)
    out.push_back(n.id);
  return out;
}

class BuildItemsTest : public CalculatorTest {
protected:
  // Returns once the state has left loading, which shown() depends on. Passing std::nullopt builds
  // the controller for a signed-out user.
  std::unique_ptr<BuildItemsController> loaded(std::optional<QString> user) {
    auto controller = std::make_unique<BuildItemsController>(user, repository, clock);
    EXPECT_TRUE(waitUntil([&] { return !controller->state().isLoading(); }));
    return controller;
  }
  // Reads the server again on each call, so it can be polled inside waitUntil while a save is
  // still on its way.
  BuildItemDoc cloudCatalogue() {
    return BuildItemDoc::fromMap(serverDocument(FirebasePaths::userBuildItemsDoc(uid)));
  }
  // Dereferences the state's value unchecked, so call it only after loaded(). The reference points
  // into the controller's state; a test that compares across an edit takes a copy first.
  const BuildItemDoc &shown(BuildItemsController &controller) {
    return *controller.state().value();
  }

  BuildItemsRepository repository{*app};
};

TEST_F(BuildItemsTest, SignedOutTheCatalogueIsEmptyAndNeverWritten) {
  auto controller = loaded(std::nullopt);
  controller->addGroup("Tiles");
  // The one node is the group just added: signed out, an edit still shows, but no document appears
  // at the user's path.
  ASSERT_EQ(shown(*controller).items.size(), 1u);
  EXPECT_TRUE(serverDocument(FirebasePaths::userBuildItemsDoc(uid)).is_null());
}

TEST_F(BuildItemsTest, FirstLoadCreatesTheCatalogueAndEditsReachTheCloudInOrder) {
  auto controller = loaded(uid);
  ASSERT_TRUE(controller->state().hasData());
  // No edit has been made yet, so the document found here comes from the load itself.
  EXPECT_FALSE(serverDocument(FirebasePaths::userBuildItemsDoc(uid)).is_null());

  // The spaces around the name are trimmed; the stored group is checked below as "Tiles".
  controller->addGroup("  Tiles ");
  // The controller makes up the id, so it is read back from the root order, where the new group is
  // the only entry.
  const QString group = shown(*controller).rootOrder.at(0);
  controller->addItem(group, "Grout", 2.5, -1);
  // Nothing happens for a blank name, an unknown group or a wrong kind of node.
  const BuildItemDoc before = shown(*controller);
  controller->addGroup("   ");
  controller->addItem("nope", "Grout", 1, 1);
  // The parent id here belongs to the item Grout. It exists but is not a group, so nothing may be
  // added under it.
  controller->addItem(shown(*controller).items.find(group)->childOrder.at(0), "Inner", 1, 1);
  controller->renameNode(group, " ");
  EXPECT_EQ(shown(*controller), before);

  const QString item = before.items.find(group)->childOrder.at(0);
  // An emptied name keeps the old one; absent rates keep theirs.
  controller->updateItem(item, "  ", std::nullopt, 4);
  const BuildMenuItem edited = *shown(*controller).items.find(item);
  EXPECT_EQ(edited.name, "Grout");
  EXPECT_EQ(edited.cost, 2.5);
  EXPECT_EQ(edited.markup, 4);
  // `before` was taken ahead of the four ignored calls, so a step of exactly one shows that only
  // updateItem counted as an edit.
  EXPECT_EQ(shown(*controller).version, before.version + 1);

  // Edits show at once while the save follows later. The version is stored with the rest of the
  // document, so once it matches, the names and rates can be compared too.
  ASSERT_TRUE(waitUntil([&] { return cloudCatalogue().version == shown(*controller).version; }));
  const BuildItemDoc stored = cloudCatalogue();
  EXPECT_EQ(stored.items.find(group)->name, "Tiles");
  EXPECT_EQ(*stored.items.find(item), edited);
}

TEST_F(BuildItemsTest, ReorderAndDeleteKeepTheTreeWhole) {
  // Seeded before the controller exists, so its first load finds this catalogue and does not start
  // from an empty one.
  runTask(repository.upsertBuildItems(uid, sampleCatalogue()));
  auto controller = loaded(uid);
  const int64_t version = shown(*controller).version;

  // Omitted groups follow in their previous order; items and missing ids are ignored.
  controller->reorderRoot({"g3", "i5", "ghost"});
  EXPECT_EQ(shown(*controller).rootOrder, (std::vector<QString>{"g3", "g2", "g1"}));
  // g3 already leads and the omitted g2 and g1 keep their order, so the result equals the present
  // order and the version stays at one step.
  controller->reorderRoot({"g3"});
  EXPECT_EQ(shown(*controller).version, version + 1);

  // g1 is a group and the second i4 a duplicate, so only i4 is taken. The omitted i3 follows it,
  // and the old "nope" is gone.
  controller->reorderChildren("g2", {"i4", "g1", "i4"});
  EXPECT_EQ(shown(*controller).items.find("g2")->childOrder, (std::vector<QString>{"i4", "i3"}));

  // Deleting a group takes its child items with it, so i1 must leave the map along with g1.
  controller->deleteGroup("g1");
  EXPECT_FALSE(shown(*controller).items.contains("i1"));
  EXPECT_FALSE(shown(*controller).items.contains("g1"));
  controller->deleteItem("g2", "i3");
  EXPECT_EQ(shown(*controller).items.find("g2")->childOrder, (std::vector<QString>{"i4"}));
  // Four edits changed something: one root reorder, one child reorder, a group deletion and an
  // item deletion. The repeated root reorder adds no step.
  ASSERT_TRUE(waitUntil([&] { return cloudCatalogue().version == version + 4; }));
  EXPECT_EQ(cloudCatalogue().rootOrder, (std::vector<QString>{"g3", "g2"}));
}

TEST(BuildItemDisplay, OrderAndSearch) {
  const BuildItemDoc doc = sampleCatalogue();
  EXPECT_EQ(ids(orderedBuildItemGroups(doc)), (std::vector<QString>{"g2", "g1", "g3"}));
  EXPECT_EQ(ids(orderedBuildItemChildren(doc, *doc.items.find("g2"))),
            (std::vector<QString>{"i3", "i4"}));

  struct Case {
    const char *query;
    std::vector<std::pair<QString, std::vector<QString>>> expected;
  };
  // The query is trimmed and case is ignored. "Interior paint" matches by its own name, so g1
  // keeps both children, though neither Primer nor Roller contains the word. "Framing" matches
  // only through Paint brush, so g2 shows i3 alone. Groups with no match drop out.
  const Case cases[] = {
      {"", {{"g2", {"i3", "i4"}}, {"g1", {"i1", "i2"}}, {"g3", {"i5"}}}},
      {"  PAINT ", {{"g2", {"i3"}}, {"g1", {"i1", "i2"}}}},
      {"wire", {{"g3", {"i5"}}}},
      {"zzz", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.query);
    std::vector<std::pair<QString, std::vector<QString>>> got;
    for (const BuildItemGroupDisplay &display : buildItemGroupDisplays(doc, c.query))
      got.emplace_back(display.group.id, ids(display.children));
    EXPECT_EQ(got, c.expected);
  }
}

} // namespace
} // namespace tavrin
