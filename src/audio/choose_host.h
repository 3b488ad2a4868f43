#pragma once
// Which device host the app runs on: the sound server when one answers, else PortAudio.

#include <memory>
#include <string>

#include "audio/audio_host.h"
#include "audio/instant_line.h"
#include "support/result.h"

namespace lyrafold {

enum class HostKind { automatic, pulse, portaudio };

struct ChosenHost {
  std::shared_ptr<AudioHost> host;
  std::string name;  // "pulse" or "portaudio"; for `automatic` the choice at the start, or ""
};

// `automatic`: a SystemAudioHost, which takes PulseHost when a sound server answers, else
// PortAudioHost, and chooses again while no stream is open; it never fails here. A named host is
// taken or its failure returned. The app keeps the hosts' own treatment of instants.
Result<ChosenHost> choose_audio_host(HostKind kind = HostKind::automatic,
                                     InstantTreatment treatment = InstantTreatment::fitted);

}  // namespace lyrafold
