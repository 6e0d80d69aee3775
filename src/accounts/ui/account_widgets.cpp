/*
 * Provides the controls of the account screens and the actions behind them. Preference controls
 * call a callback that asks the notifier to store the value; the notifier's change signal then
 * leads back to a refresh that sets what the controls show, and those setters report nothing, so
 * no loop arises. The hand-painted controls take taps on mouse release and offer the same action
 * through an accessible press. Sign-out and deletion ask for confirmation first. The coroutines
 * that do the work copy what they need before waiting, because the widget that started them may be
 * gone when they resume.
 */
#include "accounts/ui/account_widgets.h"

#include "accounts/model/accounts_log.h"
#include "accounts/model/preferences_local_notifier.h"
#include "app/model/app_config.h"
#include "app/model/app_environment.h"
#include "app/model/app_log.h"
#include "app/model/app_router.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/custom_text_field.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "app/ui/settings_option_tile.h"
#include "app/ui/toast.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {
namespace {

// Qt sends the release to the widget that was pressed, even when the pointer has left it. The
// rectangle test lets a user cancel by dragging off before letting go.
bool tappedInside(const QWidget *widget, const QMouseEvent *event) {
  return event->button() == Qt::LeftButton && widget->rect().contains(event->position().toPoint());
}

QLabel *iconLabel(const QString &asset, int size, std::optional<QColor> tint = {}) {
  QLabel *icon = assetPicture(asset, QSize(size, size), tint);
  icon->setFixedSize(size, size);
  return icon;
}

// The danger-coloured row of the sign-out and deletion buttons.
void dangerRow(QWidget *owner, const QString &asset, const QString &title) {
  // The owner must not have a layout yet, as the row below becomes it.
  owner->setCursor(Qt::PointingHandCursor);
  auto *row = new QHBoxLayout(owner);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(12);
  row->addWidget(iconLabel(asset, 24, AppColors::red(500)));
  auto *text = textLabel(title, 16, 600);
  followTextColor(text, &AppTheme::errorText);
  row->addWidget(text, 1);
}

// The points are fractions of the width on both axes, so `circle` has to be square. For a width of
// 24 at the origin the stroke is 2.4 thick and runs from (6.72, 12.48) down to (10.56, 16.32) and
// up to (17.52, 8.64).
void paintCheck(QPainter &painter, const QRectF &circle) {
  painter.setPen(QPen(Qt::white, circle.width() / 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  const double s = circle.width();
  QPainterPath check;
  check.moveTo(circle.left() + s * 0.28, circle.top() + s * 0.52);
  check.lineTo(circle.left() + s * 0.44, circle.top() + s * 0.68);
  check.lineTo(circle.left() + s * 0.73, circle.top() + s * 0.36);
  painter.drawPath(check);
}

// Drops the fetched value, which gives the plain task that runDetached() is handed everywhere
// here.
QCoro::Task<void> fetchConfig(AppConfigProvider &config) { co_await config.get(); }

// Trimming removes the joining space when one part is empty: an empty code with "555" gives "555",
// and two empty parts give an empty text.
QString phoneText(const std::optional<AppUser> &user) {
  if (!user || !user->phone)
    return {};
  return (user->phone->countryCode + " " + user->phone->number).trimmed();
}

} // namespace

PreferenceSwitch::PreferenceSwitch(QWidget *parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PreferenceSwitch::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the antialiased edge inside the widget.
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(isChecked() ? kOnTrack : kOffTrack));
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const double knob = track.height() - 4;
  // The knob keeps 2 from the track's end. In a widget of 44 by 24, for example, the track runs
  // from 0.5 to 43.5 and is 23 high, so the knob is 19 wide and starts at 2.5 when off and at 43.5
  // - 2 - 19 = 22.5 when on.
  const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
  // The shadow is the same circle one pixel lower, so it must be drawn before the white knob that
  // covers most of it.
  painter.setBrush(QColor(0, 0, 0, 30));
  painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

QWidget *buildPreferenceSwitch(const QString &iconAsset, const QString &title, bool value,
                               std::function<void(bool)> onChanged) {
  auto *toggle = new PreferenceSwitch;
  toggle->setObjectName("preferenceSwitch");
  toggle->setAccessibleName(title);
  toggle->setChecked(value);
  // clicked() comes from a user's press and not from setChecked(). With toggled() instead, each
  // refresh from the stored state would be written back as if the user had chosen it. `onChanged`
  // is called as it is, so it must not be empty.
  QObject::connect(toggle, &QAbstractButton::clicked, toggle,
                   [onChanged](bool checked) { onChanged(checked); });
  auto *row = new SettingsOptionTile(iconAsset, title, toggle);
  row->setObjectName("preferenceRow");
  return row;
}

CrosshairSectionTile::CrosshairSectionTile(const QString &iconAsset, const QString &title,
                                           QWidget *child, QWidget *parent)
    : SettingsOptionTile(iconAsset, title, child, {}, parent), m_child(child) {
  setObjectName("crosshairSectionTile");
  // The base class builds the title label, and it is found by its object name; resizeEvent()
  // relies on it being there.
  m_title = findChild<QLabel *>("settingsTileTitle");
  // The least width the child may shrink to, as a share of its natural one. The scale must not
  // exceed 1, or the clamp in resizeEvent() would get a lower bound above its upper one.
  m_child->setMinimumWidth(int(m_child->sizeHint().width() * kLeastChildScale));
}

void CrosshairSectionTile::resizeEvent(QResizeEvent *event) {
  SettingsOptionTile::resizeEvent(event);
  // The room the title and the child share; the child gives up size first.
  const QLayout *row = layout();
  // For example, a title of 60, a spacing of 12 and a child of 200 share 272. If the title needs
  // 81, the child is left 272 - 12 - 81 = 179, which is then held between its minimum and its
  // natural width.
  const int shared = m_title->width() + row->spacing() + m_child->width();
  const int natural = m_child->sizeHint().width();
  // The extra pixel is slack, so that the text is not cut by rounding.
  const int titleNeeds = m_title->fontMetrics().horizontalAdvance(m_title->text()) + 1;
  const int child =
      std::clamp(shared - row->spacing() - titleNeeds, m_child->minimumWidth(), natural);
  // Setting the maximum asks for a new layout and may bring another resize. Doing so only on a
  // difference lets this settle instead of repeating.
  if (child != m_child->maximumWidth())
    m_child->setMaximumWidth(child);
}

ChoiceStrip::ChoiceStrip(int count, int current, std::function<void(int)> onSelected,
                         QWidget *parent)
    : QWidget(parent), m_count(count), m_current(current), m_onSelected(std::move(onSelected)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  // The items are built in a lambda, not here: choiceName() is virtual, and the derived override
  // cannot be reached while this constructor runs. When called, it also picks up the current
  // geometry and selection.
  makeAccessibleItems(
      this, {},
      [this] {
        std::vector<AccessibleItem> items;
        for (int i = 0; i < m_count; ++i)
          items.push_back({choiceName(i), tileRect(i),
                           [this, i] {
                             if (m_onSelected)
                               m_onSelected(i);
                           },
                           i == m_current});
        return items;
      },
      QAccessible::RadioButton);
}

// Changes the display only and does not call m_onSelected, so the stored state can be shown
// without being written again. An index outside the strip leaves no tile marked.
void ChoiceStrip::setCurrent(int index) {
  m_current = index;
  update();
}

// The tiles, the gaps between them and a margin of 2 on every side. Four choices take 4 tiles, 3
// gaps and 4 pixels.
QSize ChoiceStrip::sizeHint() const {
  return {m_count * kTile + (m_count - 1) * kGap + 4, kTile + 4};
}

// Painting, hit testing and the accessible items all take their rectangles from here, so they
// agree. The strip shrinks to fit but never grows: at half its natural width the scale is 0.5 and
// the tiles are centred vertically in the height left over, while a wider strip keeps them at the
// left in full size.
QRect ChoiceStrip::tileRect(int index) const {
  const double scale = std::min(1.0, double(width()) / sizeHint().width());
  const double top = (height() - sizeHint().height() * scale) / 2;
  return QRectF((2 + index * (kTile + kGap)) * scale, top + 2 * scale, kTile * scale, kTile * scale)
      .toRect();
}

void ChoiceStrip::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  for (int i = 0; i < m_count; ++i) {
    // The selected border is 2 wide and centred on its line, so one pixel of inset keeps it inside
    // the tile's rectangle.
    const QRectF tile = QRectF(tileRect(i)).adjusted(1, 1, -1, -1);
    const bool selected = i == m_current;
    painter.setPen(QPen(selected ? AppColors::blue(500) : theme.border, selected ? 2 : 1));
    painter.setBrush(theme.card);
    painter.drawRoundedRect(tile, 8, 8);
    // paintChoice() may leave the pen and brush changed, since the loop sets both again for the
    // next tile.
    paintChoice(painter, tile.adjusted(6, 6, -6, -6), i);
  }
}

// A tap in a gap selects nothing, while a tap on the current choice is reported again. The mark
// does not move here; it waits for setCurrent().
void ChoiceStrip::mouseReleaseEvent(QMouseEvent *event) {
  if (!tappedInside(this, event))
    return;
  for (int i = 0; i < m_count; ++i)
    if (tileRect(i).contains(event->position().toPoint()) && m_onSelected)
      m_onSelected(i);
}

// The count is the length of the asset table, so every index the strip hands to choiceName() and
// paintChoice() is valid for it.
CrosshairSelector::CrosshairSelector(int current, std::function<void(int)> onSelected,
                                     QWidget *parent)
    : ChoiceStrip(int(kCrosshairAssetPaths.size()), current, std::move(onSelected), parent) {
  setObjectName("crosshairSelector");
  setAccessibleName("CrossHair");
}

// Spoken names count from one: index 0 reads "Crosshair 1".
QString CrosshairSelector::choiceName(int index) const {
  return QString("Crosshair %1").arg(index + 1);
}

void CrosshairSelector::paintChoice(QPainter &painter, const QRectF &tile, int index) const {
  const QSize size = tile.size().toSize();
  painter.drawPixmap(tile.topLeft(), AppIcons::svg(kCrosshairAssetPaths[size_t(index)], size,
                                                   AppTheme::current().onSurface));
}

CrosshairColorSelector::CrosshairColorSelector(int current, std::function<void(int)> onSelected,
                                               QWidget *parent)
    : ChoiceStrip(int(kCrosshairColors.size()), current, std::move(onSelected), parent) {
  setObjectName("crosshairColorSelector");
  setAccessibleName("CrossHair Color");
}

QString CrosshairColorSelector::choiceName(int index) const {
  // The names follow the order of kCrosshairColors, as both are read with the same index. The
  // array takes its length from the colours, so a surplus name does not compile, but a colour
  // added without a name would be announced with an empty one.
  static const std::array<const char *, kCrosshairColors.size()> names = {"Black", "Blue", "Amber",
                                                                          "Red"};
  return names[size_t(index)];
}

void CrosshairColorSelector::paintChoice(QPainter &painter, const QRectF &tile, int index) const {
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(kCrosshairColors[size_t(index)]));
  painter.drawEllipse(tile);
}

