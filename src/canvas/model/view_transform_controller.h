// The view matrix of the zoomable canvas: canvas units to viewport pixels.
#pragma once

#include <QObject>
#include <QTransform>

namespace tavrin {

class ViewTransformController : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  const QTransform &value() const { return m_value; }
  void setValue(const QTransform &value) {
    m_value = value;
    emit changed();
  }

signals:
  void changed();

private:
  QTransform m_value; // identity at creation
};

} // namespace tavrin
