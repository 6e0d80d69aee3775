// Hands the screen layout to every widget below it, and a widget that shows the phone,
// tablet or desktop variant of a screen by it.
#pragma once

#include "app/model/layout_spec.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavrin {

class LayoutSpecScope : public QWidget {
  Q_OBJECT
public:
  // The scope lays its screen out as `platform` does.
  explicit LayoutSpecScope(QWidget *content, TargetPlatform platform = currentTargetPlatform(),
                           QWidget *parent = nullptr);

  // The layout of the scope's current size.
  LayoutSpec screenLayout() const { return LayoutSpec::forScreen(size(), m_platform); }
  // The layout of the nearest scope among `widget` and its parents; throws
  // std::logic_error when there is none.
  static LayoutSpec of(const QWidget *widget);
  // The nearest scope among `widget` and its parents; null when there is none.
  static LayoutSpecScope *find(const QWidget *widget);
  // The platform of the window `widget` shows in: of the nearest scope among it and its parents,
  // or held directly by one of them (a dialog over the window); the build's when there is none.
  static TargetPlatform platformAround(const QWidget *widget);

signals:
  void screenLayoutChanged(const tavrin::LayoutSpec &layout);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  TargetPlatform m_platform;
  LayoutSpec m_announced; // as last announced
};

// The nearest scope among `widget` and its parents, now followed through `followed`: `onChange`
// runs on each of its layout changes (the previous scope's connections to `widget` are dropped).
LayoutSpecScope *followLayoutScope(QWidget *widget, QPointer<LayoutSpecScope> &followed,
                                   const std::function<void()> &onChange);

// Shows the phone, tablet or desktop child by the form factor of the enclosing scope, again
// whenever the scope's layout changes; on desktops the second desktop child when one is given.
class ResponsiveLayout : public QWidget {
  Q_OBJECT
public:
  // Builds the variant of a form factor.
  using VariantFactory = std::function<QWidget *(DeviceFormFactor)>;

  ResponsiveLayout(QWidget *phone, QWidget *tablet, QWidget *desktop,
                   QWidget *secondDesktop = nullptr, QWidget *parent = nullptr);
  // Builds only the variant shown, at once for the form factor its own size gives and again
  // (dropping the previous one) whenever the scope's form factor changes.
  explicit ResponsiveLayout(VariantFactory build, QWidget *parent = nullptr);
  QWidget *shown() const { return m_shown; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  void choose();

  QWidget *m_phone = nullptr, *m_tablet = nullptr, *m_desktop = nullptr;
  VariantFactory m_build;
  std::optional<DeviceFormFactor> m_built; // of the shown variant, when built on demand
  QWidget *m_shown = nullptr;
  QPointer<LayoutSpecScope> m_scope; // followed for changes
};

} // namespace tavrin
