#include "shell/setup_hook.h"

#include "audio/take_store.h"

namespace lyrafold {

// The start-up clean-up of the audio directory; a directory that cannot be created or listed
// ends the start with the system's text.
Status run_setup_hook(const Folders& folders) { return clean_audio_directory(folders); }

}  // namespace lyrafold
