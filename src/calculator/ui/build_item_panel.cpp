/*
 * Shows the build item catalogue as a desktop side panel and as a touch panel, and lets a touch
 * user pick the calculator row an item goes to. Both panels listen to the controller and to the
 * shared search text, and on either change they build their content anew through catalogueContent
 * and swap it in. User actions run the other way: a button or menu entry calls a command, which
 * opens a form or a confirmation and then calls the controller. On desktop an item is carried to a
 * row by drag; on touch a tap opens the picker, whose attach callback does the work. Controller
 * and panel state are held by reference and must outlive the widgets.
 */
#include "calculator/ui/build_item_panel.h"

#include "app/model/app_container.h"
#include "app/model/layout_spec.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/menu_choice.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "app/ui/screen_registry.h"
#include "calculator/model/build_item_drag.h"
#include "calculator/model/calculator_log.h"
#include "calculator/model/calculator_scope.h"
#include "calculator/ui/row_move_arrows.h"
#include "geometry/calculator_totals.h"
#include "shared/ui/create_build_item_veiw.h"
#include "shared/ui/toolbar_button.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

constexpr double kSelectedTint = 0.06;
// The item row's left margin is this width plus 6, so the connector lines end just before the
// text.
constexpr int kConnectorWidth = 22;
constexpr int kFormMaxWidth = 452;
constexpr int kConfirmMaxWidth = 390;
constexpr double kDesktopInset = 494;

// Fixed notation with two decimals, so 1.5 shows as 1.50 and large amounts don't turn to
// exponents.
QString amount(double value) { return QString::number(value, 'f', 2); }

QLabel *mutedLabel(const QString &text) {
  auto *label = new QLabel(text);
  label->setFont(appFont(13, 400));
  label->setAccessibleName(text);
  followTextColor(label, &AppTheme::secondaryText);
  return label;
}

// The "…" button with a menu of named entries; an entry runs once the menu has closed, as it may
// rebuild the row that holds the button.
QToolButton *menuButton(const QString &name,
                        std::vector<std::pair<QString, std::function<void()>>> entries) {
  QToolButton *button = flatIconButton(name, {}, 20, 32, "assets/svgs/shared/more_horiz.svg");
  // The button is the menu's parent, so the menu is destroyed along with the row that is rebuilt.
  auto *menu = new QMenu(button);
  for (auto &[label, run] : entries)
    onMenuChoice(menu->addAction(label), button, run);
  // Opened on a press, so the button stays a plain pressable one.
  QObject::connect(button, &QToolButton::clicked, button, [button, menu] {
    // popup takes screen coordinates, so the button's bottom left corner is mapped first. It
    // returns at once and does not block as exec would.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
  });
  return button;
}

QLabel *elidedName(const QString &text, int weight) {
  auto *label = new QLabel(text);
  label->setFont(appFont(14, weight));
  label->setAccessibleName(text);
  label->setMinimumWidth(40);
  // The Ignored policy keeps the text's width out of the layout, so a long name can't push the
  // buttons out of the row; the label may shrink to its minimum of 40.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  followTextColor(label, &AppTheme::onSurface);
  return label;
}

// A group header: rounded, tinted while its group is selected; a press selects it.
class GroupHeader : public QWidget {
public:
  GroupHeader(bool selected, std::function<void()> select)
      : m_selected(selected), m_select(std::move(select)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    // An unselected header paints nothing, so the panel's background shows through.
    if (!m_selected)
      return;
    QColor tint = AppColors::blue(500);
    tint.setAlphaF(kSelectedTint);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(rect(), 10, 10);
  }
  // Selecting rebuilds the panel and replaces this very header. That works from inside the handler
  // because swapCatalogueContent deletes the old content later, not at once.
  void mousePressEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton && m_select)
      m_select();
  }

private:
  bool m_selected;
  std::function<void()> m_select;
};

// Moves `id` one place by `step` in `ids`; none when it cannot move.
std::optional<std::vector<QString>> movedOrder(std::vector<QString> ids, const QString &id,
                                               int step) {
  const auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end())
    return std::nullopt;
  const auto from = static_cast<int>(it - ids.begin());
  const int to = from + step;
  // The first entry can't go up and the last can't go down; the caller then gets no order and
  // leaves the list alone.
  if (to < 0 || to >= static_cast<int>(ids.size()))
    return std::nullopt;
  // With a, b, c and b moved by 1, `to` is 2: erasing leaves a, c, and inserting at 2 gives a, c,
  // b. The index computed before the erase is still right afterwards, since it is the place the id
  // has in the final list.
  ids.erase(it);
  ids.insert(ids.begin() + to, id);
  return ids;
}

// `amounts` shows or hides cost and markup together: items use both, while groups have just a name
// and their callers ignore the two values.
void openBuildItemForm(
    QWidget *context, const QString &title, const QString &button, const QString &name,
    std::optional<double> cost, std::optional<double> markup, bool amounts,
    std::function<void(const QString &, std::optional<double>, std::optional<double>)> submit) {
  CreateBuildItemVeiw::Options options{.title = title,
                                       .buttonLabel = button,
                                       .initialName = name,
                                       .initialCost = cost,
                                       .initialMarkup = markup,
                                       .showCost = amounts,
                                       .showMarkup = amounts};
  auto *form = new CreateBuildItemVeiw(
      options, [submit](CreateBuildItemVeiw::Submission s) -> QCoro::Task<void> {
        // Nothing is awaited here, so the submission counts as finished once `submit` returns,
        // whatever the controller still has under way.
        submit(s.name, s.cost, s.markup);
        co_return;
      });
  ModalOptions modal;
  modal.maxWidth = kFormMaxWidth;
  // On desktop the side insets narrow the modal; other devices keep the default padding.
  if (layoutAround(context).formFactor == DeviceFormFactor::desktop)
    modal.insetPadding = QMarginsF(kDesktopInset, 0, kDesktopInset, 0);
  Methods::openAdaptiveModal(context, form, modal);
}

