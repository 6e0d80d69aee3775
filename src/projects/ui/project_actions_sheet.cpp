/*
 * Builds a project's actions sheet and its edit form, and sends edits, status changes and deletes
 * to the session's ProjectLocalController. The sheet's tiles follow the controller's loading
 * state, while the form keeps its own saving flag. Status changes and saves are static coroutines
 * that hold their view in a QPointer and take the rest as arguments, so they can finish after the
 * view has gone. A delete runs straight through behind a blocking spinner. Success closes the view
 * that started the work; failure leaves it open.
 */
#include "projects/ui/project_actions_sheet.h"

#include "accounts/ui/account_widgets.h"
#include "app/model/layout_spec.h"
#include "app/model/snackbar_service.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/custom_text_field.h"
#include "app/ui/primary_button.h"
#include "app/ui/settings_option_tile.h"
#include "projects/model/error_text.h"
#include "projects/model/project_local_controller.h"
#include "projects/model/projects_session.h"
#include "projects/ui/projects_screen_context.h"
#include "shared/ui/sheet_support.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {
namespace {

// A header row: a picture, a title and the close button that pops the modal around `owner`
// unless `canClose` says no.
QWidget *sheetHeader(QWidget *owner, const QString &title, const QString &iconAsset, QFont font,
                     std::function<bool()> canClose = {}) {
  auto *header = new QWidget;
  auto *row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  if (!iconAsset.isEmpty()) {
    auto *icon = new QLabel;
    followTheme(icon, [icon, iconAsset] {
      icon->setPixmap(AppIcons::svg(iconAsset, QSize(24, 24), AppTheme::current().onSurface));
    });
    row->addWidget(icon);
  }
  auto *label = new QLabel(title);
  label->setObjectName("sheetTitle");
  label->setFont(font);
  row->addWidget(label, 1);
  auto *close = new TavrinCircleIconButton("assets/svgs/shared/close.svg", {}, 32);
  close->setObjectName("closeButton");
  close->setAccessibleName("Close");
  // `owner` is the connection's context, so a click after its destruction calls nothing.
  // `canClose` is asked at each click, not when the header is built. An empty one is tested first,
  // since calling an empty std::function throws.
  QObject::connect(close, &QAbstractButton::clicked, owner, [owner, canClose] {
    if (!canClose || canClose())
      ModalOverlay::pop(owner);
  });
  row->addWidget(close);
  return header;
}

// The tiles on one card.
QWidget *tileCard(std::initializer_list<QWidget *> tiles) {
  auto *card = new QWidget;
  auto *column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  for (QWidget *tile : tiles)
    column->addWidget(tile);
  return card;
}

} // namespace

// Names the status a tap leads to, not the present one: a completed project reads "Mark Project as
// Ongoing". The choice must match the flip in updateStatus.
QString statusActionLabel(ProjectStatus status) {
  return status == ProjectStatus::completed ? QStringLiteral("Mark Project as Ongoing")
                                            : QStringLiteral("Mark Project as Complete");
}

ProjectActionsSheet::ProjectActionsSheet(const ProjectsScreenContext &context, Project project,
                                         QWidget *parent)
    : QWidget(parent), m_context(context), m_project(std::move(project)) {
  ensureProjectsScreenAssets();
  setObjectName("projectActionsSheet");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  column->addWidget(
      sheetHeader(this, m_project.name, "assets/svgs/project/document.svg", appFont(18, 700)));
  m_edit = new SettingsOptionTile("assets/svgs/project/edit.svg", "Edit Project", nullptr, [this] {
    ModalOptions options = projectModalOptions();
    options.borderRadius = ScreenScale(layoutAround(this)).toLogicalRadius(36);
    openEditProject(this, m_context, m_project, options);
  });
  m_status = new SettingsOptionTile("assets/svgs/shared/check_outline.svg",
                                    statusActionLabel(m_project.status), nullptr,
                                    [this] { toggleStatus(); });
  m_delete = new SettingsOptionTile("assets/svgs/project/delete.svg", "Delete Project", nullptr,
                                    [this] { startDeleteFlow(); });
  column->addWidget(tileCard({m_edit, m_status}));
  column->addWidget(tileCard({m_delete}));
  connect(&m_context.session.controller(), &ProjectLocalController::stateChanged, this,
          &ProjectActionsSheet::refreshEnabled);
  // The signal reports only later changes, so the tiles are set once here in case the controller
  // is already loading.
  refreshEnabled();
}

