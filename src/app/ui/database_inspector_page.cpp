/*
 * Turns a snapshot of the local database into a scrollable tree of widgets. The page opens the
 * database asynchronously behind a busy bar, and then rebuild() empties the body, loads a fresh
 * snapshot and passes each group of rows through rowsBody() to a tile function. The tile functions
 * assemble cards from small helpers for labels, key-value lines and chips, which FlowLayout wraps
 * to the available width. Colours are fixed in style sheets when a widget is made, so a theme
 * change rebuilds the whole body, just as a refresh does.
 */
#include "app/ui/database_inspector_page.h"

#include "app/ui/app_theme.h"
#include "storage/database_inspector_model.h"
#include "storage/local_database_provider.h"
#include "support/number_format.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

using namespace inspector;

namespace {

// Lays its items out left to right and wraps them onto new lines.
class FlowLayout : public QLayout {
public:
  FlowLayout(QWidget *parent, int hSpacing, int vSpacing)
      : QLayout(parent), m_h(hSpacing), m_v(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
  }
  ~FlowLayout() override {
    // A layout owns its items, so they are deleted here. The widgets in them belong to the parent
    // widget and are not touched.
    while (QLayoutItem *item = takeAt(0))
      delete item;
  }
  void addItem(QLayoutItem *item) override { m_items.append(item); }
  int count() const override { return static_cast<int>(m_items.size()); }
  // QList::value() gives null for an index out of range, which is how Qt's layout code recognises
  // the end of the items.
  QLayoutItem *itemAt(int i) const override { return m_items.value(i); }
  QLayoutItem *takeAt(int i) override {
    // QList::takeAt() requires a valid index, so the range is checked first. The null returned at
    // the end also stops the loop in the destructor.
    return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  // A dry run of the placement: it wraps at the given width and moves nothing.
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect &rect) override {
    QLayout::setGeometry(rect);
    arrange(rect, true);
  }
  QSize sizeHint() const override { return minimumSize(); }
  // The largest single item sets the minimum, not the sum of them, so the row can shrink until
  // each line holds one item. The margins are left out because the constructor sets them to zero.
  QSize minimumSize() const override {
    QSize size;
    for (const QLayoutItem *item : m_items)
      size = size.expandedTo(item->minimumSize());
    return size;
  }

private:
  // Walks the items once, placing them if asked, and returns the height used. With spacings of 8
  // and 4, a width of 100 and items 40, 50 and 30 wide and 20 high, the first two start at x 0 and
  // 48. The third would start at 106 and end at 136, so it moves to y 24, and the result is 44.
  int arrange(const QRect &rect, bool place) const {
    int x = rect.x();
    int y = rect.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
      const QSize hint = item->sizeHint();
      // QRect::right() is x + width - 1, hence the + 1. The lineHeight test keeps an item wider
      // than the whole rectangle on the current line when that line is still empty, instead of
      // leaving a blank line above it.
      if (x + hint.width() > rect.right() + 1 && lineHeight > 0) {
        x = rect.x();
        y += lineHeight + m_v;
        lineHeight = 0;
      }
      if (place)
        item->setGeometry(QRect(QPoint(x, y), hint));
      x += hint.width() + m_h;
      lineHeight = std::max(lineHeight, hint.height());
    }
    // The offset of the rectangle is taken off again, so the result is a pure height wherever the
    // layout sits.
    return y + lineHeight - rect.y();
  }

  QList<QLayoutItem *> m_items;
  int m_h;
  int m_v;
};

// Style sheet notation for a colour with an opacity from 0 to 1. The alpha stored in `c` is
// ignored.
QString rgba(const QColor &c, double alpha) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// A tile's pale light-theme colour as it shows in the current theme: in the dark one, a faint
// tint of the card.
QColor tileColor(const QColor &light) {
  const AppTheme &theme = AppTheme::current();
  if (!theme.isDark)
    return light;
  // The pale colour is laid over the card at 6 percent opacity, so tiles of different colours stay
  // distinguishable without becoming bright areas on a dark screen.
  QColor tint = light;
  tint.setAlphaF(0.06f);
  return composite(tint, theme.card);
}

// `color` as text that reads on a tile of `light`'s colour.
QString inkOn(const QColor &color, const QColor &light) {
  return readableOn(color, tileColor(light)).name();
}

