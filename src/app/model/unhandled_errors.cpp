/*
 * Gives errors that nothing else caught one way out, to the log and to the user. runDetached()
 * wraps a task in reportFailure(), which passes on what the task throws. reportUnhandledError()
 * then logs the detail and calls the function kept in reporter().
 */
#include "app/model/unhandled_errors.h"

#include "app/model/app_log.h"
#include "app/model/local_data_problem_text.h"
#include "storage/local_database.h"
#include "support/task_scope.h"

#include <QDebug>

namespace tavrin {

namespace {

UnhandledErrorReporter &reporter() {
  static UnhandledErrorReporter instance;
  return instance;
}

QString detailOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("an unknown error");
  }
}

// Both parameters are taken by value: the coroutine's own frame keeps them alive after
// runDetached() has returned.
QCoro::Task<void> reportFailure(QCoro::Task<void> task, QString origin) {
  try {
    co_await std::move(task);
  } catch (const OwnerGone &) {
    // The work's owner went while it waited: it ends, with nothing to report.
  } catch (...) {
    reportUnhandledError(origin, std::current_exception());
  }
}

} // namespace

void setUnhandledErrorReporter(UnhandledErrorReporter next) { reporter() = std::move(next); }

// A DatabaseError whose code maps to no problem falls out of its handler and gets the general
// sentence, like other exceptions.
QString unhandledErrorMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const DatabaseError &e) {
    if (const auto problem = localDataProblemOf(e.code()))
      return *problem == LocalDataProblem::diskFull ? QString(kDiskFullText)
                                                    : localDataProblemText(*problem);
  } catch (...) {
  }
  return QStringLiteral("Something went wrong: %1. Tavrin keeps running; the details are in the "
                        "log.")
      .arg(detailOf(error));
}

void reportUnhandledError(const QString &origin, std::exception_ptr error) {
  try {
    // Logged before the reporter runs, so the detail is kept even if the reporter throws.
    qCCritical(lcApp).noquote() << "Unhandled error in " + origin + ": " + detailOf(error);
    if (reporter())
      reporter()(origin, unhandledErrorMessage(error));
  } catch (...) {
    qCCritical(lcApp).noquote() << "Reporting an unhandled error failed";
  }
}

void runDetached(QCoro::Task<void> task, QString origin) {
  // A dropped task runs on to its end and frees itself.
  reportFailure(std::move(task), std::move(origin));
}

} // namespace tavrin