ThemeToggleSwitch::ThemeToggleSwitch(bool isLight, std::function<void(bool)> setIsLightTheme,
                                     QWidget *parent)
    : QWidget(parent), m_isLight(isLight), m_setIsLightTheme(std::move(setIsLightTheme)) {
  setObjectName("themeToggleSwitch");
  setCursor(Qt::PointingHandCursor);
  makeAccessiblePress(
      this, "Light theme",
      [this] {
        if (m_setIsLightTheme)
          m_setIsLightTheme(!m_isLight);
      },
      QAccessible::CheckBox, [this] { return m_isLight; });
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_knob.setDuration(kSlideMs);
  // Equal start and end values place the knob at its end straight away, so the first showing has
  // no slide.
  m_knob.setStartValue(isLight ? 1.0 : 0.0);
  m_knob.setEndValue(isLight ? 1.0 : 0.0);
  connect(&m_knob, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// A call with the unchanged mode returns early; otherwise any refresh for another preference would
// restart the slide.
void ThemeToggleSwitch::setLight(bool isLight) {
  if (isLight == m_isLight)
    return;
  m_isLight = isLight;
  m_knob.stop();
  // The slide starts from where the knob stands. If it is turned back at 0.4 on the way to 1, it
  // runs from 0.4 to 0 rather than jumping to the far end first.
  m_knob.setStartValue(m_knob.currentValue().isValid() ? m_knob.currentValue() : QVariant(0.0));
  m_knob.setEndValue(isLight ? 1.0 : 0.0);
  m_knob.start();
}

void ThemeToggleSwitch::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(theme.border, 1));
  painter.setBrush(theme.isDark ? QColor(0xFF202632) : AppColors::grey(25));
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const double knob = track.height() - 6;
  const double position = m_knob.currentValue().toDouble();
  // `position` runs from 0 for dark to 1 for light. On a track of 60 by 30 the knob is 24 and its
  // travel 60 - 6 - 24 = 30, so halfway it stands 3 + 15 = 18 from the left.
  const double x = track.left() + 3 + position * (track.width() - 6 - knob);
  painter.setPen(Qt::NoPen);
  painter.setBrush(AppColors::blue(500));
  painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
  const int icon = int(knob * 0.6);
  // Both icons keep their places at the ends and are drawn over the knob; only the tint changes.
  // The two tests on `position` split at 0.5, so one icon at a time is white, even during the
  // slide.
  const auto side = [&](const char *asset, double left, bool underKnob) {
    const QColor tint = underKnob ? QColor(Qt::white) : theme.onSurface;
    painter.drawPixmap(QPointF(left + (knob - icon) / 2, track.top() + 3 + (knob - icon) / 2),
                       AppIcons::svg(asset, QSize(icon, icon), tint));
  };
  side("assets/svgs/profile/dark_mode.svg", track.left() + 3, position < 0.5);
  side("assets/svgs/profile/light_mode.svg", track.right() - 3 - knob, position >= 0.5);
}

