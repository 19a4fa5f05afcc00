/*
 * Packs a give-back command into a record of two strings, the kind and then the command,
 * recognises such records, and runs their command over an IPC connection of its own.
 */
#include "sway_left_behind.h"

#include <QString>
#include <QtGlobal>

#include "sway_ipc_connection.h"

namespace desktop::sway {
namespace {

constexpr const char* kKind = "sway binding";

}  // namespace

ExitWatch::Record leftBehind(std::string giveBackCommand) {
  return {kKind, std::move(giveBackCommand)};
}

bool isLeftBehind(const ExitWatch::Record& record) {
  return record.size() == 2 && record.front() == kKind;
}

// isLeftBehind() must have accepted the record: record[1] is read unchecked.
void giveBackLeftBehind(const ExitWatch::Record& record) {
  std::string failure;
  const auto commands =
      IpcConnection::open(qEnvironmentVariable("SWAYSOCK").toStdString(), failure);
  if (commands) static_cast<void>(commands->request(MessageType::RunCommand, record[1]));
}

}  // namespace desktop::sway
