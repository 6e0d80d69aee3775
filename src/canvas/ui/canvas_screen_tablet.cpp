/*
 * Lays out the tablet canvas and keeps its floating cards in step with the canvas session. Changes
 * in the session's holders and in the canvas state lead to sync(), which decides which bottom card
 * and which editor card should stand, replaces a card of another kind and then calls place() for
 * geometry and stacking. Resizes of the area and layout requests of the editor card reach place()
 * through the event filter. The rail and the bottom card paint themselves inside a shadow margin,
 * so their widgets are larger than the visible cards. Before the core lets go of the session,
 * canvasClosing() cuts the connections and deletes the canvas and the cards.
 */
#include "canvas/ui/canvas_screen_tablet.h"

#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_processing_notifier.h"
#include "canvas/ui/canvas_floating_panels.h"
#include "canvas/ui/canvas_header_top_bar.h"
#include "canvas/ui/canvas_measure_tool_panel.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_tool_buttons.h"
#include "canvas/ui/canvas_tool_tour.h"
#include "canvas/ui/canvas_ui_assets.h"
#include "canvas/ui/canvas_widget_mobile.h"
#include "canvas/ui/interactive_canvas.h"
#include "canvas/ui/measurements_list_view.h"
#include "canvas/ui/save_measurement_view.h"
#include "shared/ui/card_shadow.h"
#include "shared/ui/toolbar_button.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavrin {
namespace {

// One constant gives the layout margins, the painted card and the sums in placeIn(), so the
// content stays inside the card when the shadow changes.
constexpr CardShadow kCardShadow{.radius = 24, .blur = 16, .offsetY = 4, .alpha = 22};
constexpr CardShadow kRailShadow{.radius = 16, .blur = 16, .offsetY = 4, .alpha = 26};
// Worked out afresh from the layout around the widget on each call; the floating panel and the
// screen use it as well as the rail.
ScreenScale railScale(const QWidget *widget) { return ScreenScale(layoutAround(widget)); }

} // namespace

// --- TabletToolRail ----------------------------------------------------------------------------

TabletToolRail::TabletToolRail(CanvasSession &session, HomeNotifier &home,
                               SnackbarService &snackbar,
                               std::function<void(CanvasMeasurmentType)> onSelectTool,
                               std::function<void()> onCalculatorTap, QWidget *parent)
    : QWidget(parent), m_tools(new CanvasToolButtons(session, home, snackbar, this, onSelectTool)) {
  // Margins, spacing and icon size are fixed here from the scale at construction, while
  // paintEvent() reads the scale again for the corner radius.
  setObjectName("tabletToolRail");
  setAccessibleName("Tools");
  ensureCanvasUiAssets();
  const ScreenScale scale = railScale(this);
  auto *column = new QVBoxLayout(this);
  const QMargins shadow = kRailShadow.margins();
  // The shadow's margins come on top of the card's own padding, because the card is painted inside
  // them.
  column->setContentsMargins(QMargins(qRound(scale.toLogicalRadius(12)),
                                      qRound(scale.toLogicalRadius(20)),
                                      qRound(scale.toLogicalRadius(12)),
                                      qRound(scale.toLogicalRadius(20))) +
                             shadow);
  column->setSpacing(qRound(scale.toLogicalHeight(44)));
  const int icon = qRound(scale.toLogicalWidth(24));
  for (ToolbarButton *button : m_tools->buttons())
    column->addWidget(button, 0, Qt::AlignHCenter);
  // Note has a button of its own beside those of m_tools, so its click, its selection and its
  // lookup in button() are handled in this class.
  m_note = new ToolbarButton(
      new AssetToolbarIcon("assets/svgs/desktop_app/canvas/note_sticker.svg", QSize(icon, icon)),
      "Note");
  m_note->setObjectName("canvasNoteTool");
  connect(m_note, &QAbstractButton::clicked, this,
          [onSelectTool] { onSelectTool(CanvasMeasurmentType::note); });
  column->addWidget(m_note, 0, Qt::AlignHCenter);
  m_calculator = new ToolbarButton(
      new AssetToolbarIcon("assets/svgs/canvas/calculator.svg", QSize(icon, icon)), "Calculator");
  m_calculator->setObjectName("canvas_calculator_pill");
  connect(m_calculator, &QAbstractButton::clicked, this, [onCalculatorTap] { onCalculatorTap(); });
  column->addWidget(m_calculator, 0, Qt::AlignHCenter);
  const auto refreshNote = [this, &session] {
    m_note->setSelected(session.canvas().state().mode == CanvasMeasurmentType::note);
  };
  // The signal tells only of later changes, so the state the canvas already has is read once by
  // the direct call below.
  connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, this, refreshNote);
  refreshNote();
  followTheme(this, [this] { update(); });
}