// Neither m_isLight nor the knob changes here: both follow once the owner calls setLight() with
// the new mode.
void ThemeToggleSwitch::mouseReleaseEvent(QMouseEvent *event) {
  // Wherever it is tapped, it asks for the other mode.
  if (tappedInside(this, event) && m_setIsLightTheme)
    m_setIsLightTheme(!m_isLight);
}

PreferenceRows::PreferenceRows(const AccountContext &context, QWidget *parent)
    : QWidget(parent), m_context(context) {
  setObjectName("preferenceRows");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // Without a notifier the controls show the default preferences, and their writes are dropped.
  const UserPreferences current =
      m_context.preferences ? m_context.preferences->state() : UserPreferences{};
  // The callbacks hold this guarded pointer by value, so a press after the notifier has gone does
  // nothing.
  QPointer<PreferencesLocalNotifier> prefs = m_context.preferences;
  // Each setter is fire-and-forget; its failures are those of the notifier.
  const auto write = [prefs](auto setter, const char *what) {
    // The member pointer chooses the setter, so one helper serves all the switches. `value`
    // becomes a bool when the lambda is stored in the callback type of addSwitch().
    return [prefs, setter, what](auto value) {
      if (prefs)
        runDetached(((*prefs).*setter)(value), what);
    };
  };
  const auto addSwitch = [&](const char *asset, const char *title, bool UserPreferences::*field,
                             std::function<void(bool)> onChanged) {
    QWidget *row = buildPreferenceSwitch(asset, title, current.*field, std::move(onChanged));
    // Each switch is kept with a reader of its own field, so refresh() can update them all in one
    // loop. The switch itself belongs to its row, so the list holds plain pointers.
    m_switches.emplace_back(row->findChild<PreferenceSwitch *>(), [this, field] {
      return m_context.preferences ? m_context.preferences->state().*field
                                   : UserPreferences{}.*field;
    });
    column->addWidget(row);
  };
  addSwitch("assets/svgs/profile/haptics.svg", "Haptics", &UserPreferences::hapticsEnabled,
            write(&PreferencesLocalNotifier::setHapticsEnabled, "Saving haptics"));
  m_crosshair = new CrosshairSelector(int(current.crosshairIndex), [prefs](int index) {
    if (prefs)
      runDetached(prefs->setCrosshairIndex(index), "Saving the crosshair");
  });
  column->addWidget(
      new CrosshairSectionTile("assets/svgs/profile/crosshair.svg", "CrossHair", m_crosshair));
  m_color = new CrosshairColorSelector(int(current.crosshairColorIndex), [prefs](int index) {
    if (prefs)
      runDetached(prefs->setCrosshairColorIndex(index), "Saving the crosshair colour");
  });
  column->addWidget(new CrosshairSectionTile("assets/svgs/profile/crosshair_color.svg",
                                             "CrossHair Color", m_color));
  addSwitch("assets/svgs/profile/guidlines.svg", "Guidelines", &UserPreferences::showGuidelines,
            write(&PreferencesLocalNotifier::setShowGuidelines, "Saving guidelines"));
  addSwitch("assets/svgs/canvas/measure_area.svg", "Show Fill Area Color",
            &UserPreferences::showFillAreaColor,
            write(&PreferencesLocalNotifier::setShowFillAreaColor, "Saving the area fill"));
  addSwitch("assets/svgs/calculator/eye_open.svg", "Measurement Values",
            &UserPreferences::showMeasurementText,
            write(&PreferencesLocalNotifier::setShowMeasurementText, "Saving measurement values"));
  // A missing theme notifier counts as light. refresh() makes the same test, and the two must stay
  // alike.
  const bool light = !m_context.theme || m_context.theme->state() == ThemeMode::light;
  // The mode is written through the preferences but read back from the theme notifier, which is
  // why changes of both are followed below.
  m_theme = new ThemeToggleSwitch(light, [prefs](bool isLight) {
    if (prefs)
      prefs->setIsLightTheme(isLight);
  });
  column->addWidget(new CrosshairSectionTile("assets/svgs/profile/theme.svg", "Theme", m_theme));
  addSwitch("assets/svgs/notification.svg", "Marketing Emails", &UserPreferences::marketingConsent,
            write(&PreferencesLocalNotifier::setMarketingConsent, "Saving the marketing consent"));

  if (m_context.preferences)
    connect(m_context.preferences, &PreferencesLocalNotifier::stateChanged, this,
            &PreferenceRows::refresh);
  if (m_context.theme)
    connect(m_context.theme, &ThemeModeNotifier::stateChanged, this, &PreferenceRows::refresh);
}

