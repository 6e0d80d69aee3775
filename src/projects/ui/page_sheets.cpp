/*
 * Builds the sheets that work on a project's pages and runs the renaming, deleting and clearing
 * behind them. The show functions build a view and hand it to a modal; deleting and clearing first
 * put a confirmation over the calling widget and act only from its confirm callback. Renaming and
 * clearing are coroutines, while a delete runs straight through. A sheet or window can go away
 * while a modal is up or a coroutine waits, so widgets are held in QPointers and tested before
 * use. Controllers and the canvas are plain references and must outlive the work.
 */
#include "projects/ui/page_sheets.h"

#include "accounts/ui/account_context.h"
#include "app/model/layout_spec.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/custom_text_field.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "app/ui/settings_option_tile.h"
#include "projects/model/file_sheets.h"
#include "projects/model/open_page_ports.h"
#include "projects/model/project_local_controller.h"
#include "projects/model/projects_log.h"
#include "projects/ui/file_option_view.h"
#include "projects/ui/progress_button.h"
#include "projects/ui/project_sheet_support.h"
#include "shared/ui/text_widgets.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace tavrin {

namespace {

// Shared by the sheets and confirmations here. Each call returns a fresh value, so showAddNewPage
// can change its own copy without touching the others.
ModalOptions sheetOptions() {
  ModalOptions options;
  options.isScrollControlled = true;
  options.borderRadius = ModalOverlay::kSheetRadius;
  return options;
}

// A flat rounded card holding one tile.
QWidget *tileCard(SettingsOptionTile *tile) {
  auto *card = new QWidget;
  card->setObjectName("tileCard");
  card->setAttribute(Qt::WA_StyledBackground);
  // The id selector keeps the background and radius on the card; a bare declaration would also
  // apply to the tile inside. HexArgb keeps the fill's alpha, which plain name() would drop.
  card->setStyleSheet(QString("#tileCard { background: %1; border-radius: 14px; }")
                          .arg(AppTheme::current().fieldFill.name(QColor::HexArgb)));
  auto *layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tile);
  return card;
}

// Shows the confirmation over `context`; confirming closes it and runs `confirmed`.
void confirmThen(QWidget *context, const ConfirmationDialog::Content &content,
                 std::function<void()> confirmed) {
  // Both callbacks go into the dialog's constructor, before there is a pointer to the dialog, so
  // they share a holder that is filled right after. The QPointer in it turns null if the dialog is
  // destroyed first.
  auto shown = std::make_shared<QPointer<ConfirmationDialog>>();
  auto *dialog = new ConfirmationDialog(
      content,
      [shown, confirmed = std::move(confirmed)] {
        // Popped first, so that what `confirmed` puts up, such as the blocking spinner, does not
        // open over a dialog that has already been answered.
        ModalOverlay::pop(*shown);
        confirmed();
      },
      [shown] { ModalOverlay::pop(*shown); });
  *shown = dialog;
  Methods::openAdaptiveModal(context, dialog, sheetOptions());
}

// `page` is taken by value because the coroutine can outlive the caller's argument. `canvas` stays
// a reference and must live until the clear has ended.
QCoro::Task<void> clearMeasurements(QPointer<QWidget> window, OpenPageCanvas &canvas,
                                    ProjectPage page) {
  const QPointer<QWidget> spinner = showBlockingProgress(window);
  try {
    co_await canvas.clearMeasurementsFromOutside(page);
  } catch (const std::exception &error) {
    // After a std::exception control still reaches the pop below, just as after a success, so the
    // spinner does not stay up. The message needs a living window; the pop runs either way.
    if (window)
      Methods::showSnackbar(window,
                            "Error clearing measurements: " + QString::fromUtf8(error.what()));
  }
  ModalOverlay::pop(spinner);
}

} // namespace

