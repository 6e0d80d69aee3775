// The plan-file chooser of the create-project and add-page sheets: two dashed options, "Upload
// PDF" and "Upload Image", whenever no file is picked (also after a failed pick), else the
// picked file's box with a delete button.
#pragma once

#include "projects/model/file_sheets.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace tavrin {

// One dashed, rounded option: an SVG picture, a label and a chevron.
class PlanFileOptionTile : public QWidget {
  Q_OBJECT
public:
  PlanFileOptionTile(const QString &iconAsset, const QString &label, QWidget *parent = nullptr);
  QSize sizeHint() const override;

signals:
  void tapped();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  QString m_iconAsset;
  QString m_label;
};

class FileOptionView : public QWidget {
  Q_OBJECT
public:
  explicit FileOptionView(CreateProjectController &controller, QWidget *parent = nullptr);

  bool showsOptions() const;
  PlanFileOptionTile *pdfOption() const { return m_pdf; }
  PlanFileOptionTile *imageOption() const { return m_image; }
  QAbstractButton *deleteButton() const { return m_delete; }
  QString shownFileName() const;

protected:
  struct Source {
    std::function<const FileProgress &()> state;
    std::function<void(PickerFileType)> pick;
    std::function<void()> clear;
    bool hideDeleteWhileUploading = false; // else the delete button is disabled
  };
  FileOptionView(Source source, QWidget *parent);

public slots:
  void refresh();

private:
  void pick(PickerFileType type);

  Source m_source;
  QVBoxLayout *m_stack;
  QWidget *m_options;
  QWidget *m_fileBox;
  PlanFileOptionTile *m_pdf;
  PlanFileOptionTile *m_image;
  QLabel *m_fileIcon;
  QLabel *m_fileName;
  QAbstractButton *m_delete;
};

// The chooser on the add-page state; the delete button is hidden while the file uploads.
class AddPageFileOptionView : public FileOptionView {
  Q_OBJECT
public:
  explicit AddPageFileOptionView(AddPageController &controller, QWidget *parent = nullptr);
};

} // namespace tavrin
