/*
 * Turns sway's JSON payloads into plain values. Each parser stands alone and keeps no state:
 * documentOf() parses the text, and the fields are then looked up through Qt's JSON types. Those
 * give empty or default values for whatever is missing or of another type, so malformed input ends
 * in a default, a failed outcome or nothing, without a check at every level.
 */
#include "sway_ipc_replies.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace desktop::sway {
namespace {

// The bytes are borrowed, not copied, for the parse; the payload has to stay valid only until this
// returns.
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
    // An outcome without a boolean "success" counts as refused.
    outcomes.push_back({object.value(QLatin1String("success")).toBool(false),
                        object.value(QLatin1String("error")).toString().toStdString()});
  }
  // firstRefusal() finds nothing to refuse in an empty list, so an empty reply would pass for
  // success.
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
  // Tells a missing text from an empty one: an empty config is still a valid answer.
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

std::optional<WindowEvent> parseWindowEvent(std::string_view payload) {
  const QJsonObject event = documentOf(payload).object();
  const QString change = event.value(QLatin1String("change")).toString();
  WindowEvent window;
  if (change == QLatin1String("new")) {
    window.sighting.kind = WindowSighting::Kind::WindowShown;
  } else if (change == QLatin1String("focus")) {
    window.sighting.kind = WindowSighting::Kind::WindowFocused;
  } else {
    return std::nullopt;
  }
  const QJsonValue container = event.value(QLatin1String("container"));
  if (!container.isObject()) return std::nullopt;
  // A native window has an app id and no X class; an XWayland one the
  // other way round (its app_id is null).
  QString application = container[QLatin1String("app_id")].toString();
  // A null or missing app_id reads as an empty string, which leads to the X class. If that is
  // missing too, the application stays empty and the event is still reported.
  if (application.isEmpty()) {
    application = container[QLatin1String("window_properties")][QLatin1String("class")].toString();
  }
  window.sighting.application = application.toStdString();
  window.pid = container[QLatin1String("pid")].toInteger(0);
  return window;
}

}  // namespace desktop::sway
