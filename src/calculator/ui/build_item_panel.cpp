#include "calculator/ui/build_item_panel.h"

#include "app/model/app_container.h"
#include "app/model/layout_spec.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/create_build_item_veiw.h"
#include "app/ui/modals.h"
#include "app/ui/screen_registry.h"
#include "calculator/model/build_item_drag.h"
#include "calculator/model/calculator_scope.h"
#include "calculator/ui/row_move_arrows.h"
#include "projects/ui/projects_screen_context.h"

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
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

constexpr double kSelectedTint = 0.06;
constexpr int kConnectorWidth = 22;
constexpr int kFormMaxWidth = 452;
constexpr int kConfirmMaxWidth = 390;
constexpr double kDesktopInset = 494;

QString amount(double value) { return QString::number(value, 'f', 2); }

QLabel *mutedLabel(const QString &text) {
  auto *label = new QLabel(text);
  label->setFont(appFont(13, 400));
  label->setAccessibleName(text);
  followTextColor(label, &AppTheme::secondaryText);
  return label;
}

// The "…" button with a menu of named entries.
QToolButton *menuButton(const QString &name,
                        std::vector<std::pair<QString, std::function<void()>>> entries) {
  QToolButton *button = flatIconButton(name, {}, 20, 32, "assets/svgs/shared/more_horiz.svg");
  auto *menu = new QMenu(button);
  for (auto &[label, run] : entries)
    QObject::connect(menu->addAction(label), &QAction::triggered, button, run);
  // Opened on a press, so the button stays a plain pressable one.
  QObject::connect(button, &QToolButton::clicked, button, [button, menu] {
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
  });
  return button;
}

QLabel *elidedName(const QString &text, int weight) {
  auto *label = new QLabel(text);
  label->setFont(appFont(14, weight));
  label->setAccessibleName(text);
  label->setMinimumWidth(40);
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
  if (to < 0 || to >= static_cast<int>(ids.size()))
    return std::nullopt;
  ids.erase(it);
  ids.insert(ids.begin() + to, id);
  return ids;
}

} // namespace

BuildItemsError::BuildItemsError(std::function<void()> retry, QWidget *parent) : QWidget(parent) {
  setObjectName("BuildItemsError");
  auto *layout = new QVBoxLayout(this);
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
  QPixmap pixmap(size * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  painter.setPen(QPen(theme.border, 1));
  painter.setBrush(theme.card);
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
  painter.drawLine(QPointF(1, 0), QPointF(1, m_isLast ? mid : height()));
  painter.drawLine(QPointF(1, mid), QPointF(kConnectorWidth, mid));
}

void BuildMenuItemRow::mousePressEvent(QMouseEvent *event) {
  m_pressed = event->button() == Qt::LeftButton;
  m_pressAt = event->position().toPoint();
}

void BuildMenuItemRow::mouseMoveEvent(QMouseEvent *event) {
  if (!m_pressed || m_dragging ||
      (event->position().toPoint() - m_pressAt).manhattanLength() <
          QApplication::startDragDistance())
    return;
  m_pressed = false;
  startDrag();
}

void BuildMenuItemRow::startDrag() {
  const BuildItem carried{
      .id = m_item.id, .name = m_item.name, .cost = m_item.cost, .markup = m_item.markup};
  auto *mime = new QMimeData;
  mime->setData(kBuildItemMimeType, encodeBuildItemDrag(carried));
  auto *drag = new QDrag(this);
  drag->setMimeData(mime);
  const QPixmap image = dragImage();
  drag->setPixmap(image);
  // The card sits centred, 6 above the pointer.
  drag->setHotSpot(QPoint(image.width() / (2 * image.devicePixelRatio()),
                          int(image.height() / image.devicePixelRatio()) + 6));
  m_dragging = true;
  auto *faded = new QGraphicsOpacityEffect(this);
  faded->setOpacity(kDraggedOpacity);
  setGraphicsEffect(faded);
  const QPointer<BuildMenuItemRow> self(this);
  drag->exec(Qt::CopyAction);
  if (!self)
    return;
  m_dragging = false;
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
    return;
  }
  const int count = static_cast<int>(display.children.size());
  for (int i = 0; i < count; ++i) {
    const BuildMenuItem &item = display.children[i];
    auto *hover = new QWidget;
    auto *line = new QHBoxLayout(hover);
    line->setContentsMargins(12, 0, 0, 0);
    line->setSpacing(2);
    line->addWidget(new BuildMenuItemRow(
                        item, i == count - 1, [edit = commands.editItem, item] { edit(item); },
                        [remove = commands.deleteItem, item] { remove(item); }),
                    1);
    if (commands.showItemArrows) {
      auto move = [moveItem = commands.moveItem, id = item.id](int step) {
        return std::function<void()>([moveItem, id, step] { moveItem(id, step); });
      };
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
  ensureProjectsScreenAssets(); // the search and menu icons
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
    openForm("Add group", "Add group", {}, std::nullopt, std::nullopt, false,
             [this](const QString &name, auto, auto) { m_controller.addGroup(name); });
  });
  m_trash = flatIconButton("Delete group", "delete_outline", 22, 32);
  connect(m_trash, &QToolButton::clicked, this, &CalculatorBuildItemPanel::deleteSelectedGroup);
  head->addWidget(m_add);
  head->addWidget(m_trash);
  layout->addLayout(head);

  m_search = new QLineEdit(m_state.buildItemSearchQuery.value());
  m_search->setObjectName("buildItemSearch");
  m_search->setPlaceholderText("Search");
  m_search->setAccessibleName("Search");
  m_search->setFixedHeight(40);
  followTheme(m_search, [this] {
    const AppTheme &theme = AppTheme::current();
    m_search->setStyleSheet(QString("QLineEdit { border: 1px solid %1; border-radius: 10px; "
                                    "padding: 0 8px; background: %2; color: %3; }"
                                    "QLineEdit:focus { border: 2px solid %4; }")
                                .arg(theme.border.name(), theme.fieldFill.name(),
                                     theme.onSurface.name(), AppColors::blue(500).name()));
    const QList<QAction *> actions = m_search->actions();
    for (QAction *action : actions)
      m_search->removeAction(action);
    QAction *icon = m_search->addAction(QIcon(AppIcons::svg("assets/svgs/project/search/search.svg",
                                                            QSize(18, 18), theme.secondaryText)),
                                        QLineEdit::LeadingPosition);
    icon->setText("Search");
    icon->setToolTip("Search");
  });
  connect(m_search, &QLineEdit::textChanged, this,
          [this](const QString &text) { m_state.buildItemSearchQuery.set(text); });
  auto *searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(16, 12, 16, 4);
  searchRow->addWidget(m_search);
  layout->addLayout(searchRow);

  m_contentSlot = new QVBoxLayout;
  layout->addLayout(m_contentSlot, 1);

  connect(&m_controller, &NotifierSignals::stateChanged, this, &CalculatorBuildItemPanel::rebuild);
  connect(&m_state.buildItemSearchQuery, &StateHolderSignals::changed, this,
          &CalculatorBuildItemPanel::rebuild);
  followTheme(this, [this] {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppTheme::current().surface);
    setPalette(palette);
  });
  rebuild();
}

