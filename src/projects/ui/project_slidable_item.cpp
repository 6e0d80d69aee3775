/*
 * Draws one project as a row that slides left to uncover its edit, status and delete actions, and
 * unfolds to list its page previews. The gesture object filters the card's mouse events and
 * reports a ratio from 0 to 1, which the row turns into the positions of card and action pane. New
 * project data is written into the parts already built; the pane and the page lines are made only
 * when first needed. Actions go out through the row's services and controller, and their outcome
 * appears as a snackbar on the window, which is held by a guarded pointer since it can close
 * before the work ends.
 */
#include "projects/ui/project_slidable_item.h"

#include "accounts/ui/account_context.h"
#include "app/model/app_router.h"
#include "app/model/router_names.h"
#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/modals.h"
#include "domain/canvas_screen_args.h"
#include "projects/model/error_text.h"
#include "projects/model/open_page_ports.h"
#include "projects/model/project_local_controller.h"
#include "projects/model/projects_log.h"
#include "projects/ui/project_sheet_support.h"
#include "projects/ui/project_widgets.h"
#include "projects/ui/pull_to_refresh.h"
#include "shared/ui/text_widgets.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavrin {

namespace {

// The time is kept in microseconds and Qt wants milliseconds. The day is that of the local time
// zone, the month name is English whatever the system's language, and the year is left out:
// "Updated Mar 5".
QString updatedText(const DateTime &lastEdited) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(lastEdited.microsecondsSinceEpoch / 1000);
  return "Updated " + QLocale(QLocale::English).toString(at, "MMM d");
}

constexpr int kIconSize = 28;

// The card's outline and fill: drawn once a size, radius and theme, as every row shares them.
QPixmap cardBackground(QSize size, double radius, const AppTheme &theme) {
  // Everything that changes the pixels has to be in the key, or rows would share a wrong picture.
  // The radius shrinks during a slide, so a slide adds a picture for each new radius; the cache
  // drops entries once it reaches its limit.
  const QString key = QString("projectRowCard|%1x%2|%3|%4|%5|%6")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(radius)
                          .arg(theme.card.rgba(), 0, 16)
                          .arg(theme.border.rgba(), 0, 16)
                          .arg(qApp->devicePixelRatio());
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap))
    return pixmap;
  // Allocated in device pixels but painted in logical ones: a 340 wide card at a ratio of 2 gets
  // 680 pixels, and the painter still counts to 340.
  pixmap = QPixmap(size * qApp->devicePixelRatio());
  pixmap.setDevicePixelRatio(qApp->devicePixelRatio());
  // A new pixmap's content is undefined, and the corners outside the rounded outline are not
  // painted over.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(theme.border, 1));
  painter.setBrush(theme.card);
  // A pen of width 1 is centred on its path, so the half-pixel inset makes the outline cover
  // exactly the outermost pixel instead of being half cut off.
  painter.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), radius,
                          radius);
  // The painter has to let go of the pixmap before the cache takes a shared copy.
  painter.end();
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}
constexpr int kChevronSize = 20;

// These fonts both measure and paint. `updatedFont` also sets the bottom row's height and
// `pagesFont` the toggle's size, so painting with another font would cut the text.
QFont nameFont() { return appFont(16, 600); }
QFont updatedFont() { return appFont(13, 400); }
QFont pagesFont() { return appFont(13, 500); }

// The gap between the document picture and the text beside it, and between the status pill and
// the recovery trailing: phone and tablet rows.
constexpr int kPhoneIconGap = 8;
// Also part of the card's left margin in `buildCard`: 12 + 28 + 16 = 56 leaves the room in which
// the picture is painted.
constexpr int kTabletIconGap = 16;
constexpr int kPhoneTrailingGap = 8;
constexpr int kTabletTrailingGap = 6;

// The card: a rounded outline whose radius the row decides, with the document picture, the
// name, the status pill and the "Updated" line painted on it. Painting the text, rather than
// holding it in labels, keeps a long list cheap to build and lay out. The picture leads the top
// line (phones) or stands left of both lines, which then begin after it (tablets).
class RowCard : public QWidget {
public:
  // Takes the addresses of the row's pointers, not their values: the layouts and the trailing
  // widget are built after the card, with it as their parent. All three must be set before the
  // first paint, and the row must outlive the card.
  RowCard(std::function<double()> radius, const Project &project, bool iconBesideLines,
          QLayout *const *topRow, QLayout *const *bottomRow, QWidget *const *trailing)
      : m_radius(std::move(radius)), m_iconBesideLines(iconBesideLines), m_topRow(topRow),
        m_bottomRow(bottomRow), m_trailing(trailing) {
    setObjectName("projectRowCard");
    setProject(project);
  }

