#pragma once
// Devices through the host: listing for audio_devices, selection by exact name, and opening
// streams with the adapter of the device's sample format.

#include <memory>
#include <optional>
#include <string>

#include "audio/audio_host.h"
#include "audio/records.h"
#include "audio/stream_callbacks.h"
#include "support/result.h"

namespace lyrafold {

inline constexpr const char* kNoDefaultDevice = "Kein Standard-Audiogerät gefunden.";
inline constexpr const char* kDeviceGone =
    "Das gewählte Gerät ist nicht mehr angeschlossen. Geräte neu laden und erneut kalibrieren.";
inline constexpr const char* kDuplicateDeviceName =
    "Mehrere Geräte heißen gleich. Bitte in den Systemeinstellungen eindeutig benennen.";
inline constexpr const char* kOutputFormatUnsupported =
    "Ausgabeformat nicht unterstützt. Bitte ein anderes Gerät wählen.";
inline constexpr const char* kInputFormatUnsupported =
    "Mikrofonformat nicht unterstützt. Bitte ein anderes Gerät wählen.";
inline constexpr const char* kOutputBuildFailed = "Kopfhörer nicht verfügbar:";
inline constexpr const char* kInputBuildFailed = "Mikrofon nicht verfügbar:";

// Both take one listing of the host per call.
Result<AudioDevices> list_audio_devices(AudioHost& host);

// `name`: nothing means the system default; an empty name is a name like any other.
Result<AudioDevice> select_audio_device(AudioHost& host, Direction direction,
                                        const std::optional<std::string>& name);

// A stopped stream playing through `state`.
Result<std::unique_ptr<AudioStream>> open_output_stream(AudioHost& host, AudioDevice device,
                                                        const StreamConfig& config,
                                                        OutputCallbackState state);
Result<std::unique_ptr<AudioStream>> open_input_stream(AudioHost& host, AudioDevice device,
                                                       const StreamConfig& config,
                                                       InputCallbackState state);

}  // namespace lyrafold
