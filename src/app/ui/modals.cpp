/*
 * Shows a child widget as a dialog, a draggable dialog or a bottom sheet on an overlay over the
 * window, and hands its answer to a waiting coroutine. The functions in Methods choose the kind
 * and reach showModal, which creates the overlay and awaits it. place and panelGeometry derive the
 * panel from the window, the child's height and the drag so far, and the event filter applies them
 * again as these change. The ways of closing meet in finish, which acts once. File dialogs are
 * fitted and awaited by two functions of their own.
 */
#include "app/ui/modals.h"

#include "app/model/app_router.h"
#include "app/ui/app_theme.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/snackbar_host.h"
#include "support/one_shot.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

// The modal's surface: a rounded rectangle, all corners or the top two, in the theme's card
// colour unless the caller chose one.
class ModalPanel : public QWidget {
public:
  ModalPanel(QWidget *child, std::optional<QColor> background, QWidget *parent)
      : QWidget(parent), m_background(background) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the panel the child's parent, so the child is deleted with the modal.
    layout->addWidget(child);
  }
  void setCorners(double radius, bool topOnly) {
    m_radius = radius;
    m_topOnly = topOnly;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF area = rect();
    if (m_topOnly) {
      // The rectangle reaches one radius below the panel, so its lower curves fall outside and the
      // intersection leaves square bottom corners.
      path.addRoundedRect(area.adjusted(0, 0, 0, m_radius), m_radius, m_radius);
      path = path.intersected([&] {
        QPainterPath clip;
        clip.addRect(area);
        return clip;
      }());
    } else {
      path.addRoundedRect(area, m_radius, m_radius);
    }
    painter.fillPath(path, m_background.value_or(AppTheme::current().card));
  }
  // Presses on the panel are the panel's, never the barrier's.
  void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
  std::optional<QColor> m_background;
  double m_radius = 0;
  bool m_topOnly = false;
};

int childHeight(QWidget *panel, int width) {
  // Relies on the child being the first and only item the ModalPanel constructor puts in its
  // layout.
  const QWidget *child = panel->layout()->itemAt(0)->widget();
  // -1 marks a child whose height does not depend on its width; its size hint decides then.
  const int forWidth = child->hasHeightForWidth() ? child->heightForWidth(width) : -1;
  return forWidth >= 0 ? forWidth : child->sizeHint().height();
}

QCoro::Task<QVariant> showModal(QWidget *context, QWidget *child, ModalOverlay::Kind kind,
                                ModalOptions options) {
  auto *overlay = new ModalOverlay(context->window(), child, kind, std::move(options));
  co_return co_await overlay->closed();
}

} // namespace

LayoutSpec layoutAround(const QWidget *widget) {
  // Having no scope above is an ordinary case here: the window's size then stands in for the
  // scope's.
  try {
    return LayoutSpecScope::of(widget);
  } catch (const std::logic_error &) {
    return LayoutSpec::forScreen(widget->window()->size(), LayoutSpecScope::platformAround(widget));
  }
}

void fitFileDialogToWindow(QFileDialog &dialog, const QWidget &window) {
  // The dialog's frame, taken to be as wide as the window's own, stays inside it too.
  const QRect frame = window.window()->frameGeometry();
  const QRect inner = window.window()->geometry();
  // With a frame starting at y 0 and its contents at y 30, the top margin is 30.
  const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                         frame.right() - inner.right(), frame.bottom() - inner.bottom());
  const QRect area = QRect(window.mapToGlobal(QPoint(0, 0)), window.size()) - margins;
  // A dialog that fits keeps its buttons and its own placement.
  if (dialog.sizeHint().width() <= area.width() && dialog.sizeHint().height() <= area.height())
    return;
  // Then the buttons beside the folder's path; its list still goes up a folder.
  for (const char *part : {"sidebar", "backButton", "forwardButton", "newFolderButton",
                           "listModeButton", "detailModeButton"})
    if (auto *widget = dialog.findChild<QWidget *>(part))
      widget->hide();
  if (QLayout *layout = dialog.layout())
    layout->setContentsMargins(4, 4, 4, 4);
  // The hint is asked for again, as the hidden parts and thinner margins can have made it smaller;
  // what is still too large is cut to the area.
  QRect placed(QPoint(0, 0), dialog.sizeHint().boundedTo(area.size()));
  placed.moveCenter(area.center());
  dialog.setGeometry(placed);
}

QCoro::Task<int> openFileDialog(QFileDialog *dialog) {
  // Shared by the handler and the coroutine. It starts as Rejected, so a dialog destroyed before
  // it finished reads as a cancel.
  auto result = std::make_shared<int>(QDialog::Rejected);
  // Settled by the dialog finishing or going, whichever comes first.
  const OneShot done;
  QObject::connect(dialog, &QDialog::finished, dialog, [result, done](int finished) {
    if (!done.isOpen())
      *result = finished;
    done.open();
  });
  // Without this, a dialog deleted along with its parent would leave the coroutine waiting for
  // good.
  QObject::connect(dialog, &QObject::destroyed, qApp, [done] { done.open(); });
  dialog->open();
  co_await done;
  co_return *result;
}

