/*
 * Shows one page of a set and reports what the user does with it, without changing the current
 * page itself. setInputs() replaces the whole state and derives the rest from it: the displayed
 * image, the measurement card, the rail, the pager and, last, every child's position. Page choices
 * go out through a callback, and the view moves only when new inputs come back. Card gestures
 * update `m_placement`, which moves the card at once and is then reported. Resizing repeats only
 * the positioning, and painting reads the stored inputs and image.
 */
#include "export/ui/plan_pdf_export_preview.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "export/model/plan_measurement_card_painter.h"
#include "export/model/plan_pdf_export_log.h"
#include "export/ui/draggable_resizable_card.h"
#include "export/ui/page_thumbnail.h"
#include "export/ui/plan_pdf_card_face.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace tavrin {

namespace {

constexpr int kRailWidth = 96;
constexpr int kEdge = 24;
constexpr double kUpdatingCardOpacity = 0.64;
constexpr int kRailScrollMs = 260; // the rail's glide to a newly current page

QLabel *pill(const QString &text, const QString &name, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setAccessibleName(name);
  label->setContentsMargins(14, 8, 14, 8);
  label->setFont(appFont(13, 600));
  label->setAttribute(Qt::WA_StyledBackground);
  return label;
}

} // namespace

// The three callbacks are called without a check, so each must be set.
PlanPageExportPreview::PlanPageExportPreview(
    PlanPdfExportWidgetServices services, std::function<void()> onClose,
    std::function<void(const ProjectPage &)> onSelectPage,
    std::function<void(const QString &, const PlanMeasurementCardPlacement &)> onPlacementChanged,
    QWidget *parent)
    : QWidget(parent), m_services(services), m_onSelectPage(std::move(onSelectPage)),
      m_onPlacementChanged(std::move(onPlacementChanged)) {
  setAccessibleName(QStringLiteral("Page preview"));
  m_back = new QPushButton(QStringLiteral("Pages"), this);
  m_back->setAccessibleName(QStringLiteral("Back to pages"));
  m_back->setFont(appFont(14, 600));
  connect(m_back, &QPushButton::clicked, this, [onClose] { onClose(); });

  m_rail = new QScrollArea(this);
  m_rail->setAccessibleName(QStringLiteral("Page rail"));
  m_rail->setWidgetResizable(true);
  m_rail->setFrameShape(QFrame::NoFrame);
  m_rail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_rail->setFixedWidth(kRailWidth);
  m_railAnimation = new QVariantAnimation(this);
  m_railAnimation->setDuration(kRailScrollMs);
  m_railAnimation->setEasingCurve(QEasingCurve::OutCubic);
  // The animation only produces numbers; this connection turns each into a scroll position.
  connect(m_railAnimation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant &value) { m_rail->verticalScrollBar()->setValue(value.toInt()); });
  // Installed after `m_railAnimation` exists, because eventFilter() reads its state. The list
  // inside the rail gets its own filter in buildRail(), as each rebuild makes a new list.
  m_rail->viewport()->installEventFilter(this);

  m_pager = new QWidget(this);
  m_pager->setObjectName("previewPager");
  m_pager->setAttribute(Qt::WA_StyledBackground);
  auto *pagerLayout = new QHBoxLayout(m_pager);
  pagerLayout->setContentsMargins(8, 4, 8, 4);
  m_previous = new QToolButton(m_pager);
  m_previous->setToolTip(QStringLiteral("Previous page"));
  m_previous->setAccessibleName(QStringLiteral("Previous page"));
  m_next = new QToolButton(m_pager);
  m_next->setToolTip(QStringLiteral("Next page"));
  m_next->setAccessibleName(QStringLiteral("Next page"));
  m_pageText = new QLabel(m_pager);
  m_pageText->setAccessibleName(QStringLiteral("Page position"));
  m_pageText->setFont(appFont(13, 600));
  pagerLayout->addWidget(m_previous);
  pagerLayout->addWidget(m_pageText);
  pagerLayout->addWidget(m_next);
  // A copy of the page goes: choosing it hands the preview new inputs, its page list among them.
  connect(m_previous, &QToolButton::clicked, this, [this] {
    // The index is looked up at the click, so it fits the inputs held now. The test below rejects
    // both the first page (0) and a page missing from the list (-1).
    const int index = currentIndex();
    if (index > 0)
      m_onSelectPage(ProjectPage(m_inputs.pages[index - 1]));
  });
  connect(m_next, &QToolButton::clicked, this, [this] {
    const int index = currentIndex();
    if (index >= 0 && index + 1 < static_cast<int>(m_inputs.pages.size()))
      m_onSelectPage(ProjectPage(m_inputs.pages[index + 1]));
  });

  m_updating =
      pill(QStringLiteral("Updating preview..."), QStringLiteral("Updating preview"), this);
  m_error = pill(QStringLiteral("Unable to update preview"), QStringLiteral("Preview error"), this);

  // The lambda uses the pills, the pager and the buttons, so it is registered once they all exist.
  // The pager's style is tied to its object name to keep the border off the label and buttons
  // inside it.
  followTheme(this, [this] {
    const AppTheme &theme = AppTheme::current();
    const QString panel = QStringLiteral("background:%1;border:1px solid %2;border-radius:14px;")
                              .arg(theme.card.name(), theme.border.name());
    m_updating->setStyleSheet(panel);
    m_error->setStyleSheet(panel + QStringLiteral("color:%1;").arg(theme.errorText.name()));
    m_pager->setStyleSheet(QStringLiteral("#previewPager{%1}").arg(panel));
    m_back->setIcon(AppIcons::material(QStringLiteral("arrow_back"), 18, theme.onSurface));
    m_previous->setIcon(AppIcons::material(QStringLiteral("chevron_left"), 20, theme.onSurface));
    m_next->setIcon(AppIcons::material(QStringLiteral("chevron_right"), 20, theme.onSurface));
    update();
  });
}