  // A repaint is enough, without a new layout: the texts are painted and elided, so they do not
  // count in the card's size.
  void setProject(const Project &project) {
    m_name = project.name;
    m_status = project.status;
    m_updated = updatedText(project.lastEdited);
    setAccessibleName(project.name + ", " + projectStatusLabel(project.status));
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = AppTheme::current();
    painter.drawPixmap(0, 0, cardBackground(size(), m_radius(), theme));

    // The layouts hold almost no widgets; their rectangles serve as the frame in which the texts
    // are placed. They are in the card's coordinates, as the layouts are the card's own.
    const QRect top = (*m_topRow)->geometry();
    const QRect bottom = (*m_bottomRow)->geometry();
    const QPixmap icon =
        AppIcons::svg("assets/svgs/project/document.svg", {kIconSize, kIconSize}, theme.onSurface);
    int nameLeft = top.left() + kIconSize + kPhoneIconGap;
    if (m_iconBesideLines) {
      nameLeft = top.left();
      // Centred over both lines. With the layout starting at 56, the picture's left edge falls at
      // 56 - 16 - 28 = 12, the same distance from the card's edge as on phones.
      const int middle = (top.top() + bottom.bottom()) / 2;
      painter.drawPixmap(nameLeft - kTabletIconGap - kIconSize, middle - kIconSize / 2, icon);
    } else {
      painter.drawPixmap(top.left(), top.center().y() - kIconSize / 2, icon);
    }
    // The top line is filled from the right: the trailing widget if shown, then the pill, and the
    // name gets what is left. `QRect::right()` is the last pixel inside, hence the 1.
    int right = top.right() + 1;
    if ((*m_trailing)->isVisible())
      right = (*m_trailing)->x() - (m_iconBesideLines ? kTabletTrailingGap : kPhoneTrailingGap);
    const QSize pill = projectStatusPillSize(m_status);
    right -= pill.width();
    paintProjectStatusPill(painter, QPoint(right, top.center().y() - pill.height() / 2 + 1),
                           m_status, theme.isDark);
    // Ends 8 before the pill. On a phone the name starts at 12 + 28 + 8 = 48, so with the pill's
    // left edge at 250 it has 250 - 8 - 48 = 194 pixels. On a very narrow row the difference would
    // be negative and is held at 0.
    const QRect name(nameLeft, top.top(), std::max(0, right - 8 - nameLeft), top.height());
    painter.setPen(theme.onSurface);
    painter.setFont(nameFont());
    painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(nameFont()).elidedText(m_name, Qt::ElideRight, name.width()));

    // "Updated" ends 8 short of the pages toggle, the bottom row's only widget.
    QRect updated = bottom;
    if (QLayoutItem *toggle = (*m_bottomRow)->itemAt((*m_bottomRow)->count() - 1))
      updated.setRight(toggle->geometry().left() - 9);
    painter.setFont(updatedFont());
    painter.drawText(
        updated, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(updatedFont()).elidedText(m_updated, Qt::ElideRight, updated.width()));
  }

private:
  // Asked at each paint, since the radius changes while the row slides.
  std::function<double()> m_radius;
  QString m_name;
  ProjectStatus m_status = ProjectStatus::ongoing;
  QString m_updated;
  bool m_iconBesideLines;
  // The card's own layout parts, set once it is built.
  QLayout *const *m_topRow;
  QLayout *const *m_bottomRow;
  QWidget *const *m_trailing;
};

// "<n> pages" and the chevron, painted; a tap toggles the page lines.
class PagesToggle : public TapArea {
public:
  // The base is initialised first and gets a copy; only then is the callback moved into the
  // member. The member is needed because `setPages` registers the press again under each new text.
  PagesToggle(int pages, std::function<bool()> expanded, std::function<void()> onTap)
      : TapArea(onTap), m_expanded(std::move(expanded)), m_onTap(std::move(onTap)) {
    setObjectName("pagesToggle");
    setPages(pages);
  }
  // The text starts empty, so the first call gets past the comparison. Later calls with the same
  // count cost nothing, while going from "9 pages" to "10 pages" needs a new width.
  void setPages(int pages) {
    const QString text = QString::number(pages) + " pages";
    if (text == m_text)
      return;
    m_text = text;
    makeAccessiblePress(this, m_text, m_onTap);
    updateGeometry();
    update();
  }
  // The width is text, a gap of 2 and the chevron; `paintEvent` takes the same amounts off again.
  // A text of 50 gives 50 + 2 + 20 = 72. Change both together, or the text is cut.
  QSize sizeHint() const override {
    const QFontMetrics metrics(pagesFont());
    return {metrics.horizontalAdvance(m_text) + 2 + kChevronSize,
            std::max(metrics.height(), kChevronSize)};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    const AppTheme &theme = AppTheme::current();
    painter.setPen(theme.onSurface);
    painter.setFont(pagesFont());
    const QRect text(0, 0, width() - kChevronSize - 2, height());
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, m_text);
    // The direction is read from the row at paint time, so the row only has to call `update()`
    // after a change.
    painter.drawPixmap(
        width() - kChevronSize, (height() - kChevronSize) / 2,
        AppIcons::material(m_expanded() ? "keyboard_arrow_up" : "keyboard_arrow_down", kChevronSize,
                           theme.onSurface));
  }

private:
  QString m_text;
  std::function<bool()> m_expanded;
  std::function<void()> m_onTap;
};

// A preview line: the page's name, its measurement count and a chevron; a tap opens the page.
class PageLine : public TapArea {
public:
  // Both the base and `m_onTap` take a copy of the callback: the base for mouse taps, the member
  // for the accessible press, which is registered anew with each page.
  PageLine(const ProjectPage &page, std::function<void()> onTap) : TapArea(onTap), m_onTap(onTap) {
    setObjectName("pageLine");
    auto *lineRow = new QHBoxLayout(this);
    lineRow->setContentsMargins(0, 12, 0, 12);
    lineRow->setSpacing(4);
    m_name = oneLineLabel(page.name, 14, 500, "pageLineName");
    lineRow->addWidget(m_name, 1);
    m_count = textLabel({}, 11, 700, "measurementCount");
    m_count->setAlignment(Qt::AlignCenter);
    // A square of twice the radius, given that same radius as its border radius below, draws as a
    // circle.
    m_count->setFixedSize(2 * ProjectSlidableItem::kCountRadius,
                          2 * ProjectSlidableItem::kCountRadius);
    m_count->setStyleSheet(QString("color: white; background: %1; border-radius: %2px;")
                               .arg(AppTheme::current().palette.color(QPalette::Highlight).name())
                               .arg(ProjectSlidableItem::kCountRadius));
    lineRow->addWidget(m_count);
    auto *chevron = new QLabel;
    followTheme(chevron, [chevron] {
      chevron->setPixmap(AppIcons::material("chevron_right", 20, AppTheme::current().onSurface));
    });
    lineRow->addWidget(chevron);
    setPage(page);
  }