// Note is answered from here, since m_tools was not given that button; other tools are passed on
// to m_tools.
ToolbarButton *TabletToolRail::button(CanvasMeasurmentType tool) const {
  return tool == CanvasMeasurmentType::note ? m_note : m_tools->button(tool);
}

void TabletToolRail::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  const QRectF card = kRailShadow.paint(painter, rect());
  const double radius = railScale(this).toLogicalRadius(16);
  painter.setPen(QPen(floatingCardBorder(), 1));
  painter.setBrush(theme.surface);
  // Half a pixel inwards keeps the 1 wide border within the card: a card from x 10 to 110 gets its
  // line centred on 10.5 and 109.5, so the stroke covers exactly 10 to 110.
  painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// --- TabletFloatingPanel -----------------------------------------------------------------------

TabletFloatingPanel::TabletFloatingPanel(QWidget *child, TabletBottomCard card,
                                         std::optional<QMargins> padding, QWidget *parent)
    : QWidget(parent), m_child(child), m_card(card) {
  setObjectName("tabletFloatingPanel");
  const ScreenScale scale = railScale(this);
  const int twenty = qRound(scale.toLogicalRadius(20));
  // Without a given padding the bottom stays 0; callers that want another top or bottom must pass
  // all four sides.
  m_padding = padding.value_or(QMargins(twenty, twenty, twenty, 0));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(m_padding + kCardShadow.margins());
  // Only the sizing rule is read from this box, so an empty screen size will do; the real size is
  // asked for in placeIn(). A capped card may be lower than its content, which therefore goes into
  // a scroll area that follows the card's width.
  if (tabletBottomCardBox(card, {}, scale).sizing == PanelSizing::capped) {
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

// The content height is the child's size hint plus the padding, and the shadow is added only after
// the box has sized the card. With a 1000 by 800 screen, a 600 by 200 card, a shadow of 16 on each
// side and a gap of 6, the widget is 632 by 232 at x 184 and y 578, so the visible card spans y
// 594 to 794.
QRect TabletFloatingPanel::placeIn(QSize screen) const {
  const ScreenScale scale = railScale(this);
  // The card's sizes leave its shadow out: it falls around the card.
  const double content = m_child->sizeHint().height() + m_padding.top() + m_padding.bottom();
  const QSizeF card = tabletPanelSize(tabletBottomCardBox(m_card, QSizeF(screen), scale),
                                      QSizeF(screen), scale, content);
  const QMargins shadow = kCardShadow.margins();
  const int width = qRound(card.width()) + shadow.left() + shadow.right();
  const int height = qRound(card.height()) + shadow.top() + shadow.bottom();
  const int below = qRound(scale.toLogicalHeight(6));
  return {(screen.width() - width) / 2,
          screen.height() - below - qRound(card.height()) - shadow.top(), width, height};
}

void TabletFloatingPanel::moveTo(QRect place) {
  // Compared with the last target and not with the current geometry: place() runs often, and a
  // repeated target must not restart an animation that is still on its way there.
  if (place == m_place)
    return;
  // A new card is shown before its first place() and would otherwise grow out of its default
  // geometry; the null m_place makes that first move immediate.
  const bool placed = !m_place.isNull() && isVisible();
  m_place = place;
  if (!placed) {
    setGeometry(place);
    return;
  }
  if (!m_resize) {
    m_resize = new QPropertyAnimation(this, "geometry", this);
    m_resize->setDuration(kResizeDuration);
    m_resize->setEasingCurve(easeInOutCurve());
  }
  // A move that interrupts another starts from where the card is now, not from the old target, so
  // it does not jump.
  m_resize->stop();
  m_resize->setStartValue(geometry());
  m_resize->setEndValue(place);
  m_resize->start();
}

void TabletFloatingPanel::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  const QRectF card = kCardShadow.paint(painter, rect());
  const double radius = railScale(this).toLogicalRadius(24);
  painter.setPen(QPen(floatingCardBorder(), 1));
  painter.setBrush(theme.surface);
  painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// --- CanvasScreenTablet ------------------------------------------------------------------------

CanvasScreenTablet::CanvasScreenTablet(CanvasTouchServices services, Project project,
                                       std::optional<ProjectPage> page, PageEntry entry,
                                       QWidget *parent)
    : QWidget(parent),
      m_mover(
          this, [this] { return QSizeF(m_area->size()); }, [this] { return m_editor.data(); },
          [this] { place(); }, kTabletEditorCardInitialSize) {
  // The mover's callbacks read m_area and m_editor when called. Both members are declared after
  // m_mover, so the callbacks have nothing to work on until this body has created the area.
  setObjectName("canvasScreenTablet");
  m_area = new QWidget;
  m_area->setObjectName("canvasArea");
  // place() measures the area and not the screen, so the area's own resizes are watched too.
  m_area->installEventFilter(this);
  m_overlay = new LoadingOverlay(m_area);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_overlay);
  // The session comes from the core, so the core has to stand before the canvas, the rail and the
  // connections below.
  m_core = new CanvasTouchScreenCore(services, std::move(project), std::move(page),
                                     DeviceFormFactor::tablet, this, entry);
  CanvasSession &session = m_core->session();
  m_dots = makeCanvasDots(m_area);
  auto *canvas = new CanvasWidgetMobile(session, services.preferences, m_area);
  m_canvas = canvas;
  m_core->setShareBoundary(canvas->canvas());
  m_rail = new TabletToolRail(
      session, m_core->home(), services.snackbar,
      [this](CanvasMeasurmentType tool) { m_core->selectTool(tool); },
      [this] { m_core->openCalculator(); }, m_area);
  m_header = m_core->buildHeader(m_area);

  CanvasProviders &providers = session.providers();
  for (const StateHolderSignals *holder : std::initializer_list<const StateHolderSignals *>{
           &providers.measurementLabelEditor, &providers.measurementNoteEditor,
           &providers.draggableSheetMode, &providers.editingMeasurement, &providers.activePage})
    connect(holder, &StateHolderSignals::changed, this, &CanvasScreenTablet::sync);
  // An open save editor follows the measurement picked next on the canvas.
  connect(&providers.editingMeasurement, &StateHolderSignals::changed, this, [this] {
    // Slots run in the order they were connected, so sync() has already handled this change. It
    // keeps a card whose kind is unchanged, and such an open editor learns of the new measurement
    // only here. The search goes through all descendants, so it also finds an editor inside the
    // panel's scroll area.
    if (auto *editor = m_card ? m_card->findChild<SaveMeasurementView *>() : nullptr)
      editor->setMeasurement(m_core->session().providers().editingMeasurement.value());
  });
  connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, this, &CanvasScreenTablet::sync);
  connect(&session.fileProcessing(), &FileProcessingNotifier::stateChanged, this, [this] {
    const bool loading = m_core->session().fileProcessing().state().isLoading;
    // The overlay still holds the previous value here, so only real transitions are logged; the
    // notice below is set on every change.
    if (loading != m_overlay->isLoading())
      qCDebug(lcCanvasTouch).noquote()
          << QString("[Tablet][FileLoader] isLoading %1 -> %2 activePage=%3")
                 .arg(m_overlay->isLoading() ? "true" : "false", loading ? "true" : "false",
                      m_core->openPage() ? m_core->openPage()->uid : QString("null"));
    m_overlay->setLoading(loading);
    m_overlay->setNotice(pictureProblemText(m_core->session().fileProcessing().state()));
  });
  connect(m_core, &CanvasTouchScreenCore::canvasClosing, this, &CanvasScreenTablet::canvasClosing);
  // Loading may have begun before the connection above was made, so the present state is taken
  // over once.
  m_overlay->setLoading(session.fileProcessing().state().isLoading);
  m_overlay->setNotice(pictureProblemText(session.fileProcessing().state()));
  m_tour = attachCanvasToolTour(*this, *m_core);
  // The first pass builds the cards for what the session already holds. It comes after the tour is
  // attached so that the tour gets its first state as well.
  sync();
}

