/*
 * Builds modal sheets and ties their closing to the work behind them. openScrollingSheet wraps a
 * sheet in a SheetScrollArea, whose size follows the sheet's, and hands it to
 * Methods::openAdaptiveModal. The header's close button and closeWithOwner both end in
 * ModalOverlay::pop on the sheet. PopGuard instead filters the events of the modal above its sheet
 * and swallows those that would dismiss it during the work.
 */
#include "shared/ui/sheet_support.h"

#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_theme.h"
#include "app/ui/elided_label.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "shared/ui/text_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace tavrin {

namespace {

// A frameless vertical scroll area as large as the sheet it holds wants to be; the modal's panel
// paints the background.
class SheetScrollArea : public QScrollArea {
public:
  explicit SheetScrollArea(QWidget *sheet) {
    setObjectName("sheetScrollArea");
    setAccessibleName("Sheet");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setWidget(sheet);
    viewport()->setAutoFillBackground(false);
    // setWidget switches the sheet's background fill on, so it can only be cleared after that
    // call.
    sheet->setAutoFillBackground(false);
    // A slim bar clear of the panel's rounded corners.
    followTheme(this, [bar = verticalScrollBar()] {
      QColor handle = AppTheme::current().onSurface;
      handle.setAlphaF(0.3);
      // HexArgb keeps the 0.3 alpha, which a plain colour name would drop. The right margin takes
      // 3 of the bar's 8, leaving a handle 5 wide.
      bar->setStyleSheet(
          QString("QScrollBar:vertical { background: transparent; width: 8px; "
                  "margin: 24px 3px 24px 0; }"
                  "QScrollBar::handle:vertical { background: %1; border-radius: 2px; "
                  "min-height: 32px; }"
                  "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                  "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
              .arg(handle.name(QColor::HexArgb)));
    });
  }
  // A sheet wanting 900 in an area limited to 600 gives 600, and the rest scrolls.
  QSize sizeHint() const override {
    return widget()->sizeHint().boundedTo({QWIDGETSIZE_MAX, maximumHeight()});
  }
  bool hasHeightForWidth() const override { return widget()->hasHeightForWidth(); }
  int heightForWidth(int width) const override {
    return std::min(widget()->heightForWidth(width), maximumHeight());
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
      updateGeometry(); // the modal follows the new height
    return QScrollArea::eventFilter(watched, event);
  }
};

} // namespace

QLabel *oneLineLabel(const QString &text, int size, int weight, const char *name) {
  auto *label = new ElidedLabel(text);
  label->setFont(appFont(size, weight));
  if (name)
    label->setObjectName(name);
  // Ignored keeps the text's width out of the layout's sums, so a long title is cut rather than
  // widening the sheet.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

SheetHeader makeSheetHeader(QWidget *sheet, const QString &title, int closeSize,
                            const QString &iconAsset) {
  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  if (!iconAsset.isEmpty())
    row->addWidget(themedPicture(iconAsset, {28, 28}));
  QLabel *shownTitle = oneLineLabel(title, 20, 700, "sheetTitle");
  // The title takes the width left over: in a row of 320, a 28 picture, a 36 button and two gaps
  // of 8 leave it 240.
  row->addWidget(shownTitle, 1);
  auto *close = new TavrinCircleIconButton("assets/svgs/shared/close.svg", {}, closeSize);
  close->setObjectName("closeButton");
  close->setAccessibleName("Close");
  close->setCursor(Qt::PointingHandCursor);
  QObject::connect(close, &QAbstractButton::clicked, sheet, [sheet] { ModalOverlay::pop(sheet); });
  row->addWidget(close, 0, Qt::AlignTop);
  return {row, shownTitle, close};
}

QScrollArea *scrollingSheet(QWidget *sheet) { return new SheetScrollArea(sheet); }

QScrollArea *openScrollingSheet(QWidget *context, QWidget *sheet, ModalOptions options) {
  QScrollArea *area = scrollingSheet(sheet);
  Methods::openAdaptiveModal(context, area, std::move(options));
  return area;
}

QPointer<QWidget> showBlockingProgress(QWidget *context) {
  auto *spinner = new AdaptiveIndicator(36);
  spinner->setObjectName("blockingProgress");
  spinner->setFixedSize(96, 96);
  ModalOptions blocking;
  blocking.barrierDismissible = false;
  blocking.maxWidth = 96;
  Methods::openAdaptiveModal(context->window(), spinner, blocking);
  return spinner;
}

// With `sheet` as context the connection ends with it, so an owner that outlives the sheet never
// pops a dead pointer.
void closeWithOwner(QWidget *sheet, QObject *owner) {
  QObject::connect(owner, &QObject::destroyed, sheet, [sheet] { ModalOverlay::pop(sheet); });
}

PopGuard::PopGuard(QWidget *sheet, std::function<bool()> busy)
    : QObject(sheet), m_sheet(sheet), m_busy(std::move(busy)) {
  sheet->installEventFilter(this);
}

ModalOverlay *PopGuard::overlay() const {
  // Null while the modal is being destroyed, too.
  return qobject_cast<ModalOverlay *>(m_overlay.data());
}

bool PopGuard::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_sheet) {
    // Looked up at Show because the guard may be made before the sheet is put in a modal; a search
    // that finds none is repeated at the next Show.
    if (event->type() == QEvent::Show && !m_overlay) {
      for (QWidget *up = m_sheet->parentWidget(); up; up = up->parentWidget()) {
        if (auto *found = qobject_cast<ModalOverlay *>(up)) {
          m_overlay = found;
          found->installEventFilter(this);
          break;
        }
      }
    }
    return false;
  }
  ModalOverlay *modal = overlay();
  if (!modal)
    return false;
  // m_busy is asked anew at each event of the modal, so the guard lifts as soon as the work ends.
  if (watched != modal || !m_busy())
    return false;
  if (event->type() == QEvent::KeyPress)
    return static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
  // position() is in the modal's coordinates and geometry() in those of the panel's parent, so the
  // test counts on the panel being the modal's direct child.
  if (event->type() == QEvent::MouseButtonPress)
    return !modal->panel()->geometry().contains(
        static_cast<QMouseEvent *>(event)->position().toPoint());
  return false;
}

} // namespace tavrin