void confirmBuildItemDelete(QWidget *context, const QString &title, const QString &message,
                            std::function<void()> remove) {
  const ConfirmationDialog::Content content{.iconAsset = "assets/svgs/delete_fill.svg",
                                            .title = title,
                                            .message =
                                                message + "\nThis action cannot be reversed.",
                                            .confirmLabel = "Yes, Delete",
                                            .cancelLabel = "No, Go back"};
  // The dialog's own buttons close the modal that will hold it.
  auto holder = std::make_shared<QPointer<QWidget>>();
  // The dialog needs its callbacks before it exists, so they share a holder that is filled right
  // after construction. The QPointer inside turns null when the dialog is destroyed, and a late
  // call then does nothing.
  auto close = [holder] {
    if (*holder)
      ModalOverlay::pop(*holder);
  };
  auto *dialog = new ConfirmationDialog(
      content,
      [close, remove] {
        // The modal is closed first, since the removal can change the catalogue and rebuild the
        // panel behind it.
        close();
        remove();
      },
      close);
  *holder = dialog;
  ModalOptions modal;
  modal.maxWidth = kConfirmMaxWidth;
  if (layoutAround(context).formFactor == DeviceFormFactor::desktop)
    modal.insetPadding = QMarginsF(kDesktopInset, 0, kDesktopInset, 0);
  Methods::openAdaptiveModal(context, dialog, modal);
}

// A group's add, rename, delete and item commands against the catalogue, asked over `context`.
BuildGroupCommands catalogueCommands(QWidget *context, BuildItemsController &controller,
                                     const BuildItemGroupDisplay &display) {
  // Copied because the commands run on later clicks, when `display` may no longer exist.
  const BuildMenuItem group = display.group;
  // The selection, the arrows and the move commands stay unset here; the desktop panel adds them,
  // and the touch panel does without.
  BuildGroupCommands commands;
  commands.addItem = [context, &controller, id = group.id] {
    openBuildItemForm(context, "Add build item", "Add item", {}, std::nullopt, std::nullopt, true,
                      [&controller, id](const QString &name, std::optional<double> cost,
                                        std::optional<double> markup) {
                        // A new item has no earlier amounts to keep, so an empty field is stored
                        // as 0. The edit command below passes an empty field on as none and leaves
                        // its meaning to the controller.
                        controller.addItem(id, name, cost.value_or(0), markup.value_or(0));
                      });
  };
  commands.rename = [context, &controller, group] {
    openBuildItemForm(context, "Rename group", "Update group", group.name, std::nullopt,
                      std::nullopt, false,
                      [&controller, id = group.id](const QString &name, auto, auto) {
                        controller.renameNode(id, name);
                      });
  };
  commands.remove = [context, &controller, id = group.id] {
    confirmBuildItemDelete(context, "Delete Group", "This group and its items will be removed.",
                           [&controller, id] { controller.deleteGroup(id); });
  };
  // The item arrives as an argument, so one command serves all rows of the group, each passing its
  // own item to prefill the form.
  commands.editItem = [context, &controller](const BuildMenuItem &item) {
    openBuildItemForm(context, "Edit build item", "Update item", item.name, item.cost, item.markup,
                      true,
                      [&controller, id = item.id](const QString &name, std::optional<double> cost,
                                                  std::optional<double> markup) {
                        controller.updateItem(id, name, cost, markup);
                      });
  };
  // The group's id is captured alongside, because deleteItem needs both the group and the item.
  commands.deleteItem = [context, &controller, groupId = group.id](const BuildMenuItem &item) {
    confirmBuildItemDelete(
        context, "Delete Item", "This item will be removed.",
        [&controller, groupId, id = item.id] { controller.deleteItem(groupId, id); });
  };
  return commands;
}

// The catalogue's search field, seeded from and writing to the shared search text.
QLineEdit *catalogueSearchField(StateHolder<QString> &query) {
  auto *search = new QLineEdit(query.value());
  search->setObjectName("buildItemSearch");
  search->setPlaceholderText("Search");
  search->setAccessibleName("Search");
  search->setFixedHeight(40);
  // The border, fill and icon colours are baked into the style sheet and the pixmap, so they are
  // made again whenever the theme changes.
  followTheme(search, [search] {
    const AppTheme &theme = AppTheme::current();
    search->setStyleSheet(QString("QLineEdit { border: 1px solid %1; border-radius: 10px; "
                                  "padding: 0 8px; background: %2; color: %3; }"
                                  "QLineEdit:focus { border: 2px solid %4; }")
                              .arg(theme.border.name(), theme.fieldFill.name(),
                                   theme.onSurface.name(), AppColors::blue(500).name()));
    // The icon is tinted for one theme, so the previous one is removed before the new one is
    // added; otherwise the icons would pile up. The loop runs over a copy of the list, since
    // removeAction changes the field's own.
    const QList<QAction *> actions = search->actions();
    for (QAction *action : actions)
      search->removeAction(action);
    QAction *icon = search->addAction(QIcon(AppIcons::svg("assets/svgs/project/search/search.svg",
                                                          QSize(18, 18), theme.secondaryText)),
                                      QLineEdit::LeadingPosition);
    icon->setText("Search");
    icon->setToolTip("Search");
  });
  // Typing changes the shared text, the panel rebuilds on that change, and swapCatalogueContent
  // finds the field already equal, so the round ends there.
  QObject::connect(search, &QLineEdit::textChanged, search,
                   [&query](const QString &text) { query.set(text); });
  return search;
}

