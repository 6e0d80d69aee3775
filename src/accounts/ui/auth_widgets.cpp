/*
 * Builds the parts the sign-in pages share: a password field with an eye, a page with an optional
 * side panel beside a scrolling form, and helpers that make labels, links and buttons. State comes
 * back through signals: the eye writes to a StateHolder and the field follows it, while buttons
 * and error messages follow the AuthController. The helpers return widgets without a parent, which
 * the caller has to place.
 */
#include "accounts/ui/auth_widgets.h"

#include "accounts/model/auth_controller.h"
#include "accounts/ui/desktop_auth_flow_shell.h"
#include "app/model/app_router.h"
#include "app/model/layout_spec.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavrin {
namespace {

constexpr int kEyeSize = 20;

// Tints `label` with `style`'s ink in the current theme, and again when the theme changes.
const AppTheme &themeOr(const AppTheme *ink) { return ink ? *ink : AppTheme::current(); }

// `ink` is captured as a bare pointer and read again on each theme change, so a theme passed here
// has to outlive the label. Null means whichever theme is current at that moment.
void inkLabel(QLabel *label, const TextStyle &style, const AppTheme *ink = nullptr) {
  followTheme(label, [label, style, ink] {
    label->setStyleSheet(
        QString("color: %1; background: transparent;").arg(themeOr(ink).ink(style).name()));
  });
}

QLabel *styledLabel(const QString &text, const TextStyle &style, const AppTheme *ink) {
  auto *label = new QLabel(text);
  label->setFont(style.font());
  inkLabel(label, style, ink);
  label->setWordWrap(true);
  return label;
}

} // namespace

// Starts `m_textHidden` at the opposite of the argument so that the setTextHidden call below
// passes its equality check. For true the member starts false, the call sees a difference and sets
// the tooltip and accessible name, which would otherwise stay empty until the first toggle.
EyeIcon::EyeIcon(bool textHidden, QWidget *parent)
    : QToolButton(parent), m_textHidden(!textHidden) {
  setObjectName("eyeIcon");
  setCursor(Qt::PointingHandCursor);
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  setIconSize(QSize(kEyeSize, kEyeSize));
  setTextHidden(textHidden);
  followTheme(this, [this] { tint(); });
}

void EyeIcon::tint() {
  setIcon(AppIcons::material(glyphName(), kEyeSize, AppTheme::current().secondaryText));
}

QString EyeIcon::glyphName() const { return m_textHidden ? "visibility" : "visibility_off"; }

void EyeIcon::setTextHidden(bool textHidden) {
  if (textHidden == m_textHidden)
    return;
  m_textHidden = textHidden;
  tint();
  setToolTip(textHidden ? "Show password" : "Hide password");
  setAccessibleName(toolTip());
}

// An empty string goes to the base because the label is built here, in one row with the side note.
// `obscure` is held by reference and has to outlive the field.
AuthPasswordField::AuthPasswordField(const QString &label, StateHolder<bool> &obscure,
                                     QWidget *parent)
    : CustomTextField(QString(), kPlaceholder, parent), m_eye(new EyeIcon(obscure.value())) {
  // The label with its side note, above the field.
  auto *row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  auto *title = new QLabel(label);
  title->setFont(appFont(16, 500));
  title->setBuddy(lineEdit());
  lineEdit()->setAccessibleName(label);
  auto *note = new QLabel(kSideNote);
  note->setObjectName("passwordSideNote");
  note->setFont(AppTextStyles::bodyXSmallRegular.font());
  inkLabel(note, AppTextStyles::bodyXSmallRegular);
  row->addWidget(title);
  row->addStretch();
  row->addWidget(note);
  // The unchecked cast relies on the base using a QVBoxLayout; index 0 puts the row above what the
  // base has added.
  static_cast<QVBoxLayout *>(layout())->insertLayout(0, row);
  // The eye sits inside the field's end.
  m_eye->setParent(lineEdit());
  lineEdit()->setTextMargins(0, 0, kEyeSize + 8, 0);
  lineEdit()->installEventFilter(this);
  // The click changes only the holder; the echo mode and the eye follow through its signal, so
  // fields given the same holder show and hide together.
  connect(m_eye, &QToolButton::clicked, this, [&obscure] { obscure.set(!obscure.value()); });
  connect(&obscure, &StateHolderSignals::changed, this,
          [this, &obscure] { follow(obscure.value()); });
  follow(obscure.value());
}