// Matches by uid, since `page` and the entries of `pages` are separate copies. Returns -1 when the
// page is not in the list, which leaves both pager buttons disabled.
int PlanPageExportPreview::currentIndex() const {
  const auto found =
      std::find_if(m_inputs.pages.begin(), m_inputs.pages.end(),
                   [this](const ProjectPage &p) { return p.uid == m_inputs.page.uid; });
  return found == m_inputs.pages.end() ? -1 : static_cast<int>(found - m_inputs.pages.begin());
}

void PlanPageExportPreview::setInputs(PlanPageExportPreviewInputs inputs) {
  m_inputs = std::move(inputs);
  // Cleared first, so that inputs without a render do not keep the previous picture.
  m_shown = QImage();
  if (m_inputs.render) {
    // A ready image is preferred over decoding the PNG bytes. If decoding fails the image is null,
    // and only the white sheet is painted.
    m_shown = m_inputs.render->image.isNull() ? QImage::fromData(m_inputs.render->pngBytes)
                                              : m_inputs.render->image;
    // Only the displayed copy turns grey; the render in `m_inputs` keeps its colours.
    if (m_inputs.colorMode == PlanExportColorMode::grayscale)
      m_shown = m_shown.convertToFormat(QImage::Format_Grayscale8);
  }
  // The card lists the rendered page's measurements, only while the render is this page's.
  const bool showCard = m_inputs.includeMeasurementCard && m_inputs.render &&
                        m_inputs.render->page.uid == m_inputs.page.uid &&
                        !m_inputs.render->page.measurements.empty();
  const QString cardPage = showCard ? m_inputs.render->page.uid : QString();
  // The card is remade when its page changes or when its presence differs from what is wanted.
  // Going from page a to b while the render is still a's removes the card, and b's render brings a
  // new one. New inputs for the same page keep the widget. The second test also retries after
  // rebuildCard() failed, since `m_card` is then still null.
  if (cardPage != m_cardPage || (showCard != (m_card != nullptr))) {
    delete m_card;
    m_card = nullptr;
    m_face = nullptr;
    if (showCard)
      rebuildCard();
    m_cardPage = cardPage;
  }
  if (m_card) {
    // While another render is pending the card is shown faded and takes no input.
    m_card->setEnabled(!m_inputs.isUpdating);
    m_card->setOpacity(m_inputs.isUpdating ? kUpdatingCardOpacity : 1.0);
    // A child made after its parent became visible stays hidden until it is shown explicitly.
    m_card->show();
  }
  rebuildRail();
  const int index = currentIndex();
  const int count = static_cast<int>(m_inputs.pages.size());
  // Set before placeChildren(), which sizes the pager to fit this text.
  m_pageText->setText(QStringLiteral("Page %1 of %2").arg(index + 1).arg(count));
  m_previous->setEnabled(index > 0);
  m_next->setEnabled(index >= 0 && index + 1 < count);
  placeChildren();
  update();
}

