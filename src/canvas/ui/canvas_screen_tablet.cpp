#include "canvas/ui/canvas_screen_tablet.h"

#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/model/file_processing_notifier.h"
#include "canvas/ui/canvas_floating_panels.h"
#include "canvas/ui/canvas_header_top_bar.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_widget_desktop.h"
#include "canvas/ui/card_shadow.h"
#include "canvas/ui/toolbar_button.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavrin {
namespace {

constexpr CardShadow kCardShadow{.radius = 24, .blur = 16, .offsetY = 4, .alpha = 22};
constexpr CardShadow kRailShadow{.radius = 16, .blur = 16, .offsetY = 4, .alpha = 26};
constexpr QRgb kDarkBorder = 0xFF2C3444;
constexpr QRgb kLightBorder = 0xFFF2F4F7; // grey 50

QColor cardBorder(const AppTheme &theme) {
  return theme.isDark ? QColor(kDarkBorder) : QColor(kLightBorder);
}

ScreenScale railScale(const QWidget *widget) { return ScreenScale(layoutAround(widget)); }

struct RailEntry {
  CanvasMeasurmentType tool;
  const char *label;
  const char *objectName; // the tour's anchor; none for Note
  const char *asset;      // none: the ruler with its badge
};

constexpr RailEntry kRailTools[5] = {
    {CanvasMeasurmentType::setScale, "Scale", "canvas_scale", nullptr},
    {CanvasMeasurmentType::linearMeasurement, "Linear", "canvas_linear",
     "assets/svgs/canvas/linear.svg"},
    {CanvasMeasurmentType::areaMeasurement, "Area", "canvas_area",
     "assets/svgs/canvas/measure_area.svg"},
    {CanvasMeasurmentType::countMarker, "Count", "canvas_count", "assets/svgs/canvas/count.svg"},
    {CanvasMeasurmentType::note, "Note", "canvas_note",
     "assets/svgs/desktop_app/canvas/note_sticker.svg"},
};

} // namespace

// --- TabletToolRail ----------------------------------------------------------------------------

TabletToolRail::TabletToolRail(std::function<void(CanvasMeasurmentType)> onSelectTool,
                               std::function<void()> onCalculatorTap, QWidget *parent)
    : QWidget(parent), m_ruler(new RulerWithCheckBadge(false, 24, 16)) {
  setObjectName("tabletToolRail");
  setAccessibleName("Tools");
  ensureCanvasUiAssets();
  const ScreenScale scale = railScale(this);
  auto *column = new QVBoxLayout(this);
  const QMargins shadow = kRailShadow.margins();
  column->setContentsMargins(
      QMargins(qRound(scale.toLogicalRadius(12)), qRound(scale.toLogicalRadius(20)),
               qRound(scale.toLogicalRadius(12)), qRound(scale.toLogicalRadius(20))) +
      shadow);
  column->setSpacing(qRound(scale.toLogicalHeight(44)));
  const int icon = qRound(scale.toLogicalWidth(24));
  for (const RailEntry &entry : kRailTools) {
    ToolbarIcon *image =
        entry.asset
            ? static_cast<ToolbarIcon *>(new AssetToolbarIcon(entry.asset, QSize(icon, icon)))
            : m_ruler;
    auto *button = new ToolbarButton(image, entry.label);
    button->setObjectName(entry.objectName);
    connect(button, &QAbstractButton::clicked, this,
            [onSelectTool, tool = entry.tool] { onSelectTool(tool); });
    column->addWidget(button, 0, Qt::AlignHCenter);
    m_tools[entry.tool] = button;
  }
  m_calculator = new ToolbarButton(
      new AssetToolbarIcon("assets/svgs/canvas/calculator.svg", QSize(icon, icon)), "Calculator");
  m_calculator->setObjectName("canvas_calculator_pill");
  connect(m_calculator, &QAbstractButton::clicked, this, [onCalculatorTap] { onCalculatorTap(); });
  column->addWidget(m_calculator, 0, Qt::AlignHCenter);
  followTheme(this, [this] { update(); });
}

