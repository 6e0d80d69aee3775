#include "sheets_fixture.h"

#include "app/ui/app_theme.h"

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

int SheetsFixture::screenshot(const QString &name) { return screenshot(window, name); }

int SheetsFixture::screenshot(QWidget &widget, const QString &name) {
  QDir().mkpath(TAVRIN_SCREENSHOT_DIR);
  const QImage image = widget.grab().toImage();
  EXPECT_TRUE(image.save(QString(TAVRIN_SCREENSHOT_DIR) + "/" + name + ".png"))
      << name.toStdString();
  return colourCount(image);
}

} // namespace tavrin::test
