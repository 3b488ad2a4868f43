#pragma once
// The web view's settings for what this app is: forms, lists, a waveform on a 2D canvas and a
// stage with a few moving parts, on one page without history; no video, WebGL or web audio.
// Each setting can be left at WebKit's default by name (benchmarks and test builds only).

#include <webkit2/webkit2.h>

#include <string_view>

#include "support/result.h"

namespace lyrafold {

struct WebViewTuning {
  // Compositing only where a GPU does it: in software it costs ≈90 MB and, with a moving level
  // meter, most of a core.
  bool compositing_follows_gpu = true;
  // One local page: no browser-sized memory cache.
  bool document_viewer_cache = true;
  bool no_webgl = true;
  bool no_media = true;
  bool no_webaudio = true;
  // The interface navigates inside its page; nothing to keep for going back.
  bool no_page_cache = true;
};

// Names in the order the benchmark reports them.
inline constexpr std::string_view kTuningNames[] = {"compositing", "cache-model", "webgl",
                                                    "media",       "webaudio",    "page-cache"};

// Leaves the named setting at WebKit's default; "all" leaves every one.
Status leave_at_default(WebViewTuning& tuning, std::string_view name);

// `gpu`: whether the machine renders with a GPU (see has_gpu_render_node).
void apply_tuning(const WebViewTuning& tuning, bool gpu, WebKitWebContext* context,
                  WebKitSettings* settings);

// A DRM render node is what a hardware GL driver needs; without one WebKit composites in software.
bool has_gpu_render_node();

// Without a GPU the window's process draws the page with cairo and needs no GL of its own, yet
// GTK's visual probe and WebKit's search for a render node each load Mesa's software driver and
// LLVM with it (≈ 55 MB). Keeps both out through their switches, unless the user set them;
// call before GTK opens the display. The web process keeps its own EGL display.
void keep_gl_out_of_the_window_process(const WebViewTuning& tuning, bool gpu);

}  // namespace lyrafold