void TabletToolRail::setState(CanvasMeasurmentType tool, bool hasScale) {
  m_ruler->setBadge(hasScale);
  for (auto &[type, button] : m_tools)
    button->setSelected(type == tool);
}

ToolbarButton *TabletToolRail::button(CanvasMeasurmentType tool) const {
  const auto found = m_tools.find(tool);
  return found == m_tools.end() ? nullptr : found->second;
}

void TabletToolRail::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  const QRectF card = kRailShadow.paint(painter, rect());
  const double radius = railScale(this).toLogicalRadius(16);
  painter.setPen(QPen(cardBorder(theme), 1));
  painter.setBrush(theme.surface);
  painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// --- TabletFloatingPanel -----------------------------------------------------------------------

TabletFloatingPanel::TabletFloatingPanel(QWidget *child, TabletPanelSpec spec,
                                         std::optional<QMargins> padding, QWidget *parent)
    : QWidget(parent), m_child(child), m_spec(spec) {
  setObjectName("tabletFloatingPanel");
  const ScreenScale scale = railScale(this);
  const int twenty = qRound(scale.toLogicalRadius(20));
  m_padding = padding.value_or(QMargins(twenty, twenty, twenty, 0));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(m_padding + kCardShadow.margins());
  if (spec.sizing == PanelSizing::capped) {
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(child);
    layout->addWidget(m_scroll);
  } else {
    layout->addWidget(child);
  }
  followTheme(this, [this] { update(); });
}

QRect TabletFloatingPanel::placeIn(QSize screen) const {
  const ScreenScale scale = railScale(this);
  const QMargins frame = m_padding + kCardShadow.margins();
  const double content = m_child->sizeHint().height() + frame.top() + frame.bottom();
  const QSizeF card = tabletPanelSize(m_spec, QSizeF(screen), scale, content);
  const QMargins shadow = kCardShadow.margins();
  const int width = qRound(card.width()) + shadow.left() + shadow.right();
  const int height = qRound(card.height());
  const int below = qRound(scale.toLogicalHeight(6));
  return {(screen.width() - width) / 2, screen.height() - below - height, width, height};
}

void TabletFloatingPanel::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  const QRectF card = kCardShadow.paint(painter, rect());
  const double radius = railScale(this).toLogicalRadius(24);
  painter.setPen(QPen(cardBorder(theme), 1));
  painter.setBrush(theme.surface);
  painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// --- CanvasScreenTablet ------------------------------------------------------------------------

CanvasScreenTablet::CanvasScreenTablet(CanvasTouchServices services, Project project,
                                       std::optional<ProjectPage> page, QWidget *parent)
    : QWidget(parent) {
  setObjectName("canvasScreenTablet");
  m_area = new QWidget;
  m_area->setObjectName("canvasArea");
  m_area->installEventFilter(this);
  m_overlay = new LoadingOverlay(m_area);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_overlay);
  m_core = new CanvasTouchScreenCore(services, std::move(project), std::move(page),
                                     DeviceFormFactor::tablet, this);
  CanvasSession &session = m_core->session();
  m_dots = makeCanvasDots(m_area);
  // Stands in for the touch canvas until it joins.
  m_canvas = new CanvasWidgetDesktop(session, services.preferences, m_area);
  m_core->setShareBoundary(m_canvas);
  m_rail = new TabletToolRail([this](CanvasMeasurmentType tool) { m_core->selectTool(tool); },
                              [this] { m_core->openCalculator(); }, m_area);
  m_header = m_core->buildHeader(m_area);
  followTheme(this, [this] {
    QWidget *dots = makeCanvasDots(m_area);
    delete m_dots;
    m_dots = dots;
    m_dots->lower();
    m_dots->show();
    place();
  });

  CanvasProviders &providers = session.providers();
  for (StateHolderSignals *holder : std::initializer_list<StateHolderSignals *>{
           &providers.measurementLabelEditor, &providers.measurementNoteEditor,
           &providers.draggableSheetMode, &providers.editingMeasurement, &providers.activePage})
    connect(holder, &StateHolderSignals::changed, this, &CanvasScreenTablet::sync);
  connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, this, &CanvasScreenTablet::sync);
  connect(&session.pageMeasurements(), &FileMeasurementsLocalNotifier::stateChanged, this,
          &CanvasScreenTablet::sync);
  connect(&session.fileProcessing(), &FileProcessingNotifier::stateChanged, this, [this] {
    const bool loading = m_core->session().fileProcessing().state().isLoading;
    if (loading != m_overlay->isLoading())
      qCDebug(lcCanvasTouch).noquote()
          << QString("[Tablet][FileLoader] isLoading %1 -> %2 activePage=%3")
                 .arg(m_overlay->isLoading() ? "true" : "false", loading ? "true" : "false",
                      m_core->openPage() ? m_core->openPage()->uid : QString("null"));
    m_overlay->setLoading(loading);
  });
  connect(m_core, &CanvasTouchScreenCore::canvasClosing, this, &CanvasScreenTablet::canvasClosing);
  m_overlay->setLoading(session.fileProcessing().state().isLoading);
  sync();
}