QLabel *label(const QString &text, int size, int weight = 400, const QString &color = {}) {
  auto *l = new QLabel(text);
  // Row contents are shown literally. With the default automatic format, a name that looks like
  // markup would be rendered as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:%2;%3")
                       .arg(size)
                       .arg(weight)
                       .arg(color.isEmpty() ? QString() : "color:" + color + ";"));
  l->setWordWrap(true);
  return l;
}

// One line: the key in bold, then the value.
QLabel *kv(const QString &key, const QString &value, bool mono = false) {
  // The label is rich text for the bold key, so both parts are escaped. They go in through a
  // single arg() call, which keeps a "%2" inside the key from being taken for the value's
  // placeholder.
  auto *l = new QLabel(QStringLiteral("<span style='font-weight:600'>%1: </span>%2")
                           .arg(key.toHtmlEscaped(), value.toHtmlEscaped()));
  l->setTextFormat(Qt::RichText);
  l->setStyleSheet(
      QStringLiteral("color:%1;font-size:13px;%2")
          .arg(AppTheme::current().onSurface.name(), mono ? "font-family:monospace;" : ""));
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

// Filled opaque, so that its text reads on any tile.
QLabel *chip(const QString &text, const QColor &color) {
  auto *l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  // The fill is the colour at 10 percent over the card. The text colour is then chosen against
  // that final fill, so the fill has to be worked out first.
  QColor tint = color;
  tint.setAlphaF(0.1f);
  const QColor fill = composite(tint, AppTheme::current().card);
  l->setStyleSheet(QStringLiteral("background:%1;border:1px solid %2;border-radius:10px;"
                                  "padding:4px 8px;color:%3;font-size:12px;font-weight:600;")
                       .arg(fill.name(), rgba(color, 0.6), readableOn(color, fill).name()));
  return l;
}

QLabel *syncChip(SyncState state) {
  return chip("sync: " + syncStateName(state), syncStateColor(state));
}

QString iso(const DateTime &at) { return QString::fromStdString(at.toIso8601String()); }

// Null entries are skipped, which lets callers write an optional value as a conditional with
// nullptr in place of building the list step by step. The new widget becomes the parent of the
// others through the layout.
QWidget *flow(std::initializer_list<QWidget *> items, int h, int v) {
  auto *w = new QWidget;
  auto *layout = new FlowLayout(w, h, v);
  for (QWidget *item : items)
    if (item)
      layout->addWidget(item);
  return w;
}

QWidget *busy() {
  auto *bar = new QProgressBar;
  // A range of 0 to 0 switches the bar to its indeterminate animation.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setMaximumWidth(160);
  auto *w = new QWidget;
  auto *layout = new QHBoxLayout(w);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->addStretch();
  layout->addWidget(bar);
  layout->addStretch();
  return w;
}

// Returns a frame that already has a QVBoxLayout. The tile functions cast layout() back to that
// type without a check, so another layout class here would break them.
QFrame *card(const QColor &background, int marginV, int padding, int radius = 4,
             const QColor &border = {}) {
  auto *frame = new QFrame;
  // The style rule selects by this name, which keeps the background and border from cascading to
  // the labels and other widgets inside the card.
  frame->setObjectName("card");
  const AppTheme &theme = AppTheme::current();
  // The dark theme uses its own border colour whatever the caller passed. In the light theme a
  // valid `border` wins, and grey is the default.
  const QColor edge = theme.isDark ? theme.border : border.isValid() ? border : QColor("#d0d0d0");
  frame->setStyleSheet(
      QStringLiteral("#card{background:%1;border-radius:%2px;border:1px solid %3;}")
          .arg(tileColor(background).name())
          .arg(radius)
          .arg(edge.name()));
  auto *layout = new QVBoxLayout(frame);
  layout->setContentsMargins(padding, padding, padding, padding);
  layout->setSpacing(6);
  frame->setContentsMargins(0, marginV, 0, marginV);
  return frame;
}

// A titled section that shows its body when expanded.
QWidget *section(const QString &title, QWidget *body, bool expanded, bool bold = false) {
  auto *w = new QWidget;
  auto *layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 8);
  auto *toggle = new QToolButton;
  toggle->setText(title);
  toggle->setCheckable(true);
  toggle->setChecked(expanded);
  toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
  toggle->setAutoRaise(true);
  toggle->setStyleSheet(bold ? "font-weight:600;" : "font-size:15px;");
  body->setVisible(expanded);
  // The body is the context object, so the connection ends when the body is destroyed and the
  // lambda cannot run on a deleted widget.
  QObject::connect(toggle, &QToolButton::toggled, body, [toggle, body](bool on) {
    toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    body->setVisible(on);
  });
  layout->addWidget(toggle);
  layout->addWidget(body);
  return w;
}

