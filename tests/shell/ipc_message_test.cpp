/*
 * Tests turning an IPC request body into arguments and a command's outcome into a framed reply.
 * JSON answers come back with status 200 and error texts with status 400, both as
 * application/json, while raw byte answers come back as application/octet-stream. Text that is not
 * valid UTF-8 is replaced rather than thrown.
 */
#include "shell/ipc_message.h"

#include <gtest/gtest.h>

namespace lyrafold {
namespace {

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(IpcMessage, ArgumentsFromTheBody) {
  // An empty body counts as no arguments and reads as an empty object, not as a parse error.
  EXPECT_EQ(*parse_ipc_arguments(""), Json::object());
  EXPECT_EQ(parse_ipc_arguments(R"({"id":"a","n":1.5})")->dump(), R"({"id":"a","n":1.5})");
  // A truncated object fails with the user-facing sentence rather than the JSON reader's own
  // message.
  const auto broken = parse_ipc_arguments("{\"id\":");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "Die Anfrage ist kein gültiges JSON.");
}

TEST(IpcMessage, AnswersAndErrorsAreFramedByStatusAndType) {
  Json status = Json::object();
  status["running"] = false;
  status["phase"] = "";
  const auto json = ipc_reply(Answer(status));
  EXPECT_EQ(json.status, 200);
  EXPECT_EQ(json.content_type, "application/json");
  EXPECT_EQ(text(json.body), R"({"running":false,"phase":""})");

  // A null answer still gets a body: the JSON literal null.
  EXPECT_EQ(text(ipc_reply(Answer(Json(nullptr))).body), "null");

  // The bytes 0 and 255 pass through unchanged, so a binary body is never treated as text.
  const auto bytes = ipc_reply(Answer(Bytes{'R', 'I', 'F', 'F', 0, 255}));
  EXPECT_EQ(bytes.status, 200);
  EXPECT_EQ(bytes.content_type, "application/octet-stream");
  EXPECT_EQ(bytes.body, (Bytes{'R', 'I', 'F', 'F', 0, 255}));

  // A failure's body is its message encoded as a JSON string, quotes included.
  const auto error = ipc_reply(Result<Answer>(fail("Take nicht gefunden.")));
  EXPECT_EQ(error.status, 400);
  EXPECT_EQ(error.content_type, "application/json");
  EXPECT_EQ(text(error.body), "\"Take nicht gefunden.\"");
}

TEST(IpcMessage, InvalidUtf8IsReplacedNotThrown) {
  const auto error = ipc_reply(Result<Answer>(fail("Unbekannter Befehl „\xff“.")));
  // 0xFF can never occur in UTF-8, so it becomes U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(text(error.body), "\"Unbekannter Befehl „\xEF\xBF\xBD“.\"");
  // 0xC3 opens a two-byte sequence that '(' does not continue, so only that byte is replaced.
  const auto path = ipc_reply(Answer(Json("/home/a/\xc3(.wav")));
  EXPECT_EQ(path.status, 200);
  EXPECT_EQ(text(path.body), "\"/home/a/\xEF\xBF\xBD(.wav\"");
}

}  // namespace
}  // namespace lyrafold