// A switch has already flipped itself when pressed, whereas the strips and the theme toggle move
// only here. Running this on every change therefore shows the chosen crosshair and also puts back
// a switch that differs from the stored state.
void PreferenceRows::refresh() {
  for (const auto &[toggle, value] : m_switches)
    toggle->setChecked(value());
  const UserPreferences current =
      m_context.preferences ? m_context.preferences->state() : UserPreferences{};
  m_crosshair->setCurrent(int(current.crosshairIndex));
  m_color->setCurrent(int(current.crosshairColorIndex));
  m_theme->setLight(!m_context.theme || m_context.theme->state() == ThemeMode::light);
}

LogalPrivacySection::LogalPrivacySection(const AccountContext &context, QWidget *parent)
    : QWidget(parent) {
  setObjectName("legalPrivacySection");
  if (context.config)
    runDetached(fetchConfig(*context.config), "Loading the configuration");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The tap handlers run long after the constructor, when the `context` reference may no longer be
  // valid, so they copy the router pointer. The router has to outlive the section.
  AppRouter *router = context.router;
  const auto row = [&](const QString &title, const QString &route) {
    auto *tile = new SettingsOptionTile("assets/svgs/profile/privacy_section.svg", title,
                                        themedPicture("assets/svgs/arrow_next.svg", QSize(20, 20)),
                                        [router, route] {
                                          if (router)
                                            router->pushNamed(route);
                                        });
    // Drops the leading slash: "/privacyPolicy" gives the object name "privacyPolicy".
    tile->setObjectName(route.mid(1));
    column->addWidget(tile);
  };
  row("Terms and Services", "/termsofservices");
  auto *inset = new QHBoxLayout;
  inset->setContentsMargins(16, 0, 0, 0);
  inset->addWidget(dividerLine());
  column->addLayout(inset);
  row("Privacy Policy", "/privacyPolicy");
}