// The panel takes its colour from m_options, so m_options has to be initialised before m_panel.
ModalOverlay::ModalOverlay(QWidget *window, QWidget *child, Kind kind, ModalOptions options)
    : QWidget(window), m_kind(kind), m_options(std::move(options)),
      m_panel(new ModalPanel(child, m_options.backgroundColor, this)) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName("Dialog");
  // The window is watched for its resizing, the panel for drags and for changes of its child's
  // size.
  window->installEventFilter(this);
  m_panel->installEventFilter(this);
  place();
  show();
  raise();
  // Key presses go to the focused widget, so Escape works before anything in the child is clicked.
  setFocus();
}

// An overlay that goes unanswered, as with its window, still gives its waiter an empty answer;
// after an earlier finish this does nothing.
ModalOverlay::~ModalOverlay() { finish({}); }

ModalOverlay *ModalOverlay::of(QWidget *widget) {
  for (; widget; widget = widget->parentWidget())
    if (auto *overlay = qobject_cast<ModalOverlay *>(widget))
      return overlay;
  return nullptr;
}

bool ModalOverlay::pop(QWidget *widget, const QVariant &value) {
  ModalOverlay *overlay = of(widget);
  if (overlay)
    overlay->finish(value);
  // False tells the caller that the widget is in no modal, so nothing was closed.
  return overlay != nullptr;
}

void ModalOverlay::finish(const QVariant &value) {
  if (m_outcome->value)
    return;
  // Set before anything else runs, so a listener or onDismiss that closes the modal again returns
  // at the check above.
  m_outcome->value = value;
  hide();
  deleteLater();
  emit finished(value);
  // Runs however the modal closes, with an answer too.
  if (m_options.onDismiss)
    m_options.onDismiss();
  // The waiter goes on last, once the overlay is hidden and the listeners have been told. Its
  // handle is emptied first, so it is resumed only once.
  if (const auto waiting = std::exchange(m_outcome->waiting, {}))
    waiting.resume();
}

LayoutSpec ModalOverlay::screenLayout() const { return layoutAround(parentWidget()); }

QRect ModalOverlay::panelGeometry() const {
  const LayoutSpec layout = screenLayout();
  const QRectF area = rect();
  if (m_kind == Kind::bottomSheet) {
    // In a window 900 high, a sheet without isScrollControlled gets at most 506.25.
    const double maxHeight = m_options.isScrollControlled ? area.height() : area.height() * 9 / 16;
    const double height = std::min<double>(maxHeight, childHeight(m_panel, int(area.width())));
    // A drag moves the sheet down without shrinking it, and the max keeps its lower edge from
    // rising above the window's bottom.
    return QRectF(0, area.height() - height + std::max(0.0, m_dragOffset.y()), area.width(), height)
        .toRect();
  }
  // A draggable dialog has its own maximum width and takes neither maxWidth nor insetPadding from
  // the options.
  const DialogGeometry geometry =
      m_kind == Kind::draggableDialog
          ? dialogGeometry(layout, kDraggableMaxWidth)
          : dialogGeometry(layout, m_options.maxWidth, m_options.insetPadding);
  const QRectF available = area.marginsRemoved(geometry.inset);
  // With 600 available and a maximum of 480 the width is 480. Insets wider than the window would
  // give a negative width, which is raised to 0.
  const double width = std::max(
      0.0, geometry.maxWidth ? std::min(available.width(), *geometry.maxWidth) : available.width());
  // std::clamp needs an upper bound no lower than its lower one, so a negative available height
  // becomes 0 first.
  const double height =
      std::clamp<double>(childHeight(m_panel, int(width)), 0, std::max(0.0, available.height()));
  QRectF panel(0, 0, width, height);
  panel.moveCenter(available.center() + m_dragOffset);
  return panel.toRect();
}

void ModalOverlay::place() {
  // Must come first: panelGeometry measures the overlay's own rect.
  setGeometry(parentWidget()->rect());
  const LayoutSpec layout = screenLayout();
  auto *panel = static_cast<ModalPanel *>(m_panel);
  if (m_kind == Kind::bottomSheet)
    panel->setCorners(
        m_options.borderRadius.value_or(ScreenScale(layout).toLogicalRadius(kSheetRadius)), true);
  else
    panel->setCorners(dialogGeometry(layout).radius, false);
  m_panel->setGeometry(panelGeometry());
}

