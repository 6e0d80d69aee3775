/*
 * Centres a message, with a Repair button for a damaged file, between two stretches. A click only
 * emits repairRequested; the progress and the outcome come back through setRepairing and
 * showRepairFailure.
 */
#include "app/ui/local_data_problem_view.h"

#include "app/model/local_data_problem_text.h"
#include "app/ui/primary_button.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// Fixes the label's width and is the width its height is measured for; the button takes half, 240.
constexpr int kTextWidth = 480;

} // namespace

LocalDataProblemView::LocalDataProblemView(LocalDataProblem problem, QWidget *parent)
    : QWidget(parent) {
  setAccessibleName("Local data problem");
  auto *layout = new QVBoxLayout(this);
  layout->addStretch();
  m_message = new QLabel(this);
  m_message->setWordWrap(true);
  m_message->setAlignment(Qt::AlignCenter);
  m_message->setFixedWidth(kTextWidth);
  setMessage(localDataProblemText(problem));
  layout->addWidget(m_message, 0, Qt::AlignHCenter);
  if (problem == LocalDataProblem::damaged) {
    m_repair = new PrimaryButton("Repair", this);
    m_repair->setAccessibleName("Repair");
    m_repair->setFixedWidth(kTextWidth / 2);
    connect(m_repair, &QPushButton::clicked, this, [this] {
      // Clicks during a repair are dropped, so it is not requested twice.
      if (!m_repair->isLoading())
        emit repairRequested();
    });
    layout->addSpacing(16);
    layout->addWidget(m_repair, 0, Qt::AlignHCenter);
  }
  layout->addStretch();
}

QString LocalDataProblemView::message() const { return m_message->text(); }

void LocalDataProblemView::setRepairing(bool repairing) {
  // Other problems have no button, and the call then does nothing.
  if (m_repair)
    m_repair->setLoading(repairing);
}

void LocalDataProblemView::showRepairFailure(const QString &reason) {
  setRepairing(false);
  // Built from the base text each time, so a second failure replaces the first reason instead of
  // adding to it.
  setMessage(localDataProblemText(LocalDataProblem::damaged) + "\n\n" + reason);
}

void LocalDataProblemView::setMessage(const QString &text) {
  m_message->setText(text);
  m_message->setAccessibleName(text);
  // A centred label of fixed width is not given the height its wrapped lines need.
  m_message->setFixedHeight(m_message->heightForWidth(kTextWidth));
}

} // namespace tavrin
