/*
 * Runs the phone canvas screen: a full-size canvas with a bottom sheet, a calculator pill and a
 * header floating over it. Changes in the session, the sheet's extent and the list's scroll
 * position lead to syncSheet, which asks PhoneSheetRules what the sheet should hold, swaps the
 * content when its kind changes and shows or hides the tool row and pill. Geometry follows the
 * area's resize events through placeChildren, and fits that depend on a finished layout are queued
 * to a later turn of the event loop. All widgets that read the session must be let go in
 * canvasClosing, before the session goes.
 */
#include "canvas/ui/canvas_screen_mobile.h"

#include "app/ui/adaptive_indicator.h"
#include "app/ui/modals.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/model/file_processing_notifier.h"
#include "canvas/ui/calculator_pill.h"
#include "canvas/ui/canvas_header_top_bar.h"
#include "canvas/ui/canvas_measure_tool_panel.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_tool_tour.h"
#include "canvas/ui/canvas_widget_mobile.h"
#include "canvas/ui/interactive_canvas.h"
#include "canvas/ui/measurements_list_view.h"
#include "canvas/ui/mobile_note_editor_overlay.h"
#include "canvas/ui/phone_bottom_sheet.h"
#include "canvas/ui/save_measurement_view.h"
#include "canvas/ui/scale_toolbar_row.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavrin {

CanvasScreenMobile::CanvasScreenMobile(CanvasTouchServices services, Project project,
                                       std::optional<ProjectPage> page, PageEntry entry,
                                       QWidget *parent)
    : QWidget(parent), m_area(new QWidget), m_loading(new LoadingOverlay(m_area)) {
  setObjectName("canvasScreenMobile");
  auto *fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(m_loading);
  m_area->setObjectName("canvasArea");
  // The children are placed by hand from the area's own resize event, since no layout manages them
  // inside it.
  m_area->installEventFilter(this);
  // The core comes before the children because the canvas, tool row and header are all built from
  // it or its session.
  m_core = new CanvasTouchScreenCore(services, std::move(project), std::move(page),
                                     DeviceFormFactor::phone, this, entry);
  CanvasSession &session = m_core->session();

  // Bottom up: dots, canvas, sheet, pill, header; the note editor over them all.
  m_dots = makeCanvasDots(m_area);
  m_canvas = new CanvasWidgetMobile(session, services.preferences, m_area);
  m_core->setShareBoundary(m_canvas->canvas());
  m_sheet = new PhoneBottomSheet(m_area);
  m_toolRow = new ScaleToolbarRow(session, m_core->home(), services.snackbar);
  m_bottomSpacer = new QWidget;
  m_sheet->body()->addWidget(m_toolRow);
  m_sheet->body()->addWidget(m_bottomSpacer);
  m_pill = new CalculatorPill(m_area);
  m_header = m_core->buildHeader(m_area);

  connect(m_sheet, &PhoneBottomSheet::extentChanged, this, &CanvasScreenMobile::syncSheet);
  // Letting go of the sheet snaps it to a resting place, except while a point can be added; then
  // it stays where it was released.
  connect(m_sheet, &PhoneBottomSheet::released, this, [this] {
    if (!addPointVisible())
      m_sheet->snapToNearest();
  });
  connect(m_pill, &QAbstractButton::clicked, this, [this] {
    qCDebug(lcCanvas) << "[Canvas] Calculator pill tap -> hide overlay";
    m_core->openCalculator();
  });
  CanvasProviders &providers = session.providers();
  connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, this, [this] {
    followToolPanel();
    syncSheet();
    // Another tool or caption may need another height.
    if (m_content == PhoneSheetContent::toolPanel)
      QMetaObject::invokeMethod(this, &CanvasScreenMobile::fitSheetToToolPanel,
                                Qt::QueuedConnection);
  });
  connect(&providers.draggableSheetMode, &StateHolderSignals::changed, this,
          &CanvasScreenMobile::syncSheet);
  connect(&providers.editingMeasurement, &StateHolderSignals::changed, this, [this] {
    // An editor already on show takes the new measurement in place, because syncSheet rebuilds
    // content only when its kind changes.
    if (auto *editor = qobject_cast<SaveMeasurementView *>(m_contentWidget.data()))
      editor->setMeasurement(m_core->session().providers().editingMeasurement.value());
    syncSheet();
  });
  connect(m_core, &CanvasTouchScreenCore::pagesChanged, this, [this] {
    // The count is updated in place for the same reason; with other content the cast gives null,
    // and a header built later reads the count itself.
    if (auto *header = qobject_cast<CollapsedMeasurementsHeader *>(m_contentWidget.data()))
      header->setCount(m_core->openPage() ? int(m_core->openPage()->measurements.size()) : 0);
  });
  connect(&providers.measurementNoteEditor, &StateHolderSignals::changed, this,
          &CanvasScreenMobile::syncNoteOverlay);
  connect(&session.fileProcessing(), &FileProcessingNotifier::stateChanged, this, [this] {
    const FileConversionState &state = m_core->session().fileProcessing().state();
    m_loading->setLoading(state.isLoading);
    m_loading->setNotice(pictureProblemText(state));
  });
  connect(m_core, &CanvasTouchScreenCore::canvasClosing, this, &CanvasScreenMobile::canvasClosing);
  // The signal above reports changes only, so the state a load has already reached is read once
  // here.
  m_loading->setLoading(session.fileProcessing().state().isLoading);
  m_loading->setNotice(pictureProblemText(session.fileProcessing().state()));
  // The lock is set before the jump because the starting extent is taken from the bounds that
  // belong to that lock state.
  m_sheet->setLocked(session.canvas().shouldShowFAB());
  m_sheet->jumpTo(PhoneSheetRules::bounds(m_sheet->isLocked()).initial);
  m_tour = attachCanvasToolTour(*this, *m_core);
  syncSheet();
  syncNoteOverlay();
}

