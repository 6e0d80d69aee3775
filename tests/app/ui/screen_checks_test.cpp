// The shared screen checks on small widgets whose faults are known, and the pieces they rely
// on: painted controls read as named, pressable items, and restyling that follows the theme.
#include "app/ui/accessible_press.h"
#include "app/ui/app_theme.h"
#include "screen_checks.h"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// Only the disc carries colour: the pixmap is cleared to transparent first, so the window shows
// through around it and a white disc on a white window has nothing to stand out against.
QPixmap square(QColor color) {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setBrush(color);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(2, 2, 16, 16);
  return pixmap;
}

// A white window holding `child`, grabbed.
QStringList faultsOf(QWidget *child) {
  // The layout gives the child to this window, which lives on the stack, so the child is deleted
  // on return. Callers must pass a fresh heap widget each time and not touch it afterwards; the
  // faults come back as plain strings.
  QWidget window;
  window.resize(300, 120);
  window.setStyleSheet("background: white;");
  (new QVBoxLayout(&window))->addWidget(child);
  window.show();
  // Rendering comes after showing and settling, since both the grab and the fault check read the
  // child where the layout has put it.
  settleScreen();
  return contrastFaults(window, renderScreen(window));
}

TEST(ScreenChecks, ContrastIsWcagsRatio) {
  // Worked out, black on white is (1 + 0.05) / (0 + 0.05) = 21, the largest ratio there is, and
  // two equal colours give 1, the smallest.
  EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
  EXPECT_NEAR(contrastRatio(QColor(0x767676), Qt::white), 4.54, 0.01);
  // Swapping ink and background must not change the ratio, because the lighter of the two goes on
  // top whichever argument it is.
  EXPECT_NEAR(contrastRatio(Qt::white, QColor(0x0F83FF)),
              contrastRatio(QColor(0x0F83FF), Qt::white), 1e-9);
}

TEST(ScreenChecks, ReadableOnShadesAnInkOnlyAsFarAsNeeded) {
  // Two pairs already reach 4.5 : 1 and must come back untouched: 333333 on white (about 12.6) and
  // 00B839 on the dark ground (about 6.2). The others fall short, such as 0F83FF on white at about
  // 3.7, and must be shaded until they pass.
  const struct {
    QRgb ink, behind;
  } cases[] = {{0xFF0F83FF, 0xFFFFFFFF}, {0xFFFF8800, 0xFFFFF1E0}, {0xFFFFFFFF, 0xFFFFFFFF},
               {0xFF333333, 0xFF1A1F28}, {0xFF00B839, 0xFF1A1F28}, {0xFF333333, 0xFFFFFFFF}};
  for (const auto &c : cases) {
    const QColor ink = QColor::fromRgba(c.ink), behind = QColor::fromRgba(c.behind);
    const QColor shaded = readableOn(ink, behind);
    EXPECT_GE(contrastRatio(shaded, behind), 4.5) << ink.name().toStdString();
    if (contrastRatio(ink, behind) >= 4.5)
      EXPECT_EQ(shaded, ink) << ink.name().toStdString();
  }
}

TEST(ScreenChecks, TextsBelowWcagAaFailLargeTextNeedsLess) {
  // The ink 8E8E8E appears three times with different verdicts, so size and weight alone decide
  // there. F9F9F9 at 36 px bold shows the other side: large text has a lower limit, but about 1.05
  // : 1 misses that too.
  const struct {
    QRgb ink;
    int size, weight;
    bool fault;
  } cases[] = {
      {0xFFFFFFFF, 16, 400, true},                               // white on white
      {0xFFF9F9F9, 36, 700, true},                               // nearly
      {0xFFA3A3A3, 14, 400, true},                               // 2.5 : 1
      {0xFF767676, 14, 400, false},                              // 4.54 : 1
      {0xFF333333, 12, 400, false}, {0xFF8E8E8E, 14, 400, true}, // 3.3 : 1
      {0xFF8E8E8E, 24, 400, false},                              // large text needs 3 : 1
      {0xFF8E8E8E, 19, 700, false},                              // so does bold from 18.66 px
  };
  for (const auto &c : cases) {
    auto *label = new QLabel("Readable?");
    label->setFont(appFont(c.size, c.weight));
    // The sheet sets nothing but the colour, so the size and weight from setFont stay in force.
    // QColor::name() gives #rrggbb, a form style sheets accept.
    label->setStyleSheet(QString("color: %1;").arg(QColor::fromRgba(c.ink).name()));
    const QStringList faults = faultsOf(label);
    EXPECT_EQ(!faults.isEmpty(), c.fault) << QColor::fromRgba(c.ink).name().toStdString() << " "
                                          << c.size << " " << faults.join("; ").toStdString();
  }
}

TEST(ScreenChecks, AnIconInItsBackgroundsColourFails) {
  for (const auto &[color, fault] :
       {std::pair{QColor(Qt::white), true}, std::pair{QColor(0xFFFCFCFC), true},
        std::pair{QColor(0xFF333333), false}}) {
    auto *icon = new QLabel;
    icon->setPixmap(square(color));
    EXPECT_EQ(!faultsOf(icon).isEmpty(), fault) << color.name().toStdString();
    auto *button = new QToolButton;
    // An auto-raised button draws no raised panel while the mouse is elsewhere, so the icon is
    // judged against the white window and should get the same verdict as the bare label above.
    button->setAutoRaise(true);
    button->setIcon(square(color));
    button->setAccessibleName("Do");
    EXPECT_EQ(!faultsOf(button).isEmpty(), fault) << color.name().toStdString();
  }
}

