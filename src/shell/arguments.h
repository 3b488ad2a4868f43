#pragma once
// Decoding of command arguments: keys are read in table order and the first key that is missing
// or of the wrong type ends the call with the shell's own error, before any handler runs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/records.h"
#include "support/json.h"
#include "support/result.h"

namespace lyrafold {

// Reads keys of one JSON object; after the first failure every further read is skipped, so a
// decoder reads top to bottom and asks `finish` once.
class ArgumentReader {
 public:
  // `where` prefixes key names in messages ("request." for the fields of a Request).
  ArgumentReader(const Json& object, std::string where);

  void text(std::string_view key, std::string& out);
  // Absent and null both mean nothing.
  void optional_text(std::string_view key, std::optional<std::string>& out);
  void number(std::string_view key, double& out);
  void number(std::string_view key, float& out);
  // May be absent (keeps `out`), but null is refused like any other wrong type.
  void number_if_present(std::string_view key, double& out);
  void number_if_present(std::string_view key, std::optional<double>& out);
  void boolean_if_present(std::string_view key, bool& out);
  void object(std::string_view key, const Json*& out);
  void array(std::string_view key, const Json*& out);

  bool failed() const { return error_.has_value(); }
  const std::string& where() const { return where_; }
  void fail_with(std::string text);

  template <class T>
  Result<T> finish(T value) && {
    if (error_) return fail(std::move(*error_));
    return value;
  }

 private:
  const Json* find(std::string_view key);
  void wrong_type(std::string_view key, std::string_view expected);

  const Json& object_;
  std::string where_;
  std::optional<std::string> error_;
};

// The argument object of a call must be a JSON object.
Status check_argument_object(const Json& arguments);

Result<Line> decode_line(const Json& json, std::string where);
Result<Request> decode_request(const Json& json, std::string where);

struct PrepareArgs {
  std::string url;
  std::string origin;
};
struct ServerClockArgs {
  std::string origin;
  std::string key;
  std::string token;
};
struct IdArgs {
  std::string id;
};
struct TakesArgs {
  std::string user_id;
  std::string session_id;
};
struct TakeRefArgs {
  std::string id;
  std::string user_id;
};
struct ExportArgs {
  std::string id;
  std::string extension;
  std::optional<std::string> title;
};
struct TextExportArgs {
  std::string text;
  std::string extension;
  std::optional<std::string> title;
};
struct StartArgs {
  Request request;
};
struct NoArgs {};

Result<NoArgs> decode_no_args(const Json& arguments);
Result<PrepareArgs> decode_prepare_args(const Json& arguments);
Result<ServerClockArgs> decode_server_clock_args(const Json& arguments);
Result<IdArgs> decode_id_args(const Json& arguments);
Result<TakesArgs> decode_takes_args(const Json& arguments);
Result<TakeRefArgs> decode_take_ref_args(const Json& arguments);
Result<ExportArgs> decode_export_args(const Json& arguments);
Result<TextExportArgs> decode_text_export_args(const Json& arguments);
Result<StartArgs> decode_start_args(const Json& arguments);

}  // namespace lyrafold