  // Reuses the line for another page. The callback stays the same because it finds its page by
  // position, not by the page it was made with.
  void setPage(const ProjectPage &page) {
    m_name->setText(page.name);
    m_count->setText(QString::number(page.measurementsCount));
    makeAccessiblePress(this, page.name, m_onTap);
  }

private:
  std::function<void()> m_onTap;
  QLabel *m_name;
  QLabel *m_count;
};

} // namespace

namespace {

// The status action of a project of `status`: it completes an ongoing project, reopens a
// completed one.
struct StatusAction {
  QString label;
  QString icon;
  QRgb color;
};
// The label names the status the action leads to, not the present one: a completed project offers
// "Ongoing". Any status other than completed gets the completing action.
StatusAction statusAction(ProjectStatus status) {
  if (status == ProjectStatus::completed)
    return {"Ongoing", "assets/svgs/project/repeat.svg", ProjectSlidableItem::kReopenColor};
  return {"Completed", "assets/svgs/shared/check_outline.svg", ProjectSlidableItem::kCompleteColor};
}

} // namespace

// The flat form, for actions that stand side by side in one strip. `roundEnd` rounds only the
// right corners, for the action at the strip's end.
SwipeActionButton::SwipeActionButton(const QString &label, const QString &iconAsset,
                                     QRgb background, bool roundEnd, QWidget *parent)
    : SwipeActionButton(label, iconAsset, background,
                        QString("padding: 10px 8px; %1")
                            .arg(roundEnd ? "border-top-right-radius: 12px;"
                                            " border-bottom-right-radius: 12px;"
                                          : ""),
                        parent) {}

// The tile form. `QMargins` is built as left, top, right, bottom, whereas a style sheet reads top,
// right, bottom, left. `arg` fills the lowest number first, so the inset goes to the margin
// although the padding stands earlier in the text. An inset of `QMargins(16, 0, 12, 0)` becomes
// "margin: 0px 12px 0px 16px".
SwipeActionButton::SwipeActionButton(const QString &label, const QString &iconAsset,
                                     QRgb background, QMargins inset, QMargins padding,
                                     QWidget *parent)
    : SwipeActionButton(label, iconAsset, background,
                        QString("border-radius: 16px; padding: %5px %6px %7px %8px;"
                                " margin: %1px %2px %3px %4px;")
                            .arg(inset.top())
                            .arg(inset.right())
                            .arg(inset.bottom())
                            .arg(inset.left())
                            .arg(padding.top())
                            .arg(padding.right())
                            .arg(padding.bottom())
                            .arg(padding.left()),
                        parent) {}

// The other two constructors end here. The shape is stored because `setAction` writes the whole
// style sheet anew each time and has to put the shape back in.
SwipeActionButton::SwipeActionButton(const QString &label, const QString &iconAsset,
                                     QRgb background, QString shape, QWidget *parent)
    : QToolButton(parent), m_shape(std::move(shape)) {
  // What every action shares: the white 20 icon over the white 12 label.
  setObjectName("swipeAction");
  setIconSize({20, 20});
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setFont(appFont(12, 600));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAction(label, iconAsset, background);
}

// Also used to turn a built button into another action when the project's status changes. `name()`
// gives only red, green and blue, so an alpha in `background` has no effect. Both arguments are
// filled in a single pass, so a percent sign in the shape would not be taken for a placeholder.
void SwipeActionButton::setAction(const QString &label, const QString &iconAsset, QRgb background) {
  setText(label);
  setAccessibleName(label);
  setIcon(QIcon(AppIcons::svg(iconAsset, {20, 20}, QColor(Qt::white))));
  setStyleSheet(QString("QToolButton { background: %1; color: white; border: none; %2 }")
                    .arg(QColor::fromRgba(background).name(), m_shape));
}

// A child of the card, so it goes with it. `paneWidth` must be given, as it is called untested;
// the other handlers may be empty.
SwipeGesture::SwipeGesture(QWidget *card, Handlers handlers)
    : QObject(card), m_card(card), m_handlers(std::move(handlers)),
      m_settle(new QVariantAnimation(this)), m_longPress(new QTimer(this)) {
  m_settle->setDuration(200);
  m_settle->setEasingCurve(QEasingCurve::OutCubic);
  // The animation goes through `setRatio` like a drag does, so listeners of `moved` need not tell
  // the two apart.
  connect(m_settle, &QVariantAnimation::valueChanged, this,
          [this](const QVariant &value) { setRatio(value.toDouble()); });
  m_longPress->setSingleShot(true);
  m_longPress->setInterval(kLongPressMs);
  // Forgetting where the press began ends the gesture: the release that follows finds no press and
  // does not count as a tap too.
  connect(m_longPress, &QTimer::timeout, this, [this] {
    m_dragFrom.reset();
    if (m_handlers.longPress)
      m_handlers.longPress();
  });
  card->installEventFilter(this);
}

// Pulling past either end has no effect: 1.3 becomes 1 and -0.2 becomes 0. The signal is sent even
// if the ratio did not change.
void SwipeGesture::setRatio(double ratio) {
  m_ratio = std::clamp(ratio, 0.0, 1.0);
  emit moved(m_ratio);
}

// Goes on from the present ratio to the nearer end: 0.6 opens and 0.4 closes, as does exactly 0.5.
void SwipeGesture::settle() {
  m_settle->stop();
  m_settle->setStartValue(m_ratio);
  m_settle->setEndValue(m_ratio > 0.5 ? 1.0 : 0.0);
  m_settle->start();
}

