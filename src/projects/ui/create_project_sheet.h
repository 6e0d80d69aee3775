// The create-project sheet: name, description, measurement system, the plan file and the
// create button. It cannot be closed while a creation runs, shows the controller's errors as
// snackbars and closes when the project is created.
#pragma once

#include "domain/measurement_enums.h"

#include <QWidget>

namespace tavrin {

class CreateProjectController;
class CustomTextField;
class FileOptionView;
class MeasurementOptionChip;
class ProgressButton;
class TavrinCircleIconButton;

class CreateProjectSheetView : public QWidget {
  Q_OBJECT
public:
  // `preferredSystem`: the user's, selected while the controller has none.
  CreateProjectSheetView(CreateProjectController &controller, MeasurementSystem preferredSystem,
                         QWidget *parent = nullptr);

  CustomTextField *nameField() const { return m_name; }
  CustomTextField *descriptionField() const { return m_description; }
  MeasurementOptionChip *systemChip(MeasurementSystem system) const;
  FileOptionView *fileOptions() const { return m_fileOptions; }
  ProgressButton *createButton() const { return m_create; }
  TavrinCircleIconButton *closeButton() const { return m_close; }

protected:
  void mousePressEvent(QMouseEvent *event) override;

private:
  void showSystem();

  CreateProjectController &m_controller;
  MeasurementSystem m_preferredSystem;
  CustomTextField *m_name;
  CustomTextField *m_description;
  MeasurementOptionChip *m_imperial;
  MeasurementOptionChip *m_metric;
  FileOptionView *m_fileOptions;
  ProgressButton *m_create;
  TavrinCircleIconButton *m_close;
};

// Opens the sheet over `context`'s window: a bottom sheet without dragging on phones, else a
// dialog.
void showCreateProjectSheet(QWidget *context, CreateProjectController &controller,
                            MeasurementSystem preferredSystem);

} // namespace tavrin