void PlanPageExportPreview::rebuildRail() {
  QString key;
  // The key holds the uids in order, for example "a|b|", so adding, removing or reordering pages
  // rebuilds the rail, while a change of current page does not.
  for (const ProjectPage &page : m_inputs.pages)
    key += page.uid + '|';
  if (key != m_railKey) {
    m_railKey = key;
    // Forgetting the marked page makes the code below mark and scroll the new items even if the
    // current page is the same, and makes it jump instead of glide.
    m_railPage.clear();
    buildRail();
  }
  if (m_inputs.page.uid == m_railPage)
    return;
  // The first page the rail shows is put in the middle at once (again as the rail is laid out),
  // each one after glides there.
  const bool glide = !m_railPage.isEmpty();
  m_railPage = m_inputs.page.uid;
  markCurrentRailItem();
  scrollRailToCurrent(glide);
}

void PlanPageExportPreview::buildRail() {
  m_railAnimation->stop();
  // These entries point into the old list, which setWidget() below deletes, so they are dropped
  // first.
  m_railItems.clear();
  auto *list = new QWidget();
  auto *layout = new QVBoxLayout(list);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(10);
  for (std::size_t i = 0; i < m_inputs.pages.size(); ++i) {
    const ProjectPage &page = m_inputs.pages[i];
    auto *item = new QWidget(list);
    item->setAccessibleName(QStringLiteral("Page %1").arg(i + 1));
    auto *itemLayout = new QVBoxLayout(item);
    itemLayout->setContentsMargins(0, 0, 0, 0);
    itemLayout->setSpacing(4);
    auto *thumb = new QPushButton(item);
    thumb->setFixedSize(72, 92);
    thumb->setCheckable(true);
    thumb->setAccessibleName(QStringLiteral("Show page %1").arg(i + 1));
    auto *thumbLayout = new QVBoxLayout(thumb);
    thumbLayout->setContentsMargins(3, 3, 3, 3);
    auto *picture = new PageThumbnail(m_services.thumbnails, page, true, thumb);
    // The picture covers the button, so it lets mouse events through for the button to receive the
    // click.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    thumbLayout->addWidget(picture);
    // The tap shows the page; the button stays checked only while it is the current one.
    connect(thumb, &QPushButton::clicked, this, [this, page] {
      // The click has already toggled the checkable button, so the marks are put back to
      // `m_railPage` before the choice goes out. They move only when new inputs name another page.
      // The lambda keeps its own copy of the page because `m_inputs.pages` may be replaced
      // meanwhile.
      markCurrentRailItem();
      m_onSelectPage(page);
    });
    auto *label = new QLabel(QStringLiteral("Page %1").arg(i + 1), item);
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(label->text());
    itemLayout->addWidget(thumb, 0, Qt::AlignHCenter);
    itemLayout->addWidget(label);
    layout->addWidget(item);
    m_railItems.push_back({page.uid, item, thumb, label});
  }
  // Takes up the spare height, so a few items stay at the top instead of spreading out.
  layout->addStretch(1);
  // The scroll area takes ownership of the list and deletes the one it held before.
  m_rail->setWidget(list);
  list->installEventFilter(this);
}

void PlanPageExportPreview::markCurrentRailItem() {
  for (const RailItem &item : m_railItems) {
    const bool current = item.pageUid == m_railPage;
    item.thumb->setChecked(current);
    item.label->setFont(appFont(12, current ? 700 : 400));
  }
}

