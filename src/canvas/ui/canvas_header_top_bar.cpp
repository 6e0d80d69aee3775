/*
 * Builds the header floating over the canvas: round buttons, a page chip, and a pill with undo and
 * redo beside the logo. The bar has no layout of its own; place() positions the controls, hides
 * those a sheet covers and masks the widget to the rest, and has to run again whenever a size, the
 * title or the covered edge changes. A tap on the chip opens a menu on phones and a modal dialog
 * elsewhere, each working on a copy of the page list, and both report a pick through choose().
 * Undo and redo go to the commands object, whose change signal refreshes the buttons.
 */
#include "canvas/ui/canvas_header_top_bar.h"

#include "app/model/desktop_shell_ports.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/menu_placement.h"
#include "app/ui/modals.h"
#include "canvas/model/canvas_log.h"
#include "canvas/ui/canvas_ui_assets.h"
#include "shared/ui/card_shadow.h"
#include "shared/ui/toolbar_button.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtMath>

namespace tavrin {

// The page's name in the chip, elided to the room the chip gets.
class ChipTitle : public QLabel {
public:
  // The full title is kept apart from the label's text, which may be elided. title() and
  // PageChip::wholeWidth() need the full string, and the tooltip shows it.
  void setTitle(const QString &title) {
    m_title = title;
    setToolTip(title);
    refit();
  }
  const QString &title() const { return m_title; }
  // A minimum width of 0 lets the chip squeeze the label below its text's width; the height stays
  // the label's own.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
  void resizeEvent(QResizeEvent *event) override {
    QLabel::resizeEvent(event);
    refit();
  }

private:
  // Cuts from m_title and not from the text on show, so a title shortened in a narrow chip grows
  // back when the chip widens.
  void refit() { setText(fontMetrics().elidedText(m_title, Qt::ElideRight, width())); }