QList<BuildGroupSection *> CalculatorBuildItemPanel::sections() const {
  return m_content ? m_content->findChildren<BuildGroupSection *>() : QList<BuildGroupSection *>{};
}

void CalculatorBuildItemPanel::rebuild() {
  const bool loaded = m_controller.state().value() != nullptr;
  m_add->setEnabled(loaded);
  m_trash->setEnabled(loaded);
  if (m_search->text() != m_state.buildItemSearchQuery.value())
    m_search->setText(m_state.buildItemSearchQuery.value());
  if (m_content) {
    m_contentSlot->removeWidget(m_content);
    m_content->deleteLater();
  }
  m_content = buildContent();
  m_contentSlot->addWidget(m_content);
}

QWidget *CalculatorBuildItemPanel::buildContent() {
  const AsyncValue<BuildItemDoc> &state = m_controller.state();
  if (state.isLoading()) {
    auto *box = new QWidget;
    auto *center = new QVBoxLayout(box);
    center->addWidget(new AdaptiveIndicator, 0, Qt::AlignCenter);
    return box;
  }
  if (!state.value())
    return new BuildItemsError([this] { m_controller.reload(); });
  const QString query = m_state.buildItemSearchQuery.value();
  const std::vector<BuildItemGroupDisplay> shown = buildItemGroupDisplays(*state.value(), query);
  if (shown.empty()) {
    auto *empty = mutedLabel("No build items yet");
    empty->setObjectName("buildItemsEmpty");
    empty->setAlignment(Qt::AlignCenter);
    return empty;
  }
  auto *scroll = new QScrollArea;
  scroll->setAccessibleName("Build item groups");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *list = new QWidget;
  list->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  auto *column = new QVBoxLayout(list);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(4);
  const bool reorderable = query.trimmed().isEmpty();
  const int count = static_cast<int>(shown.size());
  for (int i = 0; i < count; ++i) {
    const BuildItemGroupDisplay &display = shown[i];
    const BuildMenuItem group = display.group;
    BuildGroupCommands commands;
    commands.select = [this, id = group.id] {
      m_selected = id;
      rebuild();
    };
    commands.addItem = [this, id = group.id] {
      openForm("Add build item", "Add item", {}, std::nullopt, std::nullopt, true,
               [this, id](const QString &name, std::optional<double> cost,
                          std::optional<double> markup) {
                 m_controller.addItem(id, name, cost.value_or(0), markup.value_or(0));
               });
    };
    commands.rename = [this, group] {
      openForm("Rename group", "Update group", group.name, std::nullopt, std::nullopt, false,
               [this, id = group.id](const QString &name, auto, auto) {
                 m_controller.renameNode(id, name);
               });
    };
    commands.remove = [this, id = group.id] {
      confirmDelete("Delete Group", "This group and its items will be removed.", [this, id] {
        m_controller.deleteGroup(id);
        if (m_selected == id)
          m_selected.reset();
      });
    };
    commands.showArrows = reorderable && count > 1;
    if (commands.showArrows) {
      if (i > 0)
        commands.moveUp = [this, shown, id = group.id] { moveGroup(shown, id, -1); };
      if (i < count - 1)
        commands.moveDown = [this, shown, id = group.id] { moveGroup(shown, id, 1); };
    }
    commands.editItem = [this](const BuildMenuItem &item) {
      openForm("Edit build item", "Update item", item.name, item.cost, item.markup, true,
               [this, id = item.id](const QString &name, std::optional<double> cost,
                                    std::optional<double> markup) {
                 m_controller.updateItem(id, name, cost, markup);
               });
    };
    commands.deleteItem = [this, groupId = group.id](const BuildMenuItem &item) {
      confirmDelete("Delete Item", "This item will be removed.",
                    [this, groupId, id = item.id] { m_controller.deleteItem(groupId, id); });
    };
    commands.showItemArrows = reorderable;
    commands.moveItem = [this, display](const QString &itemId, int step) {
      std::vector<QString> ids;
      for (const BuildMenuItem &child : display.children)
        ids.push_back(child.id);
      if (const auto order = movedOrder(ids, itemId, step))
        m_controller.reorderChildren(display.group.id, *order);
    };
    column->addWidget(new BuildGroupSection(display, m_selected == group.id, commands));
  }
  column->addStretch();
  scroll->setWidget(list);
  return scroll;
}

