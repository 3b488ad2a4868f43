/*
 * Produces the page-side bridge as JavaScript text, plus the snippet that pushes engine status
 * into it. bridge_script splices the command, destroy and watch URLs into a raw string literal.
 * status_push_script calls the __LYRAFOLD_STATUS__ function this bridge defines, so it has an
 * effect only in a page where the bridge already ran.
 */
#include "shell/gtk/bridge_script.h"

#include "shell/identity.h"
#include "support/json.h"

namespace lyrafold {

// In the script, invoke posts the JSON arguments to the command prefix plus the URI-encoded name
// and throws the parsed body on any non-2xx reply. Watch on/off posts are chained one after
// another: each new watcher sends on, and removing the last sends off. All four globals are
// non-writable and non-configurable.
std::string bridge_script() {
  const std::string origin(kAppOrigin);
  const std::string ipc = origin + std::string(kCommandPathPrefix);
  const std::string destroy = origin + std::string(kDestroyWindowPath);
  const std::string watch = origin + std::string(kStatusWatchPath);
  // The three URLs are inserted between the raw-string pieces as they are, inside double quotes.
  return R"JS((() => {
  const ipc = ")JS" +
         ipc + R"JS(";
  const destroyUrl = ")JS" +
         destroy + R"JS(";
  const watchUrl = ")JS" +
         watch + R"JS(";
  const post = (url, body) => fetch(url, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body,
    cache: "no-store",
  });
  // Errors travel as a non-2xx status with a JSON string body; binary answers as raw bytes.
  const invoke = async (name, args) => {
    const response = await post(ipc + encodeURIComponent(String(name)), JSON.stringify(args ?? {}));
    const type = response.headers.get("Content-Type") || "";
    if (!response.ok) throw await response.json();
    if (type.startsWith("application/octet-stream")) return response.arrayBuffer();
    return response.json();
  };
  const destroyWindow = async () => {
    await post(destroyUrl, "{}");
  };
  // The engine status, pushed by the shell while anyone watches. Each new watcher asks again, so
  // it gets the current status; the requests keep their order.
  const watchers = new Set();
  let watchRequests = Promise.resolve();
  const sendWatch = (on) => {
    watchRequests = watchRequests
      .then(() => post(watchUrl, JSON.stringify({ on })))
      .then((response) => {
        if (!response.ok) throw new Error(String(response.status));
      })
      .catch((error) => {
        for (const watcher of [...watchers]) watcher.onFailure(String(error));
      });
  };
  const watchStatus = (onStatus, onFailure) => {
    const watcher = { onStatus, onFailure };
    watchers.add(watcher);
    sendWatch(true);
    return () => {
      if (watchers.delete(watcher) && watchers.size === 0) sendWatch(false);
    };
  };
  const pushStatus = (ok, text) => {
    for (const watcher of [...watchers]) {
      if (ok) watcher.onStatus(JSON.parse(text));
      else watcher.onFailure(text);
    }
  };
  const requestClose = () => {
    const event = new Event("lyrafold:close-requested", { cancelable: true });
    window.dispatchEvent(event);
    return !event.defaultPrevented;
  };
  const hidden = (value) => ({ value, writable: false, enumerable: false, configurable: false });
  Object.defineProperty(window, "__LYRAFOLD_DESKTOP__", hidden(true));
  Object.defineProperty(
    window,
    "__LYRAFOLD__",
    hidden(Object.freeze({ invoke, destroyWindow, watchStatus })),
  );
  Object.defineProperty(window, "__LYRAFOLD_STATUS__", hidden(pushStatus));
  Object.defineProperty(window, "__LYRAFOLD_REQUEST_CLOSE__", hidden(requestClose));
})();)JS";
}

// The JSON library encodes the text, replacing invalid UTF-8 instead of throwing and keeping
// non-ASCII as is. In a page without the status function the expression evaluates to false and
// does nothing.
std::string status_push_script(bool ok, std::string_view text) {
  // The text travels as a string literal: the page parses it, nothing of it runs.
  return std::string(
             "typeof window.__LYRAFOLD_STATUS__ === 'function' && "
             "window.__LYRAFOLD_STATUS__(") +
         (ok ? "true" : "false") + "," +
         Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
}

}  // namespace lyrafold