bool AuthPasswordField::eventFilter(QObject *watched, QEvent *event) {
  if (watched == lineEdit() && event->type() == QEvent::Resize) {
    const QSize size = m_eye->sizeHint();
    // No layout manages the eye, so each resize places it again: a 24 by 24 eye in a 300 by 48
    // field goes to x 264, y 12.
    m_eye->move(lineEdit()->width() - size.width() - 12,
                (lineEdit()->height() - size.height()) / 2);
  }
  return CustomTextField::eventFilter(watched, event);
}

void AuthPasswordField::follow(bool obscured) {
  lineEdit()->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
  m_eye->setTextHidden(obscured);
}

AuthPage::AuthPage(AuthVariant variant, QWidget *parent)
    : QWidget(parent), m_variant(variant), m_sidePanel(new AuthSidePanel),
      m_scroll(new QScrollArea), m_columnWidget(new QWidget),
      m_column(new QVBoxLayout(m_columnWidget)) {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_sidePanel, 1);
  auto *right = new QVBoxLayout;
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  right->addWidget(m_scroll, 1);
  layout->addLayout(right, 1);
  m_scroll->setAccessibleName("Form");
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setWidget(m_columnWidget);
  m_column->setSpacing(0);
  refresh();
}

// Depends on the constructor's order, where item 1 is the right column. The bar goes in outside
// the scroll area, so it stays put while the form scrolls.
void AuthPage::setAppBar(QWidget *bar) {
  auto *right = static_cast<QVBoxLayout *>(layout()->itemAt(1)->layout());
  right->insertWidget(0, bar);
}

// Reads the panel's own hidden flag, as refresh left it, so the answer holds before the page is on
// screen, when isVisible would still be false.
bool AuthPage::showsSidePanel() const { return !m_sidePanel->isHidden(); }

bool AuthPage::event(QEvent *event) {
  // The base goes first so that refresh works with the event already applied.
  const bool result = QWidget::event(event);
  switch (event->type()) {
  case QEvent::ParentChange:
  case QEvent::Show:
  case QEvent::Resize:
    refresh();
    break;
  default:
    break;
  }
  return result;
}

void AuthPage::refresh() {
  // The panel shows only on a desktop page that finds no shell scope around it.
  m_sidePanel->setHidden(m_variant != AuthVariant::desktop ||
                         DesktopAuthShellScope::maybeOf(this) != nullptr);
  constexpr int kPhonePadding = 20;
  // Phones get a fixed 20 pixels a side; other variants derive theirs from the surrounding
  // layout's width, cut to whole pixels, so 48.7 becomes 48.
  const int padding = m_variant == AuthVariant::phone
                          ? kPhonePadding
                          : int(responsiveAuthPadding(layoutAround(this).size.width()));
  const QMargins margins(padding, 0, padding, 0);
  if (m_column->contentsMargins() != margins)
    m_column->setContentsMargins(margins);
}

QLabel *authTitle(const QString &text, const AppTheme *ink) {
  QLabel *label = styledLabel(text, AppTextStyles::h5, ink);
  label->setObjectName("authTitle");
  return label;
}

QLabel *authBodyText(const QString &text, const AppTheme *ink) {
  return styledLabel(text, AppTextStyles::bodySmall, ink);
}