// The catalogue area of a panel: a spinner while loading, the error with "Retry", `emptyText`
// when no group shows for the search, else the shown groups that `fill` adds to a scrolling
// column.
QWidget *catalogueContent(
    BuildItemsController &controller, const QString &query, const QString &emptyText,
    QMargins margins, int spacing,
    const std::function<void(QVBoxLayout *, const std::vector<BuildItemGroupDisplay> &)> &fill) {
  const AsyncValue<BuildItemDoc> &state = controller.state();
  // Tested before the value, so the spinner shows whenever the state is loading, even if it also
  // holds a value.
  if (state.isLoading()) {
    auto *box = new QWidget;
    auto *center = new QVBoxLayout(box);
    center->addWidget(new AdaptiveIndicator, 0, Qt::AlignCenter);
    return box;
  }
  // Neither loading nor holding a value means the load failed; the retry asks the controller for a
  // fresh load.
  if (!state.value())
    return new BuildItemsError([&controller] { controller.reload(); });
  const std::vector<BuildItemGroupDisplay> shown = buildItemGroupDisplays(*state.value(), query);
  if (shown.empty()) {
    auto *empty = mutedLabel(emptyText);
    empty->setObjectName("buildItemsEmpty");
    empty->setAlignment(Qt::AlignCenter);
    return empty;
  }
  auto *scroll = new QScrollArea;
  scroll->setAccessibleName("Build item groups");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto *list = new QWidget;
  list->setAutoFillBackground(false);
  auto *column = new QVBoxLayout(list);
  column->setContentsMargins(margins);
  column->setSpacing(spacing);
  // `fill` runs before this function returns and is not kept, so the caller's lambda may capture
  // its own locals by reference.
  fill(column, shown);
  // The stretch takes up the spare height and keeps a short list at the top.
  column->addStretch();
  scroll->setWidget(list);
  return scroll;
}

// Shows `next` in `slot` in place of `content`, the search field following the shared text.
void swapCatalogueContent(QLineEdit *search, const QString &query, QVBoxLayout *slot,
                          QWidget *&content, QWidget *next) {
  // Setting the text moves the cursor to the end, so it is done just when the shared text was
  // changed from elsewhere, not while the user types in this field.
  if (search->text() != query)
    search->setText(query);
  if (content) {
    slot->removeWidget(content);
    // Deleted later because the rebuild is often started by a widget inside the old content, such
    // as a header or an arrow, whose handler is still running.
    content->deleteLater();
  }
  // `content` is a reference to the panel's own pointer, so the next swap finds the widget put in
  // here.
  content = next;
  slot->addWidget(content);
}

} // namespace

BuildItemsError::BuildItemsError(std::function<void()> retry, QWidget *parent) : QWidget(parent) {
  setObjectName("BuildItemsError");
  auto *layout = new QVBoxLayout(this);
  // Equal stretches above and below hold the message and the button in the middle of the panel.
  layout->addStretch();
  auto *text = mutedLabel("Failed to load build items.");
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  auto *button = new QPushButton("Retry");
  button->setFlat(true);
  button->setAccessibleName("Retry");
  button->setCursor(Qt::PointingHandCursor);
  connect(button, &QPushButton::clicked, this, std::move(retry));
  layout->addWidget(button, 0, Qt::AlignHCenter);
  layout->addStretch();
}

BuildMenuItemRow::BuildMenuItemRow(BuildMenuItem item, bool isLast, std::function<void()> edit,
                                   std::function<void()> remove, QWidget *parent)
    : QWidget(parent), m_item(std::move(item)), m_isLast(isLast) {
  setObjectName("BuildMenuItemRow");
  // The constructor moved `item` into the member, so the name is read from `m_item` from here on.
  setAccessibleName(m_item.name);
  setCursor(Qt::OpenHandCursor);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(kConnectorWidth + 6, 6, 0, 6);
  row->setSpacing(6);
  auto *text = new QVBoxLayout;
  text->setSpacing(2);
  text->addWidget(elidedName(m_item.name, 500));
  text->addWidget(mutedLabel("Cost " + amount(m_item.cost) + " • Markup " + amount(m_item.markup)));
  row->addLayout(text, 1);
  row->addWidget(
      menuButton("Item menu", {{"Edit", std::move(edit)}, {"Delete", std::move(remove)}}));
}

QPixmap BuildMenuItemRow::dragImage() const {
  const QFont font = appFont(13, 600);
  const QFontMetrics metrics(font);
  const QSize size(metrics.horizontalAdvance(m_item.name) + 20, metrics.height() + 12);
  const qreal dpr = devicePixelRatioF();
  // The pixmap has device pixels while the painter works in logical ones. A name 80 wide gives a
  // card 100 wide, which takes 200 pixels at a ratio of 2 and so stays sharp.
  QPixmap pixmap(size * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  painter.setPen(QPen(theme.border, 1));
  painter.setBrush(theme.card);
  // A 1 wide pen is centred on its path, so the half pixel inset keeps the whole border inside the
  // pixmap.
  painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 8, 8);
  painter.setFont(font);
  painter.setPen(theme.onSurface);
  painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, m_item.name);
  return pixmap;
}

void BuildMenuItemRow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  QPen pen(AppTheme::current().border, 2);
  pen.setDashPattern({2.0, 1.5}); // 4 long, 3 apart at width 2
  painter.setPen(pen);
  const double mid = height() / 2.0;
  // The vertical line runs the full height to join the next row's line. In the last row it stops
  // at the middle, where the horizontal line meets it, and forms a corner.
  painter.drawLine(QPointF(1, 0), QPointF(1, m_isLast ? mid : height()));
  painter.drawLine(QPointF(1, mid), QPointF(kConnectorWidth, mid));
}

void BuildMenuItemRow::mousePressEvent(QMouseEvent *event) {
  // A press with another button clears the flag, so a drag can start from the left button alone.
  m_pressed = event->button() == Qt::LeftButton;
  m_pressAt = event->position().toPoint();
}

