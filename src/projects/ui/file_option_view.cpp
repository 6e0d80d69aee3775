/*
 * Shows either the two upload options or the picked file, whichever the controller's state calls
 * for. The view reaches its controller only through the three callbacks of Source, so one
 * private-style constructor serves both the create-project and the add-page controller. A tap on
 * an option or on the delete button merely calls into the controller. The view changes when the
 * controller signals stateChanged and refresh() reads the state again, so no picked file is kept
 * here beyond the label's text and icon.
 */
#include "projects/ui/file_option_view.h"

#include "accounts/ui/account_context.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "projects/model/projects_log.h"
#include "projects/ui/project_sheet_support.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

constexpr int kRadius = 14;

// Replaces the colour's own alpha, from 0 (clear) to 1 (solid).
QColor faded(QColor color, double alpha) {
  color.setAlphaF(alpha);
  return color;
}

// Runs a pick the controller owns; its failures end in the controller's state.
template <typename Controller> void pickWith(Controller &controller, PickerFileType type) {
  runDetached(controller.pickFile(type), "Picking a plan file");
}

} // namespace

// The press registered here and the mouse release below end in the same tapped() signal, so
// listeners need only that one.
PlanFileOptionTile::PlanFileOptionTile(const QString &iconAsset, const QString &label,
                                       QWidget *parent)
    : QWidget(parent), m_iconAsset(iconAsset), m_label(label) {
  setCursor(Qt::PointingHandCursor);
  makeAccessiblePress(this, label, [this] { emit tapped(); });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFont(appFont(15, 500));
}

// 72 high: a 24 pixel icon with 24 above and below. The fixed vertical size policy makes this the
// tile's real height, while the width may grow.
QSize PlanFileOptionTile::sizeHint() const { return {240, 24 + 2 * 24}; }

