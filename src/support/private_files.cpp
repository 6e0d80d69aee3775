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

// Flushes the folder's entries (a file just created in it) to the disk.
void syncFolder(const std::filesystem::path &folder) {
  const Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0 || ::fsync(dir.fd) != 0)
    fail("cannot flush", folder);
}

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
  if (::fchmod(out.fd, 0600) != 0)
    fail("cannot restrict", file);
}

void writePrivateFile(const std::filesystem::path &file, std::string_view bytes, bool durable) {
  Descriptor out{::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
  if (out.fd < 0)
    fail("cannot create", file);
  const auto abandon = [&](const char *what) {
    const int error = errno;
    ::close(out.fd);
    out.fd = -1;
    ::unlink(file.c_str());
    errno = error;
    fail(what, file);
  };
  if (::fchmod(out.fd, 0600) != 0)
    abandon("cannot restrict");
  for (size_t written = 0; written < bytes.size();) {
    const ssize_t n = ::write(out.fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      abandon("cannot write");
    written += static_cast<size_t>(n);
  }
  if (durable && ::fsync(out.fd) != 0)
    abandon("cannot flush");
  if (durable)
    syncFolder(file.parent_path());
}

} // namespace tavrin
