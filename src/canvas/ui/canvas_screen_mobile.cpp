#include "canvas/ui/canvas_screen_mobile.h"

#include "app/model/app_router.h"
#include "app/model/router_names.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "canvas/model/canvas_editor_handlers.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/ui/calculator_pill.h"
#include "canvas/ui/mobile_note_editor_overlay.h"
#include "canvas/ui/phone_bottom_sheet.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace tavrin {
CanvasScreenMobile::CanvasScreenMobile(CanvasScope &canvas, ProjectsSession *projects,
                                       ProjectActiveHolder *projectActive,
                                       const PreferencesLocalNotifier *preferences,
                                       SnackbarService &snackbar, AppRouter *router,
                                       Project project, std::optional<ProjectPage> page,
                                       QWidget *parent)
    : QWidget(parent), m_session(*canvas.session()), m_router(router), m_area(new QWidget),
      m_sheet(new PhoneBottomSheet(m_area)), m_pill(new CalculatorPill(m_area)),
      m_loading(new LoadingOverlay(m_area)) {
  setObjectName("canvasScreenMobile");
  QPointer<CanvasScreenMobile> self(this);
  m_handlers = std::make_unique<CanvasEditorHandlers>(m_session, [self] { return !self.isNull(); });
  auto *fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(m_loading);

  m_area->installEventFilter(this);
  m_toolRow = new QWidget;
  m_bottomSpacer = new QWidget;
  m_sheet->body()->addWidget(m_toolRow);
  m_sheet->body()->addWidget(m_bottomSpacer);

  connect(m_sheet, &PhoneBottomSheet::extentChanged, this, &CanvasScreenMobile::syncSheet);
  connect(m_sheet, &PhoneBottomSheet::released, this, [this] {
    if (!addPointVisible())
      m_sheet->snapToNearest();
  });
  connect(m_pill, &QAbstractButton::clicked, this, &CanvasScreenMobile::openCalculator);
  CanvasProviders &providers = m_session.providers();
  connect(&m_session.canvas(), &CanvasNotifierMobile::stateChanged, this, [this] {
    followToolPanel();
    syncSheet();
  });
  for (StateHolderSignals *holder : std::initializer_list<StateHolderSignals *>{
           &providers.draggableSheetMode, &providers.activePage})
    connect(holder, &StateHolderSignals::changed, this, &CanvasScreenMobile::syncSheet);
  connect(&providers.editingMeasurement, &StateHolderSignals::changed, this, [this] {
    if (m_content == PhoneSheetContent::saveMeasurement)
      m_contentShown = false; // the editor shows the new measurement
    syncSheet();
  });
  connect(&providers.measurementNoteEditor, &StateHolderSignals::changed, this,
          &CanvasScreenMobile::syncNoteOverlay);
  connect(&m_session.fileProcessing(), &FileProcessingNotifier::stateChanged, this,
          [this] { m_loading->setLoading(m_session.fileProcessing().state().isLoading); });
  m_loading->setLoading(m_session.fileProcessing().state().isLoading);
  m_sheet->setLocked(m_session.canvas().shouldShowFAB());
  m_sheet->jumpTo(PhoneSheetRules::bounds(m_sheet->isLocked()).initial);
  syncSheet();
  syncNoteOverlay();
}

CanvasScreenMobile::~CanvasScreenMobile() = default;

MobileNoteEditorOverlay *CanvasScreenMobile::noteOverlay() const { return m_noteOverlay; }

bool CanvasScreenMobile::addPointVisible() const {
  return m_session.canvas().shouldShowFAB() &&
         m_session.canvas().state().mode != CanvasMeasurmentType::idle;
}

void CanvasScreenMobile::followToolPanel() {
  if (m_session.canvas().shouldShowFAB() == m_sheet->isLocked())
    return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_sheet->setLocked(m_session.canvas().shouldShowFAB());
        syncSheet();
      },
      Qt::QueuedConnection);
}

void CanvasScreenMobile::syncSheet() {
  const MeasurementSheetMode mode = m_session.providers().draggableSheetMode.value();
  const double extent = m_sheet->extent();
  const bool addPoint = addPointVisible();
  const PhoneSheetContent content = PhoneSheetRules::content(mode, extent, addPoint);
  if (!m_contentShown || content != m_content)
    showContent(content);
  const bool toolbar = PhoneSheetRules::showToolbar(mode, extent, addPoint);
  if (m_toolRow->isVisibleTo(m_sheet) != toolbar)
    m_toolRow->setVisible(toolbar);
  if (m_pill->isVisibleTo(m_area) != toolbar)
    m_pill->setVisible(toolbar);
  m_bottomSpacer->setVisible(content != PhoneSheetContent::toolPanel);
}

void CanvasScreenMobile::showContent(PhoneSheetContent content) {
  m_content = content;
  m_contentShown = true;
  delete m_contentWidget;
  auto *label = new QLabel(QString::number(int(content)));
  m_contentWidget = label;
  m_sheet->body()->insertWidget(0, m_contentWidget, 1);
}

void CanvasScreenMobile::syncNoteOverlay() {
  const bool open = m_session.providers().measurementNoteEditor.value().has_value();
  if (open == !m_noteOverlay.isNull())
    return;
  if (!open) {
    delete m_noteOverlay;
    return;
  }
  m_noteOverlay = new MobileNoteEditorOverlay(m_session.providers(), *m_handlers, m_area);
  m_noteOverlay->show();
}

void CanvasScreenMobile::openNoteEditor(const CanvasMeasurement &note) {
  m_session.providers().editingMeasurement.set(std::nullopt);
  m_handlers->editMeasurement(note);
}

void CanvasScreenMobile::openCalculator() {
  qCDebug(lcCanvas) << "[Canvas] Calculator pill tap -> hide overlay";
  const auto &page = m_session.providers().activePage.value();
  if (!page || !m_router)
    return;
  const QString route = calculatorNativePath(page->projectUID, page->uid);
  qCDebug(lcCanvas).noquote() << "Path: " + route;
  m_router->push(route);
}

bool CanvasScreenMobile::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_area && event->type() == QEvent::Resize)
    placeChildren();
  return QWidget::eventFilter(watched, event);
}

void CanvasScreenMobile::placeChildren() {
  const QSize area = m_area->size();
  if (m_dots)
    m_dots->setGeometry(QRect(QPoint(0, 0), area));
  if (m_canvas)
    m_canvas->setGeometry(QRect(QPoint(0, 0), area));
  const ScreenScale scale(layoutAround(this));
  const QSize pill = m_pill->sizeHint();
  m_pill->setGeometry(area.width() - int(scale.toLogicalWidth(kPillRight)) - pill.width(),
                      area.height() - int(scale.toLogicalHeight(kPillBottom)) - pill.height(),
                      pill.width(), pill.height());
  m_toolRow->setFixedHeight(int(scale.toLogicalHeight(kToolRowHeight)));
  m_bottomSpacer->setFixedHeight(int(scale.toLogicalHeight(kBottomSpacer)));
}

} // namespace tavrin