CanvasScreenMobile::~CanvasScreenMobile() {
  // What reads the session goes before the core closes the page; a session already closed was
  // let go of then, and is gone now.
  if (!m_core->isClosed())
    canvasClosing();
  // By now canvasClosing has run, here or earlier, so no widget built on the session is left when
  // the core goes.
  delete m_core;
}

MobileNoteEditorOverlay *CanvasScreenMobile::noteOverlay() const { return m_noteOverlay; }

// Runs on the core's canvasClosing signal or from the destructor, and needs the session still
// alive on entry because it disconnects from its parts. The sheet, pill and header stay.
void CanvasScreenMobile::canvasClosing() {
  CanvasSession &session = m_core->session();
  CanvasProviders &providers = session.providers();
  // Disconnecting comes first so that nothing the deletions below set off can call back into a
  // half-dismantled screen. A new connection from a session object to this screen belongs in this
  // list too.
  for (QObject *source : std::initializer_list<QObject *>{
           &providers.draggableSheetMode, &providers.editingMeasurement,
           &providers.measurementNoteEditor, &session.canvas(), &session.fileProcessing()})
    disconnect(source, nullptr, this, nullptr);
  delete m_tour;
  m_tour = nullptr;
  delete m_noteOverlay;
  // Deleted at once: a deferred delete could leave the content alive after the session it reads.
  dropContent(true);
  // Content swapped out earlier may still be waiting for its deferred delete, so it is deleted
  // now. Entries already gone are null, and deleting null does nothing.
  for (const QPointer<QWidget> &dropped : std::exchange(m_droppedContent, {}))
    delete dropped.data();
  delete m_toolRow;
  m_toolRow = nullptr;
  delete m_canvas;
  m_canvas = nullptr;
}

bool CanvasScreenMobile::addPointVisible() const {
  const CanvasLocalNotifier &canvas = m_core->session().canvas();
  return canvas.shouldShowFAB() && canvas.state().mode != CanvasMeasurmentType::idle;
}

