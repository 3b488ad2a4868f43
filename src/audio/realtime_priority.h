#pragma once
// Real-time scheduling for an audio thread, where the system grants it: the scheduler directly
// when the process may, else the desktop's real-time broker (RealtimeKit over the system bus), as
// sound-server clients do; else a higher priority; else nothing. Never for decoding, alignment
// or the interface.

namespace lyrafold {

enum class ThreadPriority { realtime, raised, normal };

// Applies to the calling thread; what it got. Blocks for a bus round trip at most (never call it
// from a data callback).
ThreadPriority raise_audio_thread() noexcept;

}  // namespace lyrafold
