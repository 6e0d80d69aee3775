/*
 * Shows one measurement as a list row with its parts and walls beneath it, and turns taps, menu
 * choices, drags and swipes on it into signals or service calls. MeasurementListItem builds a
 * MeasurementRowGroup, which stacks the ParentRow, the breakdown rows and the wall rows. A change
 * of the measurement, or of the open page when no page was given, throws the group away and builds
 * a new one; the rename field is kept across this. Collapsed breakdowns and the highlighted part
 * live in the shared services, so the breakdown rows listen to those holders and update
 * themselves.
 */
#include "shared/ui/measurement_list_item.h"

#include "app/model/layout_spec.h"
#include "app/model/snackbar_service.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/menu_choice.h"
#include "app/ui/menu_placement.h"
#include "app/ui/modals.h"
#include "domain/measurement_color.h"
#include "shared/ui/create_build_item_veiw.h"
#include "shared/ui/measurement_row_layout.h"
#include "shared/ui/toolbar_button.h"

#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tavrin {

namespace {

constexpr double kSwipeStart = 24; // pixels moved left before the pane opens

const ScreenScale kUnscaled{LayoutSpec{}};

// An area shows its fill and a note its background. The others, and an area without a fill, show
// the outline colour, or the fallback when there is none.
QColor swatchColor(const CanvasMeasurement &measurement) {
  if (isAreaType(measurement.measurementType) && measurement.fillColor)
    return *measurement.fillColor;
  if (measurement.measurementType == CanvasMeasurmentType::note)
    return measurement.noteConfig.backgroundColor;
  return measurement.outlineColor.value_or(QColor::fromRgba(kMeasurementFallbackColor));
}

// The colour square of a row, drawn `side` wide in the middle of a `target` square; a click
// opens the editor.
class RowSwatch : public QWidget {
public:
  // The widget is as large as the target, so the whole target takes the click while the square is
  // painted smaller inside it: a side of 20 in a target of 44 is drawn from 12 to 32 both ways.
  RowSwatch(QColor color, double side, double target, double radius, std::function<void()> onTap)
      : m_color(color), m_side(side), m_radius(radius), m_onTap(std::move(onTap)) {
    setFixedSize(int(target), int(target));
    setCursor(Qt::PointingHandCursor);
    makeAccessiblePress(this, QStringLiteral("Edit measurement"), [this] {
      if (m_onTap)
        m_onTap();
    });
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rows sit on the surface; a colour that vanishes there gets a ring that shows.
    painter.setPen(QPen(swatchOutline(m_color, AppTheme::current().surface), 1));
    painter.setBrush(m_color);
    QRectF square(0, 0, m_side, m_side);
    square.moveCenter(QRectF(rect()).center());
    // The half-pixel inset puts the 1-pixel outline on whole pixels inside the square instead of
    // straddling its edge.
    painter.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton && m_onTap)
      m_onTap();
  }

private:
  QColor m_color;
  double m_side;
  double m_radius;
  std::function<void()> m_onTap;
};

// The row's drag handle: a drag starts here only.
class RowDragHandle : public QWidget {
public:
  using Press = std::function<void(QPointF)>;
  // Reports a drag as three calls: start, moves, end. The positions are global, so they keep their
  // meaning when the row itself is moved or scrolled during the drag.
  RowDragHandle(Press started, Press moved, Press ended)
      : m_started(std::move(started)), m_moved(std::move(moved)), m_ended(std::move(ended)) {
    setFixedSize(kSide, kSide);
    setCursor(Qt::OpenHandCursor);
    setAccessibleName(QStringLiteral("Reorder"));
    setToolTip(QStringLiteral("Drag to reorder"));
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.drawPixmap(
        0, 0, cachedRowIcon("assets/svgs/canvas/drag.svg", kSide, QColor::fromRgba(0xFFBABABA)));
  }
  void mousePressEvent(QMouseEvent *event) override {
    if (event->button() != Qt::LeftButton)
      return QWidget::mousePressEvent(event);
    // The left press and the moves after it are not passed to the base class, so they don't travel
    // up to MeasurementListItem, whose mouse handlers would take a drag to the left for a swipe.
    m_dragging = true;
    setCursor(Qt::ClosedHandCursor);
    m_started(event->globalPosition());
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    if (m_dragging)
      m_moved(event->globalPosition());
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (!m_dragging)
      return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    m_ended(event->globalPosition());
  }

private:
  static constexpr int kSide = 24;
  Press m_started, m_moved, m_ended;
  bool m_dragging = false;
};

