/*
 * Builds the English messages for a local database that cannot be opened and for the outcome of a
 * repair. Both functions only format what they are given and look at neither the database nor the
 * disk.
 */
#include "app/model/local_data_problem_text.h"

#include <QFileInfo>

namespace tavrin {

QString localDataProblemText(LocalDataProblem problem) {
  switch (problem) {
  case LocalDataProblem::damaged:
    return QStringLiteral(
        "Your local data could not be read: the file is damaged. Repair keeps the damaged file "
        "beside the new one, saves everything that can still be read and gets the rest from the "
        "cloud.");
  case LocalDataProblem::newerVersion:
    return QStringLiteral(
        "Your local data could not be read: it was written by a newer version of Tavrin. Update "
        "Tavrin to open it; the file is left as it is.");
  case LocalDataProblem::diskFull:
    return QStringLiteral("Your local data could not be opened: the disk is full. Free some disk "
                          "space, then start Tavrin again.");
  case LocalDataProblem::notWritable:
    return QStringLiteral(
        "Your local data could not be opened: the file cannot be written. Check that Tavrin may "
        "write to its data folder and that the disk is not read-only, then start Tavrin again.");
  }
  // Only a value without a case above gets here, and its text is empty. As the switch has no
  // default label, a compiler can warn when a new problem lacks its case.
  return {};
}

namespace {

// Exactly 1 takes `one`; 0 and the rest take `many`.
QString counted(int64_t count, const char *one, const char *many) {
  return QString::number(count) + " " + QString::fromLatin1(count == 1 ? one : many);
}

} // namespace

QString repairReportText(const RepairReport &report) {
  if (report.nothingReadable)
    return "Your local data was repaired: 0 unsent changes were saved, as nothing in the damaged "
           "file could be read. Everything comes back from the cloud. The damaged file is kept "
           "as " +
           QFileInfo(report.keptAs).fileName() + ".";
  // The phrases for unsent changes carry their verb so that it agrees with the number: 1 saved
  // task and 3 unreadable rows give "1 unsent change was saved and 3 items could not be read."
  return "Your local data was repaired: " +
         counted(report.savedOutboxTasks, "unsent change was", "unsent changes were") +
         " saved and " + counted(report.unreadableRows, "item", "items") +
         " could not be read. The rest comes back from the cloud. The damaged file is kept as " +
         QFileInfo(report.keptAs).fileName() + ".";
}

} // namespace tavrin
