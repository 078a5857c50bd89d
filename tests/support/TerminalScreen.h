// What the user's side of a pseudo-terminal shows, read as it comes.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <string>

// Reads from `fd` (the user's side of a pseudo-terminal) into `shown` until
// `until` stands in it `times` times, until `quietMs` pass with nothing to
// read, or until the other side is closed.
inline void ReadShownUntil(int fd, std::string& shown, const std::string& until, int times = 1, int quietMs = 1000) {
  const auto count = [&] {
    int n = 0;
    for (std::size_t at = 0; (at = shown.find(until, at)) != std::string::npos; at += until.size()) ++n;
    return n;
  };
  while (count() < times) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, quietMs) <= 0) break;
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(got));
  }
}
