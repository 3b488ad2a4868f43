#include "shell/ipc_message.h"

namespace lyrafold {
namespace {

// Texts from outside (file names, command names from the address) may hold invalid UTF-8:
// replaced, never thrown over.
Bytes json_bytes(const Json& json) {
  const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
  return Bytes(text.begin(), text.end());
}

}  // namespace

Result<Json> parse_ipc_arguments(std::string_view body) {
  if (body.empty()) return Json::object();
  Json arguments = Json::parse(body, nullptr, false);
  if (arguments.is_discarded()) return fail("Die Anfrage ist kein gültiges JSON.");
  return arguments;
}

IpcReply ipc_error(int status, std::string_view sentence) {
  return IpcReply{status, "application/json", json_bytes(Json(std::string(sentence)))};
}

IpcReply ipc_reply(Result<Answer> answer) {
  if (!answer) return ipc_error(400, answer.error());
  if (auto* bytes = std::get_if<Bytes>(&*answer))
    return IpcReply{200, "application/octet-stream", std::move(*bytes)};
  return IpcReply{200, "application/json", json_bytes(std::get<Json>(*answer))};
}

}  // namespace lyrafold
