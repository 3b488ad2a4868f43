/*
 * Drives product_command_table and CommandTable end to end. Each case names a command and its JSON
 * arguments and expects either a compact JSON answer or one error sentence. Arguments are decoded
 * before the handler, so a malformed argument fails with a sentence naming the dotted path of the
 * bad key. Well-formed arguments reach the handler, which here answers kNoAudioSystem for the
 * audio commands. Further tests check the shared AudioState through stop and release, the thread
 * each command is prepared for, byte answers, exceptions that become error sentences, and
 * decode_request's defaults and conversions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>

#include "audio/audio_start.h"
#include "shell/arguments.h"
#include "shell/command_table.h"

namespace lyrafold {
namespace {

// The status answer before any run, expected both with no arguments and with an unknown extra key.
constexpr const char* kStatusBeforeAnyRun =
    R"({"running":false,"phase":"","positionMs":0.0,"peak":0.0,"error":"","takes":[],"latencyMs":null})";

// A request as the recording studio sends it: no delayMs, no scheduled.
Json studio_request() {
  // delayMs and scheduled are absent, and guide and input are null, so decoding meets both
  // defaults for absent keys and null for optional text. startMs -2000 and latencyMs 12 are JSON
  // integers that must decode as doubles.
  return Json::parse(R"({"mode":"record","source":"a","guide":null,"guideGain":0.25,
    "input":null,"output":"Out","startMs":-2000,"endMs":9000.5,"latencyMs":12,
    "userId":"u","sessionId":"s","lines":[{"id":"l1","startMs":2000,"endMs":4000},
    {"id":"l2","startMs":4000.5,"endMs":8000}]})");
}

// Takes base by value, so each case edits its own copy and studio_request() stays unchanged.
Json with(Json base, const std::string& key, Json value) {
  base[key] = std::move(value);
  return base;
}

Json without(Json base, const std::string& key) {
  base.erase(key);
  return base;
}

// A fresh AudioState rooted in gtest's temp dir, with the optional second member of Folders left
// empty.
std::shared_ptr<AudioState> temp_state() {
  return std::make_shared<AudioState>(Folders{testing::TempDir(), std::nullopt});
}

struct Case {
  const char* name;
  const char* command;
  Json arguments;
  // A JSON answer (compact) or, when `error` is set, the error sentence.
  std::string expected;
  // Selects how expected is read: as the error sentence rather than as compact JSON.
  bool error = false;
};

// These build the sentences the decoder is expected to produce, keyed by the dotted path, for
// example missing("request.lines[1].startMs").
std::string missing(const char* key) { return std::string("Das Argument „") + key + "“ fehlt."; }
std::string wrong(const char* key, const char* type) {
  return std::string("Das Argument „") + key + "“ muss " + type + " sein.";
}

TEST(Dispatch, EveryCommandDecodesItsArgumentsBeforeTheHandler) {
  // Several cases pin rules down. audio_release takes any text as its id. Well-formed ids with
  // nothing stored give "[]". Removing both mode and lines reports only mode, so decoding stops at
  // the first bad key in its own order. An absent or null title reaches the handler, but a number
  // does not. Command names are matched case-sensitively.
  const std::vector<Case> cases = {
      {"status before any run", "audio_status", Json::object(), kStatusBeforeAnyRun},
      {"unknown keys ignored", "audio_status", Json{{"extra", 1}}, kStatusBeforeAnyRun},
      {"stop", "audio_stop", Json::object(), "null"},
      {"release any text", "audio_release", Json{{"id", "not a uuid"}}, "null"},
      {"release without id", "audio_release", Json::object(), missing("id"), true},
      {"release id number", "audio_release", Json{{"id", 5}}, wrong("id", "ein Text"), true},
      {"devices without an audio system", "audio_devices", Json::object(), kNoAudioSystem, true},
      {"prepare", "audio_prepare", Json{{"url", "https://x"}, {"origin", "https://x"}},
       "Nur private HTTPS-Audioadressen dieses Servers sind erlaubt.", true},
      {"prepare without origin", "audio_prepare", Json{{"url", "u"}}, missing("origin"), true},
      {"prepare url null", "audio_prepare", Json{{"url", nullptr}, {"origin", "o"}},
       wrong("url", "ein Text"), true},
      {"takes", "audio_takes", Json{{"userId", "u"}, {"sessionId", "s"}}, "Ungültige Audio-ID.",
       true},
      {"takes of nobody", "audio_takes",
       Json{{"userId", "00000000-0000-4000-8000-00000000dead"},
            {"sessionId", "00000000-0000-4000-8000-00000000beef"}},
       "[]"},
      {"takes without session", "audio_takes", Json{{"userId", "u"}}, missing("sessionId"), true},
      {"read take", "audio_read_take", Json{{"id", "t"}, {"userId", "u"}}, "Ungültige Audio-ID.",
       true},
      {"read take order", "audio_read_take", Json::object(), missing("id"), true},
      {"delete take without user", "audio_delete_take", Json{{"id", "t"}}, missing("userId"), true},
      {"export title absent", "audio_export", Json{{"id", "m"}, {"extension", ".wav"}},
       "Ungültige Audio-ID.", true},
      {"export title null", "audio_export",
       Json{{"id", "m"}, {"extension", ".mp3"}, {"title", nullptr}}, "Ungültige Audio-ID.", true},
      {"export title number", "audio_export",
       Json{{"id", "m"}, {"extension", ".mp3"}, {"title", 3}}, wrong("title", "ein Text oder null"),
       true},
      {"text export of another format", "text_export", Json{{"text", "x"}, {"extension", "html"}},
       "Ungültiges Exportformat.", true},
      {"text export without text", "text_export", Json{{"extension", "lrc"}}, missing("text"),
       true},
      {"start as the studio sends it", "audio_start", Json{{"request", studio_request()}},
       kNoAudioSystem, true},
      {"start guideGain 0.6 reaches the handler", "audio_start",
       Json{{"request", with(studio_request(), "guideGain", 0.6)}}, kNoAudioSystem, true},
      {"start guideGain missing", "audio_start",
       Json{{"request", without(studio_request(), "guideGain")}}, missing("request.guideGain"),
       true},
      {"start delayMs null", "audio_start",
       Json{{"request", with(studio_request(), "delayMs", nullptr)}},
       wrong("request.delayMs", "eine Zahl"), true},
      {"start startAtMs null", "audio_start",
       Json{{"request", with(studio_request(), "startAtMs", nullptr)}},
       wrong("request.startAtMs", "eine Zahl"), true},
      {"engine clock without an audio system", "audio_clock", Json::object(), kNoAudioSystem, true},
      {"server clock without an audio system", "server_clock",
       Json{{"origin", "https://x"}, {"key", "k"}, {"token", "t"}}, kNoAudioSystem, true},
      {"server clock without a token", "server_clock", Json{{"origin", "https://x"}, {"key", "k"}},
       missing("token"), true},
      {"start scheduled null", "audio_start",
       Json{{"request", with(studio_request(), "scheduled", nullptr)}},
       wrong("request.scheduled", "true oder false"), true},
      {"start first bad key in table order", "audio_start",
       Json{{"request", without(without(studio_request(), "lines"), "mode")}},
       missing("request.mode"), true},
      {"start source number", "audio_start", Json{{"request", with(studio_request(), "source", 7)}},
       wrong("request.source", "ein Text oder null"), true},
      {"start line field missing", "audio_start",
       Json{{"request",
             with(studio_request(), "lines",
                  Json::parse(R"([{"id":"a","startMs":0,"endMs":1},{"id":"b","endMs":2}])"))}},
       missing("request.lines[1].startMs"), true},
      {"start line not an object", "audio_start",
       Json{{"request", with(studio_request(), "lines", Json::array({1}))}},
       wrong("request.lines[0]", "ein Objekt"), true},
      {"start lines not a list", "audio_start",
       Json{{"request", with(studio_request(), "lines", Json::object())}},
       wrong("request.lines", "eine Liste"), true},
      {"start with the chart's reference pitch", "audio_start",
       Json{{"request", with(studio_request(), "referencePitch",
                             Json{{"hopMs", 10}, {"f0Hz", Json::array({0, 220.5})}})}},
       kNoAudioSystem, true},
      {"start reference pitch without a hop", "audio_start",
       Json{{"request", with(studio_request(), "referencePitch",
                             Json{{"hopMs", 0}, {"f0Hz", Json::array()}})}},
       "Das Argument „request.referencePitch.hopMs“ muss größer als 0 sein.", true},
      {"start reference pitch a list", "audio_start",
       Json{{"request", with(studio_request(), "referencePitch", Json::array())}},
       wrong("request.referencePitch", "ein Objekt"), true},
      {"start without request", "audio_start", Json::object(), missing("request"), true},
      {"start request string", "audio_start", Json{{"request", "{}"}},
       wrong("request", "ein Objekt"), true},
      {"unknown command", "audio_record", Json::object(), "Unbekannter Befehl „audio_record“.",
       true},
      {"names compare byte for byte", "Audio_Status", Json::object(),
       "Unbekannter Befehl „Audio_Status“.", true},
      {"arguments not an object", "audio_status", Json::array(),
       "Die Argumente eines Befehls müssen ein JSON-Objekt sein.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new table and state for each case, so a stop flag or prepared entry left by one case
    // cannot change the next.
    const auto table = product_command_table(temp_state());
    const auto answer = table.call(c.command, c.arguments);
    if (c.error) {
      // On an unexpected success, the answer is printed to show what came back.
      ASSERT_FALSE(answer.ok()) << dump_compact(std::get<Json>(*answer));
      EXPECT_EQ(answer.error(), c.expected);
    } else {
      ASSERT_TRUE(answer.ok()) << answer.error();
      // Answer can hold Json or Bytes, so the success path first checks that it is JSON.
      ASSERT_TRUE(std::holds_alternative<Json>(*answer));
      EXPECT_EQ(dump_compact(std::get<Json>(*answer)), c.expected);
    }
  }
}

// The expected key order is not alphabetical, so this relies on Json iterating keys in the order
// the handler inserted them.
TEST(Dispatch, RuntimeInfoKeysInOrderAndTheBuildsValues) {
  const auto answer = product_command_table(temp_state()).call("runtime_info", Json::object());
  ASSERT_TRUE(answer.ok());
  const auto& json = std::get<Json>(*answer);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"platform", "architecture", "version", "audioEngine"}));
  EXPECT_EQ(json["platform"], "linux");
  EXPECT_EQ(json["version"], "0.1.0");
  EXPECT_FALSE(json["architecture"].get<std::string>().empty());
  EXPECT_FALSE(json["audioEngine"].get<std::string>().empty());
}

TEST(Dispatch, StopAndReleaseActOnTheSharedState) {
  auto state = temp_state();
  const auto table = product_command_table(state);
  const auto cache = std::filesystem::path(testing::TempDir()) / "cache-dispatch.audio";
  { std::ofstream(cache) << "x"; }
  // Registers the one-byte file under id "p" in the state's prepared map, so that release has a
  // file to act on.
  state->prepared.with([&](auto& prepared) { prepared["p"] = cache; });

  ASSERT_TRUE(table.call("audio_stop", Json::object()).ok());
  // audio_stop must set the stop flag in the same state the table was built with.
  EXPECT_TRUE(state->stop->load());
  ASSERT_TRUE(table.call("audio_release", Json{{"id", "p"}}).ok());
  // Releasing "p" must delete the file it was mapped to.
  EXPECT_FALSE(std::filesystem::exists(cache));
}

TEST(Dispatch, OnlyPrepareRunsOnATaskAndBadArgumentsNeverReachIt) {
  const auto table = product_command_table(temp_state());
  for (const char* name : {"runtime_info", "audio_status", "audio_devices", "audio_stop"}) {
    // prepare decodes the arguments and returns the call together with the thread it is meant for,
    // without running it.
    auto call = table.prepare(name, Json::object());
    ASSERT_TRUE(call.ok()) << name;
    EXPECT_EQ(call->thread, CommandThread::main) << name;
  }
  auto prepare = table.prepare("audio_prepare", Json{{"url", "u"}, {"origin", "o"}});
  ASSERT_TRUE(prepare.ok());
  EXPECT_EQ(prepare->thread, CommandThread::task);
  // Without url, prepare itself fails, so a bad request never gets as far as a task.
  EXPECT_FALSE(table.prepare("audio_prepare", Json{{"origin", "o"}}).ok());
}

TEST(Dispatch, HandlerAnswersBytesAsBytes) {
  CommandTable table;
  auto shared = std::make_shared<int>(3);
  // The handler reads the shared int through its reference: n=3 yields three bytes of 7, answered
  // as Bytes rather than Json.
  table.add(bind_command(
      "bytes", CommandThread::main, shared, decode_no_args,
      +[](int& n, const NoArgs&) -> Result<Bytes> {
        return Bytes(static_cast<std::size_t>(n), 7);
      }));
  const auto answer = table.call("bytes", Json::object());
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(std::get<Bytes>(*answer), Bytes({7, 7, 7}));
}

// Whatever a handler or an argument decoder throws, on either thread, the call answers one
// sentence and the caller goes on.
TEST(Dispatch, AnExceptionEndsTheCallNotTheApp) {
  const auto internal = [](const char* name) {
    return std::string("Der Befehl „") + name + "“ ist an einem internen Fehler gescheitert.";
  };
  using Raise = void (*)();
  struct ThrowCase {
    const char* name;
    CommandThread thread;
    Raise in_handler, in_decoder;
    std::string expected;
  };
  // A no-op, so that each case throws from exactly one place, the decoder or the handler.
  const Raise nothing = [] {};
  const std::vector<ThrowCase> cases = {
      {"main_runtime", CommandThread::main, [] { throw std::runtime_error("kaputt"); }, nothing,
       internal("main_runtime")},
      {"task_runtime", CommandThread::task, [] { throw std::out_of_range("kaputt"); }, nothing,
       internal("task_runtime")},
      {"main_other", CommandThread::main, [] { throw 42; }, nothing, internal("main_other")},
      {"main_memory", CommandThread::main, [] { throw std::bad_alloc(); }, nothing,
       "Für den Befehl „main_memory“ reicht der Arbeitsspeicher nicht."},
      {"decoder", CommandThread::main, nothing, [] { throw std::invalid_argument("x"); },
       internal("decoder")},
  };
  // Static because the unary-plus lambdas convert to plain function pointers and cannot capture.
  // It is set before each call so that the one decoder and handler run the current case's
  // throwers.
  static const ThrowCase* current = nullptr;
  CommandTable table;
  auto shared = std::make_shared<int>(0);
  // Each case is registered under its own name and thread, all sharing one int.
  for (const auto& c : cases)
    table.add(bind_command(
        c.name, c.thread, shared,
        +[](const Json&) -> Result<NoArgs> {
          current->in_decoder();
          return NoArgs{};
        },
        +[](int&, const NoArgs&) -> Result<Json> {
          current->in_handler();
          return Json("fertig");
        }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    current = &c;
    auto call = table.prepare(c.name, Json::object());
    // If prepare fails, its error becomes the answer; otherwise work() runs right here, even for a
    // task command. Either way the result must be an error: std::bad_alloc gives the memory
    // sentence, and anything else, even a thrown int, gives the internal-error sentence.
    const Result<Answer> answer = call.ok() ? call->work() : std::move(call).take_error();
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), c.expected);
  }
}

TEST(RequestDecoding, DefaultsConversionsAndAbsentVersusNull) {
  auto json = studio_request();
  // An unknown key in the request is ignored and decoding still succeeds.
  json["unknownKey"] = "ignored";
  const auto request = decode_request(json, "request.");
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_EQ(request->mode, "record");
  // Absent delayMs decodes to 0 and absent scheduled to false, while guide and input, sent as
  // null, become nullopt.
  EXPECT_EQ(request->delay_ms, 0.0);
  EXPECT_FALSE(request->scheduled);
  EXPECT_EQ(request->source, "a");
  EXPECT_EQ(request->guide, std::nullopt);
  EXPECT_EQ(request->input, std::nullopt);
  EXPECT_EQ(request->output, "Out");
  EXPECT_FLOAT_EQ(request->guide_gain, 0.25f);
  EXPECT_EQ(request->start_ms, -2000.0) << "integers become doubles";
  EXPECT_EQ(request->end_ms, 9000.5);
  EXPECT_EQ(request->latency_ms, 12.0);
  ASSERT_EQ(request->lines.size(), 2u);
  EXPECT_EQ(request->lines[1].id, "l2");
  EXPECT_EQ(request->lines[1].start_ms, 4000.5);

  // The second request exercises the other branches: a negative fractional delay and scheduled set
  // to true.
  auto scheduled = with(with(studio_request(), "delayMs", -1500.25), "scheduled", true);
  scheduled["guideGain"] = 1e300;  // beyond float: an infinity the range check refuses
  const auto listen = decode_request(scheduled, "request.");
  ASSERT_TRUE(listen.ok());
  EXPECT_EQ(listen->delay_ms, -1500.25);
  EXPECT_TRUE(listen->scheduled);
  // guide_gain is a float, so 1e300 becomes infinity, and decode_request itself still succeeds
  // with that value.
  EXPECT_TRUE(std::isinf(listen->guide_gain));

  // An empty lines list is valid and decodes to no lines.
  const auto empty_lines = decode_request(with(studio_request(), "lines", Json::array()), "r.");
  ASSERT_TRUE(empty_lines.ok());
  EXPECT_TRUE(empty_lines->lines.empty());
}

}  // namespace
}  // namespace lyrafold
