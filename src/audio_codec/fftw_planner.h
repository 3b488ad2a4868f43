#pragma once
// FFTW's planner keeps global tables. Plans are made on several threads in one process (the
// engine, the worker's concurrent jobs, every FFTW user beside them), so each place that plans
// turns FFTW's own planner lock on first, for both precisions.

namespace lyrafold {

// Idempotent and cheap after the first call.
void make_fftw_planner_thread_safe();

}  // namespace lyrafold
