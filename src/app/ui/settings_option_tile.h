// A settings row: a 24 × 24 SVG icon, a title and a trailing widget, rounded 12, tappable.
#pragma once

#include <QWidget>

#include <functional>

namespace tavrin {

class SettingsOptionTile : public QWidget {
  Q_OBJECT
public:
  SettingsOptionTile(const QString &iconAsset, const QString &title, QWidget *trailing = nullptr,
                     std::function<void()> onTap = {}, QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  std::function<void()> m_onTap;
};

} // namespace tavrin