void BuildMenuItemRow::mouseMoveEvent(QMouseEvent *event) {
  // A small shake of the hand during a click stays below the platform's drag distance and starts
  // nothing. `m_dragging` blocks a second drag while the first one's nested event loop delivers
  // events.
  if (!m_pressed || m_dragging ||
      (event->position().toPoint() - m_pressAt).manhattanLength() <
          QApplication::startDragDistance())
    return;
  // Cleared before the drag starts, so moves after it need a new press to begin another one.
  m_pressed = false;
  startDrag();
}

void BuildMenuItemRow::startDrag() {
  const BuildItem carried{
      .id = m_item.id, .name = m_item.name, .cost = m_item.cost, .markup = m_item.markup};
  auto *mime = new QMimeData;
  // The item travels as encoded data under the app's own type, so a drop target can tell it from
  // other drags and needs no pointer to this row.
  mime->setData(kBuildItemMimeType, encodeBuildItemDrag(carried));
  auto *drag = new QDrag(this);
  drag->setMimeData(mime);
  const QPixmap image = dragImage();
  drag->setPixmap(image);
  // The card sits centred, 6 above the pointer.
  drag->setHotSpot(QPoint(image.width() / (2 * image.devicePixelRatio()),
                          int(image.height() / image.devicePixelRatio()) + 6));
  // Set before exec, which does not return until the drop or cancel but keeps handling events for
  // this row.
  m_dragging = true;
  auto *faded = new QGraphicsOpacityEffect(this);
  faded->setOpacity(kDraggedOpacity);
  setGraphicsEffect(faded);
  // Not the task scope's: the drag runs a nested event loop, no task waits, and a drop that
  // rebuilds the list deletes this row inside it.
  const QPointer<BuildMenuItemRow> self(this);
  drag->exec(Qt::CopyAction);
  // If the row was deleted during the drag, touching a member here would use freed memory.
  if (!self)
    return;
  m_dragging = false;
  // The widget owns the effect, so passing null deletes it and the row is opaque again.
  setGraphicsEffect(nullptr);
}

BuildGroupSection::BuildGroupSection(const BuildItemGroupDisplay &display, bool selected,
                                     BuildGroupCommands commands, QWidget *parent)
    : QWidget(parent) {
  setObjectName("BuildGroupSection");
  setAccessibleName(display.group.name);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 0, 8, 4);
  layout->setSpacing(0);

  m_header = new GroupHeader(selected, commands.select);
  m_header->setObjectName("groupHeader");
  m_header->setAccessibleName(display.group.name);
  auto *head = new QHBoxLayout(m_header);
  head->setContentsMargins(4, 4, 4, 4);
  head->setSpacing(6);
  // A move command left empty marks an end of the list; the arrows take both as they are.
  if (commands.showArrows)
    head->addWidget(new RowMoveArrows(m_header, 24, 18, commands.moveUp, commands.moveDown));
  auto *icon = new QLabel;
  icon->setAccessibleName("Group");
  followTheme(icon, [icon] {
    icon->setPixmap(AppIcons::material("widgets", 20, AppTheme::current().onSurface));
  });
  head->addWidget(icon);
  head->addWidget(elidedName(display.group.name, 600), 1);
  QToolButton *add = flatIconButton("Add build item", "add", 20, 32);
  connect(add, &QToolButton::clicked, this, commands.addItem);
  head->addWidget(add);
  head->addWidget(
      menuButton("Group menu", {{"Rename", commands.rename}, {"Delete", commands.remove}}));
  layout->addWidget(m_header);

  if (display.children.empty()) {
    auto *empty = mutedLabel("No items yet");
    empty->setContentsMargins(12, 6, 0, 6);
    layout->addWidget(empty);
    // An empty group is complete with its hint, so the item loop is skipped.
    return;
  }
  const int count = static_cast<int>(display.children.size());
  for (int i = 0; i < count; ++i) {
    const BuildMenuItem &item = display.children[i];
    // A plain wrapper holds the item row and its arrows side by side, so that the arrows stay
    // outside the row's drag area and connector drawing.
    auto *hover = new QWidget;
    auto *line = new QHBoxLayout(hover);
    line->setContentsMargins(12, 0, 0, 0);
    line->setSpacing(2);
    // Commands and item are copied into the callbacks, since `commands` and `display` are gone by
    // the time a menu entry is chosen.
    line->addWidget(new BuildMenuItemRow(
                        item, i == count - 1, [edit = commands.editItem, item] { edit(item); },
                        [remove = commands.deleteItem, item] { remove(item); }),
                    1);
    if (commands.showItemArrows) {
      // Makes a callback with its step already fixed: -1 moves the item up, 1 moves it down.
      auto move = [moveItem = commands.moveItem, id = item.id](int step) {
        return std::function<void()>([moveItem, id, step] { moveItem(id, step); });
      };
      // Inserted at index 0 to stand left of the row already added. With three items the first
      // gets just a down move, the second both and the third just an up move; a lone item gets
      // neither.
      line->insertWidget(0, new RowMoveArrows(hover, 22, 18,
                                              i > 0 ? move(-1) : std::function<void()>(),
                                              i < count - 1 ? move(1) : std::function<void()>()));
    }
    layout->addWidget(hover);
  }
}