// The measurement's own line: the drag handle when given, the type icon (painted), the content or
// its rename field, the colour swatch and the options button, placed by hand.
class ParentRow : public PlacedChildrenWidget {
public:
  struct Columns {
    int left = 0;
    int icon = 0;
    int iconGap = 0;
    int right = 0; // after the last control
    // The swatch and the menu are touch targets, their drawn parts inside with room around them
    // that stands for the gaps between them, and as high as the row.
    bool touchTargets = false;
  };
  // Takes over the widgets by making them its children, so they go when the row goes. The menu and
  // the handle may be null; the content and the swatch may not.
  ParentRow(QPixmap icon, Columns columns, QWidget *content, QWidget *swatch, QWidget *menu,
            QWidget *handle = nullptr)
      : m_icon(std::move(icon)), m_columns(columns), m_content(content), m_swatch(swatch),
        m_menu(menu), m_handle(handle) {
    content->setParent(this);
    if (handle)
      handle->setParent(this);
    swatch->setParent(this);
    if (menu)
      menu->setParent(this);
  }
  // Shown instead of the content while set.
  void setEditor(QWidget *editor) {
    // The content stays a hidden child while the editor is set, and text() picks the one that
    // counts for both measuring and placing. The editor becomes a child too, so it must be moved
    // elsewhere before this row is deleted, as MeasurementListItem::rebuild does.
    m_editor = editor;
    if (editor) {
      editor->setParent(this);
      editor->show();
    }
    m_content->setVisible(!editor);
    updateGeometry();
    place();
  }
  QSize sizeHint() const override { return measured(hintOf(text())); }
  QSize minimumSizeHint() const override { return measured(text()->minimumSizeHint()); }

protected:
  void place() override {
    const QRect inner = this->inner();
    // The text gets what the fixed parts leave. In a row 300 wide with left 10, icon 20, iconGap
    // 8, right 7, a swatch of 20, a menu of 24 and no touch targets, the text starts at 38 and is
    // 300 - 7 - 56 - 12 - 38 = 187 wide; the swatch follows at 237 and the menu at 269, ending 7
    // before the edge. The + 1 is there because QRect::right() is the last pixel inside.
    const int textLeft = inner.left() + m_columns.icon + m_columns.iconGap;
    const int textWidth = std::max(0, inner.right() + 1 - m_columns.right - trailingWidth() -
                                          controlGap() - textLeft);
    QWidget *shown = text();
    const QSize textHint = hintOf(shown);
    // A widget of fixed vertical policy, such as the QLineEdit used for renaming, keeps its own
    // height and is centred; other content fills the row's height.
    const int textHeight = shown->sizePolicy().verticalPolicy() == QSizePolicy::Fixed
                               ? std::min(inner.height(), textHint.height())
                               : inner.height();
    shown->setGeometry(textLeft, inner.top() + (inner.height() - textHeight) / 2, textWidth,
                       textHeight);
    // The handle lies left of the inner rectangle, so m_columns.left has to leave at least its
    // width plus kHandleGap, 24 + 8 = 32.
    if (m_handle) // in the indent, 8 before the icon column
      m_handle->setGeometry(inner.left() - kHandleGap - m_handle->width(),
                            inner.top() + (inner.height() - m_handle->height()) / 2,
                            m_handle->width(), m_handle->height());
    int x = textLeft + textWidth + controlGap();
    // Touch targets may use the full height of the row, including the padding that other controls
    // keep clear of.
    const QRect band = m_columns.touchTargets ? rect() : inner;
    for (QWidget *control : {m_swatch, m_menu}) {
      if (!control)
        continue;
      const QSize size = hintOf(control);
      const int height = std::min(band.height(), size.height());
      control->setGeometry(x, band.top() + (band.height() - height) / 2, size.width(), height);
      x += size.width() + controlGap();
    }
  }
  void paintEvent(QPaintEvent *) override {
    const QRect inner = this->inner();
    const QRect column(inner.left(), inner.top(), m_columns.icon, inner.height());
    QPainter painter(this);
    // The size in device-independent pixels centres the icon as it is drawn; on a high-density
    // screen the pixmap holds more pixels than that.
    painter.drawPixmap(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter,
                                           m_icon.deviceIndependentSize().toSize(), column),
                       m_icon);
  }

private:
  static constexpr int kControlGap = 12; // before the swatch and between it and the button
  static constexpr int kVertical = 4;    // above and below
  static constexpr int kHandleGap = 8;   // between the handle and the icon

  QWidget *text() const { return m_editor ? m_editor : m_content; }
  int controlGap() const { return m_columns.touchTargets ? 0 : kControlGap; }
  QRect inner() const {
    return rect().adjusted(m_columns.left, kVertical, 0, -kVertical);
  }
  int trailingWidth() const {
    return hintOf(m_swatch).width() + (m_menu ? controlGap() + hintOf(m_menu).width() : 0);
  }
  // The size the row needs around a text of the given size; it has to add up the same parts as
  // place(). With a text 20 high, a lower icon and controls of 24, the row is 24 + 8 = 32 high.
  // With touch targets of 44 it is max(20 + 8, 44) = 44, since the targets take in the padding.
  QSize measured(QSize text) const {
    int height = std::max(m_icon.deviceIndependentSize().toSize().height(), text.height());
    int controls = 0;
    for (QWidget *control : {m_swatch, m_menu})
      if (control)
        controls = std::max(controls, hintOf(control).height());
    const int width = m_columns.left + m_columns.icon + m_columns.iconGap + text.width() +
                      controlGap() + trailingWidth() + m_columns.right;
    if (m_columns.touchTargets) // the targets reach over the row's padding
      return {width, std::max(height + 2 * kVertical, controls)};
    return {width, std::max(height, controls) + 2 * kVertical};
  }

  QPixmap m_icon;
  Columns m_columns;
  QWidget *m_content;
  QWidget *m_swatch;
  QWidget *m_menu;
  QWidget *m_handle;
  QWidget *m_editor = nullptr;
};

} // namespace

// The icon comes from `svgPath`; `symbol` is used when that is empty. The colour is read once,
// when the entry is made.
QAction *measurementMenuItem(QMenu *menu, const QString &label, const QString &svgPath,
                             const QString &symbol) {
  ensureSharedUiAssets();
  const QColor ink = AppTheme::current().onSurface;
  auto *action = menu->addAction(label);
  action->setIcon(svgPath.isEmpty() ? QIcon(AppIcons::material(symbol, 24, ink))
                                    : QIcon(AppIcons::svg(svgPath, {24, 24}, ink)));
  action->setFont(appFont(13, 500));
  return action;
}