  QString m_title;
};

namespace {

constexpr int kCircle = 44;
constexpr int kBarHeight = 44;
constexpr int kHelpGap = 10;
constexpr int kRowHeight = 56;
constexpr QRgb kEnabledHistory = 0xFF0F83FF;
constexpr QRgb kDisabledHistoryDark = 0xFF72767E;
// The circles, the chip and the history pill all reserve these margins around their bodies. The
// placing code takes them off again where two bodies should stand closer than their widgets.
constexpr CardShadow kHeaderShadow{.radius = 22, .blur = 12, .offsetY = 3, .alpha = 24};

ScreenScale scaleOf(const QWidget *widget) { return ScreenScale(layoutAround(widget)); }

// A control a finger taps keeps its touch size where the screen's scale would shrink it.
int touchSize(double scaled) { return qRound(std::max(kMinTouchTarget, scaled)); }

bool onPhone(const QWidget *widget) {
  return layoutAround(widget).formFactor == DeviceFormFactor::phone;
}

// Grey 150 of the light design.
QColor disabledHistory(const AppTheme &theme) {
  return theme.isDark ? QColor(kDisabledHistoryDark) : QColor(0xFFB0B4BA);
}

// A round button over the canvas: the surface colour, a soft shadow and a tinted icon.
class HeaderCircleButton : public QAbstractButton {
public:
  HeaderCircleButton(const QString &asset, const QString &name, QWidget *parent = nullptr)
      : QAbstractButton(parent), m_asset(asset) {
    setAccessibleName(name);
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setContentsMargins(kHeaderShadow.margins()); // the shadow's room around the circle
  }
  // The circle is at least kMinTouchTarget across and the shadow's margins come on top, so the
  // widget is larger than the circle it shows.
  QSize sizeHint() const override {
    const int d = touchSize(scaleOf(this).toLogicalRadius(kCircle));
    const QMargins m = kHeaderShadow.margins();
    return {d + m.left() + m.right(), d + m.top() + m.bottom()};
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = AppTheme::current();
    const QRectF card = kHeaderShadow.paint(painter, rect());
    painter.setPen(hasFocus() ? QPen(QColor(kCanvasAccent), 2) : QPen(floatingCardBorder(), 1));
    painter.setBrush(theme.surface);
    painter.drawEllipse(card.adjusted(0.5, 0.5, -0.5, -0.5));
    // A circle 44 pixels wide gets an icon of 44 * 0.45 = 19.8, rounded to 20.
    const int icon = qRound(card.width() * 0.45);
    painter.drawPixmap(card.center() - QPointF(icon / 2.0, icon / 2.0),
                       AppIcons::svg(m_asset, QSize(icon, icon), theme.onSurface));
  }

private:
  QString m_asset;
};

// The page chip: the open page's name and a chevron in a rounded pill.
class PageChip : public QAbstractButton {
public:
  // The caller creates the title label and keeps its pointer for later titles; adding it to the
  // row makes it a child of the chip.
  explicit PageChip(ChipTitle *text, QWidget *parent = nullptr)
      : QAbstractButton(parent), m_text(text) {
    setAccessibleName("Pages");
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setContentsMargins(kHeaderShadow.margins()); // the shadow's room around the pill
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPadLeft, 0, kPadRight, 0);
    row->setSpacing(kArrowGap);
    text->setFont(appFont(14, 600));
    // The label's own width hint is ignored, so the chip's width decides how much of the title
    // shows and not the other way round.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(text, 1);
    m_arrow = new QLabel;
    row->addWidget(m_arrow);
    // The arrow is a pixmap tinted in advance and the title's colour sits in a palette, so a
    // repaint alone would keep the old theme's colours.
    followTheme(this, [this, text] {
      const AppTheme &theme = AppTheme::current();
      m_arrow->setPixmap(AppIcons::svg("assets/svgs/canvas/arrow_down.svg", QSize(kArrow, kArrow),
                                       theme.onSurface));
      QPalette palette = text->palette();
      palette.setColor(QPalette::WindowText, theme.onSurface);
      text->setPalette(palette);
    });
  }
  // The preferred width depends on the form factor, 124 or 260 design units, and not on the title.
  // place() weighs it against wholeWidth().
  QSize sizeHint() const override {
    const ScreenScale scale = scaleOf(this);
    const QMargins m = kHeaderShadow.margins();
    const int width = qRound(scale.toLogicalWidth(onPhone(this) ? 124 : 260));
    return {width + m.left() + m.right(),
            touchSize(scale.toLogicalHeight(kBarHeight)) + m.top() + m.bottom()};
  }
  // The width at which the whole title shows.
  int wholeWidth() const {
    const QMargins m = kHeaderShadow.margins();
    // Rounded up: the label elides a text wider than its width by a fraction of a pixel.
    const int title = qCeil(QFontMetricsF(m_text->font()).horizontalAdvance(m_text->title()));
    // Has to add up the same paddings as the row built in the constructor. A title 100.2 pixels
    // wide counts as 101, giving 16 + 101 + 8 + 18 + 14 = 157 plus the shadow's side margins.
    return m.left() + kPadLeft + title + kArrowGap + kArrow + kPadRight + m.right();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = kHeaderShadow.paint(painter, rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(hasFocus() ? QPen(QColor(kCanvasAccent), 2) : QPen(floatingCardBorder(), 1));
    painter.setBrush(AppTheme::current().surface);
    painter.drawRoundedRect(card, card.height() / 2, card.height() / 2);
  }

private:
  static constexpr int kPadLeft = 16, kPadRight = 14, kArrowGap = 8, kArrow = 18;
  ChipTitle *m_text;
  QLabel *m_arrow;
};

// Undo or redo inside the pill: the icon in the accent blue, grey while disabled.
class HistoryButton : public QAbstractButton {
public:
  HistoryButton(const QString &asset, const QString &name, QWidget *parent = nullptr)
      : QAbstractButton(parent), m_asset(asset) {
    setAccessibleName(name);
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }
  // Width and height are not scaled to the screen, so the tap area keeps its size while the icon
  // inside follows the scale.
  QSize sizeHint() const override { return {int(kMinTouchTarget), kBarHeight}; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    const AppTheme &theme = AppTheme::current();
    const int icon = qRound(scaleOf(this).toLogicalRadius(20));
    const QColor tint = isEnabled() ? QColor(kEnabledHistory) : disabledHistory(theme);
    painter.drawPixmap(QRect(QPoint(0, 0), QSize(icon, icon))
                           .translated(rect().center() - QPoint(icon / 2, icon / 2)),
                       AppIcons::svg(m_asset, QSize(icon, icon), tint));
    if (hasFocus()) {
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(QColor(kCanvasAccent), 2));
      // The ring is inset by 6 at the top and bottom, which makes it 32 high in a button of 44 and
      // keeps it clear of the pill's border.
      painter.drawRoundedRect(QRectF(rect()).adjusted(2, 6, -2, -6), 8, 8);
    }
  }

private:
  QString m_asset;
};

// The pill holding undo and redo.
class HistoryPill : public QWidget {
public:
  explicit HistoryPill(QWidget *parent = nullptr) : QWidget(parent) {
    setContentsMargins(kHeaderShadow.margins()); // the shadow's room around the pill
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = kHeaderShadow.paint(painter, rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(floatingCardBorder(), 1));
    painter.setBrush(AppTheme::current().surface);
    painter.drawRoundedRect(card, card.height() / 2, card.height() / 2);
  }
};

// The product logo: a coloured badge of its own, drawn as it is, centred in its box.
class HeaderLogo : public QWidget {
public:
  explicit HeaderLogo(QWidget *parent = nullptr) : QWidget(parent) { setAccessibleName("Tavrin"); }
  QSize sizeHint() const override {
    const ScreenScale scale = scaleOf(this);
    return {qRound(scale.toLogicalWidth(25)), qRound(scale.toLogicalHeight(34))};
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    // The logo is drawn square at the box's shorter side. In a box of 25 by 34 it is 25 wide and
    // starts 4 pixels down.
    const int side = std::min(width(), height());
    painter.drawPixmap((width() - side) / 2, (height() - side) / 2,
                       AppIcons::svg("assets/svgs/tavrin_logo.svg", QSize(side, side)));
  }
};

// A page row of the chooser: the whole row is the tap target.
class PageRowButton : public QAbstractButton {
public:
  PageRowButton(const ProjectPage &page, bool active, QWidget *parent = nullptr)
      : QAbstractButton(parent) {
    setAccessibleName(page.name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    const int inset = qRound(scaleOf(this).toLogicalRadius(12));
    row->setContentsMargins(inset, 0, inset, 0);
    row->addWidget(new PagesMenuView(page, active), 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addStretch(1);
    setFixedHeight(qRound(scaleOf(this).toLogicalHeight(kRowHeight)));
  }

protected:
  void paintEvent(QPaintEvent *) override {
    // A row at rest paints no background, so the surface behind it shows through.
    if (!underMouse() && !hasFocus())
      return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor wash = AppTheme::current().onSurface;
    wash.setAlpha(18);
    painter.setPen(hasFocus() ? QPen(QColor(kCanvasAccent), 2) : Qt::NoPen);
    painter.setBrush(wash);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
  }
  bool event(QEvent *event) override {
    // paintEvent asks underMouse(), so the row has to repaint when the pointer enters or leaves
    // it.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
      update();
    return QAbstractButton::event(event);
  }
};

} // namespace

// --- PagesMenuView ---------------------------------------------------------------------------

PagesMenuView::PagesMenuView(const ProjectPage &page, bool isActive, QWidget *parent)
    : QWidget(parent), m_name(page.name), m_active(isActive) {
  setAccessibleName(page.name);
  // Presses pass through this view to the row button under it; otherwise a tap on the name would
  // not count as a click on the row.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const ScreenScale scale = scaleOf(this);
  setFixedWidth(qRound(scale.toLogicalWidth(onPhone(this) ? 140 : 422)));
  setMinimumHeight(24);
}

void PagesMenuView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  const ScreenScale scale = scaleOf(this);
  const int icon = qRound(scale.toLogicalRadius(20));
  const int y = (height() - icon) / 2;
  painter.drawPixmap(
      0, y, AppIcons::svg("assets/svgs/project/document.svg", QSize(icon, icon), theme.onSurface));
  // At scale 1 the text starts at 20 + 12 = 32.
  const int textX = icon + qRound(scale.toLogicalWidth(12));
  const QFont font = appFont(qRound(scale.toLogicalFontSize(13)), m_active ? 600 : 500);
  painter.setFont(font);
  QColor ink = theme.onSurface;
  if (!m_active)
    ink.setAlphaF(0.7);
  painter.setPen(ink);
  // Room kept for the active page's dot before the name is elided. The dot's centre lies 8 after
  // the text and its radius is 3, so it ends 11 after the text, within the 14.
  const int dotRoom = m_active ? 14 : 0;
  const QFontMetrics metrics(font);
  const QString name =
      metrics.elidedText(m_name, Qt::ElideRight, std::max(0, width() - textX - dotRoom));
  painter.drawText(QRect(textX, 0, width() - textX, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   name);
  if (m_active) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kCanvasAccent));
    // Measured on the elided name, so the dot follows the text as shown.
    painter.drawEllipse(QPointF(textX + metrics.horizontalAdvance(name) + 8, height() / 2.0), 3, 3);
  }
}