// Sees only what reaches the card itself. The pages toggle and the page lines accept their own
// presses, so a tap on them does not start a gesture here.
bool SwipeGesture::eventFilter(QObject *watched, QEvent *event) {
  if (watched != m_card)
    return false;
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    auto *press = static_cast<QMouseEvent *>(event);
    if (press->button() != Qt::LeftButton)
      return false;
    // A press catches a card that is still moving; the drag then starts from the ratio at which it
    // stopped.
    m_settle->stop();
    m_dragFrom = press->globalPosition();
    m_dragStartRatio = m_ratio;
    m_dragged = false;
    m_longPress->start();
    return true;
  }
  case QEvent::MouseMove: {
    if (!m_dragFrom)
      return false;
    // Positive when the pointer goes left, which is the way the card opens.
    const double dx = m_dragFrom->x() - static_cast<QMouseEvent *>(event)->globalPosition().x();
    // Until the pointer has gone as far as the slop, or while sliding is not allowed, the move is
    // swallowed without effect: the long press keeps counting and the release can still be a tap.
    // Once a drag has begun, small moves count as well.
    if ((m_handlers.canSlide && !m_handlers.canSlide()) ||
        (!m_dragged && std::abs(dx) < PullToRefresh::kDragSlop))
      return true;
    m_dragged = true;
    m_longPress->stop();
    // Measured from the press, so when the slop is passed the card catches up with the pointer. On
    // a pane 255 wide, a pull of 102 from shut gives 0.4. The lower bound of 1 prevents a division
    // by zero before the row has a size.
    setRatio(m_dragStartRatio + dx / std::max(1.0, m_handlers.paneWidth()));
    return true;
  }
  case QEvent::MouseButtonRelease: {
    m_longPress->stop();
    if (!m_dragFrom)
      return true; // the long press took it
    m_dragFrom.reset();
    // A release off the card (how a list that scrolls instead lets the press go) neither taps
    // nor closes.
    const bool onCard =
        m_card->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint());
    // The order decides what a release means. After a drag the card settles; without one, a tap on
    // an open card only shuts it, and the tap handler runs only when the card was shut.
    if (m_dragged)
      settle();
    else if (onCard && m_ratio > 0)
      setRatio(0);
    else if (onCard && m_handlers.tap)
      m_handlers.tap();
    return true;
  }
  default:
    return false;
  }
}

TapArea::TapArea(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
}

// Accepting the press keeps it from going on to the parent, where the card's swipe gesture would
// take it, and brings the release to this widget.
void TapArea::mousePressEvent(QMouseEvent *event) { event->accept(); }

// Sliding off before letting go cancels the tap. The callback is not tested, so it must not be
// empty.
void TapArea::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    m_onTap();
}

// Sets the active project, opens the page and clears the canvas before it navigates, so the state
// is in place when the canvas screen is asked for.
void openProjectPage(PageOpening &opening, const Project &project, const ProjectPage &page) {
  qCDebug(lcProjects).noquote() << "measurementSystem: " +
                                       measurementSystemName(project.measurementSystem);
  // The page is opened with the project's measurement system, whatever its own says. The same copy
  // goes to the open page and to the screen's arguments, so the two agree.
  const ProjectPage copy = page.copyWith({.measurementSystem = project.measurementSystem});
  opening.projectActive.set(project);
  opening.openPage.open(copy);
  opening.canvas.clearCanvas();
  CanvasScreenArgs args{project.name, copy};
  // The layout around the calling widget decides, if one was given; only without it does the
  // platform count.
  const bool desktop = opening.from
                           ? layoutAround(opening.from).formFactor == DeviceFormFactor::desktop
                           : isRunningOnDesktop();
  // The desktop path carries the project's uid. The other route has none in its path and gets the
  // name and the page from the arguments alone.
  if (desktop)
    opening.router.go(projectCanvasHomePath(project.uid), std::move(args));
  else
    opening.router.pushNamed("/canvas_top", {}, std::move(args));
}

// The animation loops for as long as the widget lives, hidden or not, so the row makes the dots
// only while a recovery runs and drops them afterwards.
BouncingDots::BouncingDots(int size, QColor color, QWidget *parent)
    : QWidget(parent), m_size(size), m_color(color), m_phase(new QVariantAnimation(this)) {
  setObjectName("recoveringDots");
  m_phase->setStartValue(0.0);
  m_phase->setEndValue(1.0);
  m_phase->setDuration(kCycleMs);
  m_phase->setLoopCount(-1);
  // `update` is overloaded; this picks the form without arguments, which ignores the animated
  // value. `paintEvent` reads the phase itself.
  connect(m_phase, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  m_phase->start();
}

QSize BouncingDots::sizeHint() const { return {m_size * 3, m_size}; }

void BouncingDots::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(m_color);
  const double phase = m_phase->currentValue().toDouble();
  const double dot = m_size * 0.5;
  for (int i = 0; i < 3; ++i) {
    // Each dot rises in its own third of the cycle.
    const double local = std::fmod(phase + 1.0 - i / 3.0, 1.0);
    // The hop takes the first half of a dot's own cycle, along half a sine wave. With size 14 and
    // phase 0.25, the first dot is at 0.25 and lifted by its full 3.5; the second is at about 0.92
    // and the third at about 0.58, so both rest. The 1 added above keeps the remainder from going
    // negative.
    const double lift = local < 0.5 ? std::sin(local * 2 * M_PI) * m_size * 0.25 : 0;
    // At size 14 a dot is 7 wide in a slot of 14. In a widget of the hinted height it rests 3.5
    // from the top, and the highest lift is 3.5 too, so it just touches the edge without being
    // cut.
    painter.drawEllipse(
        QRectF(i * m_size + (m_size - dot) / 2, (height() - dot) / 2 - lift, dot, dot));
  }
}

