// The action button of the create-project and add-page sheets: a spinner with the progress
// label while the work's progress is unknown, a bar while it is known (also when full, until the
// work ends), else the label, enabled only once a file is picked.
#pragma once

#include "projects/model/file_sheets.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace tavrin {

class PrimaryButton;

class ProgressButton : public QWidget {
  Q_OBJECT
public:
  enum class Mode { idle, indeterminate, determinate };
  static constexpr int kHeight = 56;
  static constexpr int kDeterminateHeight = 64;
  static constexpr QRgb kTrackColor = 0xFFBABABA;

  explicit ProgressButton(const QString &label, QWidget *parent = nullptr);

  void setState(const FileProgress &state);
  Mode mode() const { return m_mode; }
  // The text it shows: the label, or the progress label while busy.
  QString text() const;
  PrimaryButton *button() const { return m_button; }

signals:
  void pressed();

private:
  QString m_label;
  Mode m_mode = Mode::idle;
  PrimaryButton *m_button;
  QWidget *m_busy;
  QLabel *m_busyLabel;
  QWidget *m_determinate;
  QLabel *m_determinateLabel;
  QProgressBar *m_bar;
};

} // namespace tavrin