// --- TabletPageSelectorDialog ------------------------------------------------------------------

TabletPageSelectorDialog::TabletPageSelectorDialog(const std::vector<ProjectPage> &pages,
                                                   const std::optional<ProjectPage> &activePage,
                                                   QWidget *parent)
    : QWidget(parent) {
  setObjectName("tabletPageSelectorDialog");
  setAccessibleName("Select Page");
  // The dialog has no place on a screen yet, so the scale comes from the parent where there is
  // one.
  const ScreenScale scale = scaleOf(parent ? parent : this);
  const int pad = qRound(scale.toLogicalRadius(16));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(8);
  auto *top = new QHBoxLayout;
  auto *heading = new QLabel("Select Page");
  heading->setFont(appFont(16, 600));
  top->addWidget(heading);
  top->addStretch(1);
  m_close = new HeaderCircleButton("assets/svgs/shared/close.svg", "Close");
  m_close->setObjectName("closeButton");
  connect(m_close, &QAbstractButton::clicked, this, [this] { ModalOverlay::pop(this); });
  top->addWidget(m_close);
  column->addLayout(top);
  auto *list = new QWidget;
  auto *rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (size_t i = 0; i < pages.size(); ++i) {
    // Pages are matched by uid, so two pages with the same name do not both show as active.
    const bool active = activePage && activePage->uid == pages[i].uid;
    auto *row = new PageRowButton(pages[i], active);
    // A row closes the dialog with its index in the list given to the constructor. The close
    // button passes no value, which openTabletDialog() reads as a cancel.
    connect(row, &QAbstractButton::clicked, this,
            [this, i] { ModalOverlay::pop(this, QVariant(int(i))); });
    rows->addWidget(row);
    m_rows.push_back(row);
  }
  auto *scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(list);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const int rowHeight = qRound(scale.toLogicalHeight(kRowHeight));
  // Up to eight rows are asked for and the rest scroll. At scale 1, 3 pages take 3 * 56 = 168 and
  // 20 pages take 8 * 56 = 448.
  scroll->setMinimumHeight(std::min<int>(int(pages.size()), 8) * rowHeight);
  column->addWidget(scroll, 1);
}

