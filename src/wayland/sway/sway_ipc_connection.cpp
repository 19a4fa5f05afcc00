/*
 * Speaks sway's IPC over a non-blocking local socket: send writes a whole message, request waits
 * for the matching reply, and readAvailable with nextMessage serves a caller that polls the
 * descriptor itself. Received bytes go through reader_, which yields complete messages. Events
 * that arrive while request waits are set aside in kept_, and nextMessage returns those first.
 */
#include "sway_ipc_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "warning.h"

namespace desktop::sway {

std::unique_ptr<IpcConnection> IpcConnection::open(const std::string& path, std::string& why) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its closing NUL, hence >=: with Linux's 108-byte sun_path, 107
  // characters are the most that fit.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    why = path.empty() ? "SWAYSOCK is not set" : "SWAYSOCK is too long";
    return nullptr;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking, because readAvailable relies on EAGAIN to learn that the socket is empty.
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) {
    why = errorText(errno);
    return nullptr;
  }
  // A local socket connects at once or not at all.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own cast
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    why = errorText(errno);
    return nullptr;
  }
  return std::make_unique<IpcConnection>(std::move(fd));
}

bool IpcConnection::send(MessageType type, std::string_view payload) {
  const std::string bytes = encodeMessage(type, payload);
  std::string_view rest = bytes;
  while (!rest.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would end the
    // program. A write may also be partial, so the loop goes on with the rest.
    const ssize_t written = ::send(fd_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd out{fd_.get(), POLLOUT, 0};
      if (::poll(&out, 1, static_cast<int>(kReplyTimeout.count())) <= 0) return false;
      continue;
    }
    if (written <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::optional<Message> IpcConnection::request(MessageType type, std::string_view payload) {
  if (!send(type, payload)) return std::nullopt;
  // One deadline for the whole wait: events or partial messages that arrive meanwhile do not
  // extend it.
  const auto deadline = std::chrono::steady_clock::now() + kReplyTimeout;
  for (;;) {
    while (auto message = reader_.next()) {
      // A reply carries the type of its request. Events are kept for nextMessage; a reply of
      // another type is dropped.
      if (message->type == static_cast<std::uint32_t>(type)) return message;
      if ((message->type & kEventBit) != 0) kept_.push_back(std::move(*message));
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return std::nullopt;
  }
}

bool IpcConnection::readSome(int timeoutMs) {
  pollfd in{fd_.get(), POLLIN, 0};
  if (::poll(&in, 1, timeoutMs) <= 0) return false;
  return readAvailable();
}

bool IpcConnection::readAvailable() {
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
    if (got > 0) {
      reader_.feed({buffer.data(), static_cast<std::size_t>(got)});
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // EAGAIN means all that had arrived is read: the connection is still open, and good as long as
    // the reader could follow the bytes.
    if (got < 0 && errno == EAGAIN) return !reader_.broken();
    return false;  // closed, or an error
  }
}

std::optional<Message> IpcConnection::nextMessage() {
  // Kept events were received before whatever the reader still holds, so they go out first to
  // preserve the order.
  if (kept_.empty()) return reader_.next();
  Message message = std::move(kept_.front());
  kept_.pop_front();
  return message;
}

}  // namespace desktop::sway
