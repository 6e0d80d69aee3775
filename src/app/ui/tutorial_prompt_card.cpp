/*
 * Lays out a card with a title, a close button, a paragraph and two action buttons, and paints the
 * rounded background behind them. The constructor builds the widgets and ties each button to its
 * callback. Afterwards every resize decides anew whether the two action buttons share a row or
 * stack, reading the margins and spacing from the layouts themselves, so those numbers can change
 * in the constructor alone.
 */
#include "app/ui/tutorial_prompt_card.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/primary_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

TutorialPromptCard::TutorialPromptCard(Callbacks callbacks, QWidget *parent) : QWidget(parent) {
  setObjectName("tutorialPromptCard");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 16, 20);
  column->setSpacing(10);
  auto *header = new QHBoxLayout;
  auto *title = new QLabel("Watch Tavrin tutorial");
  title->setObjectName("promptTitle");
  title->setFont(appFont(18, 700));
  header->addWidget(title, 1);
  QToolButton *close = makeCloseButton();
  header->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(header);
  auto *text = new QLabel("<p style=\"line-height: 135%\">The Tavrin team created a tutorial to "
                          "guide you on your first use of Tavrin.</p>");
  text->setObjectName("promptText");
  text->setFont(appFont(14));
  text->setWordWrap(true);
  column->addWidget(text);
  m_buttons = new QBoxLayout(QBoxLayout::LeftToRight);
  m_buttons->setSpacing(12);
  m_dismiss = new PrimaryButton("I know how to use Tavrin");
  m_dismiss->setObjectName("dismissButton");
  m_dismiss->setProperty("variant", "outlined");
  m_watch = new PrimaryButton("Yes, Show me");
  m_watch->setObjectName("watchButton");
  m_buttons->addWidget(m_dismiss, 1);
  m_buttons->addWidget(m_watch, 1);
  column->addLayout(m_buttons);
  // Each click handler keeps its own copy of the callback, so the Callbacks argument may go when
  // the constructor returns. An empty callback makes the click do nothing.
  const auto wire = [this](QAbstractButton *button, std::function<void()> callback) {
    connect(button, &QAbstractButton::clicked, this, [callback] {
      if (callback)
        callback();
    });
  };
  wire(m_watch, std::move(callbacks.onWatch));
  wire(m_dismiss, std::move(callbacks.onDismiss));
  wire(close, std::move(callbacks.onClose));
}

void TutorialPromptCard::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  painter.setPen(QPen(theme.border, 1));
  painter.setBrush(theme.card);
  // A pen one pixel wide is centred on the outline, so the half-pixel inset keeps the whole border
  // inside the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

void TutorialPromptCard::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The width one button gets in a row: a card 400 wide leaves (400 - 20 - 16 - 12) / 2 = 176.
  const int half = (contentsRect().width() - layout()->contentsMargins().left() -
                    layout()->contentsMargins().right() - m_buttons->spacing()) /
                   2;
  const auto fits = [half](const PrimaryButton *button) {
    return button->fullLabelWidth() <= half;
  };
  // Bottom to top keeps the dismiss button below the watch button.
  const auto direction =
      fits(m_dismiss) && fits(m_watch) ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop;
  if (m_buttons->direction() != direction)
    m_buttons->setDirection(direction);
}

} // namespace tavrin