AddNewPageView::AddNewPageView(AddPageController &controller, Project project, QWidget *parent)
    : QWidget(parent), m_fileOptions(new AddPageFileOptionView(controller)),
      m_add(new ProgressButton("Add Page")) {
  setObjectName("addNewPageView");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(0);
  const SheetHeader header = makeSheetHeader(this, "Add New Page");
  m_close = header.close;
  column->addLayout(header.row);
  column->addSpacing(20);
  column->addWidget(m_fileOptions);
  column->addSpacing(32);
  column->addWidget(m_add);
  // The project is captured by value, as it was when the sheet was built. ProgressButton emits
  // this signal only in its idle mode, so a click while it shows progress starts no second add.
  connect(m_add, &ProgressButton::pressed, this,
          [&controller, project] { runDetached(controller.addPage(project), "Adding a page"); });
  // Before the sheet closes, while it still finds its window's snackbar host.
  connect(&controller, &AddPageController::finished, this,
          [this](int pagesAdded) { Methods::showSnackbar(this, pagesAddedMessage(pagesAdded)); });
  // Stays after the connect above: slots of one signal run in the order they were connected, so
  // whatever this binds to `finished` comes after the snackbar.
  bindFileSheet(this, controller, m_add, m_close);
}

void AddNewPageView::showEvent(QShowEvent *event) {
  // Room under the button except on desktops, known once the sheet is in its window.
  const bool desktop = layoutAround(this).formFactor == DeviceFormFactor::desktop;
  // Replaces the constructor's margins: the bottom one stays 20 on a desktop and becomes 52 on the
  // other form factors.
  layout()->setContentsMargins(20, 20, 20, desktop ? 20 : 52);
  QWidget::showEvent(event);
}

EditPageView::EditPageView(ProjectLocalController &controller, ProjectPage page, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_page(std::move(page)),
      m_name(new CustomTextField("Name", "Enter project name")),
      m_update(new PrimaryButton("Update Page")) {
  setObjectName("editPageView");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 28, 20, 32);
  column->setSpacing(0);
  const SheetHeader header = makeSheetHeader(this, "Edit Page");
  m_close = header.close;
  column->addLayout(header.row);
  column->addSpacing(22);
  m_name->setObjectName("pageNameField");
  m_name->lineEdit()->setText(m_page.name);
  column->addWidget(m_name);
  column->addSpacing(72);
  m_update->setObjectName("updatePageButton");
  m_update->setFixedHeight(56);
  column->addWidget(m_update);
  // Gives the button its idle colour. It must follow the header, because it uses m_close, which is
  // assigned in this body and not in the initialiser list.
  setSaving(false);
  closeWithOwner(this, &controller);
  // The guard asks for m_saving at the moment of closing, so the sheet is held open only between
  // setSaving(true) and setSaving(false).
  new PopGuard(this, [this] { return m_saving; });
  connect(m_update, &QPushButton::clicked, this, [this] {
    if (m_saving)
      return;
    setSaving(true);
    // The lambda captures nothing on purpose: captures live in the lambda object, which is gone
    // once this handler returns, while parameters are copied into the coroutine's frame and last
    // across the wait.
    auto save = [](QPointer<EditPageView> view, ProjectLocalController &controller, QString name,
                   ProjectPage page) -> QCoro::Task<void> {
      QString failure;
      try {
        co_await controller.updateProjectPageName(name, page);
      } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
        qCWarning(lcProjects).noquote() << "Renaming a page failed: " + failure;
      }
      // The view can be gone after the wait. By then the rename has been done or its failure
      // logged, so nothing is left to do.
      if (!view)
        co_return;
      // Saving ends either way; a failed rename leaves the sheet open and says why.
      view->setSaving(false);
      if (failure.isEmpty()) {
        // Only the coroutine's copy takes the new name; listeners get this copy, and m_page keeps
        // the old name.
        page.name = name;
        // Emitted before the pop, while the view and its connections are still there. The saving
        // flag is already down, otherwise the PopGuard would refuse the pop.
        emit view->renamed(page);
        ModalOverlay::pop(view);
      } else
        Methods::showSnackbar(view, failure);
    };
    // Outer blanks are cut, so "  Plan A " is saved, and reported by `renamed`, as "Plan A".
    save(this, m_controller, m_name->text().trimmed(), m_page);
  });
}

// The one place that changes the flag, the button's look and the close button, so they stay in
// step.
void EditPageView::setSaving(bool saving) {
  m_saving = saving;
  m_update->setLoading(saving);
  m_update->setColors(QColor::fromRgba(saving ? kSavingColor : kButtonColor), QColor(Qt::white));
  m_close->setEnabled(!saving);
}

