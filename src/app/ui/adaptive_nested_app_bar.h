// The app bar of nested pages: breadcrumbs of the current location with a back button; on
// phones the back button and the last crumb only. Screens may name the last crumb themselves and
// add trailing actions.
#pragma once

#include "domain/responsive_context.h"

#include <QWidget>

#include <optional>

namespace tavrin {

class AppRouter;

class AdaptiveNestedAppBar : public QWidget {
  Q_OBJECT
public:
  // In the form of the window around it.
  AdaptiveNestedAppBar(AppRouter &router, const QString &location, QWidget *parent = nullptr);
  // In the given form, for screens built before they are placed.
  AdaptiveNestedAppBar(AppRouter &router, const QString &location, DeviceFormFactor form,
                       QWidget *parent = nullptr);
  // Phones pop when they can, else go to the previous crumb; wider layouts prefer the crumb.
  void goBack();
  // The last crumb reads `title` instead of its segment's name.
  void setTitle(const QString &title);
  // Appends a control at the bar's trailing end.
  void addTrailing(QWidget *control);

private:
  void build(DeviceFormFactor form);
  DeviceFormFactor form() const;

  AppRouter &m_router;
  QString m_location;
  std::optional<DeviceFormFactor> m_form; // none: the window's
  QWidget *m_last = nullptr; // the last crumb: a label on phones, a disabled button elsewhere
};

} // namespace tavrin