// The name and e-mail are read once, and the tile follows no changes, so showing a renamed user
// takes a new tile.
AccountTile::AccountTile(const AccountContext &context, QWidget *parent)
    : QWidget(parent), m_context(context) {
  setObjectName("accountTile");
  setCursor(Qt::PointingHandCursor);
  makeAccessiblePress(this, "Personal details", [this] { openDetails(); });
  const std::optional<AppUser> user = m_context.user();
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(12);
  row->addWidget(iconLabel("assets/svgs/profile/background_profile.svg", 48));
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto *name = new QLabel(user ? user->name : QString());
  name->setObjectName("accountName");
  name->setFont(appFont(16, 700));
  auto *email = new QLabel(user ? user->email : QString());
  email->setObjectName("accountEmail");
  email->setFont(appFont(13));
  followTextColor(email, &AppTheme::secondaryText);
  texts->addWidget(name);
  texts->addWidget(email);
  row->addLayout(texts, 1);
  row->addWidget(themedPicture("assets/svgs/arrow_next.svg", QSize(20, 20)));
}

void AccountTile::mouseReleaseEvent(QMouseEvent *event) {
  if (tappedInside(this, event))
    openDetails();
}

// Without a router the tap does nothing.
void AccountTile::openDetails() {
  if (m_context.router)
    Methods::pushAdaptiveRoute(this, *m_context.router, "/personal_details",
                               "personal_details_shell");
}

