#include "app/ui/color_picker.h"

#include "app/ui/app_theme.h"
#include "app/ui/modals.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

// Where the whole picker is wider than the dialog can be (a phone), only the spectrum, the
// lightness bar and the number fields show: the basic and custom swatches and their buttons go.
void keepToTheSpectrum(QColorDialog &picker) {
  static const QStringList kKept{"QColorPicker", "QColorLuminancePicker", "QColorShower",
                                 "QDialogButtonBox"};
  for (QWidget *part : picker.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (!kKept.contains(part->metaObject()->className()))
      part->hide();
}

} // namespace

QCoro::Task<std::optional<QColor>> showAdaptiveColorPicker(QWidget *context, QColor initial) {
  auto *content = new QWidget;
  auto *layout = new QVBoxLayout(content);
  // The dialog's width on this window, less the content's margins.
  const DialogGeometry dialog = dialogGeometry(layoutAround(context));
  const double windowWidth = layoutAround(context).size.width();
  const int room = int(std::min(dialog.maxWidth.value_or(windowWidth),
                                windowWidth - dialog.inset.left() - dialog.inset.right()));
  const int side = room < 400 ? 16 : 24;
  layout->setContentsMargins(side, 20, side, 20);
  auto *title = new QLabel("Select color");
  title->setFont(appFont(20, 700));
  layout->addWidget(title);
  auto *picker = new QColorDialog(initial);
  picker->setObjectName("colorPicker");
  picker->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
  picker->setWindowFlags(Qt::Widget);
  // Its fields and their labels lay out in one font, the app's.
  picker->setFont(appFont(13, 400));
  if (picker->sizeHint().width() > room - 2 * side)
    keepToTheSpectrum(*picker);
  layout->addWidget(picker);
  auto *actions = new QHBoxLayout;
  actions->addStretch(1);
  auto *cancel = new QPushButton("Cancel");
  cancel->setProperty("variant", "flat");
  auto *select = new QPushButton("Select");
  select->setProperty("variant", "flat");
  actions->addWidget(cancel);
  actions->addWidget(select);
  layout->addLayout(actions);
  QObject::connect(cancel, &QPushButton::clicked, content,
                   [content] { ModalOverlay::pop(content); });
  QObject::connect(select, &QPushButton::clicked, content,
                   [content, picker] { ModalOverlay::pop(content, picker->currentColor()); });
  const QVariant value = co_await Methods::showDialogView(context, content);
  if (!value.isValid())
    co_return std::nullopt;
  co_return value.value<QColor>();
}

} // namespace tavrin