// Turns all three tiles off while the controller loads, whoever started that work, so no second
// action begins from here in the meantime.
void ProjectActionsSheet::refreshEnabled() {
  const bool idle = !m_context.session.controller().state().isLoading;
  for (SettingsOptionTile *tile : {m_edit, m_status, m_delete})
    tile->setEnabled(idle);
}

// Static, because the sheet can be destroyed during the wait and members would go with it; `sheet`
// is tested after the wait instead. The controller and the snackbar service are references and
// must outlive the call.
QCoro::Task<void> ProjectActionsSheet::updateStatus(QPointer<ProjectActionsSheet> sheet,
                                                    ProjectLocalController &controller,
                                                    SnackbarService &snackbar, Project project) {
  // Worked out before `project` is moved into the call below. Completed becomes ongoing, and any
  // other status becomes completed.
  const ProjectStatus status = project.status == ProjectStatus::completed
                                   ? ProjectStatus::ongoing
                                   : ProjectStatus::completed;
  try {
    co_await controller.updateProjectStatus(std::move(project), status);
  } catch (...) {
    // std::current_exception() holds the error only while it is being handled, so its text is
    // taken inside this block. The message is shown only if the sheet is still there.
    if (sheet)
      snackbar.show("Error updating status: " + errorTextOf(std::current_exception()));
    co_return;
  }
  if (sheet)
    ModalOverlay::pop(sheet);
}

void ProjectActionsSheet::toggleStatus() {
  // The project is copied in, so m_project and the tile's label keep the old status; a success
  // closes the sheet. The task runs on after its returned object is dropped.
  updateStatus(this, m_context.session.controller(), m_context.snackbar, m_project);
}

void ProjectActionsSheet::startDeleteFlow() {
  const ConfirmationDialog::Content content{
      "assets/svgs/delete_fill.svg", "Delete Project",
      "This project will be removed, this action cannot be reversed.", "Yes, Delete",
      "No, Go back"};
  // The buttons reach the dialog through the holder, filled once it exists.
  auto holder = std::make_shared<QPointer<QWidget>>();
  auto *confirmed = new ConfirmationDialog(
      content, [this, holder] { performDelete(*holder); },
      [holder] { ModalOverlay::pop(*holder); });
  *holder = confirmed;
  // A phone gets an adaptive modal with the inset removed and its corner radius scaled from 36.
  // Other form factors get a dialog with the project options as they are.
  const bool phone = layoutAround(this).formFactor == DeviceFormFactor::phone;
  ModalOptions options = projectModalOptions();
  if (phone) {
    options.insetPadding.reset();
    options.borderRadius = ScreenScale(layoutAround(this)).toLogicalRadius(36);
    Methods::openAdaptiveModal(this, confirmed, options);
  } else {
    Methods::showDialogView(this, confirmed, options);
  }
}

// Runs once the user has confirmed. The confirmation goes first, so that the spinner is not put
// over it, and the spinner goes before either outcome is shown.
void ProjectActionsSheet::performDelete(QWidget *confirmation) {
  ModalOverlay::pop(confirmation);
  QPointer<QWidget> progress = showBlockingProgress(this);
  try {
    m_context.session.controller().deleteProject(m_project);
  } catch (...) {
    const QString error = errorTextOf(std::current_exception());
    // Only the spinner is popped: the actions sheet stays open, so the delete can be tried again.
    ModalOverlay::pop(progress);
    m_context.snackbar.show("Error deleting project: " + error);
    return;
  }
  ModalOverlay::pop(progress);
  ModalOverlay::pop(this);
  m_context.snackbar.show("Project deleted successfully.");
}