bool ModalOverlay::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize)
      place();
    // The window is only watched; its events go on to it.
    return false;
  }
  if (watched != m_panel)
    return false;
  // The child's size hint changed: the panel follows it within its bounds.
  if (event->type() == QEvent::LayoutRequest) {
    // Keeps the drag offset, so a dialog that was moved stays there while its content grows.
    m_panel->setGeometry(panelGeometry());
    return false;
  }
  if (m_kind == Kind::dialog)
    return false;
  const bool sheetDrag = m_kind == Kind::bottomSheet && m_options.enableDrag;
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    // Relative to the panel, so a draggable dialog starts a drag only from the band along its top.
    const QPointF at = static_cast<QMouseEvent *>(event)->position();
    if (sheetDrag || (m_kind == Kind::draggableDialog && at.y() < kDragBand))
      m_dragStart = static_cast<QMouseEvent *>(event)->globalPosition();
    return false;
  }
  case QEvent::MouseMove: {
    if (!m_dragStart)
      return false;
    // Global, because the panel moves under the pointer and a position relative to it would shift
    // with every step.
    const QPointF now = static_cast<QMouseEvent *>(event)->globalPosition();
    const QPointF moved = m_dragOffset + (now - *m_dragStart);
    // Each move adds only the distance since the last: going from y 100 to 130 and then 150 adds
    // 30 and 20.
    m_dragStart = now;
    if (m_kind == Kind::draggableDialog)
      m_dragOffset = clampDialogDragOffset(
          moved, size(), dialogGeometry(screenLayout(), kDraggableMaxWidth).inset);
    else
      m_dragOffset = QPointF(0, std::max(0.0, moved.y()));
    m_panel->setGeometry(panelGeometry());
    return true;
  }
  case QEvent::MouseButtonRelease:
    if (!m_dragStart)
      return false;
    m_dragStart.reset();
    if (m_kind == Kind::bottomSheet) {
      // A sheet 400 high closes when let go more than 200 down, if it may be dismissed; otherwise
      // it returns to its place.
      if (m_options.barrierDismissible && m_dragOffset.y() > m_panel->height() / 2.0) {
        finish({});
        return true;
      }
      m_dragOffset = {};
      m_panel->setGeometry(panelGeometry());
    }
    return true;
  default:
    return false;
  }
}

void ModalOverlay::paintEvent(QPaintEvent *) {
  QPainter(this).fillRect(rect(), QColor::fromRgba(kBarrierColor));
}

void ModalOverlay::mousePressEvent(QMouseEvent *event) {
  // Accepted wherever it lands, so a press does not pass on to the window underneath.
  event->accept();
  if (m_options.barrierDismissible && !m_panel->geometry().contains(event->position().toPoint()))
    finish({});
}

void ModalOverlay::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape && m_options.barrierDismissible) {
    finish({});
    return;
  }
  QWidget::keyPressEvent(event);
}

namespace Methods {

void showSnackbar(QWidget *context, const QString &message, std::optional<QColor> background) {
  // Where no host is found the message is dropped.
  if (SnackbarHost *host = SnackbarHost::of(context))
    host->enqueue(message, background.value_or(QColor::fromRgba(SnackbarHost::kDefaultBackground)));
}

QCoro::Task<QVariant> showAdaptiveModal(QWidget *context, QWidget *child, ModalOptions options) {
  // The form factor is read once, on opening; a sheet stays a sheet if the window is resized
  // later.
  if (layoutAround(context).formFactor == DeviceFormFactor::phone)
    return showBottomSheet(context, child, std::move(options));
  return showDialogView(context, child, std::move(options));
}

void openAdaptiveModal(QWidget *context, QWidget *child, ModalOptions options) {
  // The modal holds its own state; the task only carries the answer nobody waits for.
  showAdaptiveModal(context, child, std::move(options));
}

QCoro::Task<QVariant> showDialogView(QWidget *context, QWidget *child, ModalOptions options) {
  return showModal(context, child, ModalOverlay::Kind::dialog, std::move(options));
}

QCoro::Task<QVariant> showBottomSheet(QWidget *context, QWidget *child, ModalOptions options) {
  return showModal(context, child, ModalOverlay::Kind::bottomSheet, std::move(options));
}

QCoro::Task<QVariant> showDraggableDialog(QWidget *context, QWidget *child, bool barrierDismissible,
                                          std::function<void()> onDismiss) {
  ModalOptions options;
  options.barrierDismissible = barrierDismissible;
  options.onDismiss = std::move(onDismiss);
  return showModal(context, child, ModalOverlay::Kind::draggableDialog, std::move(options));
}

void pushAdaptiveRoute(QWidget *context, AppRouter &router, const QString &phoneRoute,
                       const QString &otherRoute, std::any extra) {
  const bool phone = layoutAround(context).formFactor == DeviceFormFactor::phone;
  router.pushNamed(phone ? phoneRoute : otherRoute, {}, std::move(extra));
}

} // namespace Methods

} // namespace tavrin