void CanvasScreenMobile::followToolPanel() {
  // The two flags agree when the sheet is already locked for a shown tool panel or unlocked
  // without one, so there is nothing to queue.
  if (m_core->session().canvas().shouldShowFAB() == m_sheet->isLocked())
    return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The canvas may have closed between queueing and this call. The flag is read again below
        // rather than captured, so several queued calls all settle on the latest state.
        if (m_core->isClosed())
          return;
        m_sheet->setLocked(m_core->session().canvas().shouldShowFAB());
        syncSheet();
      },
      Qt::QueuedConnection);
}

// Handed to the tool panel and the list as their way back. It unlocks at once instead of waiting
// for followToolPanel's queued turn.
void CanvasScreenMobile::animateSheetBack() {
  m_sheet->setLocked(false);
  m_sheet->animateBack();
}

// Brings the sheet's content, tool row, pill, margins, header and tour in line with the current
// state. It can be called at any time and as often as needed, since the content is rebuilt only
// when its kind changes.
void CanvasScreenMobile::syncSheet() {
  if (m_core->isClosed())
    return;
  const MeasurementSheetMode mode = m_core->session().providers().draggableSheetMode.value();
  const double extent = m_sheet->extent();
  const bool addPoint = addPointVisible();
  // m_contentShown covers the first call, when m_content may already equal the wanted kind though
  // no widget has been built.
  const PhoneSheetContent content = PhoneSheetRules::content(mode, extent, addPoint);
  if (!m_contentShown || content != m_content)
    showContent(content);
  if (m_scroll)
    if (auto *list = qobject_cast<MeasurementsListView *>(m_contentWidget.data())) {
      // The band is in the list's own coordinates: scrolled to 300 in a viewport 500 high, it runs
      // from 300 to 800.
      const int top = m_scroll->verticalScrollBar()->value();
      list->setVisibleBand(top, top + m_scroll->viewport()->height());
    }
  const bool toolbar = PhoneSheetRules::showToolbar(mode, extent, addPoint);
  // A tool row or pill that goes with the focus hands it to the canvas, not on down the chain to
  // the header's Close, which would light up its ring after a tap on a tool.
  const QWidget *focused = QApplication::focusWidget();
  if (!toolbar && m_canvas && focused &&
      (m_toolRow->isAncestorOf(focused) || focused == static_cast<QWidget *>(m_pill)))
    m_canvas->setFocus(Qt::OtherFocusReason);
  // isVisibleTo tells whether the row would show if the sheet did, so the comparison also holds
  // before the screen itself is on show.
  if (m_toolRow->isVisibleTo(m_sheet) != toolbar)
    m_toolRow->setVisible(toolbar);
  if (m_pill->isVisibleTo(m_area) != toolbar)
    m_pill->setVisible(toolbar);
  // The collapsed header centres in the room the pill leaves it, and the list ends in room for
  // the pill, so the pill covers no count and no row's value.
  if (content == PhoneSheetContent::collapsedHeader && m_contentWidget) {
    const ScreenScale scale(layoutAround(this));
    // Room from the content's right edge to the pill's left, plus a gap. A pill 120 wide and 16
    // from the area's edge, with a side inset of 12 and a gap of 8, gives 120 + 16 - 12 + 8 = 132.
    const int pillRoom = m_pill->sizeHint().width() + qRound(scale.toLogicalWidth(kPillRight)) -
                         PhoneBottomSheet::kSideInset + kPillGap;
    m_contentWidget->setContentsMargins(0, 0, toolbar ? pillRoom : 0, 0);
  }
  if (content == PhoneSheetContent::list && m_contentWidget) {
    const int below = m_toolRow->height() + m_bottomSpacer->height();
    // How far the pill reaches up past the row and spacer below the list, plus a gap. In an area
    // 800 high with the pill's top at 600 and 80 below the list, a gap of 8 gives 800 - 600 - 80 +
    // 8 = 128. A negative result counts as no margin.
    const int pillRoom = m_area->height() - m_pill->geometry().top() - below + kPillGap;
    m_contentWidget->setContentsMargins(0, 0, 0, toolbar ? std::max(0, pillRoom) : 0);
  }
  m_bottomSpacer->setVisible(content != PhoneSheetContent::toolPanel);
  coverHeader();
  if (m_tour)
    m_tour->setScreenState(canvasTourState(*m_core, toolbar));
}

