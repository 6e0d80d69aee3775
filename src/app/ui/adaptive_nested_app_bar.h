// The app bar of nested pages: breadcrumbs of the current location with a back button; on
// phones the back button and the last crumb only.
#pragma once

#include <QWidget>

namespace tavrin {

class AppRouter;

class AdaptiveNestedAppBar : public QWidget {
  Q_OBJECT
public:
  AdaptiveNestedAppBar(AppRouter &router, const QString &location, QWidget *parent = nullptr);
  // Phones pop when they can, else go to the previous crumb; wider layouts prefer the crumb.
  void goBack();

private:
  AppRouter &m_router;
  QString m_location;
};

} // namespace tavrin