CanvasScreenTablet::~CanvasScreenTablet() {
  // The cards and the canvas read the session: they go before the core closes the page, and
  // the screen stops following the session first. A session already closed (the user signed
  // out) was let go of then, and is gone now.
  if (!m_core->isClosed())
    canvasClosing();
  // The core is also a child of this widget, but is deleted by hand so that it goes while the
  // members are still there and not later among the remaining children.
  delete m_core;
}

// Runs from the core's signal or from the destructor. Cutting the connections first means that a
// holder changed by a dying card cannot start sync() and build a new one. On a second run the
// deletes find null: the QPointers clear themselves, and m_tour, a plain pointer, is reset by
// hand.
void CanvasScreenTablet::canvasClosing() {
  CanvasSession &session = m_core->session();
  CanvasProviders &providers = session.providers();
  for (const QObject *source : std::initializer_list<const QObject *>{
           &providers.measurementLabelEditor, &providers.measurementNoteEditor,
           &providers.draggableSheetMode, &providers.editingMeasurement, &providers.activePage,
           &session.canvas(), &session.fileProcessing()})
    disconnect(source, nullptr, this, nullptr);
  delete m_tour;
  m_tour = nullptr;
  // Deleted at once and not with deleteLater() as in syncBottomCard(), since the session these
  // widgets read may be gone before the event loop runs again.
  delete m_card;
  delete m_editor;
  delete m_canvas;
  m_cardKind = TabletBottomCard::none;
  m_editorKind = FloatingPanelKind::none;
}

