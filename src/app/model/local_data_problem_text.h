// What a user is told when the local database cannot be used, and what they can do.
#pragma once

#include "storage/local_data_problem.h"
#include "storage/local_database_repair.h"

#include <QString>

namespace tavrin {

// One or two sentences: what happened, then what the user can do.
QString localDataProblemText(LocalDataProblem problem);

// What a repair saved and lost, and where the damaged file is kept.
QString repairReportText(const RepairReport &report);

// A write or sync that failed for want of disk space; shown once until space returns.
inline constexpr const char *kDiskFullText =
    "Not enough disk space to save your changes. Free some disk space: what is already saved is "
    "kept, and Tavrin tries again by itself.";

// Added when damage is found while the application runs.
inline constexpr const char *kRestartToRepairText = "Start Tavrin again to repair it.";

// Shown once after an empty or missing database was filled again from the cloud.
inline constexpr const char *kRebuiltFromCloudText = "Your local data was rebuilt from the cloud.";

} // namespace tavrin
