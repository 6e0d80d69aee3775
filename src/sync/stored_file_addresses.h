// Page and source files stored under addresses of one run of the cloud: rewritten, once the
// database is open, to addresses that stay valid when the cloud moves.
#pragma once

namespace tavrin {

class LocalDatabase;

// Turns every stored download address of the cloud (pages, page previews, project sources) into
// its storage reference. Rows that hold one already are not written.
void repairStoredFileAddresses(LocalDatabase &db);

} // namespace tavrin