// A card being built may change what it follows (the save editor loads its draft): the change
// is taken in once the card stands.
void CanvasScreenTablet::sync() {
  if (m_core->isClosed())
    return;
  // A nested call only leaves a mark. If building the save editor changes a holder, the call
  // returns here and the outer loop makes another pass, until one pass ends without a change.
  // Geometry, log and tour then follow once, for the settled cards.
  if (m_syncing) {
    m_syncAgain = true;
    return;
  }
  m_syncing = true;
  do {
    m_syncAgain = false;
    syncBottomCard();
    syncEditorCard();
  } while (m_syncAgain);
  m_syncing = false;
  place();
  logBuild();
  // The second argument is true only in viewing mode without the tool panel: viewing with the list
  // gives true, viewing with the tool panel or editing gives false.
  if (m_tour)
    m_tour->setScreenState(
        canvasTourState(*m_core, m_core->session().providers().draggableSheetMode.value() ==
                                         MeasurementSheetMode::viewing &&
                                     m_cardKind != TabletBottomCard::toolPanel));
}

// A tour anchor is ready once it is laid out at a size.
static QString nodeReadyStr(const QWidget *node) {
  const bool context = node && node->parentWidget();
  const bool render = node && node->isVisible();
  // One side above zero is enough, so a visible node of 0 by 40 counts as ready. A null node gives
  // false for all three.
  const bool ready = render && std::max(node->width(), node->height()) > 0;
  const auto flag = [](bool value) { return value ? "true" : "false"; };
  return QString("ctx=%1, render=%2, ready=%3").arg(flag(context), flag(render), flag(ready));
}