// Null for an index outside the list, negative ones included.
QAbstractButton *TabletPageSelectorDialog::row(int index) const {
  return index >= 0 && index < int(m_rows.size()) ? m_rows[size_t(index)] : nullptr;
}

// --- CanvasHeaderTopBar ------------------------------------------------------------------------

CanvasHeaderTopBar::CanvasHeaderTopBar(CanvasHeaderCallbacks callbacks, CanvasCommands *commands,
                                       QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks)), m_commands(commands) {
  setObjectName("canvasHeaderTopBar");
  ensureCanvasUiAssets();
  m_close = new HeaderCircleButton("assets/svgs/shared/close.svg", "Close", this);
  m_close->setObjectName("canvasCloseButton");
  m_share = new HeaderCircleButton("assets/svgs/canvas/share/share.svg", "Share", this);
  m_share->setObjectName("canvas_share_button");
  m_chipText = new ChipTitle;
  m_chip = new PageChip(m_chipText, this);
  m_chip->setObjectName("canvasPageChip");

  m_right = new QWidget(this);
  auto *right = new QHBoxLayout(m_right);
  right->setContentsMargins(0, 0, 0, 0);
  // Taking the margin off here leaves a visible gap of 12 between the pill's body and the logo.
  right->setSpacing(12 - kHeaderShadow.margins().right()); // the pill's shadow falls into it
  auto *pill = new HistoryPill;
  auto *pillRow = new QHBoxLayout(pill);
  pillRow->setContentsMargins(6, 0, 6, 0);
  pillRow->setSpacing(4);
  m_undo = new HistoryButton("assets/svgs/canvas/undo.svg", "Undo");
  m_undo->setObjectName("canvasUndoButton");
  m_redo = new HistoryButton("assets/svgs/canvas/redo.svg", "Redo");
  m_redo->setObjectName("canvasRedoButton");
  pillRow->addWidget(m_undo);
  pillRow->addWidget(m_redo);
  right->addWidget(pill);
  m_logo = new HeaderLogo;
  right->addWidget(m_logo, 0, Qt::AlignVCenter);

  // The help button exists only if its callback is set at construction. sizeHint() and place()
  // therefore test m_help before using it.
  if (m_callbacks.onHelp) {
    m_help = new HeaderCircleButton("assets/svgs/shared/questionmark_outline.svg", "Help", this);
    m_help->setObjectName("canvasHelpButton");
    connect(m_help, &QAbstractButton::clicked, this, [this] { m_callbacks.onHelp(); });
  }
  connect(m_close, &QAbstractButton::clicked, this, [this] {
    if (m_callbacks.onClose)
      m_callbacks.onClose();
  });
  connect(m_share, &QAbstractButton::clicked, this, [this] {
    if (m_callbacks.onShare)
      m_callbacks.onShare();
  });
  connect(m_chip, &QAbstractButton::clicked, this, &CanvasHeaderTopBar::openPageChooser);
  connect(m_undo, &QAbstractButton::clicked, this, [this] {
    if (m_commands)
      m_commands->undo();
  });
  connect(m_redo, &QAbstractButton::clicked, this, [this] {
    if (m_commands)
      m_commands->redo();
  });
  if (m_commands)
    connect(m_commands, &CanvasCommands::changed, this, &CanvasHeaderTopBar::refreshHistory);
  followTheme(this, [this] { update(); });
  // Sets the first state, as no change signal has arrived yet. It also disables both buttons when
  // there is no commands object.
  refreshHistory();
}