// Stacks the widgets in the order given. Unlike flow() it does not filter out null entries, so
// callers add a widget to the vector only when there is one.
QWidget *column(const std::vector<QWidget *> &items, int spacing = 0) {
  auto *w = new QWidget;
  auto *layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget *item : items)
    layout->addWidget(item);
  return w;
}

// The first line holds the name and kind as chips, the second the identifiers and numbers. Unit,
// relation, value and precision appear only when the measurement has them.
QWidget *measurementTile(const MeasurementEmb &m) {
  QFrame *tile = card(Qt::white, 0, 10, 8, kGrey300);
  auto *layout = static_cast<QVBoxLayout *>(tile->layout());
  layout->setSpacing(4);
  layout->addWidget(flow({label(m.label.isEmpty() ? "(no label)" : m.label, 13, 600),
                          chip(m.measurementType, kDeepOrange),
                          m.unit ? chip("unit: " + *m.unit, kBlueGrey) : nullptr,
                          m.relation.isEmpty() ? nullptr : chip(m.relation, kGreen)},
                         8, 4));
  const auto value = measurementValue(m);
  layout->addWidget(
      flow({kv("uid", m.uid, true), kv("points", QString::number(m.pointCount)),
            value ? kv(value->first, value->second) : nullptr,
            m.precision ? kv("precision", QString::fromStdString(doubleToString(*m.precision)))
                        : nullptr},
           12, 4));
  return tile;
}

