// A private Xvfb for the tests that need a real X server: it picks a free
// display number itself (-displayfd) and ends with the object.
#pragma once

#include <sys/types.h>

#include <string>

namespace desktop {

class PrivateXServer {
 public:
  PrivateXServer();
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // ":N", or empty when Xvfb could not be started.
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace desktop