void CanvasScreenTablet::logBuild() const {
  // Leaves before the lookups below are made, as this runs after each completed sync().
  if (!lcCanvasTouch().isDebugEnabled())
    return;
  const CanvasSession &session = m_core->session();
  const bool editing =
      session.providers().draggableSheetMode.value() == MeasurementSheetMode::editing;
  const bool addPoint = m_cardKind == TabletBottomCard::toolPanel;
  const auto flag = [](bool value) { return value ? "true" : "false"; };
  qCDebug(lcCanvasTouch).noquote()
      << QString("[Tablet] build: mode=%1 addPoint=%2 toolsVisible=%3 hasMeasurements=%4")
                 .arg(editing ? "editing" : "viewing", flag(addPoint),
                      flag(!editing && !addPoint), flag(m_core->pageHasMeasurements())) +
             " scaleNode=" + nodeReadyStr(m_rail->button(CanvasMeasurmentType::setScale)) +
             " linearNode=" +
             nodeReadyStr(m_rail->button(CanvasMeasurmentType::linearMeasurement)) +
             " areaNode=" + nodeReadyStr(m_rail->button(CanvasMeasurmentType::areaMeasurement)) +
             " countNode=" + nodeReadyStr(m_rail->button(CanvasMeasurmentType::countMarker)) +
             " calcNode=" + nodeReadyStr(m_rail->calculatorButton());
}