// Takes the current content out of the sheet. `now` deletes it on the spot; otherwise it goes on a
// later turn of the event loop, as the content's own signal may still be running.
void CanvasScreenMobile::dropContent(bool now) {
  // Content that scrolls is owned by its scroll area, so deleting the outer widget takes both.
  if (QWidget *host = m_scroll ? static_cast<QWidget *>(m_scroll) : m_contentWidget.data()) {
    host->hide();
    m_sheet->body()->removeWidget(host);
    if (now) {
      delete host;
    } else {
      host->deleteLater();
      // Entries whose widget has gone are cleared out on each drop, so the list does not grow with
      // every swap.
      std::erase_if(m_droppedContent, [](const QPointer<QWidget> &gone) { return !gone; });
      m_droppedContent.emplace_back(host);
    }
  }
  m_scroll = nullptr;
  m_contentWidget = nullptr;
}

void CanvasScreenMobile::showContent(PhoneSheetContent content) {
  // Both fields are set before the swap, so a syncSheet reached while it is under way finds this
  // kind current and does not start it again.
  m_content = content;
  m_contentShown = true;
  dropContent(false); // it may be what asked for the change (the tool panel's Done)
  m_contentWidget = buildContent(content);
  QWidget *host = m_contentWidget;
  if (content == PhoneSheetContent::list || content == PhoneSheetContent::saveMeasurement) {
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_contentWidget);
    m_contentWidget->setAutoFillBackground(false); // the sheet's card shows through
    // Scrolling goes through syncSheet so that the list learns its new visible band.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CanvasScreenMobile::syncSheet);
    host = m_scroll;
  }
  if (content == PhoneSheetContent::toolPanel)
    m_contentWidget->setContentsMargins(0, 0, 0, kToolPanelGap);
  // Index 0 keeps the content above the tool row and spacer, and the stretch gives it the height
  // they leave.
  m_sheet->body()->insertWidget(0, host, 1);
  if (content == PhoneSheetContent::saveMeasurement)
    // Once the sheet has laid the editor out.
    QMetaObject::invokeMethod(this, &CanvasScreenMobile::fitSheetToEditor, Qt::QueuedConnection);
  else
    restoreSheetAfterEditor();
}

void CanvasScreenMobile::fitSheetToToolPanel() {
  // This runs queued, so the panel may have been swapped out since; the cast then gives null and
  // nothing is fitted.
  auto *panel = qobject_cast<CanvasMeasureToolPanel *>(m_contentWidget.data());
  if (m_core->isClosed() || !panel || m_area->height() <= 0)
    return;
  // Applies any pending layout first, so that the panel height read below is current.
  m_sheet->layout()->activate();
  // The sheet as it is, less or plus what the panel has over or lacks from its height at its
  // width, the description wrapped.
  const int shown = m_sheet->span().pixels(m_sheet->extent());
  // With 300 shown, a panel now 180 high that wants 220 needs 300 - 180 + 220 = 340.
  const int needed = shown - panel->height() + panel->layout()->totalHeightForWidth(panel->width());
  m_sheet->setLockedExtent(
      PhoneSheetRules::extentFitting(needed, PhoneSheetRules::kLocked, m_sheet->span()));
}