QWidget *thumbnail(const PageEntity &page) {
  auto *image = new QLabel;
  image->setFixedSize(72, 72);
  image->setAlignment(Qt::AlignCenter);
  image->setStyleSheet("background:#EEEEEE;border-radius:8px;");
  // Both an empty path and a path whose file has gone fall back to the style's file icon.
  if (!page.localPath.isEmpty() && QFileInfo::exists(page.localPath)) {
    const QPixmap pixmap(page.localPath);
    // Scaling by expanding makes the shorter side 72 and lets the longer one overflow, and copy()
    // then cuts the square from the top left. A 400 by 200 image becomes 144 by 72, of which the
    // left half is kept.
    image->setPixmap(pixmap.scaled(72, 72, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                         .copy(0, 0, 72, 72));
  } else {
    image->setPixmap(image->style()->standardIcon(QStyle::SP_FileIcon).pixmap(58, 58));
  }
  return image;
}

QWidget *pageTile(const PageEntity &page) {
  QFrame *tile = card(kGrey50, 6, 10, 4, kGrey50);
  auto *layout = static_cast<QVBoxLayout *>(tile->layout());
  auto *row = new QWidget;
  auto *rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(10);
  rowLayout->addWidget(thumbnail(page), 0, Qt::AlignTop);
  // Collects the lines beside the thumbnail in display order. Lines for absent data are never
  // pushed, so the column has no gaps.
  std::vector<QWidget *> details{label(page.name, 15, 600)};
  // The optional chips show which page data has been recorded. The dimensions need both width and
  // height, so a page with just one of them gets no "dims" chip. 612 by 792 points reads "dims:
  // 612×792 pt".
  details.push_back(flow(
      {chip("type: " + page.type, kTeal),
       chip("meas: " + QString::number(page.measurementsCount), kIndigo),
       page.scale ? chip("scaled", kPurple) : nullptr, syncChip(page.syncState),
       page.pdfPageIndex ? chip("pdfIndex: " + QString::number(*page.pdfPageIndex), kBlueGrey)
                         : nullptr,
       page.pxPerPdfPoint
           ? chip("px/pt: " + QString::fromStdString(toStringAsFixed(*page.pxPerPdfPoint, 2)),
                  kBlueGrey)
           : nullptr,
       page.pdfPageWidthPts && page.pdfPageHeightPts
           ? chip("dims: " + QString::fromStdString(toStringAsFixed(*page.pdfPageWidthPts, 0)) +
                      "×" + QString::fromStdString(toStringAsFixed(*page.pdfPageHeightPts, 0)) +
                      " pt",
                  kBlueGrey)
           : nullptr},
      8, 4));
  details.push_back(
      flow({kv("uid", page.uid, true), kv("created", iso(page.createdAt)),
            kv("edited", iso(page.lastEdited)), kv("size", fmtBytes(page.sizeInBytes))},
           12, 4));
  if (!page.serverPath.isEmpty())
    details.push_back(kv("server", page.serverPath, true));
  if (!page.localPath.isEmpty())
    details.push_back(kv("localRaster", page.localPath, true));
  // A source path that is set but empty is treated like a missing one.
  if (const QString source = page.localSourcePath.value_or(QString()); !source.isEmpty())
    details.push_back(kv("localSource", source, true));
  const QString hash = page.sourceHash.value_or(QString());
  // The hash line is present even without a hash, with a dash as its value, so a missing hash can
  // be seen rather than inferred from a missing line.
  details.push_back(kv("hash", hash.isEmpty() ? QStringLiteral("—") : shortHash(hash), true));
  // The hint is orange when the page has local data and grey otherwise, in both cases adjusted to
  // the kGrey50 background this tile was given.
  details.push_back(
      label(pageHint(page), 12, 400, inkOn(hasLocalData(page) ? kOrange : kGrey, kGrey50)));
  rowLayout->addWidget(column(details, 4), 1);
  layout->addWidget(row);
  if (page.measurements.empty()) {
    layout->addWidget(
        label("No measurements.", 13, 400, inkOn(AppTheme::current().secondaryText, kGrey50)));
  } else {
    // The measurement tiles are all built here although their section starts collapsed. Expanding
    // it only makes them visible.
    std::vector<QWidget *> tiles;
    for (const MeasurementEmb &m : page.measurements)
      tiles.push_back(measurementTile(m));
    layout->addWidget(section("Measurements (" + QString::number(page.measurements.size()) + ")",
                              column(tiles, 8), false, true));
  }
  return tile;
}

// Builds the tile from the top down and may stop early. The heading, facts and source card are
// there for each project; the page counts and the plans follow only when the pages could be read.
QWidget *projectTile(const ProjectSection &s) {
  const ProjectEntity &p = s.project;
  QFrame *tile = card(Qt::white, 6, 12);
  auto *layout = static_cast<QVBoxLayout *>(tile->layout());
  auto *head = new QWidget;
  auto *headLayout = new QHBoxLayout(head);
  headLayout->setContentsMargins(0, 0, 0, 0);
  headLayout->setSpacing(6);
  headLayout->addWidget(label(p.name.isEmpty() ? "(unnamed)" : p.name, 16, 600), 1);
  headLayout->addWidget(chip(p.status, statusColor(p.status)));
  headLayout->addWidget(syncChip(p.syncState));
  if (p.hasPendingOutbox)
    headLayout->addWidget(chip("pending outbox", kOrange));
  layout->addWidget(head);
  layout->addWidget(
      flow({kv("uid", p.uid, true), kv("system", p.measurementSystem),
            kv("pages", QString::number(p.totalPages)),
            kv("storage", fmtBytes(p.totalStorageSizeInBytes)), kv("edited", iso(p.lastEdited))},
           12, 6));

  QFrame *source = card(kGrey50, 0, 10, 8, kGrey300);
  auto *sourceLayout = static_cast<QVBoxLayout *>(source->layout());
  sourceLayout->addWidget(label("Original Source", 13, 600));
  // Missing optionals become empty strings, so the conditions below treat an absent value and an
  // empty one the same way.
  const QString url = p.originalSourceUrl.value_or(QString());
  const QString localPath = p.originalLocalPath.value_or(QString());
  const QString hash = p.originalSourceHash.value_or(QString());
  sourceLayout->addWidget(
      flow({kv("url", url.isEmpty() ? "no" : "yes"),
            url.isEmpty() ? nullptr : kv("urlStr", url, true), kv("local", originalLocalText(p)),
            localPath.isEmpty() ? nullptr : kv("localPath", localPath, true),
            p.originalLocalExt ? kv("ext", *p.originalLocalExt) : nullptr,
            kv("hash", hash.isEmpty() ? QStringLiteral("—") : shortHash(hash), true)},
           12, 6));
  layout->addWidget(source);

  // No value here means the page list is not available, which differs from an empty list. The tile
  // then ends with a thin busy bar, and the dereferences of `s.pages` below rely on this return.
  if (!s.pages) {
    auto *bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setFixedHeight(2);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    return tile;
  }
  const PageSourceCounts counts = pageSourceCounts(*s.pages);
  layout->addWidget(flow({chip("synced: " + QString::number(counts.synced), kGreen),
                          chip("pending: " + QString::number(counts.pending), kOrange),
                          chip("missing: " + QString::number(counts.missing), kGrey)},
                         6, 6));
  // The three counts above are shown even for an empty list, where no plan tiles follow.
  if (s.pages->empty()) {
    layout->addWidget(label("No plans yet.", 13));
    return tile;
  }
  layout->addWidget(label("Plans (" + QString::number(s.pages->size()) + ")", 13, 600));
  for (const PageEntity &page : *s.pages)
    layout->addWidget(pageTile(page));
  return tile;
}

QWidget *outboxTile(const OutboxTaskEntity &t) {
  // These two flags pick both the tile's background and the colour of the status chip. Failed is
  // tested first, and any status other than these two gets a white tile and a green chip.
  const bool failed = t.status == OutboxTaskStatus::failed;
  const bool processing = t.status == OutboxTaskStatus::processing;
  QFrame *tile = card(failed ? kRed50 : processing ? kYellow50 : QColor(Qt::white), 4, 12);
  auto *layout = static_cast<QVBoxLayout *>(tile->layout());
  auto *head = new QWidget;
  auto *headLayout = new QHBoxLayout(head);
  headLayout->setContentsMargins(0, 0, 0, 0);
  headLayout->setSpacing(6);
  headLayout->addWidget(label("key: " + t.key, 13, 600), 1);
  // A task whose type is absent still gets the chip, with nothing after "type: ".
  headLayout->addWidget(
      chip("type: " + (t.type ? outboxTaskTypeName(*t.type) : QString()), kBlueGrey));
  headLayout->addWidget(chip("status: " + outboxTaskStatusName(t.status), failed       ? kRed
                                                                          : processing ? kOrange
                                                                                       : kGreen));
  layout->addWidget(head);
  layout->addWidget(
      flow({t.projectUID ? kv("project", *t.projectUID, true) : nullptr,
            t.pageUID ? kv("page", *t.pageUID, true) : nullptr,
            kv("attempts", QString::number(t.attemptCount)), kv("created", iso(t.createdAt)),
            t.lastAttemptAt ? kv("lastAttempt", iso(*t.lastAttemptAt)) : nullptr},
           10, 6));
  if (t.lastError && !t.lastError->isEmpty())
    layout->addWidget(label("error: " + *t.lastError, 13, 400, inkOn(kRed, kRed50)));
  if (const auto payload = payloadText(t)) {
    QLabel *text = label("payload:\n" + *payload, 12);
    // This replaces the style sheet that label() set, so the font size has to be given again along
    // with the monospace family.
    text->setStyleSheet("font-family:monospace;font-size:12px;");
    layout->addWidget(text);
  }
  return tile;
}

QWidget *preferencesTile(const PreferencesEntity &p) {
  QFrame *tile = card(Qt::white, 4, 12);
  auto *layout = static_cast<QVBoxLayout *>(tile->layout());
  auto *head = new QWidget;
  auto *headLayout = new QHBoxLayout(head);
  headLayout->setContentsMargins(0, 0, 0, 0);
  headLayout->addWidget(label("uid: " + p.uid, 16, 600), 1);
  headLayout->addWidget(syncChip(p.syncState));
  layout->addWidget(head);
  // Spells booleans out as words, since kv() takes its value as text.
  const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
  layout->addWidget(flow(
      {kv("system", p.measurementSystem), kv("haptics", flag(p.hapticsEnabled)),
       kv("notifications", flag(p.notificationsEnabled)), kv("lightTheme", flag(p.isLightTheme)),
       kv("guidelines", flag(p.showGuidelines)), kv("fillAreaColor", flag(p.showFillAreaColor)),
       kv("crosshairIndex", QString::number(p.crosshairIndex)),
       kv("crosshairColorIndex", QString::number(p.crosshairColorIndex)),
       kv("updated", iso(p.updatedAt))},
      12, 6));
  return tile;
}

QWidget *statsTile(const UserStatsEntity &s) {
  QFrame *tile = card(Qt::white, 4, 12);
  auto *layout = static_cast<QVBoxLayout *>(tile->layout());
  layout->addWidget(label("uid: " + s.uid, 16, 600));
  // The effective total is the stored base plus the increments still pending: a base of 12 with 3
  // pending shows 15. The two parts are listed as well, so the sum can be checked on screen.
  layout->addWidget(
      flow({kv("totalProjectsBase", QString::number(s.totalProjectsBase)),
            kv("pendingIncrements", QString::number(s.pendingProjectIncrements)),
            kv("effectiveTotal", QString::number(s.totalProjectsBase + s.pendingProjectIncrements)),
            kv("updated", iso(s.updatedAt))},
           12, 6));
  return tile;
}

// The body of a section: waiting when its query failed, the empty text, or one tile per row.
template <typename Row>
QWidget *rowsBody(const std::optional<std::vector<Row>> &rows, const QString &emptyText,
                  QWidget *(*tile)(const Row &)) {
  // Checks for a missing result before an empty one, because `rows` may be dereferenced only when
  // it holds a value. Row is deduced from both the vector and the tile function, so a mismatched
  // pair does not compile.
  if (!rows)
    return busy();
  if (rows->empty()) {
    QLabel *empty = label(emptyText, 13);
    empty->setContentsMargins(16, 16, 16, 16);
    return empty;
  }
  std::vector<QWidget *> tiles;
  for (const Row &row : *rows)
    tiles.push_back(tile(row));
  return column(tiles);
}

// Turns a failed open into a null result, which leaves the caller a single check to make. The
// provider is passed as a pointer and has to live until the database call finishes.
QCoro::Task<LocalDatabase *> openOrNull(LocalDatabaseProvider *provider) {
  try {
    co_return co_await provider->database();
  } catch (const std::exception &) {
    co_return nullptr; // the screen keeps waiting; it shows no error
  }
}

} // namespace