EditProjectView::EditProjectView(const ProjectsScreenContext &context, Project project,
                                 QWidget *parent)
    : QWidget(parent), m_context(context), m_project(std::move(project)),
      m_name(new CustomTextField("Name", "Enter project name")),
      m_description(new CustomTextField("Description", "Enter project description")),
      m_update(new PrimaryButton("Update Project")), m_selectedSystem(m_project.measurementSystem) {
  setObjectName("editProjectView");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 28, 20, 20);
  column->setSpacing(16);
  // The close button asks for m_saving at the click, so it does nothing while a save runs.
  column->addWidget(
      sheetHeader(this, "Edit Project", {}, appFont(22, 700), [this] { return !m_saving; }));
  m_name->lineEdit()->setText(m_project.name);
  m_description->lineEdit()->setText(m_project.description);
  column->addWidget(m_name);
  column->addWidget(m_description);
  auto *systemLabel = new QLabel("Measurement System");
  systemLabel->setFont(appFont(14, 600));
  column->addWidget(systemLabel);
  auto *chips = new QHBoxLayout;
  chips->setSpacing(12);
  // Both chips start unselected; selectSystem marks the right one at the end of the constructor.
  m_imperial = new MeasurementOptionChip("Imperial System", false,
                                         [this] { selectSystem(MeasurementSystem::imperial); });
  m_metric = new MeasurementOptionChip("Metric System", false,
                                       [this] { selectSystem(MeasurementSystem::metric); });
  chips->addWidget(m_imperial, 1);
  chips->addWidget(m_metric, 1);
  column->addLayout(chips);
  column->addSpacing(8);
  m_update->setObjectName("updateProjectButton");
  connect(m_update, &QPushButton::clicked, this, &EditProjectView::onSave);
  column->addWidget(m_update);
  // Passes the project's own system through the same path as a tap. It must come after both chips
  // exist, since it sets the two of them.
  selectSystem(m_selectedSystem);
}

void openEditProject(QWidget *context, const ProjectsScreenContext &screen, const Project &project,
                     ModalOptions options) {
  openScrollingSheet(context, new EditProjectView(screen, project), std::move(options));
}

// Both chips are set from the one value, so they cannot both be selected. The choice stays in the
// form until onSave passes it on.
void EditProjectView::selectSystem(MeasurementSystem system) {
  m_selectedSystem = system;
  m_imperial->setSelected(system == MeasurementSystem::imperial);
  m_metric->setSelected(system == MeasurementSystem::metric);
}

// Closes the other way out during a save: the header button checks the flag, and a tap on the
// barrier is switched off here. The overlay is null when the view is not inside a modal.
void EditProjectView::setSaving(bool saving) {
  m_saving = saving;
  m_update->setLoading(saving);
  if (ModalOverlay *overlay = ModalOverlay::of(this))
    overlay->setBarrierDismissible(!saving);
}

// The texts and the project are taken by value because they must last across the wait, when the
// form and its fields may be gone.
QCoro::Task<void> EditProjectView::save(QPointer<EditProjectView> view,
                                        ProjectLocalController &controller, QString name,
                                        QString description, MeasurementSystem system,
                                        Project project) {
  try {
    co_await controller.updateProjectName(name, description, system, std::move(project));
  } catch (...) {
    // The controller has reported it; the form stays open.
    if (view)
      view->setSaving(false);
    co_return;
  }
  // The save has succeeded even if the form has gone; there is just nothing left to close.
  if (!view)
    co_return;
  // Comes before the pop, because setSaving finds the overlay through the view, which must still
  // be inside it.
  view->setSaving(false);
  ModalOverlay::pop(view);
}

void EditProjectView::onSave() {
  if (m_saving)
    return;
  // Must come before save(): the coroutine starts at once and can end without ever waiting. Its
  // setSaving(false) would then run first, and a later setSaving(true) would leave the form
  // locked.
  setSaving(true);
  save(this, m_context.session.controller(), m_name->text().trimmed(),
       m_description->text().trimmed(), m_selectedSystem, m_project);
}

} // namespace tavrin
