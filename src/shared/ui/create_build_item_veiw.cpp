/*
 * Shows a name form with optional amounts and runs its submission. The constructor creates the
 * cost and markup fields when the options ask for them, so a null m_cost or m_markup means the
 * field is not shown. The button and the Return key in the name field both end in submitForm,
 * which checks the amounts, awaits the caller's callback and closes the modal when that completes.
 */
#include "shared/ui/create_build_item_veiw.h"

#include "app/model/unhandled_errors.h"
#include "app/ui/app_theme.h"
#include "app/ui/custom_text_field.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin {

namespace {
CustomTextField *amountField(const QString &label, std::optional<double> initial) {
  auto *field = new CustomTextField(label, QStringLiteral("enter amount"));
  field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  field->lineEdit()->setAccessibleName(label);
  if (initial)
    field->lineEdit()->setText(QString::number(*initial, 'f', 2));
  // An amount that does not read is shown and refused rather than saved as nothing.
  field->setValidator([](const QString &text) -> std::optional<QString> {
    // Empty text passes, as an amount may be left out; amountFrom then gives none for it.
    if (text.trimmed().isEmpty() || CreateBuildItemVeiw::amountFrom(text))
      return std::nullopt;
    return QStringLiteral("Enter a valid number");
  });
  return field;
}
} // namespace

std::optional<double> CreateBuildItemVeiw::amountFrom(const QString &text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

CreateBuildItemVeiw::CreateBuildItemVeiw(Options options, Submit submit, QWidget *parent)
    : QWidget(parent), m_submit(std::move(submit)),
      m_name(new CustomTextField(QStringLiteral("Name"), options.nameHint)),
      m_button(new PrimaryButton(options.buttonLabel)) {
  setAccessibleName(options.title);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto *content = new QWidget;
  scroll->setWidget(content);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(24, 20, 24, 24);
  column->setSpacing(14);

  auto *head = new QHBoxLayout;
  auto *title = new QLabel(options.title);
  title->setFont(appFont(18, 700));
  head->addWidget(title, 1);
  auto *close = new TavrinCircleIconButton(QStringLiteral("assets/svgs/shared/close.svg"),
                                           std::nullopt, 32);
  close->setAccessibleName(QStringLiteral("Close"));
  connect(close, &QAbstractButton::clicked, this, [this] { ModalOverlay::pop(this); });
  head->addWidget(close);
  column->addLayout(head);

  m_name->lineEdit()->setText(options.initialName);
  m_name->lineEdit()->setAccessibleName(QStringLiteral("Name"));
  column->addWidget(m_name);
  if (options.showCost) {
    m_cost = amountField(QStringLiteral("Cost"), options.initialCost);
    column->addWidget(m_cost);
  }
  if (options.showMarkup) {
    m_markup = amountField(QStringLiteral("Markup"), options.initialMarkup);
    column->addWidget(m_markup);
  }
  column->addWidget(m_button);
  column->addStretch();
  connect(m_button, &PrimaryButton::clicked, this,
          [this] { runDetached(submitForm(), QStringLiteral("Submitting a name form")); });
  // Return goes through the button's click, so both ways of submitting share one handler.
  connect(m_name->lineEdit(), &QLineEdit::returnPressed, m_button, &PrimaryButton::click);
}

QCoro::Task<void> CreateBuildItemVeiw::submitForm() {
  if (m_busy || !m_submit)
    co_return;
  // Both fields show their errors at once.
  const bool costReads = !m_cost || m_cost->validate();
  // Validated in a statement of its own: joined to the cost check by &&, it would be skipped when
  // the cost fails.
  const bool markupReads = !m_markup || m_markup->validate();
  if (!costReads || !markupReads)
    co_return;
  const Submit submit = m_submit; // the form may go while it runs
  Submission submission{m_name->text(), m_cost ? amountFrom(m_cost->text()) : std::nullopt,
                        m_markup ? amountFrom(m_markup->text()) : std::nullopt};
  // Set before the first suspension, so a second click or Return is dropped at the top.
  m_busy = true;
  m_button->setLoading(true);
  try {
    co_await m_tasks.guard(submit(std::move(submission)));
  } catch (const OwnerGone &) {
    // The form no longer exists here, so no member may be touched.
    throw;
  } catch (...) {
    // The form becomes usable again for another try, and the exception goes on to runDetached.
    m_busy = false;
    m_button->setLoading(false);
    throw;
  }
  m_busy = false;
  m_button->setLoading(false);
  ModalOverlay::pop(this);
}

} // namespace tavrin