// Without right padding, the card and the pane run to the row's edge. In a row 360 wide the padded
// area is 340 and the pane 0.75 of it, 255, which gives each of the three actions 85.
const ProjectSlidableItem::Form ProjectSlidableItemMobile::kForm{
    .paneRatio = 0.75,
    .padding = QMargins(20, 0, 0, 14),
    .tiles = false,
    .iconBesideLines = false,
    .deleteMessage = "Are you sure you want to delete?",
    .plainEditModal = false};

// In a row 800 wide the padded area is 800 - 128 = 672, and 0.62 of it, rounded, is a pane of 417.
const ProjectSlidableItem::Form ProjectSlidableItemTablet::kForm{
    .paneRatio = 0.62,
    .padding = QMargins(64, 0, 64, 14),
    .tiles = true,
    .iconBesideLines = true,
    .deleteMessage = "This project will be removed, this action cannot be reversed.",
    .plainEditModal = true};

ModalOptions ProjectSlidableItem::actionsSheetOptions() {
  ModalOptions options;
  options.isScrollControlled = true;
  options.borderRadius = ModalOverlay::kSheetRadius;
  return options;
}

ProjectSlidableItemMobile::ProjectSlidableItemMobile(ProjectRowServices services, Project project,
                                                     QWidget *parent)
    : ProjectSlidableItem(kForm, std::move(services), std::move(project), parent) {
  setObjectName("projectSlidableItemMobile");
}

ProjectSlidableItemTablet::ProjectSlidableItemTablet(ProjectRowServices services, Project project,
                                                     QWidget *parent)
    : ProjectSlidableItem(kForm, std::move(services), std::move(project), parent) {
  setObjectName("projectSlidableItemTablet");
}

