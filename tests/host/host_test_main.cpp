// The host's tests run under the application object that main() uses. A test of one form (its
// name ends in the form's, as CTest runs each test alone) runs on an offscreen screen of that
// form's window size, so dialogs and menus meet the edges a device's screen would give them.
#include "app_forms.h"

#include "host/tavrin_application.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The form whose name ends the one test `argv` filters for; null when none does.
const tavrin::test::Form *formOfFilter(int argc, char **argv) {
  static constexpr const char kFilter[] = "--gtest_filter=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kFilter, sizeof kFilter - 1) != 0)
      continue;
    const QString filter = QString::fromLocal8Bit(argv[i] + sizeof kFilter - 1);
    if (filter.contains(':') || filter.contains('*'))
      return nullptr;
    for (const tavrin::test::Form *form :
         {&tavrin::test::kDesktop, &tavrin::test::kPhone, &tavrin::test::kPhoneNarrow,
          &tavrin::test::kPhoneLandscape, &tavrin::test::kTabletPortrait,
          &tavrin::test::kTabletLandscape})
      if (filter.endsWith(QString("/") + form->name))
        return form;
  }
  return nullptr;
}

} // namespace

int main(int argc, char **argv) {
  std::unique_ptr<QTemporaryDir> screenFolder;
  QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    platform = "offscreen";
    if (const tavrin::test::Form *form = formOfFilter(argc, argv)) {
      screenFolder = std::make_unique<QTemporaryDir>();
      QFile config(QDir(screenFolder->path()).filePath("screen.json"));
      if (screenFolder->isValid() && config.open(QIODevice::WriteOnly)) {
        config.write(QString(R"({"windowFrameMargins": false, "screens": [{"name": "%1",
                                "x": 0, "y": 0, "width": %2, "height": %3, "logicalDpi": 96,
                                "logicalBaseDpi": 96, "dpr": 1}]})")
                         .arg(form->name)
                         .arg(form->size.width())
                         .arg(form->size.height())
                         .toUtf8());
        config.close();
        platform += ":configfile=" + config.fileName().toLocal8Bit();
      }
    }
  }
  qputenv("QT_QPA_PLATFORM", platform);
  tavrin::TavrinApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
