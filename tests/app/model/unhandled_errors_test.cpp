/*
 * Checks how failures that nobody catches, and the repair of local data, are put into words for
 * the user. An error takes one of two paths here: a detached coroutine hands its exception to the
 * installed reporter with the name of its task, or an exception pointer is turned straight into a
 * message. The reporter is shared by the whole process, so a test that sets it has to clear it
 * again.
 */
#include "app/model/local_data_problem_text.h"
#include "app/model/unhandled_errors.h"
#include "storage/local_database.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tavrin {
namespace {

TEST(UnhandledErrors, ADetachedCoroutineThatFailsAfterResumingIsReported) {
  QString origin;
  QString message;
  setUnhandledErrorReporter([&](const QString &from, const QString &text) {
    origin = from;
    message = text;
  });
  runDetached(test::failAfterResuming("resumed and failed"), "test task");
  EXPECT_TRUE(message.isEmpty()); // nothing yet: it fails only after resuming
  test::waitUntil([&] { return !message.isEmpty(); });
  // The reporter holds references to the two local strings, so it is removed before they go out of
  // scope.
  setUnhandledErrorReporter({});
  EXPECT_EQ(origin, "test task");
  EXPECT_TRUE(message.contains("resumed and failed")) << message.toStdString();
}

TEST(UnhandledErrors, DatabaseFailuresAreToldInWords) {
  const auto messageOf = [](int code) {
    return unhandledErrorMessage(std::make_exception_ptr(DatabaseError("step: detail", code)));
  };
  EXPECT_EQ(messageOf(SQLITE_CORRUPT), localDataProblemText(LocalDataProblem::damaged));
  // An extended result code: its low byte is SQLITE_IOERR, and the write variant is still
  // recognised as a file that cannot be written.
  EXPECT_EQ(messageOf(SQLITE_IOERR_WRITE), localDataProblemText(LocalDataProblem::notWritable));
  EXPECT_EQ(messageOf(SQLITE_FULL), QString(kDiskFullText));
  // A code with no wording of its own keeps the error's detail in the message.
  EXPECT_TRUE(messageOf(SQLITE_CONSTRAINT).contains("step: detail"));
  EXPECT_TRUE(localDataProblemText(LocalDataProblem::damaged)
                  .startsWith("Your local data could not be read: the file is damaged."));
  EXPECT_TRUE(localDataProblemText(LocalDataProblem::newerVersion)
                  .contains("was written by a newer version of Tavrin"));
  EXPECT_TRUE(localDataProblemText(LocalDataProblem::diskFull).contains("the disk is full"));
  EXPECT_TRUE(localDataProblemText(LocalDataProblem::notWritable).contains("cannot be written"));
}

TEST(UnhandledErrors, ARepairReportCountsWhatWasSavedAndLost) {
  RepairReport report;
  report.keptAs = "/data/default.sqlite.damaged-20270115-080000";
  report.savedOutboxTasks = 1;
  report.unreadableRows = 3;
  // The wording follows the counts, "1 unsent change was" against "3 items", and the path is cut
  // down to its file name.
  EXPECT_EQ(repairReportText(report),
            "Your local data was repaired: 1 unsent change was saved and 3 items could not be "
            "read. The rest comes back from the cloud. The damaged file is kept as "
            "default.sqlite.damaged-20270115-080000.");
}

} // namespace
} // namespace tavrin