CalculatorBuildItemPanel::CalculatorBuildItemPanel(BuildItemsController &controller,
                                                   BuildItemPanelState &state, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_state(state) {
  ensureSharedUiAssets(); // the search and menu icons
  setObjectName("CalculatorBuildItemPanel");
  setAccessibleName("Build items");
  setFixedWidth(kWidth);
  setAutoFillBackground(true);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto *head = new QHBoxLayout;
  head->setContentsMargins(16, 14, 16, 0);
  auto *title = new QLabel("Build items");
  title->setFont(appFont(18, 700));
  title->setAccessibleName("Build items");
  followTextColor(title, &AppTheme::onSurface);
  head->addWidget(title, 1);
  m_add = flatIconButton("Add group", "add", 22, 32);
  connect(m_add, &QToolButton::clicked, this, [this] {
    openBuildItemForm(this, "Add group", "Add group", {}, std::nullopt, std::nullopt, false,
                      [this](const QString &name, auto, auto) { m_controller.addGroup(name); });
  });
  m_trash = flatIconButton("Delete group", "delete_outline", 22, 32);
  // The trash button has no group of its own and acts on the selected one, unlike the menus, which
  // name their group.
  connect(m_trash, &QToolButton::clicked, this, &CalculatorBuildItemPanel::deleteSelectedGroup);
  head->addWidget(m_add);
  head->addWidget(m_trash);
  layout->addLayout(head);

  m_search = catalogueSearchField(m_state.buildItemSearchQuery);
  auto *searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(16, 12, 16, 4);
  searchRow->addWidget(m_search);
  layout->addLayout(searchRow);

  m_contentSlot = new QVBoxLayout;
  layout->addLayout(m_contentSlot, 1);

  // Data and search text lead to the same full rebuild, so the content can't show one of them
  // newer than the other.
  connect(&m_controller, &NotifierSignals::stateChanged, this, &CalculatorBuildItemPanel::rebuild);
  connect(&m_state.buildItemSearchQuery, &StateHolderSignals::changed, this,
          &CalculatorBuildItemPanel::rebuild);
  // The panel fills its own background from the palette, so a theme change is a change of the
  // window colour.
  followTheme(this, [this] {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppTheme::current().surface);
    setPalette(palette);
  });
  // The signals report later changes, so the first content has to be built by hand. It comes last
  // because it uses the buttons, the search field and the slot made above.
  rebuild();
}

QList<BuildGroupSection *> CalculatorBuildItemPanel::sections() const {
  // While the spinner, the error or the empty text is shown, the content has no sections and the
  // list is empty.
  return m_content ? m_content->findChildren<BuildGroupSection *>() : QList<BuildGroupSection *>{};
}

void CalculatorBuildItemPanel::rebuild() {
  // Adding or deleting a group needs a loaded catalogue, so both buttons are disabled until there
  // is a value.
  const bool loaded = m_controller.state().value() != nullptr;
  m_add->setEnabled(loaded);
  m_trash->setEnabled(loaded);
  swapCatalogueContent(m_search, m_state.buildItemSearchQuery.value(), m_contentSlot, m_content,
                       buildContent());
}

QWidget *CalculatorBuildItemPanel::buildContent() {
  const QString query = m_state.buildItemSearchQuery.value();
  return catalogueContent(
      m_controller, query, "No build items yet", {8, 8, 8, 8}, 4,
      [this, &query](QVBoxLayout *column, const std::vector<BuildItemGroupDisplay> &shown) {
        // A search can hide groups and items, and an order made from the shown ids would leave the
        // hidden ones out. Moves are therefore offered just while the search is blank.
        const bool reorderable = query.trimmed().isEmpty();
        const int count = static_cast<int>(shown.size());
        for (int i = 0; i < count; ++i) {
          const BuildItemGroupDisplay &display = shown[i];
          const BuildMenuItem group = display.group;
          BuildGroupCommands commands = catalogueCommands(this, m_controller, display);
          // The tint is set when a section is built, so a new selection shows through a rebuild.
          // The selection is kept as an id because the sections themselves don't last.
          commands.select = [this, id = group.id] {
            m_selected = id;
            rebuild();
          };
          // Replaces the shared delete command with one that also drops the selection if it
          // pointed at the deleted group.
          commands.remove = [this, id = group.id] { confirmGroupDelete(id); };
          commands.showArrows = reorderable && count > 1;
          if (commands.showArrows) {
            // The end groups get no command for the direction they can't go. The others keep a
            // copy of the shown list, since the move runs on a later click.
            if (i > 0)
              commands.moveUp = [this, shown, id = group.id] { moveGroup(shown, id, -1); };
            if (i < count - 1)
              commands.moveDown = [this, shown, id = group.id] { moveGroup(shown, id, 1); };
          }
          commands.showItemArrows = reorderable;
          // The new order is worked out from the children this section was built with, which is
          // the order the user sees when pressing the arrow.
          commands.moveItem = [this, display](const QString &itemId, int step) {
            std::vector<QString> ids;
            for (const BuildMenuItem &child : display.children)
              ids.push_back(child.id);
            if (const auto order = movedOrder(ids, itemId, step))
              m_controller.reorderChildren(display.group.id, *order);
          };
          // `m_selected` is optional; when it is empty it equals no id and no header is tinted.
          column->addWidget(new BuildGroupSection(display, m_selected == group.id, commands));
        }
      });
}

void CalculatorBuildItemPanel::moveGroup(const std::vector<BuildItemGroupDisplay> &shown,
                                         const QString &id, int step) {
  std::vector<QString> ids;
  for (const BuildItemGroupDisplay &display : shown)
    ids.push_back(display.group.id);
  // The controller gets the complete new order, not the step. A move past either end yields no
  // order and no call.
  if (const auto order = movedOrder(ids, id, step))
    m_controller.reorderRoot(*order);
}

void CalculatorBuildItemPanel::deleteSelectedGroup() {
  const BuildItemDoc *doc = m_controller.state().value();
  // The selected id can outlive its group, for example after a reload without it. The lookup then
  // finds nothing and the user is asked to select, the same as with no selection.
  const BuildMenuItem *group = doc && m_selected ? doc->items.find(*m_selected) : nullptr;
  if (!group || group->type != BuildMenuItemType::group) {
    Methods::showSnackbar(this, "Select a group to delete.");
    return;
  }
  confirmGroupDelete(group->id);
}

