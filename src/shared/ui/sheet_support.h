// Pieces the sheets of several features share: the header with its close button, a scrolling
// modal, a blocking spinner, and a guard that keeps a modal open while its work runs.
#pragma once

#include "app/ui/modals.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QHBoxLayout;
class QScrollArea;
class QLabel;
class QWidget;

namespace tavrin {

class ModalOverlay;
class TavrinCircleIconButton;

// A label on one line that gives up width first (its text is cut at the end with "…").
QLabel *oneLineLabel(const QString &text, int size, int weight, const char *name);

// A sheet's header row: an optional 28 × 28 picture, `title` (20, bold) and the round close
// button (`closeSize`), which closes the modal holding `sheet`.
struct SheetHeader {
  QHBoxLayout *row;
  QLabel *title;
  TavrinCircleIconButton *close;
};
SheetHeader makeSheetHeader(QWidget *sheet, const QString &title, int closeSize = 36,
                            const QString &iconAsset = {});

// `sheet` inside a scroll area that asks for the sheet's whole height, or its own maximum height
// when less, so a window too short for the sheet scrolls it.
QScrollArea *scrollingSheet(QWidget *sheet);
// Opens scrollingSheet(sheet) as an adaptive modal. Answers the scroll area.
QScrollArea *openScrollingSheet(QWidget *context, QWidget *sheet, ModalOptions options);

// Opens a spinner over `context`'s window that neither a tap nor a key dismisses; the caller
// closes it.
QPointer<QWidget> showBlockingProgress(QWidget *context);

// Closes the modal holding `sheet` when `owner` (what the sheet works on) goes away.
void closeWithOwner(QWidget *sheet, QObject *owner);

// While `busy` answers true, makes the modal holding the watched sheet ignore Escape and presses
// on its barrier. Installs itself when the sheet is first shown inside a modal.
class PopGuard : public QObject {
  Q_OBJECT
public:
  PopGuard(QWidget *sheet, std::function<bool()> busy);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget *m_sheet;
  std::function<bool()> m_busy;
  ModalOverlay *overlay() const;

  QPointer<QObject> m_overlay;
};

} // namespace tavrin