CanvasScreenTablet::~CanvasScreenTablet() {
  // The cards and the canvas read the session: they go before the core closes the page, and
  // the screen stops following the session first.
  canvasClosing();
  delete m_core;
}

void CanvasScreenTablet::canvasClosing() {
  CanvasSession &session = m_core->session();
  CanvasProviders &providers = session.providers();
  for (QObject *source : std::initializer_list<QObject *>{
           &providers.measurementLabelEditor, &providers.measurementNoteEditor,
           &providers.draggableSheetMode, &providers.editingMeasurement, &providers.activePage,
           &session.canvas(), &session.pageMeasurements(), &session.fileProcessing()})
    disconnect(source, nullptr, this, nullptr);
  delete m_card;
  delete m_editor;
  delete m_canvas;
  m_cardKind = TabletBottomCard::none;
  m_editorKind = FloatingPanelKind::none;
}

void CanvasScreenTablet::sync() {
  if (m_core->isClosed())
    return;
  m_rail->setState(m_core->session().canvas().state().mode, m_core->pageHasScale());
  syncBottomCard();
  syncEditorCard();
  place();
}

void CanvasScreenTablet::syncBottomCard() {
  CanvasSession &session = m_core->session();
  const CanvasState &state = session.canvas().state();
  const bool addPoint =
      session.canvas().shouldShowFAB() && state.mode != CanvasMeasurmentType::idle;
  const TabletBottomCard kind = chooseTabletBottomCard(
      addPoint, session.providers().draggableSheetMode.value(), m_core->pageHasMeasurements());
  if (kind == m_cardKind && (m_card || kind == TabletBottomCard::none))
    return;
  m_cardKind = kind;
  if (m_card) {
    m_card->hide();
    m_card->deleteLater();
  }
  m_card = nullptr;
  if (kind == TabletBottomCard::none)
    return;
  QWidget *content = buildBottomCardContent(kind);
  if (!content)
    return;
  std::optional<QMargins> padding;
  if (kind != TabletBottomCard::toolPanel) {
    const int twenty = qRound(railScale(this).toLogicalRadius(20));
    padding = QMargins(twenty, 0, twenty, 0);
  }
  m_card = new TabletFloatingPanel(
      content, tabletBottomCardSpec(kind, QSizeF(m_area->size()), railScale(this)), padding,
      m_area);
  m_card->show();
}