LogoutButton::LogoutButton(const AccountContext &context, QWidget *parent)
    : QWidget(parent), m_context(context) {
  setObjectName("logoutButton");
  dangerRow(this, "assets/svgs/shared/logout.svg", "Logout");
  makeAccessiblePress(this, "Logout", [this] { handleTap(); });
}

void LogoutButton::handleTap() {
  // The work holds its own share of the actions and does not touch the button, which may be gone
  // before the sign-out ends.
  std::shared_ptr<AccountActions> actions = m_context.actions;
  showConfirmedWork(this,
                    {"assets/svgs/shared/logout.svg", "Logout Account",
                     "Are you sure you want to logout from your account?", "Yes, Logout",
                     "No, Go back"},
                    [actions] { return actions->logOut(); }, "Logout failed: ", {});
}

void LogoutButton::mouseReleaseEvent(QMouseEvent *event) {
  if (tappedInside(this, event))
    handleTap();
}

DeleteAccountButton::DeleteAccountButton(const AccountContext &context, QWidget *parent)
    : QWidget(parent), m_context(context) {
  setObjectName("deleteAccountButton");
  dangerRow(this, "assets/svgs/project/delete.svg", "Delete Account");
  makeAccessiblePress(this, "Delete Account", [this] { handleTap(); });
}

