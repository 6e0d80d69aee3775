// Bounds of the HTTP front on every resource a client can make it spend.
#pragma once

#include <chrono>
#include <cstddef>

namespace tavrin {

struct HttpLimits {
  // A slow client may not hold a connection by trickling its request.
  std::chrono::milliseconds headerTimeout{10'000};
  std::chrono::milliseconds bodyTimeout{120'000};
  // How long a kept-alive connection may wait for its next request.
  std::chrono::milliseconds idleTimeout{75'000};
  size_t maxConnections = 8192;
  // An office behind one address shares this; each of its devices keeps one watch open.
  size_t maxConnectionsPerPeer = 2048;
  size_t maxJsonBody = size_t{8} << 20;
  size_t maxUploadBody = size_t{256} << 20;
  int listenBacklog = 1024;
};

} // namespace tavrin