void CanvasScreenMobile::fitSheetToEditor() {
  if (m_core->isClosed() || m_content != PhoneSheetContent::saveMeasurement || !m_scroll ||
      !m_contentWidget)
    return;
  m_sheet->layout()->activate();
  const int viewport = m_scroll->viewport()->width();
  // An editor whose text wraps is measured at the viewport's width, as its size hint alone would
  // not tell the wrapped height.
  const int editor = m_contentWidget->hasHeightForWidth()
                         ? m_contentWidget->heightForWidth(viewport)
                         : m_contentWidget->sizeHint().height();
  const int shown = m_sheet->span().pixels(m_sheet->extent());
  // Swaps the scroll area's height for the editor's full height: 400 shown, 250 of it scroll area,
  // and an editor of 330 need 480.
  const int needed = shown - m_scroll->height() + editor;
  const double fit = PhoneSheetRules::extentToShow(needed, m_sheet->span());
  // Grown for the editor (from a drawing's held panel or a low sheet): back down after it.
  if ((m_sheet->isLocked() || m_sheet->extent() < fit) && !m_returnAfterEditor)
    m_returnAfterEditor = PhoneSheetRules::kCollapsed;
  // The sheet rests at the fitting extent while the editor is up; restoreSheetAfterEditor sets it
  // back to kCollapsed.
  m_sheet->setRestExtent(fit);
  // The sheet only grows here; one already tall enough keeps its extent.
  if (!m_sheet->isLocked() && m_sheet->extent() < fit)
    m_sheet->animateTo(fit);
}

// Called for every content but the editor. The stored return is cleared as it is read, so it is
// used at most once, and a locked sheet drops it instead of moving.
void CanvasScreenMobile::restoreSheetAfterEditor() {
  m_sheet->setRestExtent(PhoneSheetRules::kCollapsed);
  const std::optional<double> back = std::exchange(m_returnAfterEditor, std::nullopt);
  if (back && !m_sheet->isLocked())
    m_sheet->animateTo(*back);
}

// The widget comes back without a parent; showContent gives it one by putting it in the scroll
// area or the sheet.
QWidget *CanvasScreenMobile::buildContent(PhoneSheetContent content) {
  CanvasSession &session = m_core->session();
  CanvasProviders &providers = session.providers();
  switch (content) {
  case PhoneSheetContent::toolPanel: {
    auto *panel = new CanvasMeasureToolPanel(session, [this] { animateSheetBack(); });
    // Queued, so the panel is measured after it has finished rearranging and not from inside its
    // own signal.
    connect(panel, &CanvasMeasureToolPanel::rearranged, this,
            &CanvasScreenMobile::fitSheetToToolPanel, Qt::QueuedConnection);
    return panel;
  }
  case PhoneSheetContent::collapsedHeader:
    return new CollapsedMeasurementsHeader(
        m_core->openPage() ? int(m_core->openPage()->measurements.size()) : 0);
  case PhoneSheetContent::list:
    return new MeasurementsListView(
        m_core->listServices(), DeviceFormFactor::phone,
        [this](const CanvasMeasurement &measurement) {
          if (measurement.measurementType == CanvasMeasurmentType::note)
            openNoteEditor(measurement);
          else
            m_core->handlers().editMeasurement(measurement);
        },
        [this] { animateSheetBack(); });
  case PhoneSheetContent::saveMeasurement: {
    const auto &editing = providers.editingMeasurement.value();
    // With no measurement being edited, the view opens as a linear measurement.
    return new SaveMeasurementView(
        {providers, session.canvas(), session.pageMeasurements(), m_core->services().snackbar},
        editing ? editing->measurementType : CanvasMeasurmentType::linearMeasurement, editing,
        [this] { m_core->discard(); });
  }
  }
  return nullptr;
}

void CanvasScreenMobile::syncNoteOverlay() {
  const bool open = m_core->session().providers().measurementNoteEditor.value().has_value();
  // Overlay and state already agree. A change from one note to another also ends here and keeps
  // the open overlay.
  if (open == !m_noteOverlay.isNull())
    return;
  if (!open) {
    delete m_noteOverlay;
    return;
  }
  m_noteOverlay =
      new MobileNoteEditorOverlay(m_core->session().providers(), m_core->handlers(), m_area);
  // A child added to a parent already on show stays hidden until it is shown itself.
  m_noteOverlay->show();
}