MoreMenuButton::MoreMenuButton(const QString &name, int iconSize, QColor tint, QWidget *parent)
    : QToolButton(parent) {
  ensureSharedUiAssets();
  makeAccessiblePress(this, name, [this] { entries()->popup(mapToGlobal(rect().bottomLeft())); });
  setAutoRaise(true);
  setToolTip(name);
  setCursor(Qt::PointingHandCursor);
  setIconSize({iconSize, iconSize});
  // The icon is a picture in a fixed colour, so it is drawn again for a new theme. An invalid tint
  // stands for the theme's onSurface colour.
  followTheme(this, [this, iconSize, tint] {
    setIcon(cachedRowIcon("assets/svgs/shared/more_horiz.svg", iconSize,
                          tint.isValid() ? tint : AppTheme::current().onSurface));
  });
  connect(this, &QToolButton::clicked, this,
          [this] { entries()->popup(mapToGlobal(rect().bottomLeft())); });
}

// The menu is built when it is first opened and kept after that. It can't be filled in the
// constructor: the subclass's fill() isn't reachable there, and the fields it reads, such as
// m_type and m_removable, aren't set yet. Later changes don't reach a filled menu, so a changed
// measurement needs a new button, which MeasurementListItem::rebuild makes.
QMenu *MoreMenuButton::entries() {
  if (!m_menu) {
    m_menu = new QMenu(this);
    m_menu->setAccessibleName(toolTip());
    keepMenuWithinWindow(*m_menu, *this);
    fill(m_menu);
  }
  return m_menu;
}

MeasurementOptionsMenuButton::MeasurementOptionsMenuButton(CanvasMeasurmentType type,
                                                           bool labelShown, QWidget *parent)
    : MoreMenuButton(QStringLiteral("Measurement options"), 20, {}, parent), m_type(type),
      m_labelShown(labelShown) {}

void MeasurementOptionsMenuButton::fill(QMenu *menu) {
  for (const MeasurementMenuEntry &entry : measurementMenuEntries(m_type, m_labelShown)) {
    // An entry without an action stands for a separator.
    if (!entry.action) {
      menu->addSeparator();
      continue;
    }
    const QString symbol = entry.action == MeasurementAction::hideLabel ? "visibility_off"
                                                                         : "visibility";
    auto *action = measurementMenuItem(menu, entry.label, entry.svgPath, symbol);
    // The action is copied into the handler, because the entry belongs to the loop and the menu
    // outlasts it.
    onMenuChoice(action, this, [this, value = *entry.action] { emit selected(value); });
  }
}

std::vector<CanvasMeasurement> openPageMeasurements(const MeasurementRowServices &services) {
  const auto &page = services.activePage.value();
  return page ? services.toShown(page->measurements) : std::vector<CanvasMeasurement>{};
}

MeasurementComponentMenu::MeasurementComponentMenu(const QString &partLabel, bool removable,
                                                   QWidget *parent)
    : MoreMenuButton(partLabel + QStringLiteral(" options"), 16, QColor::fromRgba(0xFFBABABA),
                     parent),
      m_removable(removable) {}

void MeasurementComponentMenu::fill(QMenu *menu) {
  onMenuChoice(measurementMenuItem(menu, QStringLiteral("Rename"), "assets/svgs/project/edit.svg"),
               this, [this] { emit renameRequested(); });
  if (m_removable)
    onMenuChoice(
        measurementMenuItem(menu, QStringLiteral("Remove"), "assets/svgs/project/delete.svg"), this,
        [this] { emit removeRequested(); });
}

// The arguments are taken by value because the coroutine goes on after its caller has returned. A
// part without a name starts with an empty field and its default label as the hint.
QCoro::Task<void> promptRenameMeasurementPart(QWidget *context, MeasurementRowServices services,
                                              CanvasMeasurement measurement,
                                              MeasurementComponent component,
                                              MeasurementPartPage page) {
  CreateBuildItemVeiw::Options options;
  options.title = QStringLiteral("Rename part");
  options.buttonLabel = QStringLiteral("Save name");
  options.initialName = component.name.value_or(QString());
  options.nameHint = measurementComponentDefaultLabel(component, measurement.measurementType);
  auto *form = new CreateBuildItemVeiw(
      options,
      [services, measurement, component,
       page](CreateBuildItemVeiw::Submission submission) -> QCoro::Task<void> {
        // The captures used across this wait live in the callback object, which submitForm keeps
        // alive with its own copy. The form closes after any outcome returned here, so a message
        // is shown in the snackbar; an exception leaves the form open.
        const PartChangeOutcome outcome = co_await services.renameMeasurementPart(
            measurement.uid, submission.name, page.pageId, component.partId, page.projectId);
        if (const auto message = outcome.message(); message && !message->isEmpty())
          services.snackbar.show(*message);
      });
  ModalOptions modal;
  modal.maxWidth = 452.0;
  co_await Methods::showAdaptiveModal(context, form, modal);
}

