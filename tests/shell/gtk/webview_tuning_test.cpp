// The web view settings the shell chooses, read back from WebKit, and each left at its default by
// name.
#include "shell/gtk/webview_tuning.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/gtk/gobject_ptr.h"

namespace lyrafold {
namespace {

// Values read back from WebKit after tuning, one per setting the test checks.
struct Applied {
  WebKitHardwareAccelerationPolicy policy;
  WebKitCacheModel cache;
  bool webgl, media, mediasource, webaudio, page_cache;
};

// A new ephemeral context and new settings on each call, so each read starts from WebKit's own
// defaults. gpu says whether a GPU is assumed.
Applied apply(const WebViewTuning& tuning, bool gpu) {
  GObjectPtr<WebKitWebContext> context(webkit_web_context_new_ephemeral());
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  apply_tuning(tuning, gpu, context.get(), settings.get());
  WebKitSettings* s = settings.get();
  return {webkit_settings_get_hardware_acceleration_policy(s),
          webkit_web_context_get_cache_model(context.get()),
          webkit_settings_get_enable_webgl(s) != FALSE,
          webkit_settings_get_enable_media(s) != FALSE,
          webkit_settings_get_enable_mediasource(s) != FALSE,
          webkit_settings_get_enable_webaudio(s) != FALSE,
          webkit_settings_get_enable_page_cache(s) != FALSE};
}

TEST(WebViewTuning, TurnsOffWhatTheAppDoesNotUseAndCompositesOnlyWithAGpu) {
  // All six fields false is the untuned baseline, and WebViewTuning{} is the shipped choice.
  // Without a GPU, the shipped choice never composites, uses the document-viewer cache model and
  // turns off WebGL, media, MediaSource, Web Audio and the page cache.
  const Applied untuned = apply(WebViewTuning{false, false, false, false, false, false}, false);
  const Applied software = apply(WebViewTuning{}, false);
  EXPECT_EQ(software.policy, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  EXPECT_EQ(software.cache, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  EXPECT_FALSE(software.webgl || software.media || software.mediasource || software.webaudio ||
               software.page_cache);
  // With a GPU the compositing stays as WebKit has it.
  EXPECT_EQ(apply(WebViewTuning{}, true).policy, untuned.policy);
  EXPECT_NE(untuned.policy, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

TEST(WebViewTuning, LeavesANamedSettingAtWebKitsDefault) {
  const Applied untuned = apply(WebViewTuning{false, false, false, false, false, false}, false);
  // Each name in kTuningNames is left at its default alone, and then that one setting must match
  // the baseline. Any name not matched earlier falls through to the page-cache check.
  for (std::string_view name : kTuningNames) {
    WebViewTuning tuning;
    ASSERT_TRUE(leave_at_default(tuning, name)) << name;
    const Applied a = apply(tuning, false);
    const bool at_default = name == "compositing"   ? a.policy == untuned.policy
                            : name == "cache-model" ? a.cache == untuned.cache
                            : name == "webgl"       ? a.webgl == untuned.webgl
                            : name == "media"       ? a.media == untuned.media
                            : name == "webaudio"    ? a.webaudio == untuned.webaudio
                                                    : a.page_cache == untuned.page_cache;
    EXPECT_TRUE(at_default) << name;
  }
  WebViewTuning all;
  ASSERT_TRUE(leave_at_default(all, "all"));
  // "all" must clear at least compositing_follows_gpu and no_page_cache.
  EXPECT_FALSE(all.compositing_follows_gpu || all.no_page_cache);
  // An unknown name is refused with a sentence that repeats the name.
  EXPECT_EQ(leave_at_default(all, "smooth").error(), "Unbekannte Einstellung: smooth");
}

}  // namespace
}  // namespace lyrafold
