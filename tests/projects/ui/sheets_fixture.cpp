#include "sheets_fixture.h"

#include "app/ui/app_theme.h"
#include "projects/ui/file_option_view.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

namespace tavrin::test {

SheetsFixture::SheetsFixture() : snackbarHost(new SnackbarHost(&window, timers)) {
  AppTheme::light().apply();
  window.resize(1280, 820);
  window.show();
}

SheetsFixture::~SheetsFixture() = default;

ModalOverlay *SheetsFixture::openModal() const {
  ModalOverlay *shown = nullptr;
  for (ModalOverlay *modal : window.findChildren<ModalOverlay *>(Qt::FindDirectChildrenOnly))
    if (modal->isVisible())
      shown = modal; // the last one is on top
  return shown;
}

QString SheetsFixture::snackbar() const {
  const SnackbarHost::Message *message = snackbarHost->current();
  return message ? message->text : QString();
}

bool SheetsFixture::survivesDismissal(ModalOverlay *modal) {
  QPointer<ModalOverlay> watched(modal);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(modal, &escape);
  if (watched && watched->isVisible())
    QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(4, 4));
  return watched && watched->isVisible();
}

void SheetsFixture::expectEveryControlReachable(QWidget *sheet, const QString &name) {
  SCOPED_TRACE(name.toStdString());
  QCoreApplication::sendPostedEvents();
  QScrollArea *area = nullptr;
  for (QWidget *up = sheet; up && !area; up = up->parentWidget())
    area = qobject_cast<QScrollArea *>(up);
  ASSERT_NE(area, nullptr);
  const QRect viewport(area->viewport()->mapTo(&window, QPoint(0, 0)), area->viewport()->size());
  EXPECT_TRUE(window.rect().contains(openModal()->panel()->geometry()));
  EXPECT_TRUE(openModal()->panel()->geometry().contains(viewport));
  int controls = 0;
  for (QWidget *control : sheet->findChildren<QWidget *>()) {
    const bool interactive = qobject_cast<QAbstractButton *>(control) ||
                             qobject_cast<QLineEdit *>(control) ||
                             qobject_cast<PlanFileOptionTile *>(control);
    if (!interactive || !control->isVisibleTo(sheet))
      continue;
    ++controls;
    area->ensureWidgetVisible(control, 0, 0);
    const QRect shown(control->mapTo(&window, QPoint(0, 0)), control->size());
    EXPECT_TRUE(viewport.contains(shown)) << control->objectName().toStdString();
  }
  EXPECT_GT(controls, 0);
  screenshot(name);
}

int SheetsFixture::screenshot(const QString &name) { return screenshot(window, name); }

int SheetsFixture::screenshot(QWidget &widget, const QString &name) {
  QDir().mkpath(TAVRIN_SCREENSHOT_DIR);
  // The layout passes the event loop runs before painting: the sheet's, then its modal's.
  for (int pass = 0; pass < 2; ++pass)
    QCoreApplication::sendPostedEvents();
  const QImage image = widget.grab().toImage();
  EXPECT_TRUE(image.save(QString(TAVRIN_SCREENSHOT_DIR) + "/" + name + ".png"))
      << name.toStdString();
  return colourCount(image);
}

} // namespace tavrin::test
