/*
 * Lays out the form once and ties it to the controller, which holds what was entered. The fields
 * are filled from the controller's state during construction and from then on only send edits to
 * it. A press on a measurement chip changes no chip directly: it sets the system in the
 * controller, and showSystem() marks the chips from the state. The file part and the create button
 * are wired through FileOptionView and bindFileSheet(), shared with other code.
 */
#include "projects/ui/create_project_sheet.h"

#include "accounts/ui/account_context.h"
#include "accounts/ui/account_widgets.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/app_theme.h"
#include "app/ui/custom_text_field.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "projects/model/file_sheets.h"
#include "projects/ui/file_option_view.h"
#include "projects/ui/progress_button.h"
#include "projects/ui/project_sheet_support.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tavrin {

// Keeps the controller by reference, so it has to outlive the sheet. Both chips start unselected,
// and showSystem() marks one.
CreateProjectSheetView::CreateProjectSheetView(CreateProjectController &controller,
                                               MeasurementSystem preferredSystem, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_preferredSystem(preferredSystem),
      m_name(new CustomTextField("Name", "title of your project")),
      m_description(new CustomTextField("Description", "a short description of your project")),
      m_imperial(new MeasurementOptionChip(
          "Imperial System", false,
          [this] { m_controller.setMeasurementSystem(MeasurementSystem::imperial); })),
      m_metric(new MeasurementOptionChip(
          "Metric System", false,
          [this] { m_controller.setMeasurementSystem(MeasurementSystem::metric); })),
      m_fileOptions(new FileOptionView(controller)),
      m_create(new ProgressButton("Create Project")) {
  setObjectName("createProjectSheet");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 24);
  column->setSpacing(0);
  const SheetHeader header = makeSheetHeader(this, "Create Project");
  m_close = header.close;
  column->addLayout(header.row);
  column->addSpacing(20);

  const CreateProjectState &state = controller.state();
  m_name->lineEdit()->setText(state.name);
  m_name->setObjectName("projectNameField");
  // textEdited reports only typing, not setText(), so filling the field above does not come back
  // to the controller as an edit.
  connect(m_name->lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString &text) { m_controller.updateName(text); });
  column->addWidget(m_name);
  column->addSpacing(16);
  m_description->lineEdit()->setText(state.description);
  m_description->setObjectName("projectDescriptionField");
  connect(m_description->lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString &text) { m_controller.updateDescription(text); });
  column->addWidget(m_description);
  column->addSpacing(16);

  column->addWidget(textLabel("Measurement System", 14, 600));
  column->addSpacing(12);
  auto *systems = new QHBoxLayout;
  systems->setSpacing(12);
  systems->addWidget(m_imperial, 1);
  systems->addWidget(m_metric, 1);
  column->addLayout(systems);
  column->addSpacing(24);

  auto *fileHeading = new QHBoxLayout;
  fileHeading->setSpacing(6);
  fileHeading->addWidget(textLabel("File", 14, 600));
  auto *required = textLabel("REQUIRED", 11, 600, "requiredLabel");
  followTextColor(required, &AppTheme::secondaryText);
  fileHeading->addWidget(required);
  fileHeading->addStretch(1);
  column->addLayout(fileHeading);
  column->addSpacing(10);
  column->addWidget(m_fileOptions);
  column->addSpacing(32);
  column->addWidget(m_create);
  // Typing ends before the creation starts. The task runs detached, so the slot returns at once
  // and the outcome is seen through the controller.
  connect(m_create, &ProgressButton::pressed, this, [this] {
    if (QWidget *focused = QApplication::focusWidget())
      focused->clearFocus();
    runDetached(m_controller.createProject(), "Creating a project");
  });

  // Comes last because the buttons and chips it works with must exist by now.
  bindFileSheet(this, controller, m_create, m_close, [this] { showSystem(); });
}

MeasurementOptionChip *CreateProjectSheetView::systemChip(MeasurementSystem system) const {
  return system == MeasurementSystem::metric ? m_metric : m_imperial;
}

// A press that reaches the sheet's own surface ends typing in one of its fields. Focus held
// outside the sheet is left alone.
void CreateProjectSheetView::mousePressEvent(QMouseEvent *event) {
  if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
    focused->clearFocus();
  QWidget::mousePressEvent(event);
}

// The preference is only a fallback for display and is not written to the controller: with no
// system in the state and metric preferred, the metric chip is marked while the state stays empty.
void CreateProjectSheetView::showSystem() {
  const MeasurementSystem system =
      m_controller.state().measurementSystem.value_or(m_preferredSystem);
  m_imperial->setSelected(system == MeasurementSystem::imperial);
  m_metric->setSelected(system == MeasurementSystem::metric);
}

void showCreateProjectSheet(QWidget *context, CreateProjectController &controller,
                            MeasurementSystem preferredSystem) {
  ModalOptions options;
  options.enableDrag = false;
  options.isScrollControlled = true;
  openScrollingSheet(context, new CreateProjectSheetView(controller, preferredSystem), options);
}

} // namespace tavrin
