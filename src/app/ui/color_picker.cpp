#include "app/ui/color_picker.h"

#include "app/ui/app_theme.h"
#include "app/ui/modals.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

QCoro::Task<std::optional<QColor>> showAdaptiveColorPicker(QWidget *context, QColor initial) {
  auto *content = new QWidget;
  auto *layout = new QVBoxLayout(content);
  layout->setContentsMargins(24, 20, 24, 20);
  auto *title = new QLabel("Select color");
  title->setFont(appFont(20, 700));
  layout->addWidget(title);
  auto *picker = new QColorDialog(initial);
  picker->setObjectName("colorPicker");
  picker->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
  picker->setWindowFlags(Qt::Widget);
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