// With a null `auth` the button follows no state. Otherwise the extra call to follow makes a
// button built during a running authentication start out loading, and the connection ends with the
// button.
PrimaryButton *authButton(const QString &label, AuthController *auth) {
  auto *button = new PrimaryButton(label);
  button->setFixedHeight(56);
  button->setStyleSheet("QPushButton{border-radius: 14px;}");
  if (auth) {
    const auto follow = [button, auth] {
      button->setLoading(auth->state().status == AuthenticationState::Status::inProgress);
    };
    QObject::connect(auth, &AuthStateSource::authStateChanged, button, follow);
    follow();
  }
  return button;
}

QPushButton *authLink(const QString &text, const AppTheme *ink) {
  auto *link = new QPushButton(text);
  link->setProperty("variant", "flat");
  link->setCursor(Qt::PointingHandCursor);
  link->setFont(appFont(AppTextStyles::bodySmall.pixelSize, 600));
  followTheme(link, [link, ink] {
    link->setStyleSheet(QString("QPushButton{color: %1; border: none; background: transparent; "
                                "padding: 0;}")
                            .arg(themeOr(ink).accentText.name()));
  });
  return link;
}

QToolButton *assetIconButton(const QString &assetPath, const QString &objectName, int size) {
  auto *button = new QToolButton;
  button->setObjectName(objectName);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setIconSize(QSize(size, size));
  // The colour is given when the icon is made, so a theme switch needs a new icon.
  followTheme(button, [button, assetPath, size] {
    button->setIcon(AppIcons::svg(assetPath, QSize(size, size), AppTheme::current().onSurface));
  });
  return button;
}

QToolButton *authBackArrow(AppRouter &router) {
  QToolButton *back = assetIconButton("assets/svgs/arrow_lefts.svg", "authBack");
  back->setToolTip("Back");
  back->setAccessibleName("Back");
  QObject::connect(back, &QToolButton::clicked, &router, [&router] { router.pop(); });
  return back;
}

QWidget *authAppBar(AppRouter &router) {
  auto *bar = new QWidget;
  bar->setObjectName("authAppBar");
  bar->setFixedHeight(56);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 0, 12, 0);
  row->addWidget(authBackArrow(router), 0, Qt::AlignVCenter);
  row->addStretch(1);
  return bar;
}

QLabel *termsLine(AppRouter &router, const AppTheme *ink) {
  auto *line = new QLabel;
  followTheme(line, [line, ink] {
    // The link colour is part of the HTML, so a theme change sets the whole text again; the single
    // arg call fills both %1 places.
    line->setText(
        QString("By continuing, you are agreeing to our <a href=\"/termsofservices\" "
                "style=\"color:%1; text-decoration:none; font-weight:600\">Terms and Conditions</a>"
                "&nbsp; and &nbsp;<a href=\"/privacyPolicy\" style=\"color:%1; "
                "text-decoration:none; font-weight:600\">Privacy Policy.</a>")
            .arg(themeOr(ink).accentText.name()));
    // Over a picture the plain words need the ink's colour too; elsewhere the palette's serves.
    if (ink)
      line->setStyleSheet(QString("color: %1; background: transparent;")
                              .arg(ink->ink(AppTextStyles::bodySmall).name()));
  });
  line->setObjectName("termsLine");
  line->setTextFormat(Qt::RichText);
  line->setWordWrap(true);
  line->setAlignment(Qt::AlignCenter);
  line->setFont(AppTextStyles::bodySmall.font());
  // Each href is handed to the router unchanged as a route name, so the two have to match. QLabel
  // emits this signal only while openExternalLinks is off, its default.
  QObject::connect(line, &QLabel::linkActivated, &router,
                   [&router](const QString &name) { router.pushNamed(name); });
  return line;
}

// Clearing the error also counts as a change, hence the check before the snackbar. An error
// already held at the time of the call is not shown, and the connection ends with `screen`.
void showAuthErrors(QWidget *screen, AuthController &auth) {
  QObject::connect(&auth.authException, &StateHolderSignals::changed, screen, [screen, &auth] {
    if (const auto &error = auth.authException.value())
      Methods::showSnackbar(screen, error->message());
  });
}

} // namespace tavrin
