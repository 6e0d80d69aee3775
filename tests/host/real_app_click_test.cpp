// RealApp's click lands on the widget where the widget is when the press goes: after the layouts
// still queued have run and after what the pointer's arrival set off.
#include "real_app.h"

#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace tavrin::test {
namespace {

// A button under a block in a column: the block growing pushes the button down.
struct Column {
  QWidget window;
  QWidget *block = new QWidget;
  QPushButton *button = new QPushButton("Tap");
  int clicks = 0;

  Column() {
    auto *column = new QVBoxLayout(&window);
    block->setFixedHeight(40);
    column->addWidget(block);
    column->addWidget(button);
    column->addStretch();
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    window.resize(300, 400);
    window.show();
    RealApp::settle();
  }
  void grow() { block->setFixedHeight(200); }
};

// Runs `react` the first time the pointer enters `watched`.
class OnEnter : public QObject {
public:
  OnEnter(QWidget *watched, std::function<void()> react) : m_react(std::move(react)) {
    watched->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Enter && m_react)
      std::exchange(m_react, nullptr)();
    return false;
  }

private:
  std::function<void()> m_react;
};

TEST(RealAppClick, LandsWhereTheWidgetIsOnceQueuedLayoutsRan) {
  Column column;
  // The column is laid out anew when the event loop next runs; until then the button shows at its
  // old place, partly under the grown block.
  column.grow();
  RealApp::click(column.button);
  EXPECT_EQ(column.clicks, 1);
}

TEST(RealAppClick, LandsWhereTheWidgetIsAfterThePointerArrived) {
  Column column;
  QTest::mouseMove(column.window.windowHandle(), QPoint(290, 390)); // away from the button
  // A hover effect that lays the column out anew moves the button from under the pointer.
  OnEnter hover(column.button, [&] { column.grow(); });
  RealApp::click(column.button);
  EXPECT_EQ(column.clicks, 1);
}

} // namespace
} // namespace tavrin::test