// Stores the list for the next opening. The chip's text comes from setTitle(), and a menu or
// dialog already open keeps its own copy.
void CanvasHeaderTopBar::setPages(std::vector<ProjectPage> pages,
                                  std::optional<ProjectPage> activePage) {
  m_pages = std::move(pages);
  m_active = std::move(activePage);
}

void CanvasHeaderTopBar::setTitle(const QString &title) {
  m_chipText->setTitle(title);
  // The accessible name stays "Pages", so the current page is announced through the description.
  m_chip->setAccessibleDescription(title);
  place(); // a longer title may need the line under the bar
}

QString CanvasHeaderTopBar::title() const { return m_chipText->title(); }

// The snapshot is appended directly, so callers end the event text with a space. qCDebug skips its
// operands while the category is off, and then no snapshot is taken.
void CanvasHeaderTopBar::log(const QString &event) const {
  qCDebug(lcCanvasTouch).noquote()
      << "[CanvasHeader] " + event +
             (m_callbacks.debugSnapshot ? m_callbacks.debugSnapshot() : QString());
}

void CanvasHeaderTopBar::openPageChooser() {
  if (onPhone(this))
    openPhoneMenu();
  else
    openTabletDialog();
}

void CanvasHeaderTopBar::openPhoneMenu() {
  // The menu's event loop runs inside this method, so another request can arrive before the first
  // has returned. It is ignored while m_menu is set.
  if (m_menu)
    return;
  log("Page menu OPENED ");
  if (m_callbacks.onPageMenuOpened)
    m_callbacks.onPageMenuOpened();
  m_menu = new QMenu(this);
  m_menu->setObjectName("canvasPageMenu");
  m_menu->setAccessibleName("Pages");
  keepMenuWithinWindow(*m_menu, *this);
  log(QString("Page menu ITEM_BUILDER pages=%1 activePage=%2 ")
          .arg(m_pages.size())
          .arg(m_active ? m_active->uid : QString("null")));
  const int rowHeight = qRound(scaleOf(this).toLogicalHeight(kRowHeight));
  const std::vector<ProjectPage> pages = m_pages; // as the menu opened
  std::optional<ProjectPage> chosen;
  for (const ProjectPage &page : pages) {
    // In an action's text a single & marks a shortcut letter, so "Plan A & B" is stored as "Plan A
    // && B".
    auto *action = new QWidgetAction(m_menu);
    // The menu's accessible items are named after their actions.
    action->setText(QString(page.name).replace('&', "&&"));
    auto *row = new PageRowButton(page, m_active && m_active->uid == page.uid);
    // Uses the height computed from the header's own scale in place of the one the row chose while
    // it had no parent.
    row->setFixedHeight(rowHeight);
    action->setDefaultWidget(row);
    // The page is copied, while chosen refers to the local variable above. That holds because
    // exec() keeps this method running until the menu closes.
    connect(row, &QAbstractButton::clicked, m_menu, [this, page, &chosen] {
      chosen = page;
      m_menu->close();
    });
    m_menu->addAction(action);
  }
  // The menu lines up with the left edge of the chip's body, not of its shadow, and opens 52
  // design units below the top of the chip widget.
  const QPoint below = m_chip->mapToGlobal(
      QPoint(kHeaderShadow.margins().left(), qRound(scaleOf(this).toLogicalHeight(52))));
  // Not the task scope's: the menu runs a nested event loop, no task waits, and the screen may
  // go inside it.
  QPointer<CanvasHeaderTopBar> self(this);
  QPointer<QMenu> menu(m_menu);
  m_menu->exec(below);
  // This test must come before any use of a member, because the header may have been destroyed
  // during exec().
  if (!self)
    return;
  // The guarded pointer is null if the menu has already gone, and deleting null does nothing.
  // Clearing m_menu lets the next tap open a menu again.
  delete menu;
  m_menu = nullptr;
  // Still empty when the menu closed without a click on a row, for example by Escape or a tap
  // outside.
  if (!chosen) {
    log("Page menu CANCELED ");
    if (m_callbacks.onPageMenuCanceled)
      m_callbacks.onPageMenuCanceled();
    return;
  }
  choose(*chosen, "Page menu SELECTED ");
}

