// Shown in place of the application while its local data cannot be used: what happened in
// words, what the user can do and, for a damaged file, the Repair button.
#pragma once

#include "storage/local_data_problem.h"

#include <QWidget>

class QLabel;

namespace tavrin {

class PrimaryButton;

class LocalDataProblemView : public QWidget {
  Q_OBJECT
public:
  explicit LocalDataProblemView(LocalDataProblem problem, QWidget *parent = nullptr);

  QString message() const;
  // Null unless the file is damaged.
  PrimaryButton *repairButton() const { return m_repair; }
  // A repair under way shows on the button; one that failed says why and may be tried again.
  void setRepairing(bool repairing);
  void showRepairFailure(const QString &reason);

signals:
  void repairRequested();

private:
  void setMessage(const QString &text);

  QLabel *m_message;
  PrimaryButton *m_repair = nullptr;
};

} // namespace tavrin