void CalculatorBuildItemPanel::confirmGroupDelete(const QString &id) {
  // `id` may refer to a string inside the catalogue document, so the callback keeps its own copy
  // while the dialog is open.
  confirmBuildItemDelete(this, "Delete Group", "This group and its items will be removed.",
                         [this, id] {
                           m_controller.deleteGroup(id);
                           // The selection may have moved to another group before the
                           // confirmation, and in that case it is kept.
                           if (m_selected == id)
                             m_selected.reset();
                         });
}

// --- Touch panel ---

namespace {

// A bordered box: a group's header, then its item tiles or "No items yet".
class TouchGroupBox : public QWidget {
public:
  TouchGroupBox(const BuildItemGroupDisplay &display, const BuildGroupCommands &commands,
                const std::function<void(const BuildMenuItem &)> &tapped) {
    setObjectName("touchGroupSection");
    setAccessibleName(display.group.name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 6, 8);
    layout->setSpacing(2);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    auto *icon = new QLabel;
    icon->setAccessibleName("Group");
    followTheme(icon, [icon] {
      icon->setPixmap(AppIcons::svg("assets/svgs/calculator/building_block.svg", QSize(20, 20),
                                    AppTheme::current().onSurface));
    });
    head->addWidget(icon);
    head->addWidget(elidedName(display.group.name, 600), 1);
    QToolButton *add = flatIconButton("Add item", "add", 20, 36);
    add->setToolTip("Add item");
    // The command is copied into the connection, so it does not depend on the `commands`
    // reference, which ends with the constructor.
    connect(add, &QToolButton::clicked, this, commands.addItem);
    head->addWidget(add);
    head->addWidget(
        menuButton("Group menu", {{"Rename", commands.rename}, {"Delete", commands.remove}}));
    layout->addLayout(head);
    if (display.children.empty()) {
      auto *empty = mutedLabel("No items yet");
      empty->setContentsMargins(4, 4, 0, 4);
      layout->addWidget(empty);
    }
    // An empty group adds no tiles here and ends with the hint above.
    for (const BuildMenuItem &item : display.children)
      layout->addWidget(tile(item, commands, tapped));
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppTheme::current().border, 1));
    painter.setBrush(Qt::NoBrush);
    // The half pixel inset keeps the 1 wide border inside the widget, where it would otherwise be
    // clipped at the edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }

private:
  static QWidget *tile(const BuildMenuItem &item, const BuildGroupCommands &commands,
                       const std::function<void(const BuildMenuItem &)> &tapped) {
    // The whole tile is one button with labels laid out on it, so a tap at any point outside the
    // menu button picks the item.
    auto *button = new QPushButton;
    button->setObjectName("buildItemTile");
    button->setAccessibleName(item.name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setMinimumHeight(52);
    button->setStyleSheet("QPushButton { border: none; text-align: left; }");
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(4, 4, 0, 4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = elidedName(item.name, 500);
    // A label would otherwise be the widget under the pointer; being transparent to the mouse, it
    // lets presses on the text reach the button beneath.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    QLabel *subtitle = mutedLabel("Cost " + amount(item.cost) + " • Markup " + amount(item.markup));
    subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    // The menu button keeps its own mouse events, so opening the menu does not count as a tap on
    // the tile.
    row->addWidget(menuButton(
        "Item menu", {{"Edit", [edit = commands.editItem, item] { edit(item); }},
                      {"Delete", [remove = commands.deleteItem, item] { remove(item); }}}));
    QObject::connect(button, &QPushButton::clicked, button, [tapped, item] {
      if (tapped)
        tapped(item);
    });
    return button;
  }
};

QLabel *titleLabel(const QString &text, int size) {
  auto *title = new QLabel(text);
  title->setFont(appFont(size, 700));
  title->setAccessibleName(text);
  followTextColor(title, &AppTheme::onSurface);
  return title;
}

QFrame *divider() {
  auto *line = new QFrame;
  line->setFixedHeight(1);
  line->setAccessibleName("Divider");
  // The line is drawn as the frame's filled background, one pixel high, so its colour is set
  // through the palette.
  line->setAutoFillBackground(true);
  followTheme(line, [line] {
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppTheme::current().border);
    line->setPalette(palette);
  });
  return line;
}

} // namespace

