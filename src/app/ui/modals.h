// Modals shown over the application window: a width-limited dialog, a bottom sheet on phones,
// a dialog dragged by its top band; each resolves with the value it closed with.
#pragma once

#include "app/model/layout_spec.h"

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <any>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class QFileDialog;

namespace tavrin {

class AppRouter;

struct ModalOptions {
  std::optional<QColor> backgroundColor; // the theme's card colour when none
  bool barrierDismissible = true;
  std::optional<double> borderRadius; // bottom sheets; dialogs take the layout's
  std::optional<QMarginsF> insetPadding;
  bool isScrollControlled = true; // bottom sheets: up to the full height, else 9/16 of it
  std::optional<double> maxWidth;
  bool enableDrag = true;          // bottom sheets: dragged down past half their height, they close
  std::function<void()> onDismiss; // once, however the modal closes
};

// The barrier over a window and the panel holding the modal's child.
class ModalOverlay : public QWidget {
  Q_OBJECT
public:
  enum class Kind { dialog, bottomSheet, draggableDialog };
  static constexpr double kDraggableMaxWidth = 480;
  static constexpr double kDragBand = 72; // a drag starting here moves the draggable dialog
  static constexpr double kSheetRadius = 36;
  static constexpr QRgb kBarrierColor = 0x8A000000;

  // Covers `window`, showing `child` (taken over) in a panel.
  ModalOverlay(QWidget *window, QWidget *child, Kind kind, ModalOptions options);

  // Closes the modal holding `widget` with `value`; false when no modal holds it.
  static bool pop(QWidget *widget, const QVariant &value = {});
  // Closes with `value`; later calls do nothing. Destroying an open modal closes it with none.
  void finish(const QVariant &value);
  ~ModalOverlay() override;

  // Awaits the value the modal closes with.
  auto closed() {
    struct Awaiter {
      std::shared_ptr<Outcome> outcome;
      bool await_ready() const noexcept { return outcome->value.has_value(); }
      void await_suspend(std::coroutine_handle<> waiting) { outcome->waiting = waiting; }
      QVariant await_resume() const { return outcome->value.value_or(QVariant()); }
    };
    return Awaiter{m_outcome};
  }

  // Whether a tap on the barrier or Escape closes the modal from now on.
  void setBarrierDismissible(bool dismissible) { m_options.barrierDismissible = dismissible; }
  // The modal holding `widget`; null when none does.
  static ModalOverlay *of(QWidget *widget);

  QWidget *panel() const { return m_panel; }
  QPointF dragOffset() const { return m_dragOffset; }
  // The panel's place for the window's current size.
  QRect panelGeometry() const;

signals:
  void finished(const QVariant &value);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  struct Outcome {
    std::optional<QVariant> value;
    std::coroutine_handle<> waiting;
  };

  LayoutSpec screenLayout() const;
  void place();

  Kind m_kind;
  ModalOptions m_options;
  QWidget *m_panel;
  QPointF m_dragOffset;
  std::optional<QPointF> m_dragStart; // while a drag runs: the pointer where it was
  std::shared_ptr<Outcome> m_outcome = std::make_shared<Outcome>();
};

namespace Methods {

// Queues a message at the bottom of `context`'s window (white on translucent black, 4 s).
void showSnackbar(QWidget *context, const QString &message, std::optional<QColor> background = {});

// A bottom sheet on phones, else a dialog.
QCoro::Task<QVariant> showAdaptiveModal(QWidget *context, QWidget *child,
                                        ModalOptions options = {});
// As showAdaptiveModal, for callers that do not wait for the answer.
void openAdaptiveModal(QWidget *context, QWidget *child, ModalOptions options = {});
QCoro::Task<QVariant> showDialogView(QWidget *context, QWidget *child, ModalOptions options = {});
QCoro::Task<QVariant> showBottomSheet(QWidget *context, QWidget *child, ModalOptions options = {});
QCoro::Task<QVariant> showDraggableDialog(QWidget *context, QWidget *child,
                                          bool barrierDismissible = true,
                                          std::function<void()> onDismiss = {});

// Pushes `phoneRoute` on phones, `otherRoute` on tablets and desktops.
void pushAdaptiveRoute(QWidget *context, AppRouter &router, const QString &phoneRoute,
                       const QString &otherRoute, std::any extra = {});

} // namespace Methods

// The layout of the scope around `widget`, else of its window's size.
LayoutSpec layoutAround(const QWidget *widget);

// A file dialog in a window of its own, kept within `window`: where it would not fit there (a
// phone), its list of places and its view and history buttons go, and it takes at most the
// window's area, centred over it.
void fitFileDialogToWindow(QFileDialog &dialog, const QWidget &window);

// Opens `dialog` and answers the result it finishes with, after the event loop's turn; Rejected
// when it goes unfinished (destroyed with its window), so the wait always ends. The dialog may be
// gone by then.
QCoro::Task<int> openFileDialog(QFileDialog *dialog);

} // namespace tavrin
