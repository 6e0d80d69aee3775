// Seeding documents before serving, from "PATH=FILE.json" assignments (the read-only
// configuration documents, say).
#pragma once

#include <string>

namespace tavrin {

class CloudServer;

// Replaces the document at PATH with the JSON object in FILE. Throws std::invalid_argument for
// an assignment without "=" or an unreadable file, and the parser's error for bad JSON.
void putDocumentFromFile(CloudServer &server, const std::string &assignment);

} // namespace tavrin
