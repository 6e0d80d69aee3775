// The project search the desktop header's field drives (the projects feature implements it),
// and where its floating result card goes.
#pragma once

#include "domain/project.h"

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <optional>
#include <vector>

namespace tavrin {

struct ProjectSearchResults {
  bool isLoading = false;
  std::vector<Project> results;
};

class ProjectSearchPort : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  virtual ProjectSearchResults state() const = 0;
  virtual void onScreenOpened() = 0;
  virtual void onChangeText(const QString &text) = 0;
  virtual QCoro::Task<void> onSubmit(QString text) = 0;
  virtual void resetFilters() = 0;

signals:
  void stateChanged();
};

// Stands in until the projects feature provides its search: never loading, no results.
class EmptyProjectSearch final : public ProjectSearchPort {
  Q_OBJECT
public:
  using ProjectSearchPort::ProjectSearchPort;
  ProjectSearchResults state() const override { return {}; }
  void onScreenOpened() override {}
  void onChangeText(const QString &) override {}
  QCoro::Task<void> onSubmit(QString text) override;
  void resetFilters() override {}
};

inline constexpr double kSearchCardMinWidth = 280;
inline constexpr double kSearchCardMaxWidth = 520;
inline constexpr double kSearchCardMaxHeight = 520;
inline constexpr double kSearchCardGap = 8; // below the field and from the window's edges
inline constexpr double kUncapturedFieldWidth = 396;

// clamp(field width + 48, 280, 520); 396 stands for a field not measured yet.
double searchCardWidth(std::optional<double> fieldWidth);
// At most min(0.75 × window height, 520).
double searchCardMaxHeight(double windowHeight);
// The card's place in window coordinates: its right edge on the field's, 8 below the field,
// kept 8 from the window's left, right and bottom edges.
QRectF searchCardGeometry(const QRectF &field, QSizeF card, QSizeF window);

} // namespace tavrin
