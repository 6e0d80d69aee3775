// The scale of the open page: the sheet that offers the two ways to set it, the form for either
// way, the sheet that shows a set scale and resets it, and the prompt shown when a measuring tool
// is picked before any scale exists. The form closes the modals this flow opened beneath it.
#pragma once

#include "canvas/model/scale_form_rules.h"
#include "domain/project_page.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavrin {

class CanvasSession;
class SnackbarService;
class SuffixInput;
struct ModalOptions;

// What the scale flow works on; both outlive its sheets.
struct ScaleServices {
  CanvasSession &session;
  SnackbarService &snackbar;
};

// A page taken from a PDF, whose scale the direct ratio can set. An uploaded picture also gets
// sizes in points when it loads, but has no source resolution to rely on.
bool hasPdfGeometry(const std::optional<ProjectPage> &page);
// Dialogs of the scale flow on desktops: 494 in from each side (less on narrow windows).
ModalOptions scaleModalOptions();
// The current-scale sheet when the open page's scale is set, else the option sheet.
void openScaleSheet(QWidget *context, ScaleServices services);
// The "Scale not set" prompt, on a transparent background.
void openScaleNotSetView(QWidget *context, ScaleServices services);
// The form; `beneath` (the option sheet or the prompt, may be null) closes with it once a scale
// is applied. By points it is at most 0.9 of the window high.
void openScaleForm(QWidget *context, ScaleServices services, ScaleFormMode mode, QWidget *beneath);

// The tiles carry the tour's anchor names "scale_points_option" and "scale_ratio_option".
class SetScaleOptionSheet : public QWidget {
  Q_OBJECT
public:
  // `locked`: the tiles do nothing and the sheet takes every press (the tour shows it so).
  explicit SetScaleOptionSheet(ScaleServices services, QWidget *parent = nullptr,
                               bool locked = false);
  QAbstractButton *pointsTile() const { return m_points; }
  // Null when the open page has no PDF geometry.
  QAbstractButton *ratioTile() const { return m_ratio; }
  bool isLocked() const { return m_shield != nullptr; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  QAbstractButton *m_points;
  QAbstractButton *m_ratio = nullptr;
  QWidget *m_shield = nullptr; // over the whole sheet while locked
};

class SetCanvasScaleFormView : public QWidget {
  Q_OBJECT
public:
  SetCanvasScaleFormView(ScaleFormMode mode, ScaleServices services, QWidget *beneath,
                         QWidget *parent = nullptr);

  ScaleFormMode mode() const { return m_mode; }
  // Phones lead the header with a back button; other screens end it with a close button.
  QAbstractButton *backButton() const { return m_back; }
  QAbstractButton *closeButton() const { return m_close; }
  bool isImperial() const { return m_imperial; }
  // Null when the mode and system have no such field.
  SuffixInput *field(ScaleField field) const;
  QPushButton *setScaleButton() const { return m_apply; }
  QLabel *warning() const { return m_warning; }
  QLabel *preview() const { return m_previewValue; }
  bool isFormValid() const { return m_valid; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  void validate();
  void apply();
  void applyDirectRatio();
  void closeModalStack();

  ScaleFormMode m_mode;
  QAbstractButton *m_back;
  QAbstractButton *m_close;
  CanvasSession &m_session;
  SnackbarService &m_snackbar;
  QPointer<QWidget> m_beneath;
  bool m_imperial;
  bool m_valid = false;
  std::map<ScaleField, SuffixInput *> m_fields;
  QLabel *m_warning = nullptr;
  QWidget *m_previewBox = nullptr;
  QLabel *m_previewValue = nullptr;
  QPushButton *m_apply;
};

class CurrentSetScaleSheet : public QWidget {
  Q_OBJECT
public:
  explicit CurrentSetScaleSheet(ScaleServices services, QWidget *parent = nullptr);
  QPushButton *resetButton() const { return m_reset; }
  QStringList pillTexts() const;

private:
  std::vector<ScalePill> pills() const;
  void refresh();

  CanvasSession &m_session;
  QVBoxLayout *m_pills;
  QPushButton *m_reset;
  bool m_closing = false;
};

class CanvasScaleNotSetView : public QWidget {
  Q_OBJECT
public:
  explicit CanvasScaleNotSetView(ScaleServices services, QWidget *parent = nullptr);
  QPushButton *setScaleButton() const { return m_setScale; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  QPushButton *m_setScale;
  QAbstractButton *m_close;
};

} // namespace tavrin