void PlanPageExportPreview::scrollRailToCurrent(bool animated) {
  const auto found =
      std::find_if(m_railItems.begin(), m_railItems.end(),
                   [this](const RailItem &item) { return item.pageUid == m_railPage; });
  // The current page may have no item in the rail; the scroll position then stays as it is.
  if (found == m_railItems.end())
    return;
  QScrollBar *bar = m_rail->verticalScrollBar();
  // The item is a direct child of the list, so its y is measured from the list's top, as the
  // scroll bar's value is. Before the list is laid out these numbers are not final, which is why
  // eventFilter() scrolls again on a resize.
  const int target = PlanCardGeometry::railScrollTarget(
      found->item->y(), found->item->height(), m_rail->viewport()->height(), bar->maximum());
  // A glide still running would overwrite the position set below. A new glide starts from the
  // bar's present value, so changing pages midway causes no jump.
  m_railAnimation->stop();
  if (!animated || target == bar->value()) {
    bar->setValue(target);
    return;
  }
  m_railAnimation->setStartValue(bar->value());
  m_railAnimation->setEndValue(target);
  m_railAnimation->start();
}

// Painting and card placement both use this rectangle, which keeps the card aligned with the page.
// Without a render the page size passed on is an invalid QSizeF.
QRectF PlanPageExportPreview::pageRect() const {
  return PlanCardGeometry::pageRectFor(
      size(), m_inputs.render ? m_inputs.render->pageSize : QSizeF(), m_inputs.pages.size() > 1);
}

void PlanPageExportPreview::rebuildCard() {
  // One painter is made on first need and shared by all later faces. Its constructor may throw;
  // the preview then goes on without a card, and the next inputs that want one try again.
  if (!m_cardPainter) {
    try {
      m_cardPainter = std::make_shared<const PlanMeasurementCardPainter>();
    } catch (const std::exception &error) {
      qCWarning(lcPlanPdfExport).noquote()
          << "[PlanPdfExport] the card cannot be previewed: " + QString::fromUtf8(error.what());
      return;
    }
  }
  m_face = new PlanPdfCardFace(m_cardPainter);
  m_card = new DraggableResizableCard(m_face, 1, this, DraggableResizableCard::Style::bare);
  connect(m_card, &DraggableResizableCard::dragStarted, this,
          [this](QPointF pointer) { m_placement.dragStart(pointer); });
  connect(m_card, &DraggableResizableCard::dragUpdated, this, [this](QPointF pointer) {
    // A plain drag has no scale factor, hence nullopt; the pinch below passes its factor through
    // the same call.
    m_placement.dragUpdate(pointer, std::nullopt);
    emitPlacement();
  });
  connect(m_card, &DraggableResizableCard::pinchUpdated, this, [this](QPointF pointer, double f) {
    m_placement.dragUpdate(pointer, f);
    emitPlacement();
  });
  // The end of a drag changes nothing more; it reports the last placement once again.
  connect(m_card, &DraggableResizableCard::dragEnded, this, [this] { emitPlacement(); });
  connect(m_card, &DraggableResizableCard::resizeStarted, this,
          [this](QPointF pointer) { m_placement.resizeStart(pointer); });
  connect(m_card, &DraggableResizableCard::resizeUpdated, this, [this](QPointF pointer) {
    m_placement.resizeUpdate(pointer);
    emitPlacement();
  });
}

// Needs a render, a card and a face, none of which is checked here. placeChildren() tests for the
// card and the render, and emitPlacement() for the card, which setInputs() keeps only while there
// is a render.
void PlanPageExportPreview::showCard(const std::optional<PlanMeasurementCardPlacement> &placement) {
  const PlanRenderedPdfPage &render = *m_inputs.render;
  const std::optional<PlanMeasurementCardLayout> card = PlanMeasurementCardLayout::compute(
      render.page.measurements, render.page.measurementSystem, placement, render.pageSize);
  // With no layout to show, the card stays where it was.
  if (!card)
    return;
  // Where the PDF puts the card, on the page as the preview shows it.
  const QRectF shown =
      PlanCardGeometry::pointsToPreview(pageRect(), render.pageSize).mapRect(card->rect);
  m_face->setCard(*card);
  m_card->setCardWidth(shown.width());
  m_card->refreshContent();
  m_card->move(shown.topLeft().toPoint());
}

void PlanPageExportPreview::emitPlacement() {
  if (!m_card)
    return;
  const PlanMeasurementCardPlacement placement = m_placement.placement();
  // The card is moved here directly, so it follows the pointer without waiting for new inputs. The
  // uid reported is that of the page the card was made for.
  showCard(placement);
  m_onPlacementChanged(m_cardPage, placement);
}