TEST(ScreenChecks, ADisabledOrHiddenTextIsNotChecked) {
  // White on white is a sure fault for an enabled, visible label, so an empty list here can only
  // mean that the label was skipped.
  auto *label = new QLabel("Inactive");
  label->setStyleSheet("color: white;");
  label->setEnabled(false);
  EXPECT_TRUE(faultsOf(label).isEmpty());
  auto *hidden = new QLabel("Hidden");
  hidden->setStyleSheet("color: white;");
  // An explicit hide() outlasts the window's show(), which shows just those children that were not
  // hidden by hand.
  hidden->hide();
  EXPECT_TRUE(faultsOf(hidden).isEmpty());
}

// A painted widget that takes taps itself.
class Painted : public QWidget {
public:
  // The pointing hand is the sole hint that this widget is a control: it has no name, role or
  // press action until a test adds them.
  Painted() {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(120, 40);
  }
};

TEST(ScreenChecks, UnnamedControlsAndPaintedOnesWithoutAPressFail) {
  // Lives outside the loop because the press callback holds a reference to it. Only the named
  // round presses, so it ends at exactly 1.
  int presses = 0;
  for (const bool named : {false, true}) {
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *icon = new QToolButton;
    icon->setIcon(square(Qt::black));
    column->addWidget(icon);
    auto *painted = new Painted;
    column->addWidget(painted);
    if (named) {
      icon->setAccessibleName("Close");
      makeAccessiblePress(painted, "Upload PDF", [&presses] { ++presses; });
    }
    window.show();
    const QStringList faults = accessibilityFaults(window);
    // Unnamed, the tool button and the painted widget give one fault each; naming the first and
    // giving the second an accessible press clears both.
    EXPECT_EQ(faults.size(), named ? 0 : 2) << faults.join("; ").toStdString();
    if (!named)
      continue;
    QAccessibleInterface *item = QAccessible::queryAccessibleInterface(painted);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(QAccessible::Name), "Upload PDF");
    EXPECT_EQ(item->role(), QAccessible::Button);
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);
  }
}

// Two tabs painted in `ink`, told to assistive technology as page tabs.
class PaintedTabs : public QWidget {
public:
  explicit PaintedTabs(QColor ink) : m_ink(ink) {
    setFixedSize(200, 40);
    // The item rectangles repeat those used in paintEvent. Change them together, or the contrast
    // check would look at a place where the label is not drawn.
    makeAccessibleItems(
        this, "Tabs",
        [] {
          return std::vector<AccessibleItem>{{"All", QRect(0, 0, 100, 40), [] {}, true},
                                             {"Completed", QRect(100, 0, 100, 40), [] {}, false}};
        },
        QAccessible::PageTab);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setPen(m_ink);
    painter.drawText(QRect(0, 0, 100, 40), Qt::AlignCenter, "All");
    painter.drawText(QRect(100, 0, 100, 40), Qt::AlignCenter, "Completed");
  }

private:
  QColor m_ink;
};

TEST(ScreenChecks, PaintedTabsAreCheckedByTheirItems) {
  // The labels are painted, not child widgets, so the two faults must come from the two accessible
  // items, one for each white label.
  EXPECT_EQ(faultsOf(new PaintedTabs(Qt::white)).size(), 2);
  EXPECT_TRUE(faultsOf(new PaintedTabs(QColor(0xFF333333))).isEmpty());
}

TEST(AccessibleItems, EachPaintedItemIsNamedPlacedCheckedAndPressable) {
  QWidget window;
  auto *tabs = new Painted;
  (new QVBoxLayout(&window))->addWidget(tabs);
  int current = 0;
  const QStringList labels = {"All", "In progress", "Completed"};
  makeAccessibleItems(
      tabs, "Project status",
      [&] {
        // The list is built anew at each call, so `checked` follows `current`. Each press takes
        // `i` by value, as the loop variable is gone by the time it runs. The items start at x =
        // 0, 40 and 80 and fill the 120 px width.
        std::vector<AccessibleItem> items;
        for (int i = 0; i < 3; ++i)
          items.push_back(
              {labels[i], QRect(i * 40, 0, 40, 40), [&current, i] { current = i; }, i == current});
        return items;
      },
      QAccessible::PageTab);
  window.show();
  settleScreen();
  QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(tabs);
  ASSERT_EQ(bar->childCount(), 3);
  EXPECT_EQ(bar->text(QAccessible::Name), "Project status");
  QAccessibleInterface *third = bar->child(2);
  EXPECT_EQ(third->text(QAccessible::Name), "Completed");
  EXPECT_EQ(third->role(), QAccessible::PageTab);
  EXPECT_EQ(third->parent(), bar);
  EXPECT_EQ(bar->indexOfChild(third), 2);
  EXPECT_EQ(third->rect().size(), QSize(40, 40));
  EXPECT_FALSE(third->state().checked);
  third->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(current, 2);
  // `third` was fetched before the press, so its state has to be worked out when asked and not
  // stored with the interface.
  EXPECT_TRUE(third->state().checked);
  EXPECT_TRUE(accessibilityFaults(window).isEmpty())
      << accessibilityFaults(window).join("; ").toStdString();
}

TEST(FollowTheme, RestylesOnEveryAppliedThemeWhileItsOwnerLives) {
  // Fixes the starting theme, whatever ran before. followTheme then calls back once straight away,
  // which accounts for the first `false` in the expected list.
  AppTheme::light().apply();
  std::vector<bool> seen;
  auto owner = std::make_unique<QObject>();
  followTheme(owner.get(), [&seen] { seen.push_back(AppTheme::current().isDark); });
  AppTheme::dark().apply();
  AppTheme::light().apply();
  // From here the callback must stay silent: the two later themes add nothing, leaving three
  // entries. The last one applied is light, so the application-wide theme ends as it began.
  owner.reset();
  AppTheme::dark().apply();
  AppTheme::light().apply();
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
}

} // namespace
} // namespace tavrin::test