DatabaseInspectorPage::DatabaseInspectorPage(LocalDatabaseProvider &provider, QWidget *parent)
    : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  auto *bar = new QWidget;
  auto *barLayout = new QHBoxLayout(bar);
  barLayout->addWidget(label(QStringLiteral("🗄️ Database Inspector"), 20, 500), 1);
  auto *refresh = new QToolButton;
  refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  refresh->setToolTip(QStringLiteral("Refresh"));
  refresh->setObjectName("refresh");
  refresh->setAccessibleName(QStringLiteral("Refresh"));
  connect(refresh, &QToolButton::clicked, this, &DatabaseInspectorPage::reload);
  barLayout->addWidget(refresh);
  layout->addWidget(bar);

  // The scroll area resizes its content to its own width, and that width is what makes the flow
  // rows wrap.
  auto *scroll = new QScrollArea;
  scroll->setAccessibleName(QStringLiteral("Database rows"));
  scroll->setWidgetResizable(true);
  auto *content = new QWidget;
  m_body = new QVBoxLayout(content);
  m_body->setContentsMargins(0, 0, 0, 28);
  // Stays in place until the first rebuild(), which clears the body. If the database cannot be
  // opened, it is what remains on the screen.
  m_body->addWidget(busy());
  m_body->addStretch();
  scroll->setWidget(content);
  layout->addWidget(scroll);

  // The rows bake the theme's colours in.
  followTheme(this, [this] {
    // Before the database is open there are no rows to recolour, and rebuild() would dereference a
    // null pointer.
    if (m_db)
      rebuild();
  });
  // Passing the page as context ties the callback to its lifetime: if the page is closed while the
  // database is still opening, the callback does not run.
  QCoro::connect(openOrNull(&provider), this, [this](LocalDatabase *db) {
    if (!db)
      return;
    m_db = db;
    rebuild();
  });
}