void CanvasHeaderTopBar::openTabletDialog() {
  log("Page menu OPEN_REQUEST(tablet) ");
  if (m_callbacks.onPageMenuOpened)
    m_callbacks.onPageMenuOpened();
  // The dialog answers with an index, so it must be looked up in the very list the rows were built
  // from. A setPages() call during the wait would otherwise shift the result to another page.
  const std::vector<ProjectPage> pages = m_pages; // as the dialog opened
  auto *dialog = new TabletPageSelectorDialog(pages, m_active, this);
  const double width = scaleOf(this).toLogicalWidth(onPhone(this) ? 320 : 520);
  ModalOptions options;
  options.maxWidth = width;
  // Everything is passed as a parameter and nothing is captured: a coroutine copies its parameters
  // into its frame, while captures would be lost with the temporary lambda at the first
  // suspension.
  runDetached(
      [](CanvasHeaderTopBar *bar, QWidget *dialog, ModalOptions options,
         std::vector<ProjectPage> pages) -> QCoro::Task<void> {
        const QVariant result =
            co_await bar->m_tasks.guard(Methods::showDialogView(bar, dialog, options));
        bool ok = false;
        const int index = result.toInt(&ok);
        // An invalid result converts to 0, which is also the first page's index, so validity and
        // ok are tested as well as the range.
        if (!result.isValid() || !ok || index < 0 || index >= int(pages.size())) {
          bar->log("Page menu CANCELED(tablet dialog) ");
          if (bar->m_callbacks.onPageMenuCanceled)
            bar->m_callbacks.onPageMenuCanceled();
          co_return;
        }
        bar->choose(pages[size_t(index)], "Page menu SELECTED(tablet dialog) ");
      }(this, dialog, options, pages),
      "Choosing a page");
}