void CanvasScreenMobile::openNoteEditor(const CanvasMeasurement &note) {
  // Cleared first, so no other measurement is still marked as being edited when the note is handed
  // over.
  m_core->session().providers().editingMeasurement.set(std::nullopt);
  m_core->handlers().editMeasurement(note);
}

bool CanvasScreenMobile::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_area && event->type() == QEvent::Resize)
    placeChildren();
  // The resize is only observed, not consumed, so the area still handles it.
  return QWidget::eventFilter(watched, event);
}

void CanvasScreenMobile::placeChildren() {
  const QSize area = m_area->size();
  // The null checks matter after canvasClosing, when the area can still be resized without its
  // canvas and tool row.
  if (m_dots)
    m_dots->setGeometry(QRect(QPoint(0, 0), area));
  if (m_canvas)
    m_canvas->setGeometry(QRect(QPoint(0, 0), area));
  const ScreenScale scale(layoutAround(this));
  const int spacer = qRound(scale.toLogicalHeight(kBottomSpacer));
  m_bottomSpacer->setFixedHeight(spacer);
  // At rest the sheet holds the collapsed header over the tool row. The row gives up the room
  // around its buttons where the resting sheet is short of it, never their labels; what is
  // still short the sheet's span takes in.
  const int beside = m_sheet->chromeHeight() + CollapsedMeasurementsHeader::heightHint() + spacer;
  const int restRoom = int(std::lround(PhoneSheetRules::kCollapsed * area.height()));
  // Takes the scaled height or what the resting sheet has left, whichever is less, but never less
  // than the row's own hint. Wanting 90 with 240 of room and 170 beside it gives 70; a hint of 75
  // would raise that to 75.
  const int toolRow =
      std::max(m_toolRow ? m_toolRow->sizeHint().height() : 0,
               std::min(qRound(scale.toLogicalHeight(kToolRowHeight)), restRoom - beside));
  if (m_toolRow)
    m_toolRow->setFixedHeight(toolRow);
  // The pill rests above the tool row.
  const QSize pill = m_pill->sizeHint();
  // The usual distance from the bottom, raised when the row needs more: against 120, a row of 90,
  // a spacer of 24 and a gap of 12 give 126.
  const int pillBottom = std::max(qRound(scale.toLogicalHeight(kPillBottom)),
                                  toolRow + spacer + qRound(scale.toLogicalHeight(kPillGap)));
  m_pill->setGeometry(area.width() - qRound(scale.toLogicalWidth(kPillRight)) - pill.width(),
                      area.height() - pillBottom - pill.height(), pill.width(), pill.height());
  const int top = qRound(scale.toLogicalHeight(12));
  m_header->setGeometry(12, top, area.width() - 24, m_header->sizeHint().height());
  m_sheet->setRestNeed(beside + toolRow);
  coverHeader();
  if (m_content == PhoneSheetContent::toolPanel) // its description wraps anew
    QMetaObject::invokeMethod(this, &CanvasScreenMobile::fitSheetToToolPanel, Qt::QueuedConnection);
}

// The header's controls float over the canvas and the sheet's handle, not over what a tall sheet
// shows under it.
void CanvasScreenMobile::coverHeader() {
  // The top of the sheet's content in the area, below its chrome. In an area 800 high, a sheet of
  // 760 with 24 of chrome gives 64. A header at 12 and 56 high ends at 67, so it is covered from
  // 64 - 12 = 52 in its own coordinates.
  const int shownTop =
      m_area->height() - m_sheet->span().pixels(m_sheet->extent()) + m_sheet->chromeHeight();
  m_header->setCoveredFrom(shownTop <= m_header->geometry().bottom()
                               ? std::optional(shownTop - m_header->y())
                               : std::nullopt);
}

} // namespace tavrin