QCoro::Task<std::optional<PartChangeOutcome>>
confirmRemoveMeasurementPart(QWidget *context, MeasurementRowServices services,
                             CanvasMeasurement measurement, MeasurementComponent component,
                             MeasurementPartPage page) {
  const PartRemovalPrompt prompt =
      partRemovalPrompt(measurement, component, page.scale, page.system);
  // Declared before it is assigned because the two callbacks need the dialog's address to close
  // it. They capture the variable by reference, which holds as long as this coroutine is waiting
  // for the answer.
  ConfirmationDialog *dialog = nullptr;
  dialog = new ConfirmationDialog(
      {QStringLiteral("assets/svgs/delete_fill.svg"), prompt.title, prompt.message,
       QStringLiteral("Yes, Remove"), QStringLiteral("No, Go back")},
      [&dialog] { ModalOverlay::pop(dialog, true); }, [&dialog] { ModalOverlay::pop(dialog, false); });
  ModalOptions modal;
  modal.maxWidth = 390.0;
  const QVariant answer = co_await Methods::showAdaptiveModal(context, dialog, modal);
  // An empty QVariant also reads as false, so the part stays unless the dialog was closed with
  // true. The empty result tells the caller that no removal was tried, as opposed to one that
  // failed.
  if (!answer.toBool())
    co_return std::nullopt;
  const PartChangeOutcome outcome = co_await services.removeMeasurementPart(
      measurement.uid, page.pageId, component.partId, page.projectId);
  if (const auto message = outcome.message(); message && !message->isEmpty())
    services.snackbar.show(*message);
  co_return outcome;
}

// What is needed of the page is copied, so the pointer isn't kept. Without a page m_page stays
// empty and the parts get no menus, as renaming and removing need its ids.
MeasurementBreakdownRows::MeasurementBreakdownRows(MeasurementRowServices services,
                                                   CanvasMeasurement measurement,
                                                   MeasurementBreakdown breakdown,
                                                   const ProjectPage *page, bool desktop,
                                                   double fontSize, QWidget *parent)
    : QWidget(parent), m_services(services), m_measurement(std::move(measurement)),
      m_breakdown(std::move(breakdown)),
      m_page(page ? std::optional(MeasurementPartPage::of(*page)) : std::nullopt),
      m_system(measurementRowSystem(page)), m_desktop(desktop),
      m_fontSize(fontSize), m_rows(new QVBoxLayout(this)) {
  // Lets the widget take the focus by Tab or click; remove() also puts the focus here.
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Parts of ") + measurementRowTitle(m_measurement));
  m_rows->setContentsMargins(0, 0, 0, 0);
  m_rows->setSpacing(0);
  connect(&m_services.collapsedMeasurementBreakdowns, &StateHolderSignals::changed, this,
          &MeasurementBreakdownRows::rebuild);
  // A new highlight repaints the existing rows, whereas a change of the collapsed set builds them
  // anew.
  connect(&m_services.highlightedMeasurementPart, &StateHolderSignals::changed, this, [this] {
    const auto &highlighted = m_services.highlightedMeasurementPart.value();
    for (const auto &[id, row] : m_partRows)
      row->setHighlighted(highlighted && *highlighted == MeasurementPartRef{m_measurement.uid, id});
  });
  rebuild();
}

// The set holds the collapsed measurements, so a measurement nobody has touched shows its parts.
bool MeasurementBreakdownRows::isCollapsed() const {
  return m_services.collapsedMeasurementBreakdowns.value().contains(m_measurement.uid);
}

std::vector<MeasurementRowContent *> MeasurementBreakdownRows::contents() const {
  const auto found = findChildren<MeasurementRowContent *>();
  return {found.begin(), found.end()};
}