// Shared end of the menu and the dialog. onPageMenuSelected runs before onPageSelected, and
// picking the page that is already active is reported like any other pick.
void CanvasHeaderTopBar::choose(const ProjectPage &page, const QString &how) {
  log(how + "pageUid=" + page.uid + " pageName=\"" + page.name + "\" ");
  if (m_callbacks.onPageMenuSelected)
    m_callbacks.onPageMenuSelected(page);
  if (m_callbacks.onPageSelected)
    m_callbacks.onPageSelected(page);
}

// The icon's tint depends on isEnabled(), so the buttons are repainted along with the change.
void CanvasHeaderTopBar::refreshHistory() {
  m_undo->setEnabled(m_commands && m_commands->canUndo());
  m_redo->setEnabled(m_commands && m_commands->canRedo());
  m_undo->update();
  m_redo->update();
}

// The tallest control on the first line, shadow margins included. The help button is not counted,
// as it stands on the line below.
int CanvasHeaderTopBar::barHeight() const {
  int height = m_right->sizeHint().height();
  for (const QWidget *control : {static_cast<QWidget *>(m_close), static_cast<QWidget *>(m_share),
                                 static_cast<QWidget *>(m_chip)})
    height = std::max(height, control->sizeHint().height());
  return height;
}

// Close and share side by side, their bodies one shadow margin apart: each shadow falls into the
// gap beside it, as it falls onto the canvas, and reaches into no other control. Answers where the
// next control starts.
int CanvasHeaderTopBar::leftButtonsWidth() const {
  const int overlap = kHeaderShadow.margins().left();
  // Must match the steps in place(). With hints 72 wide and a left margin of 14, share starts at
  // 58 and the next control at 72 + 72 - 28 = 116.
  return m_close->sizeHint().width() + m_share->sizeHint().width() - 2 * overlap;
}

int CanvasHeaderTopBar::helpTop() const {
  const QMargins shadow = kHeaderShadow.margins();
  // Both widgets bring their own shadow margins, so these come off to leave the scaled gap between
  // the bodies. With a bar of 72, margins of 11 and 17 and a gap of 10, the result is 54: the
  // upper body ends at 55 and the help circle starts at 54 + 11 = 65.
  return barHeight() + qRound(scaleOf(this).toLogicalHeight(kHelpGap)) - shadow.top() -
         shadow.bottom();
}

QSize CanvasHeaderTopBar::sizeHint() const {
  const int width = leftButtonsWidth() + m_chip->sizeHint().width() + m_right->sizeHint().width();
  // The line under the bar holds the help button, and the chip where the bar has no room for it.
  const int below = std::max(m_help ? m_help->sizeHint().height() : 0, m_chip->sizeHint().height());
  // The second line is counted even while the chip fits on the bar, so the height asked for does
  // not change when the chip moves.
  return {width, helpTop() + below};
}

namespace {
// The bottom of `control`'s body, its shadow aside.
int bodyBottom(const QWidget *control) {
  // QRect::bottom() is the last row inside, hence the + 1. A control at y 0, 72 high with a bottom
  // margin of 17, gives 71 + 1 - 17 = 55.
  return control->geometry().bottom() + 1 - control->contentsMargins().bottom();
}
} // namespace