BuildItemTouchPanel::BuildItemTouchPanel(BuildItemsController &controller,
                                         BuildItemPanelState &state, bool embedded, Rows rows,
                                         BuildItemTargetPicker::Attach attach, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_state(state), m_embedded(embedded),
      m_rows(std::move(rows)), m_attach(std::move(attach)) {
  ensureSharedUiAssets(); // the search and menu icons
  setObjectName("BuildItemTouchPanel");
  setAccessibleName("Build items");
  auto *layout = new QVBoxLayout(this);
  // A sheet leaves a band free at the top, where paintEvent draws the handle and mousePressEvent
  // starts a resize; the other forms get a plain margin.
  layout->setContentsMargins(0, isSheet() ? kHandleBand : 8, 0, 0);
  layout->setSpacing(0);

  auto *head = new QHBoxLayout;
  head->setContentsMargins(16, 6, 10, 0);
  head->setSpacing(8);
  auto *icon = new QLabel;
  icon->setAccessibleName("Build items icon");
  followTheme(icon, [icon] {
    icon->setPixmap(AppIcons::svg("assets/svgs/calculator/building_block.svg", QSize(22, 22),
                                  AppTheme::current().onSurface));
  });
  head->addWidget(icon);
  head->addWidget(titleLabel("Build items", 18), 1);
  QToolButton *add = flatIconButton("Add group", "add", 22, 40);
  connect(add, &QToolButton::clicked, this, [this] {
    openBuildItemForm(this, "Add group", "Add group", {}, std::nullopt, std::nullopt, false,
                      [this](const QString &name, auto, auto) { m_controller.addGroup(name); });
  });
  head->addWidget(add);
  // Embedded in a page there is no modal to pop, so the close button is added just for the modal
  // forms.
  if (!m_embedded) {
    QToolButton *close = flatIconButton("Close", {}, 20, 40, "assets/svgs/shared/close.svg");
    connect(close, &QToolButton::clicked, this, [this] { ModalOverlay::pop(this); });
    head->addWidget(close);
  }
  layout->addLayout(head);

  m_search = catalogueSearchField(m_state.buildItemSearchQuery);
  auto *searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(16, 10, 16, 10);
  searchRow->addWidget(m_search);
  layout->addLayout(searchRow);
  layout->addWidget(divider());
  m_contentSlot = new QVBoxLayout;
  layout->addLayout(m_contentSlot, 1);

  connect(&m_controller, &NotifierSignals::stateChanged, this, &BuildItemTouchPanel::rebuild);
  connect(&m_state.buildItemSearchQuery, &StateHolderSignals::changed, this,
          &BuildItemTouchPanel::rebuild);
  // The background and the handle are painted with the current theme, so a repaint is enough and
  // the content need not be rebuilt.
  followTheme(this, [this] { update(); });
  rebuild();
}

bool BuildItemTouchPanel::isSheet() const {
  // Worked out on each call, so the sizing, the painting and the mouse handling follow the current
  // layout.
  return !m_embedded && layoutAround(this).formFactor == DeviceFormFactor::phone;
}

double BuildItemTouchPanel::draggedFraction(double start, double dy, double screenHeight) {
  // Without a height there is nothing to measure the drag against, and the division below would
  // fail.
  if (screenHeight <= 0)
    return start;
  // Screen y grows downwards, so a drag up is negative and enlarges the sheet: from 0.5, moving
  // -80 on a height of 800 gives 0.6, then held within the two limits.
  return std::clamp(start - dy / screenHeight, kSheetMin, kSheetMax);
}

QSize BuildItemTouchPanel::sizeHint() const {
  if (m_embedded)
    return QWidget::sizeHint();
  const int screen = window()->height();
  // The height is a share of the window: the dragged share for a phone sheet, a fixed one for the
  // other modal forms.
  return {360, int(std::lround(screen * (isSheet() ? m_fraction : kBoxFraction)))};
}

void BuildItemTouchPanel::rebuild() {
  swapCatalogueContent(m_search, m_state.buildItemSearchQuery.value(), m_contentSlot, m_content,
                       buildContent());
}

QWidget *BuildItemTouchPanel::buildContent() {
  const QString query = m_state.buildItemSearchQuery.value();
  return catalogueContent(
      m_controller, query,
      query.trimmed().isEmpty() ? "No build items yet" : "No matching build items",
      {16, 12, 16, 16}, 10,
      [this](QVBoxLayout *column, const std::vector<BuildItemGroupDisplay> &shown) {
        for (const BuildItemGroupDisplay &display : shown)
          column->addWidget(
              new TouchGroupBox(display, catalogueCommands(this, m_controller, display),
                                [this](const BuildMenuItem &item) { openPicker(item); }));
      });
}

void BuildItemTouchPanel::openPicker(const BuildMenuItem &item) {
  auto *picker =
      new BuildItemTargetPicker(item, m_rows ? m_rows() : std::vector<CalculatorItem>{}, m_attach);
  picker->setMaximumHeight(int(window()->height() * BuildItemTargetPicker::kMaxHeightFraction));
  Methods::openAdaptiveModal(this, picker, {.maxWidth = BuildItemTargetPicker::kMaxWidth});
}

void BuildItemTouchPanel::paintEvent(QPaintEvent *) {
  const AppTheme &theme = AppTheme::current();
  QPainter painter(this);
  painter.fillRect(rect(), theme.surface);
  // The handle belongs to the phone sheet, the one form that can be resized by dragging.
  if (!isSheet())
    return;
  // The drag handle.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme.border);
  painter.drawRoundedRect(QRectF(width() / 2.0 - 20, 10, 40, 4), 2, 2);
}

void BuildItemTouchPanel::mousePressEvent(QMouseEvent *event) {
  // A resize starts in the handle band alone. Presses elsewhere on the panel are accepted as well,
  // so they don't pass on to the widget behind it.
  if (isSheet() && event->position().y() < kHandleBand)
    m_dragFrom = event->globalPosition().y();
  event->accept();
}

void BuildItemTouchPanel::mouseMoveEvent(QMouseEvent *event) {
  if (!m_dragFrom)
    return;
  // Global coordinates are used because the sheet moves under the finger as its height changes,
  // which would shift local ones.
  const double y = event->globalPosition().y();
  m_fraction = draggedFraction(m_fraction, y - *m_dragFrom, window()->height());
  // Each move is measured from the previous one, since `m_fraction` already contains the earlier
  // part of the drag.
  m_dragFrom = y;
  // The fraction affects just sizeHint, so the layout has to be told to ask for it again.
  updateGeometry();
}

void BuildItemTouchPanel::mouseReleaseEvent(QMouseEvent *) { m_dragFrom.reset(); }

// --- Target picker ---

BuildItemTargetPicker::BuildItemTargetPicker(BuildMenuItem item,
                                             const std::vector<CalculatorItem> &rows, Attach attach,
                                             QWidget *parent)
    : QWidget(parent), m_item(std::move(item)), m_attach(std::move(attach)) {
  setObjectName("BuildItemTargetPicker");
  setAccessibleName("Add to row");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 16, 0, 8);
  layout->setSpacing(0);
  auto *head = new QHBoxLayout;
  head->setContentsMargins(20, 0, 16, 12);
  auto *titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(titleLabel("Add to row", 18));
  QLabel *name = mutedLabel(m_item.name);
  name->setObjectName("pickerItemName");
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  titles->addWidget(name);
  head->addLayout(titles, 1);
  auto *close = new TavrinCircleIconButton("assets/svgs/shared/close.svg", std::nullopt, 32);
  close->setObjectName("pickerClose");
  close->setAccessibleName("Close");
  connect(close, &QAbstractButton::clicked, this, [this] { ModalOverlay::pop(this); });
  head->addWidget(close, 0, Qt::AlignTop);
  layout->addLayout(head);
  layout->addWidget(divider());

  // These pointers lead into the caller's vector and are used during construction alone; what the
  // buttons keep is a copy of the row id.
  std::vector<const CalculatorItem *> priceable;
  for (const CalculatorItem &row : rows)
    if (row.isPriceable())
      priceable.push_back(&row);
  // The header with its close button is already in place, so the picker can still be closed when
  // no row takes a price.
  if (priceable.empty()) {
    QLabel *empty = mutedLabel(kEmptyText);
    empty->setObjectName("pickerEmpty");
    empty->setAlignment(Qt::AlignCenter);
    empty->setMinimumHeight(120);
    layout->addWidget(empty);
    return;
  }
  auto *scroll = new QScrollArea;
  scroll->setAccessibleName("Calculator rows");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto *list = new QWidget;
  auto *column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (size_t i = 0; i < priceable.size(); ++i) {
    const CalculatorItem &row = *priceable[i];
    // A divider goes before each entry but the first, so none is left over at the top or bottom.
    if (i > 0)
      column->addWidget(divider());
    auto *entry = new QPushButton;
    entry->setObjectName("pickerEntry");
    // Gets the full list and not just the priceable rows, because the parent area named in the
    // title may itself not be priceable.
    const QString title = rowTitle(row, rows);
    entry->setAccessibleName(title);
    entry->setCursor(Qt::PointingHandCursor);
    entry->setFlat(true);
    entry->setMinimumHeight(56);
    entry->setStyleSheet("QPushButton { border: none; }");
    auto *texts = new QVBoxLayout(entry);
    texts->setContentsMargins(20, 6, 20, 6);
    texts->setSpacing(2);
    QLabel *titleText = elidedName(title, 500);
    // Presses on the two labels have to reach the entry button beneath them.
    titleText->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleText);
    QLabel *subtitle = mutedLabel(rowSubtitle(row));
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(subtitle);
    // The click handler can't wait for the attach, so the task is started detached, under a label
    // that describes it.
    connect(entry, &QPushButton::clicked, this,
            [this, id = row.id] { runDetached(pick(id), "Attaching a build item"); });
    column->addWidget(entry);
  }
  column->addStretch();
  scroll->setWidget(list);
  layout->addWidget(scroll, 1);
}