void CalculatorBuildItemPanel::moveGroup(const std::vector<BuildItemGroupDisplay> &shown,
                                         const QString &id, int step) {
  std::vector<QString> ids;
  for (const BuildItemGroupDisplay &display : shown)
    ids.push_back(display.group.id);
  if (const auto order = movedOrder(ids, id, step))
    m_controller.reorderRoot(*order);
}

void CalculatorBuildItemPanel::openForm(
    const QString &title, const QString &button, const QString &name, std::optional<double> cost,
    std::optional<double> markup, bool amounts,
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
        submit(s.name, s.cost, s.markup);
        co_return;
      });
  ModalOptions modal;
  modal.maxWidth = kFormMaxWidth;
  if (layoutAround(this).formFactor == DeviceFormFactor::desktop)
    modal.insetPadding = QMarginsF(kDesktopInset, 0, kDesktopInset, 0);
  Methods::openAdaptiveModal(this, form, modal);
}

void CalculatorBuildItemPanel::confirmDelete(const QString &title, const QString &message,
                                             std::function<void()> remove) {
  const ConfirmationDialog::Content content{.iconAsset = "assets/svgs/delete_fill.svg",
                                            .title = title,
                                            .message =
                                                message + "\nThis action cannot be reversed.",
                                            .confirmLabel = "Yes, Delete",
                                            .cancelLabel = "No, Go back"};
  // The dialog's own buttons close the modal that will hold it.
  auto holder = std::make_shared<QPointer<QWidget>>();
  auto close = [holder] {
    if (*holder)
      ModalOverlay::pop(*holder);
  };
  auto *dialog = new ConfirmationDialog(
      content,
      [close, remove] {
        close();
        remove();
      },
      close);
  *holder = dialog;
  ModalOptions modal;
  modal.maxWidth = kConfirmMaxWidth;
  if (layoutAround(this).formFactor == DeviceFormFactor::desktop)
    modal.insetPadding = QMarginsF(kDesktopInset, 0, kDesktopInset, 0);
  Methods::openAdaptiveModal(this, dialog, modal);
}

void CalculatorBuildItemPanel::deleteSelectedGroup() {
  const BuildItemDoc *doc = m_controller.state().value();
  const BuildMenuItem *group = doc && m_selected ? doc->items.find(*m_selected) : nullptr;
  if (!group || group->type != BuildMenuItemType::group) {
    Methods::showSnackbar(this, "Select a group to delete.");
    return;
  }
  const QString id = group->id;
  confirmDelete("Delete Group", "This group and its items will be removed.", [this, id] {
    m_controller.deleteGroup(id);
    if (m_selected == id)
      m_selected.reset();
  });
}

void registerBuildItemPanel(ScreenRegistry &screens) {
  screens.add("CalculatorBuildItemPanel", [](const RouteContext &context) -> QWidget * {
    CalculatorProviders *providers = context.scope().get<CalculatorScope>().providers();
    if (!providers)
      throw std::logic_error("the calculator is not ready");
    return new CalculatorBuildItemPanel(providers->buildItems(), providers->buildItemPanel());
  });
}

} // namespace tavrin
