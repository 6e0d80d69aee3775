/*
 * Creates folders and files with owner-only modes, setting the mode again after creation so that
 * neither the umask nor an earlier mode decides it.
 */
#include "support/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tavrin {

namespace {

[[noreturn]] void fail(const std::string &what, const std::filesystem::path &path) {
  throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

// Closes the descriptor when it goes out of scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0)
      ::close(fd);
  }
};

} // namespace

void makePrivateFolder(const std::filesystem::path &folder) {
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
}

void makePrivateFile(const std::filesystem::path &file) {
  const Descriptor out{::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)};
  if (out.fd < 0)
    fail("cannot create", file);
  // The mode given to open counts only for a new file and loses the umask's bits; an existing file
  // with 0644 becomes 0600 here.
  if (::fchmod(out.fd, 0600) != 0)
    fail("cannot restrict", file);
}

} // namespace tavrin