void MeasurementBreakdownRows::rebuild() {
  // The row and toggle pointers are dropped before their widgets are deleted below. takeAt hands
  // over the layout item but deleting that leaves its widget, so both are deleted.
  m_partRows.clear();
  m_toggle = nullptr;
  while (auto *item = m_rows->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // MeasurementRowGroup uses the same 24 and 44 to work out how much width a child line has; the
  // two places must change together.
  const double gutter = m_desktop ? 24.0 : 44.0;
  const auto system = m_system;
  const auto type = m_measurement.measurementType;
  const bool collapsed = isCollapsed();
  m_toggle = new QToolButton;
  m_toggle->setAutoRaise(true);
  m_toggle->setFixedSize(16, 16);
  m_toggle->setCursor(Qt::PointingHandCursor);
  const QString toggleName = collapsed ? QStringLiteral("Show breakdown")
                                       : QStringLiteral("Hide breakdown");
  m_toggle->setAccessibleName(toggleName);
  m_toggle->setToolTip(toggleName);
  m_toggle->setIcon(cachedRowIcon({}, 16, MeasurementRowStyles::secondary(),
                                   collapsed ? "expand_more" : "expand_less"));
  // erase returns how many it removed: 0 means the measurement was expanded, so it is added and
  // becomes collapsed. The rows change through the holder's signal, not here.
  connect(m_toggle, &QToolButton::clicked, this, [this] {
    auto set = m_services.collapsedMeasurementBreakdowns.value();
    if (!set.erase(m_measurement.uid))
      set.insert(m_measurement.uid);
    m_services.collapsedMeasurementBreakdowns.set(std::move(set));
  });
  const auto addRow = [&](MeasurementRowContent *content, QWidget *trailing, bool first) {
    auto *row = new DerivedMeasurementRow(content, gutter, false, first ? 6.0 : 2.0, trailing);
    m_rows->addWidget(row);
    return row;
  };
  if (collapsed) {
    addRow(new MeasurementRowContent(measurementPartsCountLabel(m_breakdown), {},
                                     MeasurementRowStyles::childName(m_fontSize),
                                     MeasurementRowStyles::value(m_fontSize)),
           m_toggle, true);
  } else {
    bool first = true;
    for (const MeasurementComponent &component : m_breakdown.components) {
      auto *content = new MeasurementRowContent(
          measurementComponentLabel(component, type),
          measurementComponentValue(component, type, system),
          MeasurementRowStyles::childName(m_fontSize), MeasurementRowStyles::value(m_fontSize),
          partPerimeterLine(component, system));
      QWidget *trailing = nullptr;
      // The first row's trailing place belongs to the toggle, so the first part has no menu even
      // if it can be deleted. A later part gets one when it can be deleted and the page is known.
      if (first) {
        trailing = m_toggle;
      } else if (component.canDelete() && m_page) {
        auto *menu = new MeasurementComponentMenu(measurementComponentLabel(component, type));
        // The component is copied because the menu outlives the loop. *m_page may be read here and
        // in remove(), since this menu exists only with a page.
        connect(menu, &MeasurementComponentMenu::renameRequested, this, [this, component] {
          runDetached(promptRenameMeasurementPart(this, m_services, m_measurement, component,
                                                  *m_page),
                      QStringLiteral("Renaming a part"));
        });
        connect(menu, &MeasurementComponentMenu::removeRequested, this, [this, component] {
          runDetached(remove(component), QStringLiteral("Removing a part"));
        });
        trailing = menu;
      }
      auto *row = addRow(content, trailing, first);
      row->setCursor(Qt::PointingHandCursor);
      makeAccessiblePress(row, content->spokenText(), [row] { emit row->tapped(); });
      connect(row, &DerivedMeasurementRow::tapped, this,
              [this, id = component.partId] { toggleHighlight(id); });
      m_partRows.emplace_back(component.partId, row);
      first = false;
    }
    // Added after the parts when they don't add up to the total. It isn't put in m_partRows, so it
    // takes no tap and no highlight.
    if (!m_breakdown.consistent) {
      auto *content = new MeasurementRowContent(
          QStringLiteral("Breakdown does not match the total"), {},
          MeasurementRowStyles::childName(m_fontSize), MeasurementRowStyles::value(m_fontSize));
      content->setToolTip(QStringLiteral(
          "The total above is what is saved and priced. These parts do not add up to it."));
      auto *row = addRow(content, nullptr, false);
      row->setAccessibleName(QStringLiteral(
          "Breakdown does not match the total. The total above is what is saved and priced. "
          "These parts do not add up to it."));
    }
  }
  // Chosen from the layout once all rows are in, so it is the mismatch row when there is one, and
  // else the last part or the collapsed count.
  if (auto *last = m_rows->count() ? qobject_cast<DerivedMeasurementRow *>(
                                         m_rows->itemAt(m_rows->count() - 1)->widget())
                                   : nullptr)
    last->setLastChild(true);
  // New rows start without the highlight, and the holder signals changes alone, so the current
  // value is applied here.
  const auto &highlighted = m_services.highlightedMeasurementPart.value();
  for (const auto &[id, row] : m_partRows)
    row->setHighlighted(highlighted && *highlighted == MeasurementPartRef{m_measurement.uid, id});
}

// One holder serves all measurements, so at most one part is highlighted: tapping it again clears
// it, tapping another moves it. The measurement's uid is part of the reference, so an equal part
// id in another measurement doesn't light up.
void MeasurementBreakdownRows::toggleHighlight(const QString &partId) {
  auto &holder = m_services.highlightedMeasurementPart;
  const MeasurementPartRef ref{m_measurement.uid, partId};
  holder.set(holder.value() == ref ? std::nullopt : std::optional(ref));
}

// The wait runs under m_tasks, which ends it if these rows go away meanwhile. After a removal that
// was applied or queued the focus moves to this widget; a declined dialog or another outcome
// leaves it where it is.
QCoro::Task<void> MeasurementBreakdownRows::remove(MeasurementComponent component) {
  const auto outcome = co_await m_tasks.guard(
      confirmRemoveMeasurementPart(this, m_services, m_measurement, component, *m_page));
  if (outcome && (outcome->status == PartChangeStatus::applied ||
                  outcome->status == PartChangeStatus::queuedOffline))
    setFocus(Qt::OtherFocusReason);
}

// Collects two things in step: the lines to stack, in the order parent, breakdown, walls, and the
// texts of all those lines, from which decideLines later judges whether they fit. A line added
// without its text would be left out of that decision.
MeasurementRowGroup::MeasurementRowGroup(MeasurementRowServices services,
                                         const CanvasMeasurement &measurement,
                                         std::optional<MeasurementBreakdown> breakdown,
                                         const ProjectPage *page,
                                         const MeasurementRowMetrics &metrics, bool desktop,
                                         QWidget *parentRow, MeasurementRowContent *parentContent,
                                         double leading, QWidget *parent)
    : PlacedChildrenWidget(parent), m_bottom(int(kUnscaled.toLogicalRadius(9))) {
  addLine(parentRow);
  const auto system = measurementRowSystem(page);
  const QFont childFont = MeasurementRowStyles::childName(metrics.fontSize);
  const QFont valueFont = MeasurementRowStyles::value(metrics.fontSize);
  const double gutter = desktop ? 24.0 : 44.0;
  // The width a child line loses before its text. With a contentIndent of 30 it is 30 + 24 + 22 =
  // 76 on desktop and 96 otherwise.
  const double childLeading = metrics.contentIndent + gutter + 22;

  // Stays empty without a page, without a pricingDoc callback or when that has no document for the
  // page; then no wall rows are added.
  std::vector<SidebarWall> walls;
  if (page && services.pricingDoc)
    if (const PerimeterPricingDoc *doc = services.pricingDoc(*page))
      walls = sidebarWallsFor(*doc, measurement, page->scale);

  m_texts.push_back({parentContent->title(), MeasurementRowStyles::name(metrics.fontSize),
                     parentContent->value(), valueFont, parentContent->secondary(), leading});
  // Holds the parent's and the walls' contents. Those of the breakdown are left out, because it
  // deletes and remakes them when it is toggled; decideLines asks it for the current ones.
  m_contents.push_back(parentContent);
  for (const SidebarWall &wall : walls)
    m_texts.push_back(wallRowText(wall, system, childFont, valueFont, childLeading));
  if (breakdown) {
    for (auto &text : breakdownRowTexts(*breakdown, measurement.measurementType, system,
                                        childFont, valueFont, childLeading))
      m_texts.push_back(std::move(text));
    if (!breakdown->components.empty()) {
      m_breakdown = new MeasurementBreakdownRows(services, measurement, *breakdown, page, desktop,
                                                 metrics.fontSize);
      addLine(m_breakdown);
    }
  }
  for (std::size_t i = 0; i < walls.size(); ++i) {
    // The first wall gets the larger value when it comes right after the parent line, as the first
    // breakdown row does; below a breakdown it is spaced like any further row.
    const double start = i == 0 && !breakdown ? 6.0 : 2.0;
    auto *row = new WallMeasurementRow(walls[i], system, childFont, valueFont, gutter,
                                       i + 1 == walls.size(), start);
    addLine(row);
    m_contents.push_back(row->content());
  }
}

void MeasurementRowGroup::addLine(QWidget *line) {
  line->setParent(this);
  m_lines.push_back(line);
}

// The lines one under the other at their own heights, as wide as the widest.
QSize MeasurementRowGroup::stacked(QSize (*size)(const QWidget *)) const {
  // The count starts with the space kept under the last line: with an m_bottom of 9, lines of 100
  // by 40 and 120 by 60 give 120 by 109. isHidden tells whether a line was itself hidden;
  // isVisible would be false for all lines before the group is on screen and leave the size empty.
  QSize total(0, m_bottom);
  for (const QWidget *line : m_lines)
    if (!line->isHidden()) {
      const QSize one = size(line);
      total = {std::max(total.width(), one.width()), total.height() + one.height()};
    }
  return total;
}

QSize MeasurementRowGroup::sizeHint() const { return stacked(&hintOf); }

QSize MeasurementRowGroup::minimumSizeHint() const {
  return stacked([](const QWidget *line) {
    return line->minimumSizeHint().expandedTo(line->minimumSize());
  });
}

// Must walk the lines as stacked() does, so that the hinted height fits them. Height beyond the
// hints stays empty at the bottom.
void MeasurementRowGroup::place() {
  int y = 0;
  for (QWidget *line : m_lines)
    if (!line->isHidden()) {
      const int height = hintOf(line).height();
      line->setGeometry(0, y, width(), height);
      y += height;
    }
}

void MeasurementRowGroup::resizeEvent(QResizeEvent *event) {
  PlacedChildrenWidget::resizeEvent(event);
  decideLines();
}

// Takes one decision for all lines from the group's width, so a single text that doesn't fit puts
// the parent, the parts and the walls on two lines together. It runs on a resize, since m_texts
// don't change after construction.
void MeasurementRowGroup::decideLines() {
  m_twoLines = measurementRowGroupNeedsTwoLines(m_texts, width());
  for (auto *content : m_contents)
    content->setTwoLines(m_twoLines);
  if (m_breakdown)
    for (auto *content : m_breakdown->contents())
      content->setTwoLines(m_twoLines);
}

MeasurementListItem::MeasurementListItem(MeasurementRowServices services,
                                         CanvasMeasurement measurement, int index,
                                         std::optional<ProjectPage> page, Options options,
                                         QWidget *parent)
    : PlacedChildrenWidget(parent), m_services(services), m_measurement(std::move(measurement)),
      m_index(index), m_page(std::move(page)), m_options(options),
      m_margin(m_options.desktop ? 6 : 0), m_editor(nullptr), m_swipeDelete(nullptr) {
  ensureSharedUiAssets();
  // An item given its page stays with it; one without follows the open page and is rebuilt when
  // that changes.
  if (!m_page)
    connect(&m_services.activePage, &StateHolderSignals::changed, this,
            &MeasurementListItem::rebuild);
  rebuild();
}

// The pointer leads into this item's copy or into the holder's current value, so it is asked for
// afresh at each use rather than kept. It is null when no page is open.
const ProjectPage *MeasurementListItem::page() const {
  if (m_page)
    return &*m_page;
  const auto &open = m_services.activePage.value();
  return open ? &*open : nullptr;
}

void MeasurementListItem::setMeasurement(const CanvasMeasurement &measurement) {
  m_measurement = measurement;
  rebuild();
}

// Replaces everything in the row but the rename field and the swipe button. It must not run inside
// a signal of the field or of a child of the group that is still being handled, which is why
// commitLabelEdit queues it.
void MeasurementListItem::rebuild() {
  if (m_editor) {
    m_editor->setParent(this); // outlives the row it sits in
    m_editor->setVisible(false);
  }
  // Deleting the group takes the content, swatch, menu and handle with it. m_menu is cleared
  // because a row without actions makes no new one; the swatch and handle pointers are always
  // assigned below.
  if (m_group) {
    delete m_group;
    m_group = nullptr;
    m_menu = nullptr;
  }
  const ProjectPage *currentPage = page();
  const bool actions = m_options.canDelete || m_options.canEdit;
  const bool handle = m_options.desktop && m_options.dragHandle;
  const auto metrics =
      MeasurementRowMetrics::compute(m_options.desktop, handle, actions, kUnscaled);
  const double swatch = MeasurementRowMetrics::swatchSize(m_options.desktop, kUnscaled);
  // Phones and tablets tap the swatch and the menu: touch targets, drawn at their own sizes.
  const bool touch = !m_options.desktop;
  const double swatchTarget = touch ? MeasurementRowMetrics::touchTarget(swatch) : swatch;

  auto breakdown =
      measurementBreakdownFor(m_measurement, currentPage ? currentPage->scale : std::nullopt);
  // Read before the breakdown is moved into the group further down.
  const bool hasParts = breakdown.has_value();
  auto *content = new MeasurementRowContent(
      measurementRowTitle(m_measurement), measurementRowValue(m_measurement, currentPage),
      MeasurementRowStyles::name(metrics.fontSize), MeasurementRowStyles::value(metrics.fontSize),
      MeasurementPerimeter::secondaryFor(m_measurement, currentPage, hasParts));
  content->setTitleTappable(true);
  connect(content, &MeasurementRowContent::titleTapped, this, &MeasurementListItem::startLabelEdit);
  // The figure is painted: assistive technology reads it as the row's value.
  makeAccessibleValue(this, content->title(), content->value());
  // The swatch is always shown, but a click does nothing when the row can't be edited.
  auto *swatchControl = m_swatch = new RowSwatch(swatchColor(m_measurement), swatch, swatchTarget,
                                                 m_options.desktop ? 6 : 8, [this] {
                                                   if (m_options.canEdit)
                                                     emit editRequested(m_measurement);
                                                 });
  if (actions) {
    m_menu = new MeasurementOptionsMenuButton(m_measurement.measurementType,
                                              m_measurement.labelConfig.show);
    if (touch) {
      const int target = int(MeasurementRowMetrics::touchTarget(MeasurementRowMetrics::kMenuSize));
      m_menu->setFixedSize(target, target);
    }
    connect(m_menu, &MeasurementOptionsMenuButton::selected, this,
            &MeasurementListItem::handleMenuAction);
  }
  m_handle = handle ? new RowDragHandle([this](QPointF at) { emit dragStarted(m_index, at); },
                                        [this](QPointF at) { emit dragMoved(at); },
                                        [this](QPointF at) { emit dragEnded(at); })
                    : nullptr;
  // The space after the last control: 7 on desktop and 1 on touch, and 12 more, so 19 or 13, when
  // no menu button follows the swatch.
  const int edge = m_options.desktop ? 7 : 1;
  // The group starts m_margin, 6 on desktop, inside the item, so `left` is reduced by the same 6:
  // a contentIndent of 30 gives 24, and the icon column still begins 30 from the item's edge.
  auto *parentRow = new ParentRow(measurementTypeIcon(m_measurement),
                                  {.left = int(metrics.contentIndent) - (m_options.desktop ? 6 : 0),
                                   .icon = int(metrics.iconColumn),
                                   .iconGap = int(metrics.iconGap),
                                   .right = actions ? edge : edge + 12,
                                   .touchTargets = touch},
                                  content, swatchControl, m_menu, m_handle);
  // Puts the kept field into the new row while a rename is under way; otherwise it stays a hidden
  // child of this item.
  if (m_editing)
    parentRow->setEditor(m_editor);
  const double leading = metrics.contentIndent + metrics.iconColumn + metrics.iconGap +
                         metrics.trailingReserve;
  m_group = new MeasurementRowGroup(m_services, m_measurement, std::move(breakdown), currentPage,
                                    metrics, m_options.desktop, parentRow, content, leading);
  m_group->setParent(this);
  place();
  // A child added to a widget already on screen stays hidden until it is shown.
  if (isVisible())
    m_group->show(); // else with the row
  updateGeometry();
  // The new group was added on top, so an open delete button has to be raised over it again.
  if (m_swipeDelete)
    m_swipeDelete->raise();
}

// The group fills the row between the side margins.
void MeasurementListItem::place() {
  if (m_group)
    m_group->setGeometry(m_margin, 0, std::max(0, width() - 2 * m_margin), height());
}

QSize MeasurementListItem::sizeHint() const {
  // Relies on m_group, which the constructor's rebuild() creates and later rebuilds replace before
  // they return.
  return m_group->sizeHint() + QSize(2 * m_margin, 0);
}

QSize MeasurementListItem::minimumSizeHint() const {
  return m_group->minimumSizeHint() + QSize(2 * m_margin, 0);
}

// The field is created at the first rename and reused. m_editing must be set before rebuild(),
// which reads it to place the field in the row, and the focus comes last, because rebuild() hides
// and reparents the field.
void MeasurementListItem::startLabelEdit() {
  if (!m_editor) {
    m_editor = new QLineEdit(this);
    m_editor->setPlaceholderText(QStringLiteral("Measurement"));
    m_editor->setAccessibleName(QStringLiteral("Measurement name"));
    m_editor->setFrame(false);
    m_editor->setTextMargins(8, 6, 8, 6);
    connect(m_editor, &QLineEdit::editingFinished, this, &MeasurementListItem::commitLabelEdit);
  }
  m_editing = true;
  m_editor->setText(m_measurement.label);
  rebuild();
  m_editor->setFocus(Qt::MouseFocusReason);
  m_editor->selectAll();
}

void MeasurementListItem::commitLabelEdit() {
  // QLineEdit can report the end of editing for Return and again when the focus leaves. The flag
  // is cleared at the first, so the second is ignored here.
  if (!m_editing)
    return;
  const auto label = committedRowLabel(m_editor->text(), m_measurement.label);
  m_editing = false;
  // The row changes after the editor's own signal has returned.
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
  // Without a label to commit nothing is stored, though the row still returns to its normal look.
  // m_measurement keeps the old label here; the new one arrives through setMeasurement.
  if (label)
    m_services.store(m_measurement.copyWith({.label = *label}),
                     QStringLiteral("Renaming a measurement"));
}

// Needs m_options.adjustLabel to be set, which handleMenuAction checks before the call. The draft
// is owned by the coroutine, and an empty result stores nothing.
QCoro::Task<void> MeasurementListItem::adjustLabelInDialog(CanvasMeasurement draft) {
  const auto result = co_await m_tasks.guard(m_options.adjustLabel(this, std::move(draft)));
  if (result)
    m_services.store(*result, QStringLiteral("Adjusting a label"));
}

// Opens the parts if they are collapsed. When nothing was erased the holder isn't set, so the
// listening rows aren't rebuilt for nothing.
void MeasurementListItem::expandBreakdown() {
  auto set = m_services.collapsedMeasurementBreakdowns.value();
  if (set.erase(m_measurement.uid))
    m_services.collapsedMeasurementBreakdowns.set(std::move(set));
}

// Checks the options again for deleting and editing, so an action the row doesn't allow has no
// effect even if the menu offers it.
void MeasurementListItem::handleMenuAction(MeasurementAction action) {
  switch (action) {
  case MeasurementAction::deleteMeasurement:
    if (m_options.canDelete)
      emit deleteRequested(m_index);
    return;
  case MeasurementAction::edit:
    if (m_options.canEdit)
      emit editRequested(m_measurement);
    return;
  case MeasurementAction::showLabel:
  case MeasurementAction::hideLabel:
    if (const auto changed = measurementAfterLabelAction(m_measurement, action))
      m_services.store(*changed, QStringLiteral("Changing a label"));
    return;
  case MeasurementAction::adjustLabel:
    if (!hasLabelActions(m_measurement.measurementType))
      return;
    // With a dialog given, the draft with its label shown is adjusted there and stored on
    // completion. Without one, editLabel gets the unchanged measurement along with the draft.
    if (m_options.adjustLabel)
      runDetached(adjustLabelInDialog(measurementWithLabelShown(m_measurement)),
                  QStringLiteral("Adjusting a label"));
    else
      m_services.editLabel(m_measurement, measurementWithLabelShown(m_measurement));
    return;
  case MeasurementAction::addArea:
  case MeasurementAction::removeArea:
    // The parts are opened before the drawing starts, so the new one has a visible list to join.
    expandBreakdown();
    m_services.startExtraArea(m_measurement, action == MeasurementAction::addArea
                                                 ? MeasurementRelation::add
                                                 : MeasurementRelation::subtract);
    return;
  case MeasurementAction::addLinear:
    expandBreakdown();
    m_services.startExtraLinear(m_measurement);
    return;
  }
}

// Creates the delete button when first needed and lays it over the right end of the row.
// resizeEvent calls it again to fit an open button to the new size, so it must stay repeatable.
void MeasurementListItem::openSwipePane() {
  if (!m_options.canDelete)
    return;
  if (!m_swipeDelete) {
    m_swipeDelete = new QPushButton(QStringLiteral("Delete"), this);
    m_swipeDelete->setCursor(Qt::PointingHandCursor);
    m_swipeDelete->setIcon(AppIcons::svg("assets/svgs/project/delete.svg", {16, 16}, Qt::white));
    m_swipeDelete->setStyleSheet(QStringLiteral(
        "QPushButton { background: #D92D20; color: white; border: none; font-weight: 600; }"));
    connect(m_swipeDelete, &QPushButton::clicked, this, [this] {
      closeSwipePane();
      emit deleteRequested(m_index);
    });
  }
  const int paneWidth = int(width() * kSwipeExtent);
  m_swipeDelete->setGeometry(width() - paneWidth, 0, paneWidth, height());
  m_swipeDelete->show();
  m_swipeDelete->raise();
}

void MeasurementListItem::closeSwipePane() {
  if (m_swipeDelete)
    m_swipeDelete->hide();
}

void MeasurementListItem::mousePressEvent(QMouseEvent *event) {
  // Any press closes an open pane and marks the point from which a swipe is measured.
  m_pressAt = event->position();
  closeSwipePane();
  QWidget::mousePressEvent(event);
}

void MeasurementListItem::mouseMoveEvent(QMouseEvent *event) {
  // Only a move to the left counts: pressed at x 200, the pane stays closed at 176 and opens at
  // 175. Clearing the start point makes it open once a press.
  if (m_pressAt && event->buttons().testFlag(Qt::LeftButton) &&
      m_pressAt->x() - event->position().x() > kSwipeStart) {
    m_pressAt.reset();
    openSwipePane();
  }
  QWidget::mouseMoveEvent(event);
}

void MeasurementListItem::resizeEvent(QResizeEvent *event) {
  PlacedChildrenWidget::resizeEvent(event);
  if (m_swipeDelete && m_swipeDelete->isVisible())
    openSwipePane();
}

} // namespace tavrin