// The bottom cards' contents. The tool panel and the save editor stand in with the desktop's
// panels until the touch ones join; the list joins with them.
QWidget *CanvasScreenTablet::buildBottomCardContent(TabletBottomCard card) {
  FloatingPanelContext context{m_core->session(), m_core->handlers(), {}, {}, {}};
  switch (card) {
  case TabletBottomCard::toolPanel:
    return makeCanvasFloatingPanel(FloatingPanelKind::toolPanel, context,
                                   m_core->services().snackbar);
  case TabletBottomCard::saveMeasurement:
    return makeCanvasFloatingPanel(FloatingPanelKind::saveMeasurement, context,
                                   m_core->services().snackbar);
  case TabletBottomCard::measurementList:
  case TabletBottomCard::none:
    break;
  }
  return nullptr;
}

void CanvasScreenTablet::syncEditorCard() {
  const CanvasProviders &providers = m_core->session().providers();
  FloatingPanelKind kind = FloatingPanelKind::none;
  if (providers.measurementLabelEditor.value())
    kind = FloatingPanelKind::labelEditor;
  else if (providers.measurementNoteEditor.value())
    kind = FloatingPanelKind::noteEditor;
  if (kind == m_editorKind && (m_editor || kind == FloatingPanelKind::none))
    return;
  m_editorKind = kind;
  if (m_editor) {
    m_editor->hide();
    m_editor->deleteLater();
  }
  m_editor = nullptr;
  if (kind == FloatingPanelKind::none)
    return;
  FloatingPanelContext context{
      m_core->session(), m_core->handlers(),
      [this](QPointF global) { m_placement.dragStart(global, QSizeF(m_area->size())); },
      [this](QPointF global) {
        if (m_placement.dragUpdate(global, QSizeF(m_area->size())))
          place();
      },
      [this] { m_placement.dragEnd(); }};
  m_editor = makeCanvasFloatingPanel(kind, context, m_core->services().snackbar);
  if (!m_editor)
    return;
  m_editor->setParent(m_area);
  m_editor->installEventFilter(this);
  m_editor->show();
  scheduleEditorMetricsSync();
}

void CanvasScreenTablet::place() {
  const QSize area = m_area->size();
  if (m_dots)
    m_dots->setGeometry(QRect(QPoint(0, 0), area));
  if (m_canvas)
    m_canvas->setGeometry(QRect(QPoint(0, 0), area));
  const QSize rail = m_rail->sizeHint();
  m_rail->setGeometry(kRailInset, (area.height() - rail.height()) / 2, rail.width(), rail.height());
  if (m_card)
    m_card->setGeometry(m_card->placeIn(area));
  if (m_editor) {
    const bool noteOpen = m_core->session().providers().measurementNoteEditor.value().has_value();
    const QSize most = tabletEditorCardMaxSize(QSizeF(area), noteOpen).toSize();
    m_editor->resize(m_editor->sizeHint().boundedTo(most));
    m_editor->move(m_placement.effectiveOffset(QSizeF(area)).toPoint());
  }
  const int top = qRound(railScale(this).toLogicalHeight(12));
  m_header->setGeometry(12, top, area.width() - 24, m_header->sizeHint().height());
  // Bottom up: dots, canvas, rail, card, editor, header.
  for (QWidget *child : {static_cast<QWidget *>(m_rail), static_cast<QWidget *>(m_card.data()),
                         m_editor.data(), static_cast<QWidget *>(m_header)})
    if (child)
      child->raise();
}

void CanvasScreenTablet::scheduleEditorMetricsSync() {
  if (m_editorMetricsSyncScheduled)
    return;
  m_editorMetricsSyncScheduled = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_editorMetricsSyncScheduled = false;
        if (m_editor && m_placement.syncMetrics(QSizeF(m_editor->size()), QSizeF(m_area->size())))
          place();
      },
      Qt::QueuedConnection);
}

void CanvasScreenTablet::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  place();
}

bool CanvasScreenTablet::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_area && event->type() == QEvent::Resize) {
    place();
    if (m_editor)
      scheduleEditorMetricsSync();
  }
  if (watched == m_editor && event->type() == QEvent::LayoutRequest) {
    place();
    scheduleEditorMetricsSync();
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace tavrin
