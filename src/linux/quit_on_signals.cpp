/*
 * Turns the blocked signals into reads on a signalfd that Qt's event loop watches, so quitting
 * runs as ordinary code on that loop; an unblocked signal would take its default action instead.
 */
#include "quit_on_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace desktop {
namespace {

sigset_t quitSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&held, number);
  return held;
}

}  // namespace

void holdQuitSignals() {
  const sigset_t held = quitSignals();
  pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

QuitOnSignals::QuitOnSignals() {
  const sigset_t held = quitSignals();
  fd_ = signalfd(-1, &held, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [fd = fd_] {
    signalfd_siginfo info{};
    while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    QCoreApplication::quit();
  });
}

QuitOnSignals::~QuitOnSignals() {
  // The notifier goes before its descriptor is closed, so Qt does not watch a closed number.
  notifier_.reset();
  if (fd_ >= 0) close(fd_);
}

}  // namespace desktop
