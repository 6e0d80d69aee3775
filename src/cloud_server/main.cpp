// tavrin-cloud: the cloud back end as a standalone server.
#include "cloud_server/cloud_server.h"
#include "cloud_server/seed_documents.h"

#include <algorithm>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The usage text spells this number out by hand, so change both together.
constexpr int kDefaultPort = 8787;

void usage(std::ostream &out) {
  out << "Usage: tavrin-cloud [--data DIR] [--bind ADDRESS] [--port PORT] [--public-url URL]\n"
         "                    [--put-document PATH=FILE.json]... [--sample-project]\n"
         "  --data DIR        where documents, accounts, files and mails are kept\n"
         "                    (default: ./tavrin-cloud-data)\n"
         "  --bind ADDRESS    address to listen on (default: 127.0.0.1)\n"
         "  --port PORT       port to listen on (default: 8787; 0 picks a free one)\n"
         "  --public-url URL  where clients reach the server, for links in mails and\n"
         "                    download URLs (default: http://ADDRESS:PORT)\n"
         "  --put-document    replace the document at PATH with the JSON object in FILE\n"
         "                    before serving (for the read-only configuration documents)\n"
         "  --sample-project  give every new account the sample project of the guided tour\n";
}

// An http(s) URL without a trailing slash, query or fragment.
std::string publicUrl(std::string url) {
  while (!url.empty() && url.back() == '/')
    url.pop_back();
  const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  const bool plain = std::all_of(url.begin(), url.end(), [](unsigned char c) {
    return c > 0x20 && c < 0x7F && c != '?' && c != '#' && c != '"' && c != '<' && c != '>';
  });
  if (!web || !plain || url.size() <= std::string("https://").size())
    throw std::invalid_argument("--public-url takes an http:// or https:// URL");
  return url;
}

} // namespace

int main(int argc, char **argv) {
  tavrin::CloudServerOptions options;
  options.dataDirectory = "tavrin-cloud-data";
  options.port = kDefaultPort;
  std::vector<std::string> documents;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      // Takes the argument after the current option and moves the loop's own index past it, so the
      // value is not read as an option. With "--port 0", i goes from 1 to 2 here and the loop
      // continues at 3. A repeated option overwrites its earlier value, but --put-document
      // collects them all.
      const auto value = [&]() -> std::string {
        if (i + 1 >= argc)
          throw std::invalid_argument(arg + " needs a value");
        return argv[++i];
      };
      if (arg == "--data")
        options.dataDirectory = value();
      else if (arg == "--bind")
        options.bindAddress = value();
      else if (arg == "--port")
        options.port = std::stoi(value());
      else if (arg == "--public-url")
        options.publicUrl = publicUrl(value());
      else if (arg == "--put-document")
        documents.push_back(value());
      else if (arg == "--sample-project")
        options.sampleProject = true;
      else if (arg == "--help" || arg == "-h")
        return usage(std::cout), 0;
      else
        throw std::invalid_argument("unknown option " + arg);
    }
  } catch (const std::exception &e) {
    // A bad command line exits with 2 and the usage text; a failure while seeding or serving exits
    // with 1 and the message alone.
    std::cerr << "tavrin-cloud: " << e.what() << "\n";
    usage(std::cerr);
    return 2;
  }

  // Signals are taken by sigwait below, so block them before any server thread starts.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // New threads inherit this mask, so no server thread is interrupted by these signals. One that
  // arrives during startup stays pending until sigwait takes it.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    tavrin::CloudServer server(options);
    // Seeded in command-line order, so the last assignment to a path wins. An assignment that
    // throws ends the program before it starts serving.
    for (const auto &assignment : documents)
      tavrin::putDocumentFromFile(server, assignment);
    server.start();
    // std::endl flushes, so a process reading this output through a pipe sees the line as soon as
    // the server has started.
    std::cout << "tavrin-cloud listening on " << server.baseUrl() << " (data in "
              << std::filesystem::absolute(options.dataDirectory).string() << ")" << std::endl;
    int received = 0;
    // Parks the main thread until SIGINT or SIGTERM; both lead to the same orderly stop.
    sigwait(&signals, &received);
    std::cout << "tavrin-cloud stopping" << std::endl;
    server.stop();
  } catch (const std::exception &e) {
    std::cerr << "tavrin-cloud: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
