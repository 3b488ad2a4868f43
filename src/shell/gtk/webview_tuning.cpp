/*
 * Turns the tuning flags into WebKit calls and environment switches. leave_at_default clears flags
 * by name. apply_tuning applies the remaining flags to a context and its settings before the view
 * exists. keep_gl_out_of_the_window_process sets GL switches early. The last two depend on
 * has_gpu_render_node. A cleared flag means WebKit's own default is kept.
 */
#include "shell/gtk/webview_tuning.h"

#include <glib.h>

#include <filesystem>
#include <string>

namespace lyrafold {

// Names map to flags as listed in kTuningNames. For example, "webgl" clears no_webgl, so
// apply_tuning leaves WebGL at its default. An unknown name returns an error naming it and changes
// nothing.
Status leave_at_default(WebViewTuning& tuning, std::string_view name) {
  if (name == "all") {
    tuning = WebViewTuning{false, false, false, false, false, false};
    return {};
  }
  bool* field = name == "compositing"   ? &tuning.compositing_follows_gpu
                : name == "cache-model" ? &tuning.document_viewer_cache
                : name == "webgl"       ? &tuning.no_webgl
                : name == "media"       ? &tuning.no_media
                : name == "webaudio"    ? &tuning.no_webaudio
                : name == "page-cache"  ? &tuning.no_page_cache
                                        : nullptr;
  if (field == nullptr) return fail("Unbekannte Einstellung: " + std::string(name));
  *field = false;
  return {};
}

void apply_tuning(const WebViewTuning& tuning, bool gpu, WebKitWebContext* context,
                  WebKitSettings* settings) {
  // Acceleration is forced off only on a machine without a render node; with a GPU, WebKit's
  // policy stays.
  if (tuning.compositing_follows_gpu && !gpu)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (tuning.document_viewer_cache)
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (tuning.no_webgl) webkit_settings_set_enable_webgl(settings, FALSE);
  // The media flag covers four settings: media, media source, media streams and encrypted media.
  if (tuning.no_media) {
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_mediasource(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, FALSE);
    webkit_settings_set_enable_encrypted_media(settings, FALSE);
  }
  if (tuning.no_webaudio) webkit_settings_set_enable_webaudio(settings, FALSE);
  if (tuning.no_page_cache) webkit_settings_set_enable_page_cache(settings, FALSE);
}

bool has_gpu_render_node() {
  // The error_code overload means a missing or unreadable /dev/dri yields false instead of an
  // exception from opening it.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
    if (entry.path().filename().string().starts_with("renderD")) return true;
  return false;
}

void keep_gl_out_of_the_window_process(const WebViewTuning& tuning, bool gpu) {
  if (!tuning.compositing_follows_gpu || gpu) return;
  // FALSE as the last argument keeps any value already set, so the user's own settings win over
  // all three switches.
  g_setenv("GDK_GL", "disable", FALSE);
  // The DMA-BUF renderer serves composited pages only.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  // Named, the render node is not looked up through an EGL display; there is none to find here.
  g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/none", FALSE);
}

}  // namespace lyrafold