namespace {

// The dialog's callbacks have to name the dialog they are passed to, so they share a holder that
// is filled once it exists. Each pops the dialog with its answer, and the wait below receives it.
QCoro::Task<void> confirmDeletion(QPointer<DeleteAccountButton> button) {
  // The dialog answers whether to delete.
  auto dialog = std::make_shared<QPointer<ConfirmationDialog>>();
  *dialog = new ConfirmationDialog(
      {"assets/svgs/delete_fill.svg", "Delete Account",
       "Deleting your account will permanently remove all your data from Tavrin.", "Yes, Delete",
       "No, Go back"},
      [dialog] { ModalOverlay::pop(*dialog, true); },
      [dialog] { ModalOverlay::pop(*dialog, false); });
  const QVariant answer = co_await Methods::showAdaptiveModal(button, *dialog);
  // An empty answer converts to false, so only an explicit "Yes" deletes. Nothing is deleted
  // either if the button went while the dialog was open.
  if (answer.toBool() && button)
    co_await button->deleteConfirmed();
}

} // namespace

void DeleteAccountButton::handleTap() { runDetached(confirmDeletion(this), "Account deletion"); }

QCoro::Task<void> DeleteAccountButton::deleteConfirmed() {
  // A deletion goes on to the onboarding screen also when the button went meanwhile.
  const TaskScope::Lifetime button = m_tasks.lifetime();
  // The lifetime, the actions and the router are all copied to locals before the wait, since the
  // members cannot be read once the button is gone.
  std::shared_ptr<AccountActions> actions = m_context.actions;
  AppRouter *router = m_context.router;
  bool deleted = false;
  try {
    deleted = co_await actions->deleteAccount();
  } catch (const std::exception &error) {
    qCWarning(lcAccounts).noquote()
        << "Account deletion failed: " + QString::fromUtf8(error.what());
  }
  // A refusal and an exception both leave `deleted` false and end in the same message. Only that
  // branch needs the button, so only it asks whether the button is still there.
  if (deleted) {
    if (router)
      router->go("/onboarding_screen");
  } else if (!button.ended()) {
    Methods::showSnackbar(this, kRecentAuthenticationMessage);
  }
}

void DeleteAccountButton::mouseReleaseEvent(QMouseEvent *event) {
  if (tappedInside(this, event))
    handleTap();
}

// A tap calls the handler and leaves the selection as it is. The tile knows nothing of its
// neighbours, so its owner keeps a single one selected through setSelected().
MeasurementOptionTile::MeasurementOptionTile(const QString &title, const QString &description,
                                             bool selected, std::function<void()> onTap,
                                             QWidget *parent)
    : QWidget(parent), m_selected(selected), m_onTap(std::move(onTap)) {
  setObjectName("measurementOptionTile");
  setCursor(Qt::PointingHandCursor);
  makeAccessiblePress(
      this, title,
      [this] {
        if (m_onTap)
          m_onTap();
      },
      QAccessible::RadioButton, [this] { return m_selected; });
  auto *row = new QHBoxLayout(this);
  // The indicator is painted and not part of the layout, so the right margin reserves its room: 16
  // to the edge, the indicator, and 12 to the text.
  row->setContentsMargins(16, 14, 16 + m_indicator + 12, 14);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(4);
  m_title = new QLabel(title);
  m_title->setObjectName("optionTitle");
  m_title->setFont(appFont(16, 600));
  texts->addWidget(m_title);
  if (!description.isEmpty()) {
    auto *line = new QLabel(description);
    line->setFont(appFont(13));
    followTextColor(line, &AppTheme::secondaryText);
    texts->addWidget(line);
  }
  row->addLayout(texts, 1);
}

void MeasurementOptionTile::setSelected(bool selected) {
  m_selected = selected;
  update();
}