PageActionsSheet::PageActionsSheet(ProjectLocalController &controller, ProjectPage page,
                                   QWidget *parent)
    : QWidget(parent), m_page(std::move(page)) {
  ensureProjectSheetAssets();
  setObjectName("pageActionsSheet");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 28, 20, 28);
  column->setSpacing(0);
  const SheetHeader header =
      makeSheetHeader(this, m_page.name, 36, "assets/svgs/project/document.svg");
  m_title = header.title;
  column->addLayout(header.row);
  column->addSpacing(28);

  m_edit = new SettingsOptionTile(
      "assets/svgs/project/edit.svg", "Edit Page", nullptr, [this, &controller] {
        EditPageView *edit = showEditPageSheet(this, controller, m_page);
        // Keeps m_page current: both tiles read it when tapped, so a second edit or a delete after
        // a rename works with the new name. With `this` as context the connection ends when this
        // sheet does.
        connect(edit, &EditPageView::renamed, this, [this](const ProjectPage &renamed) {
          m_page = renamed;
          m_title->setText(renamed.name);
        });
      });
  m_edit->setObjectName("editPageTile");
  column->addWidget(tileCard(m_edit));
  column->addSpacing(48);
  m_delete =
      new SettingsOptionTile("assets/svgs/project/delete.svg", "Delete Page", nullptr,
                             [this, &controller] { showDeletePageFlow(this, controller, m_page); });
  m_delete->setObjectName("deletePageTile");
  column->addWidget(tileCard(m_delete));
  closeWithOwner(this, &controller);
  auto busy = [this, &controller] { m_delete->setEnabled(!controller.state().isLoading); };
  connect(&controller, &ProjectLocalController::stateChanged, this, busy);
  // The signal tells only of later changes, so the tile is set once here in case the controller is
  // already working.
  busy();
}

void showDeletePageFlow(QWidget *context, ProjectLocalController &controller,
                        const ProjectPage &page) {
  const ConfirmationDialog::Content content{"assets/svgs/delete_fill.svg", "Delete Page",
                                            "This page will be removed, this action\n"
                                            "cannot be reversed.",
                                            "Delete", "Cancel"};
  // Two guarded pointers, because they end differently: the sheet is closed after a success, while
  // the window carries the spinner and then the snackbar once the sheet has gone.
  QPointer<QWidget> sheet = context;
  QPointer<QWidget> window = context->window();
  confirmThen(context, content, [sheet, window, &controller, page] {
    if (!window)
      return;
    // The spinner blocks the window while the page goes.
    const QPointer<QWidget> spinner = showBlockingProgress(window);
    QString failure;
    try {
      controller.deleteProjectPage(page);
    } catch (const std::exception &error) {
      failure = QString::fromUtf8(error.what());
    }
    ModalOverlay::pop(spinner);
    // Tests for null and not for empty: an exception whose what() is "" gives an empty but
    // non-null string, and so still counts as a failure. The sheet then stays open for another
    // try.
    if (!failure.isNull()) {
      Methods::showSnackbar(window, "Error deleting page: " + failure);
      return;
    }
    if (sheet)
      ModalOverlay::pop(sheet);
    Methods::showSnackbar(window, "Page deleted successfully.");
  });
}

void showClearMeasurement(QWidget *context, OpenPageCanvas &canvas, const ProjectPage &page) {
  const ConfirmationDialog::Content content{
      "assets/svgs/canvas/measure_area.svg", "Clear Measurements",
      "This will clear all measurements of this page.", "Clear", "Cancel"};
  QPointer<QWidget> window = context->window();
  confirmThen(context, content, [window, &canvas, page] {
    // A QCoro task starts at once and runs on after its returned object is dropped, so nothing is
    // kept here.
    if (window)
      clearMeasurements(window, canvas, page);
  });
}

// Returns the view so that the caller can connect to `renamed`, as PageActionsSheet does.
EditPageView *showEditPageSheet(QWidget *context, ProjectLocalController &controller,
                                const ProjectPage &page) {
  auto *edit = new EditPageView(controller, page);
  openScrollingSheet(context, edit, sheetOptions());
  return edit;
}

void showAddNewPage(QWidget *context, AddPageController &controller, const Project &project) {
  ModalOptions options = sheetOptions();
  options.enableDrag = false;
  openScrollingSheet(context, new AddNewPageView(controller, project), options);
}

void showPageActions(QWidget *context, ProjectLocalController &controller,
                     const ProjectPage &page) {
  Methods::openAdaptiveModal(context, new PageActionsSheet(controller, page), sheetOptions());
}

} // namespace tavrin
