// What the desktop shell asks of the features below its frame: the open canvas (undo, redo and
// the view commands) and the sync engine (a forced pull). The canvas and sync features implement
// them; while none is in the container the shell's canvas commands stay disabled.
#pragma once

#include "domain/project_page.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <optional>

namespace tavrin {

enum class CanvasViewTransform { rotateLeft, rotateRight, flipVertical, flipHorizontal };

class CanvasCommands : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  // True when the measurement sheet is only viewing and the history in use (the drawing's while
  // a shape is drawn, else the page's) has something to undo or redo.
  virtual bool canUndo() const = 0;
  virtual bool canRedo() const = 0;
  virtual void undo() = 0;
  virtual void redo() = 0;

  // The canvas's size in logical pixels; none while no canvas is laid out.
  virtual std::optional<QSizeF> canvasViewSize() const = 0;
  virtual QTransform viewMatrix() const = 0;
  virtual void setViewMatrix(const QTransform &matrix) = 0;
  virtual void fitPage() = 0;

  // The open page has a loaded image background (rotating and flipping need one).
  virtual bool hasPageImage() const = 0;
  virtual void applyViewTransform(CanvasViewTransform transform) = 0;
  virtual void selectNoteTool() = 0;

  virtual bool showsMeasurementValues() const = 0;
  virtual void setShowMeasurementText(bool show) = 0;

signals:
  // Anything the queries above answer may have changed.
  void changed();
};

class SyncCommands {
public:
  virtual ~SyncCommands() = default;
  virtual QCoro::Task<void> pullFromServer(bool force) = 0;
  // Reloads the open page from the local store; none when no page is open.
  virtual QCoro::Task<std::optional<ProjectPage>> refreshActivePageFromStore(QString reason) = 0;
};

} // namespace tavrin
