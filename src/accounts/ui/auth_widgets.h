// Pieces the signed-out screens share: the password eye, the password field bound to the shared
// obscure flag, the desktop page (own brand panel outside the frame, padded scrolling column),
// the link text, the back arrow and the terms line.
#pragma once

#include "app/ui/custom_text_field.h"
#include "support/state_holder.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <utility>

class QScrollArea;
class QVBoxLayout;

namespace tavrin {

struct AppTheme;

class AppRouter;
class AuthController;
class AuthSidePanel;
class PrimaryButton;

// The show/hide toggle of a password field: the visibility glyph while the text is hidden, the
// visibility-off glyph while it shows.
class EyeIcon : public QToolButton {
  Q_OBJECT
public:
  explicit EyeIcon(bool textHidden, QWidget *parent = nullptr);
  void setTextHidden(bool textHidden);
  bool textHidden() const { return m_textHidden; }
  // The glyph shown: "visibility" or "visibility_off".
  QString glyphName() const;

private:
  void tint();

  bool m_textHidden;
};

// A password field whose text hides while `obscure` holds; its eye flips `obscure`, so every
// field bound to the same flag shows or hides together.
class AuthPasswordField : public CustomTextField {
  Q_OBJECT
public:
  static constexpr const char *kPlaceholder = "••••••••••••••••";
  static constexpr const char *kSideNote = "+8";
  AuthPasswordField(const QString &label, StateHolder<bool> &obscure, QWidget *parent = nullptr);
  EyeIcon *eye() const { return m_eye; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void follow(bool obscured);

  EyeIcon *m_eye;
};

// Which form of an authentication screen: the chrome differs, the form is the same.
enum class AuthVariant { phone, tablet, desktop };

// A screen's view built in one form: the type each form's screen goes by. `Args` are the view's
// own, before its variant.
template <typename View, AuthVariant form> class AuthScreenVariant final : public View {
public:
  template <typename... Args>
  explicit AuthScreenVariant(Args &&...args) : View(std::forward<Args>(args)..., form) {}
};

// A screen's body: a column that scrolls without a scroll bar, padded by the authentication side
// padding (20 on phones). Desktop pages show a brand panel on their left outside the desktop
// frame; phone pages may have an app bar above the column.
class AuthPage : public QWidget {
  Q_OBJECT
public:
  explicit AuthPage(AuthVariant variant = AuthVariant::desktop, QWidget *parent = nullptr);
  QVBoxLayout *column() const { return m_column; }
  // Puts `bar` above the scrolling column.
  void setAppBar(QWidget *bar);
  // Whether this page shows its own brand panel (false inside the frame).
  bool showsSidePanel() const;

protected:
  bool event(QEvent *event) override;

private:
  void refresh();

  AuthVariant m_variant;
  AuthSidePanel *m_sidePanel;
  QScrollArea *m_scroll;
  QWidget *m_columnWidget;
  QVBoxLayout *m_column;
};

// The texts below take the colours of `ink` whatever the theme (the welcome screen's on its dark
// picture), or of the current theme when none is given.
// The screens' title (heading style) and body text (small body style).
QLabel *authTitle(const QString &text, const AppTheme *ink = nullptr);
QLabel *authBodyText(const QString &text, const AppTheme *ink = nullptr);
// The 56-high action button with a corner radius of 14 that turns busy while `auth` is in
// progress (when given).
PrimaryButton *authButton(const QString &label, AuthController *auth = nullptr);
// Small link-blue text that acts on a click.
QPushButton *authLink(const QString &text, const AppTheme *ink = nullptr);
// A flat button showing an SVG asset in the theme's text colour.
QToolButton *assetIconButton(const QString &assetPath, const QString &objectName, int size = 24);
// The back arrow that pops the router.
QToolButton *authBackArrow(AppRouter &router);
// The phone's app bar: a back button that pops the router.
QWidget *authAppBar(AppRouter &router);
// "By continuing, you are agreeing to our Terms and Conditions and Privacy Policy.", whose
// two links open the policy routes.
QLabel *termsLine(AppRouter &router, const AppTheme *ink = nullptr);
// Shows each new sign-in or sign-up failure of `auth` as a snackbar over `screen`.
void showAuthErrors(QWidget *screen, AuthController &auth);

} // namespace tavrin
