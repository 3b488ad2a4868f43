#pragma once
// The sentences a failed mix shows to the band (the job's error message).

#include <string>

#include "mixing/mix_types.h"

namespace lyrafold::mixing {

// The take's object is not there (the service uses it when the download finds nothing, too).
std::string missing_take_message(const MixTake& take);
// The take is there but cannot be read as audio.
std::string unreadable_take_message(const MixTake& take);

inline constexpr const char* kInstrumentalMissing =
    "Das Instrumental des Songs fehlt, darum kann der Mix nicht entstehen.";
inline constexpr const char* kInstrumentalUnreadable =
    "Das Instrumental des Songs lässt sich nicht lesen, darum kann der Mix nicht entstehen.";
inline constexpr const char* kGuideUnavailable =
    "Die Originalstimme des Songs lässt sich nicht laden. Ohne „Originalstimme leise "
    "dazumischen“ kann der Mix entstehen.";
inline constexpr const char* kMixTooLarge = "Der fertige Mix wäre zu groß zum Herunterladen.";
inline constexpr const char* kMixNotWritten = "Der fertige Mix konnte nicht gespeichert werden.";
inline constexpr const char* kMp3Failed = "Die MP3-Fassung des Mixes konnte nicht entstehen.";
inline constexpr const char* kBadSettings = "Die Einstellungen dieses Mixes sind ungültig.";

}  // namespace lyrafold::mixing