QString BuildItemTargetPicker::rowTitle(const CalculatorItem &row,
                                        const std::vector<CalculatorItem> &rows) {
  // A component's own name may repeat under several areas, so the parent's name goes in front:
  // area "Roof" with part "Ridge" gives "Roof · Ridge". Id and page must both match, and without a
  // match the row's name stands alone.
  const bool part = row.derived && row.derived->kind == DerivedKind::component;
  if (const auto parentId = part ? row.parentAreaId() : std::nullopt)
    for (const CalculatorItem &parent : rows)
      if (parent.id == *parentId && parent.pageUid == row.pageUid)
        return parent.name + " · " + row.name;
  return row.name;
}

QString BuildItemTargetPicker::rowSubtitle(const CalculatorItem &row) {
  QStringList parts;
  for (const QString &part : {row.pageName.trimmed(), formatQty(row)})
    if (!part.isEmpty())
      parts << part;
  return parts.join(" • ");
}

QList<QAbstractButton *> BuildItemTargetPicker::entries() const {
  QList<QAbstractButton *> buttons;
  for (QPushButton *entry : findChildren<QPushButton *>("pickerEntry"))
    buttons << entry;
  return buttons;
}

QCoro::Task<void> BuildItemTargetPicker::pick(QString rowId) {
  // A second tap while an attach is under way is dropped, so one picker can't attach the item
  // twice at once.
  if (m_busy)
    co_return;
  m_busy = true;
  // Copied into the coroutine, so the callback stays alive across the wait even if the picker and
  // its member are destroyed.
  Attach attach = m_attach;
  bool attached = false;
  try {
    attached = co_await m_tasks.guard(attach(rowId, BuildItem{.id = m_item.id,
                                                              .name = m_item.name,
                                                              .cost = m_item.cost,
                                                              .markup = m_item.markup}));
  } catch (const OwnerGone &) {
    // Caught ahead of the general handler and passed on, so the lines after the try, which use the
    // picker's members, don't run once the picker is gone.
    throw;
  } catch (const std::exception &error) {
    // A failure is logged and `attached` stays false, so the picker remains open and the user can
    // choose again.
    qCWarning(lcCalculator) << "[BuildItemTargetPicker] attach failed:" << error.what();
  }
  m_busy = false;
  // The picker closes on success alone; a refused attach returns false and leaves it open like a
  // failed one.
  if (attached)
    ModalOverlay::pop(this);
}

void registerBuildItemPanel(ScreenRegistry &screens) {
  screens.add("CalculatorBuildItemPanel", [](const RouteContext &context) -> QWidget * {
    CalculatorProviders *providers = context.scope().get<CalculatorScope>().providers();
    // The panel binds references to the providers' controller and state, so it can't be built
    // before they exist; the throw reports that in place of a null dereference.
    if (!providers)
      throw std::logic_error("the calculator is not ready");
    return new CalculatorBuildItemPanel(providers->buildItems(), providers->buildItemPanel());
  });
}

} // namespace tavrin