// top is in the bar's own coordinates, and no value means nothing is covered. An unchanged edge
// returns early and saves a new placement.
void CanvasHeaderTopBar::setCoveredFrom(std::optional<int> top) {
  if (top == m_coveredFrom)
    return;
  m_coveredFrom = top;
  place();
}

// Reads the chip's position instead of a flag, so the answer is as recent as the last place(),
// which puts a chip below the bar at helpTop() exactly.
bool CanvasHeaderTopBar::chipOnBar() const { return m_chip->y() < helpTop(); }

void CanvasHeaderTopBar::place() {
  const int overlap = kHeaderShadow.margins().left();
  const int bar = barHeight();
  const QSize right = m_right->sizeHint();
  // The right group keeps its full width at the right edge; the chip has to make do with what is
  // left between it and the share button.
  m_right->setGeometry(width() - right.width(), (bar - right.height()) / 2, right.width(),
                       right.height());
  int x = 0;
  for (QWidget *button : {static_cast<QWidget *>(m_close), static_cast<QWidget *>(m_share)}) {
    const QSize hint = button->sizeHint();
    button->setGeometry(x, (bar - hint.height()) / 2, hint.width(), hint.height());
    x += hint.width() - overlap;
  }
  // On the bar the chip may give way down to where its title still shows whole (or to its own
  // width, for a long title); short of that room it moves under the bar, left of the help
  // button, and takes the width its title needs there.
  const QSize chip = m_chip->sizeHint();
  const int whole = static_cast<PageChip *>(m_chip)->wholeWidth();
  const int room = width() - right.width() - x;
  const QSize help = m_help ? m_help->sizeHint() : QSize();
  // With a preferred width of 300 and a title needing 220, a room of 240 keeps the chip on the bar
  // at 240, while a room of 200 moves it down. A title needing 400 has to have the full 300 to
  // stay on the bar.
  if (room >= std::min(chip.width(), whole)) {
    m_chip->setGeometry(x, (bar - chip.height()) / 2, std::min(chip.width(), room), chip.height());
  } else {
    // Under the bar the chip may reach into the help button's shadow margin but not its body. The
    // outer max keeps the width from going negative in a very narrow header.
    const int below = width() - (m_help ? help.width() - overlap : 0);
    m_chip->setGeometry(0, helpTop(), std::max(0, std::min(std::max(chip.width(), whole), below)),
                        chip.height());
  }
  if (m_help)
    m_help->setGeometry(width() - help.width(), helpTop(), help.width(), help.height());
  QRegion mask;
  for (QWidget *control :
       {static_cast<QWidget *>(m_close), static_cast<QWidget *>(m_share),
        static_cast<QWidget *>(m_chip), m_right, static_cast<QWidget *>(m_help)}) {
    if (!control)
      continue;
    // A control is hidden as soon as the sheet reaches into its body; covering just the shadow
    // does not count. For a body ending at 55, a sheet from 55 leaves it shown and one from 54
    // hides it.
    const bool covered = m_coveredFrom && *m_coveredFrom < bodyBottom(control);
    // Set on every pass in both directions, so a control comes back once the sheet has moved away.
    control->setHidden(covered);
    // The geometry includes the shadow's margins, so the mask does not cut the shadows off.
    if (!covered)
      mask += QRegion(control->geometry());
  }
  // Only the buttons take pointer events; the canvas shows and works between them, and under the
  // whole bar while a sheet covers every button (an empty mask would be no mask).
  setAttribute(Qt::WA_TransparentForMouseEvents, mask.isEmpty());
  if (mask.isEmpty())
    clearMask();
  else
    setMask(mask);
}

void CanvasHeaderTopBar::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  place();
}

bool CanvasHeaderTopBar::event(QEvent *event) {
  // Qt sends this when a child's size hint changes. With no layout on the bar to answer it, the
  // controls would otherwise keep their old geometry.
  if (event->type() == QEvent::LayoutRequest)
    place();
  return QWidget::event(event);
}

} // namespace tavrin
