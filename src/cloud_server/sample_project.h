// The sample project that a new account starts with when the server is set to give one
// (CloudServerOptions::sampleProject): one page of a plan drawing shipped with the server,
// marked as the demo project that the guided tour walks through.
#pragma once

#include "cloud_server/file_storage.h"
#include "support/date_time.h"

#include <string>

namespace tavrin {

class DocumentTransaction;

namespace SampleProject {

// Fixed ids, the same in every account: a second attempt finds what the first one added.
inline constexpr const char *kProjectId = "sampleProject";
inline constexpr const char *kPageId = "samplePage";
inline constexpr const char *kName = "Sample Project";

// The shipped plan drawing (PNG bytes). Throws std::runtime_error when it is not packaged.
const std::string &plan();

// Adds the sample project and its page to `uid`'s projects, with the plan as the stored `blob`
// (from FileStorage::writeBlob of plan()), unless the account has it or had it (deleted, it stays
// deleted). Answers whether it added it; when not, the blob is the caller's to remove. The caller
// holds the database lock and runs this inside `txn`.
bool add(DocumentTransaction &txn, FileStorage &files, const std::string &uid,
         const FileStorage::Blob &blob, const DateTime &now);

} // namespace SampleProject
} // namespace tavrin