// The recovery watch reads the members, as the parameters have been moved from by then. In the
// body the order counts: the gesture needs the finished card, and `setExpanded` and `showRecovery`
// need the toggle and the trailing widget that `buildCard` makes.
ProjectSlidableItem::ProjectSlidableItem(Form form, ProjectRowServices services, Project project,
                                         QWidget *parent)
    : QWidget(parent), m_form(std::move(form)), m_services(std::move(services)),
      m_project(std::move(project)), m_padding(m_form.padding), m_clip(new QWidget(this)),
      m_recovery(new ProjectNeedsRecovery(m_services.db, m_project.uid, this)) {
  ensureProjectSheetAssets();
  m_clip->setObjectName("slideClip");
  m_card = buildCard();
  m_card->setParent(m_clip);
  // `paneWidth` has to follow the same formula as `place`, or the card would run ahead of the
  // pointer or lag behind it. The services' functions are optional, so each is tested when called.
  m_swipe = new SwipeGesture(
      m_card,
      {.paneWidth = [this] { return rect().marginsRemoved(m_padding).width() * m_form.paneRatio; },
       // A project not yet in the cloud has no actions to slide to.
       .canSlide = [this] { return !m_project.uid.isEmpty(); },
       .tap =
           [this] {
             if (m_services.openProject)
               m_services.openProject(m_project);
           },
       .longPress =
           [this] {
             if (m_services.showActions)
               m_services.showActions(m_project, actionsSheetOptions());
           }});
  // The card also has to be repainted, not just moved, because its corner radius depends on the
  // ratio.
  connect(m_swipe, &SwipeGesture::moved, this, [this] {
    place();
    m_card->update();
  });
  setExpanded(false);
  connect(m_recovery, &ProjectNeedsRecovery::emitted, this,
          [this](const RecoverUiState &state) { showRecovery(state); });
  // Shows the state known so far; later ones arrive through the connection made just before.
  showRecovery(m_recovery->latest());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Builds the pane if need be, so the answer holds Edit, the status action and Delete, in that
// order, even before the first slide.
QList<QAbstractButton *> ProjectSlidableItem::actions() {
  ensurePane();
  return m_actions;
}

void ProjectSlidableItem::ensurePane() {
  // Built on the first slide: most rows are never swiped.
  if (m_pane)
    return;
  m_pane = new QWidget(m_clip);
  QWidget *pane = m_pane;
  pane->setObjectName("swipePane");
  auto *row = new QHBoxLayout(pane);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const StatusAction status = statusAction(m_project.status);
  const struct {
    QString label;
    QString icon;
    QRgb color;
    QMargins tileInset; // the slot's padding and the tile's own 8 margin
  } kinds[] = {{"Edit", "assets/svgs/project/edit.svg", kEditColor, QMargins(16, 0, 12, 0)},
               {status.label, status.icon, status.color, QMargins(12, 0, 12, 0)},
               {"Delete", "assets/svgs/project/delete.svg", kDeleteColor, QMargins(12, 0, 12, 0)}};
  m_actions.clear();
  // Comparing addresses picks out the last entry: in the flat form only Delete, at the pane's
  // outer end, gets round corners.
  for (const auto &kind : kinds)
    m_actions.append(
        m_form.tiles
            ? new SwipeActionButton(kind.label, kind.icon, kind.color, kind.tileInset)
            : new SwipeActionButton(kind.label, kind.icon, kind.color, &kind == &kinds[2]));
  // The second entry of `kinds`. It is kept so that `setProject` can relabel it; a new order there
  // must be followed here and in `effects`.
  m_statusAction = static_cast<SwipeActionButton *>(m_actions[1]);
  // Matched to the buttons by position, so the order must be that of `kinds`.
  const std::array<std::function<void()>, 3> effects = {
      [this] {
        if (m_services.showActions)
          m_services.showActions(m_project,
                                 m_form.plainEditModal ? ModalOptions() : actionsSheetOptions());
      },
      [this] { toggleStatus(); }, [this] { confirmDelete(); }};
  for (int i = 0; i < 3; ++i) {
    row->addWidget(m_actions[i], 1);
    // The row shuts before the action runs, so it is no longer open behind a sheet or dialog. The
    // effect is copied into the handler because the array ends with this function.
    connect(m_actions[i], &QAbstractButton::clicked, this, [this, effect = effects[size_t(i)]] {
      setSlideRatio(0);
      effect();
    });
  }
  // Starts beneath the card and hidden; `place` gives it its position and shows it once the ratio
  // is above 0.
  pane->lower();
  pane->hide();
}

QWidget *ProjectSlidableItem::buildCard() {
  // The three addresses point to members that are filled further down; the card reads them only
  // when it paints.
  auto *card = new RowCard([this] { return cornerRadius(); }, m_project, m_form.iconBesideLines,
                           &m_topRow, &m_bottomRow, &m_trailing);
  auto *column = new QVBoxLayout(card);
  // On tablets both lines begin after the picture.
  column->setContentsMargins(m_form.iconBesideLines ? 12 + kIconSize + kTabletIconGap : 12, 16, 12,
                             16);
  column->setSpacing(m_form.iconBesideLines ? 12 : 10);

  // The card paints the picture, name and pill along the top row and "Updated" along the
  // bottom one; the rows hold the recovery trailing and the pages toggle at their ends.
  auto *top = new QHBoxLayout;
  top->setSpacing(0);
  top->addStretch(1);
  m_trailing = new QWidget;
  m_trailing->setObjectName("recoveryTrailing");
  auto *trailing = new QHBoxLayout(m_trailing);
  trailing->setContentsMargins(0, 0, 0, 0);
  top->addWidget(m_trailing);
  // Painted content takes up no room in a layout, so the strut reserves the height of the picture
  // or the pill, whichever is taller. The line keeps that height when the trailing widget is
  // hidden.
  top->addStrut(std::max(kIconSize, projectStatusPillSize(m_project.status).height()));
  column->addLayout(top);
  m_topRow = top;

  auto *bottom = new QHBoxLayout;
  bottom->setSpacing(0);
  bottom->addStretch(1);
  // Without pages a tap does nothing, but the toggle still takes it, so it does not open the
  // project.
  auto toggleTap = [this] {
    if (m_project.totalPages > 0)
      setExpanded(!m_expanded, true);
  };
  m_toggle = new PagesToggle(
      int(m_project.totalPages), [this] { return m_expanded; }, toggleTap);
  bottom->addWidget(m_toggle);
  // Holds room for the painted "Updated" text, which may be taller than the toggle.
  bottom->addStrut(QFontMetrics(updatedFont()).height());
  column->addLayout(bottom);
  m_bottomRow = bottom;
  // Kept so that the page lines can be added beneath the two rows at the first expansion.
  m_cardColumn = column;
  return card;
}

// `m_pages` and its layout must be set before `showPageLines`, which reads them. The opacity
// effect is made here too, because `showPages` uses it without a test.
void ProjectSlidableItem::buildPageLines() {
  m_pages = new QWidget;
  m_pages->setObjectName("pagesPreview");
  m_pages->setAttribute(Qt::WA_StyledBackground);
  m_pages->setStyleSheet(QString("#pagesPreview { background: %1; border-radius: 12px; }")
                             .arg(AppTheme::current().fieldFill.name(QColor::HexArgb)));
  auto *lines = new QVBoxLayout(m_pages);
  lines->setContentsMargins(12, 0, 12, 0);
  lines->setSpacing(0);
  showPageLines();
  m_pages->setGraphicsEffect(new QGraphicsOpacityEffect(m_pages));
  m_cardColumn->addWidget(m_pages);
}

void ProjectSlidableItem::showPageLines() {
  // Line i shows preview i: lines are kept, relabelled, added or dropped at the end.
  QLayout *lines = m_pages->layout();
  const int count = int(m_project.pagesPreview.size());
  // `takeAt` only detaches the item; the widget and the item are both ours to delete, the widget
  // first, since it is reached through the item.
  while (lines->count() > count) {
    QLayoutItem *item = lines->takeAt(lines->count() - 1);
    delete item->widget();
    delete item;
  }
  // Going from 3 previews to 5 relabels three lines and adds two; from 3 to 1, the loop above has
  // dropped two and one is relabelled here.
  for (int i = 0; i < count; ++i) {
    const ProjectPage &page = m_project.pagesPreview[size_t(i)];
    if (i < lines->count()) {
      static_cast<PageLine *>(lines->itemAt(i)->widget())->setPage(page);
      continue;
    }
    // The page is read at the tap: the line outlives updates of the preview it shows.
    lines->addWidget(new PageLine(page, [this, i] {
      // The preview may have become shorter since the line was made, so the position is tested
      // again at the tap.
      if (m_services.openPage && size_t(i) < m_project.pagesPreview.size())
        m_services.openPage(m_project, m_project.pagesPreview[size_t(i)]);
    }));
  }
}

// Updates the parts in place, so an open slide or expansion survives new data. An equal project
// returns at once and causes no repaint.
void ProjectSlidableItem::setProject(Project project) {
  if (project == m_project)
    return;
  m_project = std::move(project);
  static_cast<RowCard *>(m_card)->setProject(m_project);
  static_cast<PagesToggle *>(m_toggle)->setPages(int(m_project.totalPages));
  // Null until the first slide; the pane then takes the status from the project when it is built.
  if (m_statusAction) {
    const StatusAction status = statusAction(m_project.status);
    m_statusAction->setAction(status.label, status.icon, status.color);
  }
  // If the lines do not exist yet, `setExpanded` below builds them when an open row receives its
  // first previews.
  if (m_pages)
    showPageLines();
  // An expanded row stays so while the project has pages; a fade under way runs on.
  if (!m_pagesFade || m_pagesFade->state() != QAbstractAnimation::Running)
    setExpanded(m_expanded);
  else
    updateGeometry();
}

// The height includes the upper and lower padding, so the surrounding layout is told as well as
// the parts being moved.
void ProjectSlidableItem::setOuterPadding(QMargins padding) {
  m_padding = padding;
  updateGeometry();
  place();
}

// Goes evenly from the full radius when shut to 0 when wide open, so the card ends up with square
// corners against the pane.
double ProjectSlidableItem::cornerRadius() const { return kRadius * (1.0 - slideRatio()); }

void ProjectSlidableItem::setSlideRatio(double ratio) { m_swipe->setRatio(ratio); }

// A project without pages cannot be expanded. With pages but no previews the row counts as
// expanded and the chevron turns, yet there are no lines to show. Without `animated`, the end
// state is set directly.
void ProjectSlidableItem::setExpanded(bool expanded, bool animated) {
  m_expanded = expanded && m_project.totalPages > 0;
  const bool lines = m_expanded && !m_project.pagesPreview.empty();
  if (lines && !m_pages)
    buildPageLines(); // on the first expansion: most rows stay shut
  refreshChevron();
  const double target = lines ? 1.0 : 0.0;
  if (m_pagesFade)
    m_pagesFade->stop();
  // Nothing to animate if it was not asked for, if there are no lines, or if they already stand at
  // the target.
  if (!animated || !m_pages || target == m_pagesShown) {
    showPages(target);
    return;
  }
  if (!m_pagesFade) {
    m_pagesFade = new QVariantAnimation(this);
    m_pagesFade->setEasingCurve(QEasingCurve::Linear);
    connect(m_pagesFade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { showPages(value.toDouble()); });
  }
  // From wherever the fade stands, at the same pace.
  {
    // Unheard: new ends would move a finished animation's value at once.
    const QSignalBlocker quiet(m_pagesFade);
    m_pagesFade->setStartValue(m_pagesShown);
    m_pagesFade->setEndValue(target);
  }
  // The time follows the distance left: shutting a row that has faded in to 0.4 takes 0.4 of
  // `kPagesFadeMs`.
  m_pagesFade->setDuration(int(std::round(kPagesFadeMs * std::abs(target - m_pagesShown))));
  m_pagesFade->start();
}

// The one place that sets the lines' height, opacity and visibility, for each step of the fade and
// for direct changes. With a full height of 120, a value of 0.25 allows 30. At 1 the limit is
// lifted, so lines added later are not cut off; at 0 the widget is hidden, which also removes its
// spacing from the column.
void ProjectSlidableItem::showPages(double shown) {
  m_pagesShown = shown;
  if (m_pages) {
    // The previews grow from the top, clipped, as they fade in.
    m_pages->setMaximumHeight(shown >= 1.0 ? QWIDGETSIZE_MAX
                                           : int(std::round(shown * m_pages->sizeHint().height())));
    static_cast<QGraphicsOpacityEffect *>(m_pages->graphicsEffect())->setOpacity(shown);
    m_pages->setVisible(shown > 0);
  }
  updateGeometry();
  place();
}

void ProjectSlidableItem::refreshChevron() { m_toggle->update(); }

QList<QWidget *> ProjectSlidableItem::pageLines() const {
  QList<QWidget *> shown;
  // Asks `isHidden`, not `isVisible`, so the answer depends on the expansion alone and not on
  // whether the window is on screen.
  if (m_pages && !m_pages->isHidden())
    for (QWidget *line : m_pages->findChildren<QWidget *>("pageLine"))
      shown.append(line);
  return shown;
}

QPushButton *ProjectSlidableItem::recoverChip() const { return m_recoverChip; }

bool ProjectSlidableItem::showsRecoveryProgress() const { return m_recovering != nullptr; }

QSize ProjectSlidableItem::sizeHint() const { return {360, heightForWidth(360)}; }

// The width does not matter: the texts are kept to one line and shortened, so the height comes
// from the card's rows and the vertical padding.
int ProjectSlidableItem::heightForWidth(int) const {
  return m_padding.top() + m_padding.bottom() + m_card->sizeHint().height();
}

void ProjectSlidableItem::resizeEvent(QResizeEvent *) { place(); }

void ProjectSlidableItem::place() {
  // The pane follows the card in from the right; both are clipped to the padded area.
  const QRect inner = rect().marginsRemoved(m_padding);
  m_clip->setGeometry(inner);
  // With a padded width of 340 the phone pane is 255 wide. At a ratio of 0.4 the shift is 102: the
  // card starts at -102 and ends at 238, exactly where the pane begins.
  const int paneWidth = int(std::round(inner.width() * m_form.paneRatio));
  const int shift = int(std::round(slideRatio() * paneWidth));
  m_card->setGeometry(-shift, 0, inner.width(), inner.height());
  // Any slide, by hand or by code, passes through here, so this is where the pane gets built.
  if (slideRatio() > 0)
    ensurePane();
  if (m_pane) {
    m_pane->setGeometry(inner.width() - shift, 0, paneWidth, inner.height());
    m_pane->setVisible(slideRatio() > 0);
  }
}

void ProjectSlidableItem::showRecovery(const std::optional<RecoverUiState> &state) {
  QLayout *row = m_trailing->layout();
  clearLayout(row);
  // Cleared with the layout, so that both answer only for what is shown now.
  m_recoverChip = nullptr;
  m_recovering = nullptr;
  // While the state is not known yet, an empty square holds the place. Once it is known that
  // nothing needs recovery, the row stays empty and the trailing widget is hidden, which lets the
  // status pill move to the right edge.
  if (!state) {
    auto *placeholder = new QWidget;
    placeholder->setFixedSize(20, 20);
    row->addWidget(placeholder);
  } else if (state->recovering) {
    m_recovering = new BouncingDots(14, AppTheme::current().palette.color(QPalette::Highlight));
    row->addWidget(m_recovering);
    m_recovering->show();
  } else if (state->needsRecovery) {
    m_recoverChip = new QPushButton("Recover");
    m_recoverChip->setObjectName("recoverChip");
    m_recoverChip->setIcon(QIcon(AppIcons::material("refresh", 16, AppTheme::current().onSurface)));
    m_recoverChip->setIconSize({16, 16});
    m_recoverChip->setFont(appFont(13, 600));
    m_recoverChip->setCursor(Qt::PointingHandCursor);
    m_recoverChip->setStyleSheet(
        QString("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                " border-radius: 14px; padding: 6px 10px; }")
            .arg(AppTheme::current().onSurface.name()));
    connect(m_recoverChip, &QPushButton::clicked, this, [this] { recover(); });
    row->addWidget(m_recoverChip);
    m_recoverChip->show();
  }
  m_trailing->setVisible(row->count() > 0);
}

QCoro::Task<void> ProjectSlidableItem::recover() {
  ProjectLocalController &controller = m_services.controller;
  QPointer<QWidget> snackbarWindow(window()); // the window may close first
  // Stays false when the call throws, so a failure by exception and one by return value take the
  // same way below.
  bool recovered = false;
  try {
    recovered = co_await m_tasks.guard(controller.recoverProjectSource(m_project));
  } catch (const OwnerGone &) {
    // The row may be gone here, so the coroutine ends without touching it and without a message.
    co_return;
  } catch (const std::exception &error) {
    qCWarning(lcProjects).noquote()
        << "Recovering a source failed: " + QString::fromUtf8(error.what());
  }
  if (!snackbarWindow)
    co_return;
  if (recovered) {
    // On failure the text comes from the controller's state; if there is none, the user sees no
    // snackbar and an exception is found only in the log.
    Methods::showSnackbar(snackbarWindow, "Source recovered. Sync will resume.");
  } else if (const auto &message = controller.state().error; message && !message->isEmpty()) {
    Methods::showSnackbar(snackbarWindow, "Recover failed: " + *message);
  }
}

void ProjectSlidableItem::toggleStatus() {
  const ProjectStatus next = m_project.status == ProjectStatus::completed
                                 ? ProjectStatus::ongoing
                                 : ProjectStatus::completed;
  // The lambda captures nothing on purpose: a coroutine keeps its parameters, but captures would
  // end with the lambda when this function returns. The project is passed by value for that
  // reason, and the row may be gone before the update ends. The controller is a reference and must
  // outlive the work.
  auto run = [](QPointer<QWidget> window, ProjectLocalController &controller, Project project,
                ProjectStatus status) -> QCoro::Task<void> {
    try {
      co_await controller.updateProjectStatus(project, status);
    } catch (...) {
      // As the actions sheet says it.
      const QString error = errorTextOf(std::current_exception());
      qCWarning(lcProjects).noquote() << "Changing a project's status failed: " + error;
      if (window)
        Methods::showSnackbar(window, "Error updating status: " + error);
      co_return;
    }
    if (window)
      Methods::showSnackbar(
          window, QString("Project marked as ") +
                      (status == ProjectStatus::completed ? "Completed" : "Ongoing") + ".");
  };
  // The returned task is dropped; a QCoro task starts at once and runs on without it. As nobody
  // waits for it, the body has to catch every exception itself.
  run(window(), m_services.controller, m_project, next);
}

void ProjectSlidableItem::confirmDelete() {
  const ConfirmationDialog::Content content{"assets/svgs/delete_fill.svg", "Delete Project",
                                            m_form.deleteMessage, "Yes, Delete", "No, Go back"};
  // The row may be updated or removed while the dialog is open. The callbacks therefore hold the
  // window, the controller and a copy of the project, not the row, and they delete the project the
  // user was asked about.
  QPointer<QWidget> window = this->window();
  ProjectLocalController &controller = m_services.controller;
  const Project project = m_project;
  // The callbacks need the dialog, which exists only after they have been passed to it, so they
  // share a holder that is filled right afterwards. It holds a guarded pointer, so it does not
  // keep the dialog alive and reads null once the dialog is gone.
  auto shown = std::make_shared<QPointer<ConfirmationDialog>>();
  auto *dialog = new ConfirmationDialog(
      content,
      [shown, window, &controller, project] {
        ModalOverlay::pop(*shown);
        try {
          // Runs to its end here, unlike the status change, so success can be reported right after
          // it; a failure returns before that message.
          controller.deleteProject(project);
        } catch (...) {
          // Nothing was deleted; said as the actions sheet says it.
          const QString error = errorTextOf(std::current_exception());
          qCWarning(lcProjects).noquote() << "Deleting a project failed: " + error;
          if (window)
            Methods::showSnackbar(window, "Error deleting project: " + error);
          return;
        }
        if (window)
          Methods::showSnackbar(window, "Project deleted successfully.");
      },
      [shown] { ModalOverlay::pop(*shown); });
  *shown = dialog;
  ModalOptions options;
  options.isScrollControlled = true;
  options.borderRadius = ModalOverlay::kSheetRadius;
  Methods::openAdaptiveModal(this, dialog, options);
}

} // namespace tavrin