void PlanFileOptionTile::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor ink = AppTheme::current().onSurface;
  QPen dashed(faded(ink, 0.35), 2);
  dashed.setDashPattern({5, 4}); // 10 on, 8 off at width 2
  painter.setPen(dashed);
  // Drawn 1 pixel in, half the pen's width, so that the widget's edge does not cut the dashes.
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius, kRadius);
  const int middle = height() / 2;
  painter.drawPixmap(16, middle - 12, AppIcons::svg(m_iconAsset, {24, 24}, faded(ink, 0.6)));
  painter.drawPixmap(width() - 16 - 24, middle - 12,
                     AppIcons::material("chevron_right", 24, faded(ink, 0.6)));
  painter.setPen(ink);
  painter.setFont(font());
  // The label gets what the icons leave, the width less 100. At 240 wide it runs from 52 to 192,
  // and the chevron starts at 200 after a gap of 8.
  painter.drawText(QRect(16 + 24 + 12, 0, width() - 16 - 24 - 12 - 16 - 24 - 8, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// Letting go outside the tile after pressing it cancels the tap.
void PlanFileOptionTile::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit tapped();
}

// The controller is captured by reference and must outlive the view. The state lambda spells out
// its reference return type, since a deduced one would return a copy and leave refresh() with a
// reference to a dead temporary.
FileOptionView::FileOptionView(CreateProjectController &controller, QWidget *parent)
    : FileOptionView(Source{[&controller]() -> const FileProgress & { return controller.state(); },
                            [&controller](PickerFileType type) { pickWith(controller, type); },
                            [&controller] { controller.clearFile(); }},
                     parent) {
  // The delegated constructor has already run refresh() once for the state at hand; this covers
  // the later changes.
  connect(&controller, &CreateProjectController::stateChanged, this, &FileOptionView::refresh);
}

// Differs from the create-project chooser in the last Source value, which makes refresh() hide the
// delete button during an upload.
AddPageFileOptionView::AddPageFileOptionView(AddPageController &controller, QWidget *parent)
    : FileOptionView(Source{[&controller]() -> const FileProgress & { return controller.state(); },
                            [&controller](PickerFileType type) { pickWith(controller, type); },
                            [&controller] { controller.clearFile(); }, true},
                     parent) {
  connect(&controller, &AddPageController::stateChanged, this, &FileOptionView::refresh);
}

// Builds both parts up front, and refresh() then only switches between them. The options and the
// file box get their parent when they are added to the stack.
FileOptionView::FileOptionView(Source source, QWidget *parent)
    : QWidget(parent), m_source(std::move(source)), m_stack(new QVBoxLayout(this)),
      m_options(new QWidget), m_fileBox(new QWidget),
      m_pdf(new PlanFileOptionTile("assets/svgs/project/upload_file.svg", "Upload PDF")),
      m_image(new PlanFileOptionTile("assets/svgs/project/image.svg", "Upload Image")),
      m_fileIcon(new QLabel), m_fileName(new QLabel) {
  auto *deleteButton = new QToolButton;
  deleteButton->setAutoRaise(true);
  m_delete = deleteButton;
  ensureProjectSheetAssets();
  setObjectName("fileOptionView");
  m_stack->setContentsMargins(0, 0, 0, 0);
  m_stack->setSpacing(0);

  auto *options = new QVBoxLayout(m_options);
  options->setContentsMargins(0, 0, 0, 0);
  options->setSpacing(12);
  m_pdf->setObjectName("uploadPdfOption");
  m_image->setObjectName("uploadImageOption");
  options->addWidget(m_pdf);
  options->addWidget(m_image);
  connect(m_pdf, &PlanFileOptionTile::tapped, this, [this] {
    qCDebug(lcProjects).noquote() << "clicking on uploading PDF container";
    pick(PickerFileType::custom);
  });
  connect(m_image, &PlanFileOptionTile::tapped, this, [this] {
    qCDebug(lcProjects).noquote() << "clicking on uploading image container";
    pick(PickerFileType::image);
  });
  m_stack->addWidget(m_options);

  m_fileBox->setObjectName("pickedFileBox");
  m_fileBox->setAttribute(Qt::WA_StyledBackground);
  m_fileBox->setFixedHeight(67);
  // HexArgb keeps the 0.12 alpha in the colour's text, which a plain name() would drop. The id
  // selector keeps the border off the widgets inside the box.
  m_fileBox->setStyleSheet(
      QString("#pickedFileBox { border: 1px solid %1; border-radius: %2px; }")
          .arg(faded(AppTheme::current().onSurface, 0.12).name(QColor::HexArgb))
          .arg(kRadius));
  auto *row = new QHBoxLayout(m_fileBox);
  row->setContentsMargins(16, 10, 8, 12);
  row->setSpacing(12);
  // Its own size, so the box's layout never gives it less when it shows before a pixmap is set.
  m_fileIcon->setObjectName("pickedFileIcon");
  m_fileIcon->setFixedSize(28, 28);
  row->addWidget(m_fileIcon);
  m_fileName->setObjectName("pickedFileName");
  m_fileName->setFont(appFont(15, 500));
  // With its size hint ignored, a long file name cannot widen the sheet; the label gets the room
  // left in the row and the tool tip holds the whole name.
  m_fileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(m_fileName, 1);
  m_delete->setObjectName("deleteFileButton");
  m_delete->setAccessibleName("Remove file");
  m_delete->setIcon(QIcon(AppIcons::svg("assets/svgs/project/delete.svg", {22, 22})));
  m_delete->setIconSize({22, 22});
  m_delete->setCursor(Qt::PointingHandCursor);
  connect(m_delete, &QAbstractButton::clicked, this, [this] { m_source.clear(); });
  row->addWidget(m_delete);
  m_stack->addWidget(m_fileBox);
  // Needs every widget above, m_delete included, and shows the right part before the view first
  // appears.
  refresh();
}

// Asks for the hidden flag that refresh() sets, not isVisible(), which would be false for as long
// as the sheet around it is not on screen.
bool FileOptionView::showsOptions() const { return !m_options->isHidden(); }

// Checks the shown part first because the label keeps the last file's name after the file is
// cleared.
QString FileOptionView::shownFileName() const {
  return showsOptions() ? QString() : m_fileName->text();
}

void FileOptionView::pick(PickerFileType type) {
  if (QWidget *focused = QApplication::focusWidget())
    focused->clearFocus();
  m_source.pick(type);
}

void FileOptionView::refresh() {
  const FileProgress &state = m_source.state();
  // Only the shown part counts for the height.
  m_options->setVisible(!state.file);
  m_fileBox->setVisible(state.file.has_value());
  // The box is hidden now, so its old icon and name may stay until the next file replaces them.
  if (!state.file)
    return;
  const bool pdf = state.file->type == ProjectFileType::pdf;
  m_fileIcon->setPixmap(AppIcons::svg(
      pdf ? "assets/svgs/project/document.svg" : "assets/svgs/project/image.svg", {28, 28}));
  m_fileName->setText(state.file->name);
  m_fileName->setToolTip(state.file->name);
  // The file cannot be removed during its upload. Each view uses just one of the two ways, so the
  // button's other property is never touched here.
  const bool uploading = state.fileStage == FileStage::uploading;
  if (m_source.hideDeleteWhileUploading)
    m_delete->setVisible(!uploading);
  else
    m_delete->setEnabled(!uploading);
}

} // namespace tavrin
