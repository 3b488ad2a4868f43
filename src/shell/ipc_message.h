#pragma once
// The command channel's framing: the request body is the JSON argument object; the answer is
// JSON (200), raw bytes (200, application/octet-stream) or an error sentence as a JSON string
// with a non-2xx status.

#include <string>
#include <string_view>

#include "shell/command.h"

namespace lyrafold {

struct IpcReply {
  int status = 200;
  std::string content_type;
  Bytes body;
};

// An empty body means no arguments.
Result<Json> parse_ipc_arguments(std::string_view body);

IpcReply ipc_reply(Result<Answer> answer);
IpcReply ipc_error(int status, std::string_view sentence);

}  // namespace lyrafold
