/*
 * Builds the whole update page in its constructor, as a column of picture, title, message and
 * button. The store link is copied into the click handler, which turns it into a URL and hands
 * that to the opener.
 */
#include "accounts/ui/force_update_screen.h"

#include "app/model/web_link.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/primary_button.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tavrin {

ForceUpdateScreen::ForceUpdateScreen(std::optional<QString> storeLink,
                                     std::optional<QString> message,
                                     std::function<bool(const QUrl &)> openUrl, QWidget *parent)
    : QWidget(parent), m_button(new PrimaryButton("Update Now")) {
  setObjectName("forceUpdateScreen");
  setAutoFillBackground(true);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(24, 48, 24, 32);
  column->setSpacing(16);

  // The stars are drawn over the phone picture.
  QPixmap illustration = AppIcons::svg("assets/svgs/update/app_update.svg", QSize(200, 200));
  {
    // Both pictures are 200 by 200, so drawing at 0, 0 lines them up. The inner block ends the
    // painter before the pixmap is given to the label.
    QPainter painter(&illustration);
    painter.drawPixmap(0, 0, AppIcons::svg("assets/svgs/update/stars.svg", QSize(200, 200)));
  }
  auto *picture = new QLabel;
  picture->setObjectName("updateIllustration");
  picture->setPixmap(illustration);
  picture->setAlignment(Qt::AlignCenter);
  column->addWidget(picture);

  auto *title = new QLabel("New Update Available");
  title->setObjectName("updateTitle");
  title->setFont(appFont(22, 700));
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);

  // A missing or blank message, such as two spaces, gives the default text; any other message is
  // shown untrimmed.
  auto *text = new QLabel(message && !message->trimmed().isEmpty() ? *message : kDefaultMessage);
  text->setObjectName("updateMessage");
  text->setFont(appFont(14));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  text->setContentsMargins(32, 0, 32, 0);
  column->addWidget(text);
  column->addStretch(1);

  m_button->setObjectName("updateNowButton");
  m_button->setColors(AppColors::blue(600), QColor(Qt::white)); // white reads on it at 5 : 1
  m_button->setFont(appFont(14, 600));
  const QString link = storeLink.value_or(QString());
  // Only a blank link is ruled out here; the link's form is checked on the click.
  m_button->setEnabled(!link.trimmed().isEmpty());
  // Filled in before the handler copies it, since calling an empty std::function throws.
  if (!openUrl)
    openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
  connect(m_button, &QPushButton::clicked, this, [link, openUrl] {
    if (const std::optional<QUrl> url = webLinkUrl(link))
      openUrl(*url);
  });
  column->addWidget(m_button);
}

} // namespace tavrin