void MeasurementOptionTile::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  // Half the border's width of 1.5, so that the stroke stays inside the widget.
  const QRectF card = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  painter.setPen(QPen(m_selected ? QColor::fromRgba(kSelectedBorder) : theme.border, 1.5));
  painter.setBrush(theme.card);
  painter.drawRoundedRect(card, 14, 14);
  // Measured with the same 16 from the right as the layout margin; changing one without the other
  // would let the text run under the circle.
  const QRectF circle(card.right() - 16 - m_indicator, card.center().y() - m_indicator / 2.0,
                      m_indicator, m_indicator);
  if (m_selected) {
    painter.setPen(QPen(selectedFill(), 2));
    painter.setBrush(selectedFill());
    painter.drawEllipse(circle);
    paintCheck(painter, circle);
  } else {
    painter.setPen(QPen(QColor::fromRgba(kRing), 2));
    painter.setBrush(Qt::NoBrush);
    // The ring is 2 wide, so moving its line in by 1 puts the outer edge on `circle`.
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
  }
}

void MeasurementOptionTile::mouseReleaseEvent(QMouseEvent *event) {
  if (tappedInside(this, event) && m_onTap)
    m_onTap();
}

MeasurementOptionChip::MeasurementOptionChip(const QString &label, bool selected,
                                             std::function<void()> onTap, bool tablet,
                                             QWidget *parent)
    : MeasurementOptionTile(label, {}, selected, std::move(onTap), parent) {
  setObjectName("measurementOptionChip");
  m_indicator = tablet ? 24 : 18;
  // The base constructor set its margins from the default indicator size, so they are worked out
  // again after m_indicator changes. The right one becomes 16 + 24 + 12 = 52 on tablets and 16 +
  // 18 + 12 = 46 on phones.
  layout()->setContentsMargins(tablet ? 18 : 12, tablet ? 14 : 10, 16 + m_indicator + 12,
                               tablet ? 14 : 10);
  // Two chips share a phone's width: a label longer than its half wraps rather than being cut.
  m_title->setWordWrap(true);
}

// Returns true only after the name was stored. For a user called "Ann", both " Ann " and a blank
// text return false without a request; with no user loaded any non-blank name is sent. A failed
// update throws to the caller, so no toast is shown. The context is taken by value and keeps the
// actions alive during the wait.
QCoro::Task<bool> renameUser(AccountContext context, QPointer<QWidget> toastContext,
                             QString newName) {
  // Trimmed here as well, because the info field passes its text as typed.
  const QString name = newName.trimmed();
  const std::optional<AppUser> user = context.user();
  if (name.isEmpty() || (user && name == user->name))
    co_return false;
  co_await context.actions->updateUserName(name);
  if (toastContext)
    Toast::show(toastContext, "Name Changed");
  co_return true;
}

namespace {

// Turns the yes-or-no result into a plain task for runDetached().
QCoro::Task<void> renameIgnoringOutcome(AccountContext context, QPointer<QWidget> toastContext,
                                        QString name) {
  co_await renameUser(std::move(context), toastContext, std::move(name));
}

} // namespace

// The values are filled in once and do not follow later changes of the user. The name alone can be
// edited.
InfoField::InfoField(const AccountContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_name(new CustomTextField("Name", "Enter your Name")) {
  setObjectName("infoField");
  const std::optional<AppUser> user = m_context.user();
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  m_name->setObjectName("nameField");
  m_name->lineEdit()->setText(user ? user->name : QString());
  column->addWidget(m_name);
  const auto readOnly = [&](const QString &label, const QString &value, const char *name) {
    auto *field = new CustomTextField(label, {});
    field->setObjectName(name);
    field->lineEdit()->setText(value);
    field->lineEdit()->setReadOnly(true);
    column->addWidget(field);
  };
  readOnly("Email", user ? user->email : QString(), "emailField");
  readOnly("Phone number", phoneText(user), "phoneField");
  // Return is what sends the name; an edit left without it is not stored. The task gets copies of
  // the context and the text, and this widget only as a guarded pointer for the toast, so the
  // field may close meanwhile.
  connect(m_name->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    runDetached(renameIgnoringOutcome(m_context, this, m_name->text()), "onNameSubmitted");
  });
}

} // namespace tavrin
