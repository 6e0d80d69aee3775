// The small widgets the account screens share: preference switch rows, the crosshair and
// crosshair-colour selectors, the theme switch, the legal section, the account tile, the
// sign-out and deletion buttons, the measurement-system options and the personal-details form.
#pragma once

#include "accounts/ui/account_context.h"
#include "app/ui/settings_option_tile.h"
#include "shared/ui/text_widgets.h"
#include "support/task_scope.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLabel;
class QLayout;
class QLineEdit;

namespace tavrin {

class CustomTextField;

// The platform switch: a white knob on a green track when on, light grey when off.
class PreferenceSwitch : public QAbstractButton {
  Q_OBJECT
public:
  static constexpr QRgb kOnTrack = 0xFF34C759;
  static constexpr QRgb kOffTrack = 0xFFE9E9EA;
  explicit PreferenceSwitch(QWidget *parent = nullptr);
  QSize sizeHint() const override { return {51, 31}; }

protected:
  void paintEvent(QPaintEvent *event) override;
};

// A settings row with an icon, a title and a switch showing `value`; the switch calls
// `onChanged` with the new value.
QWidget *buildPreferenceSwitch(const QString &iconAsset, const QString &title, bool value,
                               std::function<void(bool)> onChanged);

// The settings row whose `child` at the end is scaled down, to half its size at most, so the
// title reads whole; the title is cut with "…" only where even that does not fit.
class CrosshairSectionTile : public SettingsOptionTile {
  Q_OBJECT
public:
  static constexpr double kLeastChildScale = 0.5;
  CrosshairSectionTile(const QString &iconAsset, const QString &title, QWidget *child,
                       QWidget *parent = nullptr);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  QLabel *m_title = nullptr;
  QWidget *m_child;
};

// A row of square choices, the current one with a highlighted border; a tap calls `onSelected`.
class ChoiceStrip : public QWidget {
  Q_OBJECT
public:
  static constexpr int kTile = 36;
  static constexpr int kGap = 8;
  ChoiceStrip(int count, int current, std::function<void(int)> onSelected,
              QWidget *parent = nullptr);
  int current() const { return m_current; }
  void setCurrent(int index);
  // Its size at full scale; a narrower strip draws its choices smaller, as a whole.
  QSize sizeHint() const override;
  QRect tileRect(int index) const;

protected:
  virtual void paintChoice(QPainter &painter, const QRectF &tile, int index) const = 0;
  // The choice as assistive technology reads it.
  virtual QString choiceName(int index) const = 0;
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  int m_count;
  int m_current;
  std::function<void(int)> m_onSelected;
};

// One tile per crosshair picture.
class CrosshairSelector : public ChoiceStrip {
  Q_OBJECT
public:
  CrosshairSelector(int current, std::function<void(int)> onSelected, QWidget *parent = nullptr);

protected:
  void paintChoice(QPainter &painter, const QRectF &tile, int index) const override;
  QString choiceName(int index) const override;
};

// One swatch per crosshair colour.
class CrosshairColorSelector : public ChoiceStrip {
  Q_OBJECT
public:
  CrosshairColorSelector(int current, std::function<void(int)> onSelected,
                         QWidget *parent = nullptr);

protected:
  void paintChoice(QPainter &painter, const QRectF &tile, int index) const override;
  QString choiceName(int index) const override;
};

// Dark on the left, light on the right; the knob slides (250 ms) to the side of the theme
// mode. A tap anywhere asks for the other mode.
class ThemeToggleSwitch : public QWidget {
  Q_OBJECT
public:
  static constexpr int kSlideMs = 250;
  ThemeToggleSwitch(bool isLight, std::function<void(bool)> setIsLightTheme,
                    QWidget *parent = nullptr);
  void setLight(bool isLight);
  bool isLight() const { return m_isLight; }
  QSize sizeHint() const override { return {76, 36}; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  bool m_isLight;
  std::function<void(bool)> m_setIsLightTheme;
  QVariantAnimation m_knob; // 0 dark side, 1 light side
};

// The eight preference rows; they follow the preferences and the theme mode.
class PreferenceRows : public QWidget {
  Q_OBJECT
public:
  explicit PreferenceRows(const AccountContext &context, QWidget *parent = nullptr);

private:
  void refresh();

