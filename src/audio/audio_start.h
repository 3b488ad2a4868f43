#pragma once
// The commands that start a run and list devices: audio_start checks the request in a fixed
// order, resolves its audio, resets the status and starts the run thread; audio_devices asks the
// host.

#include <chrono>

#include "audio/audio_state.h"
#include "audio/records.h"
#include "support/result.h"

namespace lyrafold {

inline constexpr const char* kNoAudioSystem = "Kein Audiosystem verfügbar.";
inline constexpr const char* kBadRange = "Ungültiger Aufnahmebereich.";
inline constexpr const char* kBadLines = "Ungültige Aufnahmezeilen.";
inline constexpr const char* kQuotaFull = "Lokaler Audiospeicher voll. Bitte alte Takes löschen.";
inline constexpr const char* kTakeMissing = "Take fehlt.";
inline constexpr const char* kPrepareAgain = "Audio bitte erneut laden.";
inline constexpr const char* kSourceMissing = "Instrumental fehlt.";
inline constexpr const char* kRevealInvalid = "Reveal-Zeitpunkt ungültig.";
inline constexpr const char* kAlreadyRunning = "Eine Audioaufnahme läuft bereits.";

inline constexpr std::uint64_t kAudioQuotaBytes = 2'000'000'000;

// Returns once the run thread is started; a refusal changes nothing.
Status audio_start(AudioState& state, const Request& request);

Result<AudioDevices> audio_devices(AudioState& state);

// The app is ending: the current run is asked to stop and waited for, at most `limit`, so that
// takes already being cut reach the disk whole. True when no run is left.
bool stop_audio_run(AudioState& state, std::chrono::milliseconds limit);

}  // namespace lyrafold
