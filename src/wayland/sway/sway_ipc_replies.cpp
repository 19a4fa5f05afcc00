#include "sway_ipc_replies.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace desktop::sway {
namespace {

QJsonDocument documentOf(std::string_view payload) {
  return QJsonDocument::fromJson(
      QByteArray::fromRawData(payload.data(), static_cast<qsizetype>(payload.size())));
}

}  // namespace

std::vector<CommandOutcome> parseCommandReply(std::string_view payload) {
  const QJsonDocument document = documentOf(payload);
  if (!document.isArray()) return {{false, "sway's reply could not be read"}};
  std::vector<CommandOutcome> outcomes;
  for (const QJsonValue value : document.array()) {
    const QJsonObject object = value.toObject();
    outcomes.push_back({object.value(QLatin1String("success")).toBool(false),
                        object.value(QLatin1String("error")).toString().toStdString()});
  }
  if (outcomes.empty()) return {{false, "sway ran no command"}};
  return outcomes;
}

std::optional<std::string> firstRefusal(const std::vector<CommandOutcome>& outcomes) {
  for (const CommandOutcome& outcome : outcomes) {
    if (!outcome.success) return outcome.error.empty() ? "refused" : outcome.error;
  }
  return std::nullopt;
}

bool parseSubscribeReply(std::string_view payload) {
  return documentOf(payload).object().value(QLatin1String("success")).toBool(false);
}

std::optional<std::string> parseConfigReply(std::string_view payload) {
  const QJsonValue config = documentOf(payload).object().value(QLatin1String("config"));
  if (!config.isString()) return std::nullopt;
  return config.toString().toStdString();
}

std::optional<std::string> parseBindingEvent(std::string_view payload) {
  const QJsonObject event = documentOf(payload).object();
  if (event.value(QLatin1String("change")).toString() != QLatin1String("run")) return std::nullopt;
  const QJsonValue command =
      event.value(QLatin1String("binding")).toObject().value(QLatin1String("command"));
  if (!command.isString()) return std::nullopt;
  return command.toString().toStdString();
}

}  // namespace desktop::sway
