// lyrafold-worker: processes uploaded songs from the backend's job queue until SIGTERM/SIGINT.
// Settings come from the environment (see settings.h); one log line per job step.

#include <curl/curl.h>
#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "audio_codec/decode.h"
#include "worker/centre_extractor.h"
#include "worker/job_log.h"
#include "worker/settings.h"
#include "worker/worker_service.h"

int main() {
  using namespace lyrafold::worker;
  auto settings = settings_from_environment([](const char* name) { return std::getenv(name); });
  if (!settings) {
    std::cerr << "lyrafold-worker: " << settings.error() << '\n';
    return 2;
  }
  std::filesystem::create_directories(settings->scratch);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  lyrafold::silence_decoder_log();
  std::signal(SIGPIPE, SIG_IGN);

  // Signals go to one waiting thread, never into a handler: every other thread blocks them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  StopSignal stop;
  std::thread signals([&] {
    int received = 0;
    sigwait(&stop_signals, &received);
    stop.request();
  });

  JobLog log(std::cout, settings->name);
  const CentreExtractor separator;
  run_worker(*settings, separator, log, stop);  // returns only after a stop signal
  signals.join();
  curl_global_cleanup();
  return 0;
}
