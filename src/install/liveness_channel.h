#pragma once
// The liveness channel's two ends. The service listens (a named pipe whose DACL admits SYSTEM and the
// target user on Windows; a socket in the root-owned service folder on Linux), reads the peer's process
// from the OS (GetNamedPipeClientProcessId / SO_PEERCRED) and asks the handler whether to admit it;
// a refused peer is disconnected before any line of it is read. The client's end checks that the
// listening process is the service (session 0 / root), so a listener the child set up is not believed.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace norvik::install {

struct channel_peer {
  std::uint32_t pid = 0;
  std::uint32_t session = 0;    // Windows: the logon session; Linux: the user id
  std::filesystem::path image;  // empty when it could not be read
};

class channel_handler {
 public:
  virtual ~channel_handler() = default;
  virtual bool admit(const channel_peer& peer) = 0;
  // One line of an admitted peer; a reply line to send back, or nullopt for none.
  virtual std::optional<std::string> on_line(const channel_peer& peer, std::string_view line) = 0;
  // An admitted peer's connection ended (it closed it, or its process ended).
  virtual void closed(const channel_peer& peer) = 0;
};

class liveness_server {
 public:
  virtual ~liveness_server() = default;
  // Begins listening and serving on threads of its own; the handler outlives the server.
  virtual status start(channel_handler& handler) = 0;
};

// Where the channel is: the pipe's name on Windows, the socket in the service folder on Linux.
std::string liveness_address(const std::filesystem::path& service_folder);

// `address`: the pipe name on Windows, the socket path on Linux. `user_sid`: the target user the pipe's
// DACL admits besides SYSTEM (Windows; nullopt admits interactive users, the peer check still applies).
std::unique_ptr<liveness_server> make_liveness_server(const std::string& address,
                                                      const std::optional<std::string>& user_sid);

// The client's end: one connection, lines out and (for requests) one line back.
class service_link {
 public:
  virtual ~service_link() = default;
  virtual status send_line(std::string_view line) = 0;
  virtual result<std::string> read_line() = 0;
};

// Connects; with `require_service`, fails unless the listener runs as the service (Windows: in session 0;
// Linux: as root).
result<std::unique_ptr<service_link>> connect_service_link(const std::string& address, bool require_service);

}  // namespace norvik::install