void PlanPageExportPreview::placeChildren() {
  const bool several = m_inputs.pages.size() > 1;
  m_rail->setVisible(several);
  m_pager->setVisible(several);
  m_back->adjustSize();
  m_back->move(kEdge, kEdge);
  m_rail->setGeometry(width() - kEdge - kRailWidth, kEdge, kRailWidth, height() - 2 * kEdge);
  // The width left of the rail: 120 is `kRailWidth` plus `kEdge`, 96 + 24. In a 1000 pixel wide
  // preview the strip is 880, so a pager 200 wide starts at x = 340.
  const int strip = several ? width() - 120 : width();
  m_pager->adjustSize();
  m_pager->move((strip - m_pager->width()) / 2, height() - kEdge - m_pager->height());
  const bool showError = !m_inputs.isUpdating && m_inputs.error.has_value();
  m_updating->setVisible(m_inputs.isUpdating);
  m_error->setVisible(showError);
  // With several pages the pills sit above the pager. Their bottom is 84 from the edge and the
  // pager's is 24, which leaves 60 pixels for the pager's height.
  const int pillBottom = several ? 84 : kEdge;
  for (QLabel *label : {m_updating, m_error}) {
    label->adjustSize();
    label->move((strip - label->width()) / 2, height() - pillBottom - label->height());
    if (!m_inputs.render && label == m_error) // no page yet: the error stands in its place
      label->move((strip - label->width()) / 2, (height() - label->height()) / 2);
  }
  if (m_card && m_inputs.render) {
    const PlanRenderedPdfPage &render = *m_inputs.render;
    // The gesture state gets the current page rectangle and placement before the card is shown, so
    // the next drag starts from what is on screen. The card itself goes to `m_inputs.placement`: a
    // placement that was reported but not handed back through setInputs() is lost at the next
    // layout.
    m_placement.sync(render.page.uid, m_inputs.placement,
                     static_cast<int>(render.page.measurements.size()), pageRect(),
                     render.pageSize);
    showCard(m_inputs.placement);
    m_card->raise();
  }
  // Raised after the card, so a card dragged under these controls cannot cover them.
  m_back->raise();
  m_rail->raise();
  m_pager->raise();
  m_updating->raise();
  m_error->raise();
}

// The rail laid out anew (its list made, the window resized): the current page's item back in
// the middle, unless it is gliding there.
bool PlanPageExportPreview::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Resize &&
      (watched == m_rail->viewport() || watched == m_rail->widget()) &&
      m_railAnimation->state() != QAbstractAnimation::Running)
    scrollRailToCurrent(false);
  // The resize is only observed; the event still goes on to the widget it was meant for.
  return QWidget::eventFilter(watched, event);
}

void PlanPageExportPreview::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeChildren();
}

void PlanPageExportPreview::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  painter.fillRect(rect(), theme.surface);
  // Dotted background.
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme.border);
  // Dots of 3 pixels across, 28 apart, starting at 14: a width of 100 gets them at 14, 42, 70 and
  // 98.
  for (int y = 14; y < height(); y += 28)
    for (int x = 14; x < width(); x += 28)
      painter.drawEllipse(QPointF(x, y), 1.5, 1.5);
  if (!m_inputs.render) {
    // With an error the centre stays empty, because placeChildren() puts the error pill there.
    if (!m_inputs.error) {
      painter.setPen(theme.secondaryText);
      painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Rendering page\u2026"));
    }
    return;
  }
  const QRectF page = pageRect();
  painter.setBrush(Qt::NoBrush);
  // Two faint outlines form the shadow. A stroke is centred on its path, so widening the rectangle
  // by half the pen width keeps it outside the page: the 8 pixel pen runs along a path 4 pixels
  // out and covers 0 to 8.
  for (const auto &[spread, alpha] : {std::pair{8.0, 13}, std::pair{2.0, 26}}) {
    painter.setPen(QPen(QColor(0, 0, 0, alpha), spread));
    painter.drawRect(page.adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2));
  }
  // White paper lies under the image and shows through wherever the image is transparent.
  painter.fillRect(page, Qt::white);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The image is stretched to the page rectangle, so its pixel count affects sharpness but not
  // size.
  painter.drawImage(page, m_shown);
}

} // namespace tavrin
