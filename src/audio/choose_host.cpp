/*
 * Maps a HostKind to a shared host and the name to report: automatic builds a SystemAudioHost and
 * reports its current pick, while pulse, or any other kind as PortAudio, is opened directly with
 * its error passed back unchanged.
 */
#include "audio/choose_host.h"

#include "audio/portaudio_host.h"
#include "audio/pulse_host.h"
#include "audio/system_host.h"

namespace lyrafold {

Result<ChosenHost> choose_audio_host(HostKind kind, InstantTreatment treatment) {
  if (kind == HostKind::automatic) {
    auto host = std::make_shared<SystemAudioHost>(treatment);
    return ChosenHost{host, host->current()};
  }
  if (kind == HostKind::pulse) {
    auto pulse = PulseHost::connect(treatment);
    if (!pulse) return std::move(pulse).take_error();
    return ChosenHost{std::shared_ptr<AudioHost>(std::move(*pulse)), "pulse"};
  }
  auto portaudio = PortAudioHost::open(treatment);
  if (!portaudio) return std::move(portaudio).take_error();
  return ChosenHost{std::shared_ptr<AudioHost>(std::move(*portaudio)), "portaudio"};
}

}  // namespace lyrafold
