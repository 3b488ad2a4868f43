#pragma once
// One run of the real-time engine on the run thread: prepare the playback, open and start the
// streams, consume the callbacks' events until the range is played (and recorded), release the
// streams, then align and cut takes or measure the latency. Progress goes to the shared status.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_host.h"
#include "audio/guarded.h"
#include "audio/records.h"
#include "support/folders.h"
#include "support/result.h"

namespace lyrafold {

inline constexpr const char* kOverrun =
    "Audio konnte nicht rechtzeitig verarbeitet werden. Bitte erneut aufnehmen.";
inline constexpr const char* kDisconnected = "Audio-Verbindung beendet.";
inline constexpr const char* kDeviceFailed =
    "Audio-Gerät wurde getrennt. Bitte Gerät prüfen und erneut aufnehmen.";
inline constexpr const char* kRecordingTooLong = "Aufnahme zu lang.";
inline constexpr const char* kPlaybackInterrupted = "Audio-Gerät hat die Wiedergabe unterbrochen.";
inline constexpr const char* kWarmUpFailed =
    "Die Audio-Zeitmessung kommt nicht zur Ruhe. Bitte Programme schließen, die den Rechner "
    "auslasten, und es erneut versuchen.";
inline constexpr const char* kNoAnswer =
    "Das Audio-Gerät antwortet nicht. Bitte Gerät prüfen und es erneut versuchen.";
inline constexpr const char* kCalibrationGap =
    "Audioaussetzer während der Messung. Bitte erneut messen.";
inline constexpr const char* kOutOfMemory = "Nicht genug Arbeitsspeicher für diese Aufnahme.";
inline constexpr const char* kRunAborted =
    "Die Audioverarbeitung ist unerwartet abgebrochen. Bitte erneut versuchen.";

struct RunInputs {
  Request request;
  std::optional<std::filesystem::path> source;
  std::optional<std::filesystem::path> guide;  // "record" only
  Folders folders;                             // takes go to its audio directory
  std::optional<MonotonicTime> scheduled_start;
  std::shared_ptr<Guarded<AudioStatus>> status;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<AudioHost> host;
  // Where the run says what it found lost (developer tools); called on the run thread.
  std::function<void(const std::string&)> log;
};

struct RunResult {
  std::vector<Take> takes;
  std::optional<double> latency_ms;  // "calibrate"
  // "record": the lines a dropout touched, as the sentence that asks for them again; the other
  // lines' takes are kept.
  std::string refused;
};

// The whole run; every stream is released before it returns.
Result<RunResult> run_audio(const RunInputs& inputs);

// The run thread: run_audio, then the final status record. Never throws: whatever goes wrong
// ends the run with phase "Fehler" and a sentence, and the status is released.
void run_and_publish(const RunInputs& inputs) noexcept;

}  // namespace lyrafold