  AccountContext m_context;
  std::vector<std::pair<PreferenceSwitch *, std::function<bool()>>> m_switches;
  CrosshairSelector *m_crosshair;
  CrosshairColorSelector *m_color;
  ThemeToggleSwitch *m_theme;
};

// "Terms and Services" and "Privacy Policy"; asks for the configuration when first shown.
class LogalPrivacySection : public QWidget {
  Q_OBJECT
public:
  explicit LogalPrivacySection(const AccountContext &context, QWidget *parent = nullptr);
};

// The avatar, the user's name and e-mail and an arrow; a tap opens the personal details.
class AccountTile : public QWidget {
  Q_OBJECT
public:
  explicit AccountTile(const AccountContext &context, QWidget *parent = nullptr);

protected:
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  void openDetails();

  AccountContext m_context;
};

// The sign-out row; the confirmation spins while the sign-out runs.
class LogoutButton : public QWidget {
  Q_OBJECT
public:
  explicit LogoutButton(const AccountContext &context, QWidget *parent = nullptr);
  void handleTap();

protected:
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  AccountContext m_context;
};

inline constexpr const char *kRecentAuthenticationMessage =
    "This operation is sensitive and requires recent authentication. Log in again before "
    "retrying.";

// "Delete Account" in the danger colour; asks, then deletes and leaves for the onboarding.
class DeleteAccountButton : public QWidget {
  Q_OBJECT
public:
  explicit DeleteAccountButton(const AccountContext &context, QWidget *parent = nullptr);
  void handleTap();
  // The deletion after confirming: success goes to "/onboarding_screen", else the message.
  QCoro::Task<void> deleteConfirmed();

protected:
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  AccountContext m_context;
  TaskScope m_tasks; // last: what a deletion that ends after the button went asks
};

// A selectable card or chip with a title, an optional description and a round indicator: green
// with a check when selected, an empty light grey ring otherwise.
class MeasurementOptionTile : public QWidget {
  Q_OBJECT
public:
  static constexpr QRgb kSelectedBorder = 0xFF00B839;
  static constexpr QRgb kRing = 0xFFE8E8E8;
  MeasurementOptionTile(const QString &title, const QString &description, bool selected,
                        std::function<void()> onTap, QWidget *parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  // The indicator's fill when selected.
  virtual QColor selectedFill() const { return QColor::fromRgba(kSelectedBorder); }
  int m_indicator = 24;
  QLabel *m_title;

private:
  bool m_selected;
  std::function<void()> m_onTap;
};

// The chip form for the project sheets: the label only, a material-green indicator, larger
// inner sizes on tablets.
class MeasurementOptionChip : public MeasurementOptionTile {
  Q_OBJECT
public:
  static constexpr QRgb kMaterialGreen = 0xFF4CAF50;
  MeasurementOptionChip(const QString &label, bool selected, std::function<void()> onTap,
                        bool tablet = false, QWidget *parent = nullptr);

protected:
  QColor selectedFill() const override { return QColor::fromRgba(kMaterialGreen); }
};

// Trims `newName`; blank or unchanged does nothing (false), else renames and shows the toast
// "Name Changed". Failures reach the caller.
QCoro::Task<bool> renameUser(AccountContext context, QPointer<QWidget> toastContext,
                             QString newName);

// "Name" (editable), "Email" and "Phone number" (read-only); submitting the name renames.
class InfoField : public QWidget {
  Q_OBJECT
public:
  explicit InfoField(const AccountContext &context, QWidget *parent = nullptr);
  CustomTextField *nameField() const { return m_name; }

private:
  AccountContext m_context;
  CustomTextField *m_name;
};

} // namespace tavrin
