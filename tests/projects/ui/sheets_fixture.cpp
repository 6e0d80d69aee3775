/*
 * Drives the sheets on one 1280 by 820 window: finds the modal on top, tries to dismiss it, checks
 * that its controls can be reached and saves pictures. The constructor shows the window at once
 * because the lookups go by isVisible, which is false for children of a hidden window.
 */
#include "sheets_fixture.h"

#include "app/ui/app_theme.h"
#include "screen_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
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
  // Direct children alone, so a modal nested inside another widget is not found.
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
  // Escape may close and delete the modal, so it is watched through a QPointer, and the click near
  // the corner is sent only if it is still open.
  QPointer<ModalOverlay> watched(modal);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(modal, &escape);
  if (watched && watched->isVisible())
    QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(4, 4));
  return watched && watched->isVisible();
}

void SheetsFixture::expectEveryControlReachable(QWidget *sheet, const QString &name) {
  SCOPED_TRACE(name.toStdString());
  for (const QString &fault : controlsOutOfReach(sheet))
    ADD_FAILURE() << fault.toStdString();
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