void CanvasScreenTablet::syncBottomCard() {
  CanvasSession &session = m_core->session();
  const CanvasState &state = session.canvas().state();
  // The add-point panel needs both the button's own condition and a chosen tool; an idle canvas
  // never asks for it.
  const bool addPoint =
      session.canvas().shouldShowFAB() && state.mode != CanvasMeasurmentType::idle;
  const TabletBottomCard kind = chooseTabletBottomCard(
      addPoint, session.providers().draggableSheetMode.value(), m_core->pageHasMeasurements());
  // A standing card of the same kind is kept with whatever was typed or scrolled in it. If the
  // kind matches but the card is missing, because no content was built or it was deleted
  // elsewhere, it is built again.
  if (kind == m_cardKind && (m_card || kind == TabletBottomCard::none))
    return;
  m_cardKind = kind;
  if (m_card) {
    // The change may come from a click inside this very card, so it is hidden now and deleted once
    // control is back in the event loop. Until then the QPointer would still point to it, hence
    // the reset below.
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
  // The tool panel takes the panel's default padding with 20 on top; the other cards get padding
  // at the sides only.
  if (kind != TabletBottomCard::toolPanel) {
    const int twenty = qRound(railScale(this).toLogicalRadius(20));
    padding = QMargins(twenty, 0, twenty, 0);
  }
  m_card = new TabletFloatingPanel(content, kind, padding, m_area);
  m_card->show();
}

// The bottom cards' contents.
QWidget *CanvasScreenTablet::buildBottomCardContent(TabletBottomCard card) {
  // The widget is returned without a parent; TabletFloatingPanel takes it over. Its callbacks hold
  // the core or the core's handlers, so the card must be gone before the core is.
  CanvasSession &session = m_core->session();
  CanvasProviders &providers = session.providers();
  SnackbarService &snackbar = m_core->services().snackbar;
  switch (card) {
  case TabletBottomCard::toolPanel:
    return new CanvasMeasureToolPanel(session);
  case TabletBottomCard::saveMeasurement: {
    const auto &editing = providers.editingMeasurement.value();
    // With no measurement being edited the type falls back to linear, and the empty optional is
    // passed along.
    return new SaveMeasurementView(
        {providers, session.canvas(), session.pageMeasurements(), snackbar},
        editing ? editing->measurementType : CanvasMeasurmentType::linearMeasurement, editing,
        [core = m_core] { core->discard(); });
  }
  case TabletBottomCard::measurementList: {
    CanvasEditorHandlers &handlers = m_core->handlers();
    return new MeasurementsListView(m_core->listServices(), DeviceFormFactor::tablet,
                                    [&handlers](const CanvasMeasurement &measurement) {
                                      handlers.editMeasurement(measurement);
                                    });
  }
  case TabletBottomCard::none:
    break;
  }
  return nullptr;
}

void CanvasScreenTablet::syncEditorCard() {
  const CanvasProviders &providers = m_core->session().providers();
  FloatingPanelKind kind = FloatingPanelKind::none;
  // The label editor wins when both holders have a value, so there is one editor card at most.
  if (providers.measurementLabelEditor.value())
    kind = FloatingPanelKind::labelEditor;
  else if (providers.measurementNoteEditor.value())
    kind = FloatingPanelKind::noteEditor;
  // Same rule as for the bottom card: keep a standing card of this kind, rebuild a missing one.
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
  FloatingPanelContext context = m_mover.context(m_core->session(), m_core->handlers());
  m_editor = makeCanvasFloatingPanel(kind, context, m_core->services().snackbar);
  if (!m_editor)
    return;
  // setParent() hides a widget, so show() has to come after it.
  m_editor->setParent(m_area);
  m_editor->installEventFilter(this);
  m_editor->show();
  // Scheduled and not done now, because the card gets its size only in place(), after this
  // returns.
  m_mover.scheduleMetricsSync();
}

void CanvasScreenTablet::place() {
  const QSize area = m_area->size();
  if (m_dots)
    m_dots->setGeometry(QRect(QPoint(0, 0), area));
  // m_canvas is null once canvasClosing() has run, and resizes can still arrive then. The editor
  // branch below reads the session only while an editor stands, for the same reason.
  if (m_canvas)
    m_canvas->setGeometry(QRect(QPoint(0, 0), area));
  const QSize rail = m_rail->sizeHint();
  // The inset counts from the widget, shadow included. An 800 high area and a 500 high rail give y
  // 150.
  m_rail->setGeometry(kRailInset, (area.height() - rail.height()) / 2, rail.width(), rail.height());
  if (m_card)
    m_card->moveTo(m_card->placeIn(area));
  if (m_editor) {
    const bool noteOpen = m_core->session().providers().measurementNoteEditor.value().has_value();
    const QSize most = tabletEditorCardMaxSize(QSizeF(area), noteOpen).toSize();
    // Each side is capped by itself: a hint of 400 by 700 with a limit of 420 by 600 gives 400 by
    // 600.
    m_editor->resize(m_editor->sizeHint().boundedTo(most));
    m_editor->move(m_mover.offset());
  }
  const int top = qRound(railScale(this).toLogicalHeight(12));
  // The side gaps are a fixed 12, so a 1000 wide area gives a 976 wide header; only the top gap is
  // scaled.
  m_header->setGeometry(12, top, area.width() - 24, m_header->sizeHint().height());
  // Bottom up: dots, canvas, rail, card, editor, header.
  for (QWidget *child : {static_cast<QWidget *>(m_rail), static_cast<QWidget *>(m_card.data()),
                         m_editor.data(), static_cast<QWidget *>(m_header)})
    if (child)
      child->raise();
}

void CanvasScreenTablet::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  place();
}

bool CanvasScreenTablet::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_area && event->type() == QEvent::Resize) {
    place();
    if (m_editor)
      m_mover.scheduleMetricsSync();
  }
  // Qt sends a LayoutRequest when the card's content wants another size, so the card is resized to
  // its new hint before the mover measures it. The event itself is still passed on.
  if (watched == m_editor && event->type() == QEvent::LayoutRequest) {
    place();
    m_mover.scheduleMetricsSync();
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace tavrin