void DatabaseInspectorPage::reload() {
  // Counts requests, including those made before the database is open, so reloadCount() can be
  // higher than the number of rebuilds.
  ++m_reloads;
  if (m_db)
    rebuild();
}

// Requires m_db to be set, which each caller checks first. The sections are created anew, so their
// expanded or collapsed state goes back to the default with each refresh or theme change.
void DatabaseInspectorPage::rebuild() {
  // takeAt() hands over the item but not its widget, so both are deleted. The trailing stretch has
  // no widget, and deleting null does nothing. The refresh button lies outside this layout, so its
  // click handler does not delete its own sender.
  while (QLayoutItem *item = m_body->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const Snapshot s = loadSnapshot(*m_db);
  // Projects start open and the three other sections closed.
  m_body->addWidget(
      section("Projects", rowsBody(s.projects, "< no projects >", projectTile), true));
  m_body->addWidget(
      section("User Preferences", rowsBody(s.preferences, "< empty >", preferencesTile), false));
  m_body->addWidget(section("User Stats", rowsBody(s.stats, "< empty >", statsTile), false));
  m_body->addWidget(section("Outbox Tasks", rowsBody(s.outbox, "< empty >", outboxTile), false));
  // The loop above removed the old stretch with everything else. Without a new one, the sections
  // would spread over the free height instead of staying at the top.
  m_body->addStretch();
}

} // namespace tavrin
