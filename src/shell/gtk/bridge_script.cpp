#include "shell/gtk/bridge_script.h"

#include "shell/identity.h"

namespace lyrafold {

std::string bridge_script() {
  const std::string origin(kAppOrigin);
  const std::string ipc = origin + std::string(kCommandPathPrefix);
  const std::string destroy = origin + std::string(kDestroyWindowPath);
  return R"JS((() => {
  const ipc = ")JS" +
         ipc + R"JS(";
  const destroyUrl = ")JS" +
         destroy + R"JS(";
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
  const requestClose = () => {
    const event = new Event("lyrafold:close-requested", { cancelable: true });
    window.dispatchEvent(event);
    return !event.defaultPrevented;
  };
  const hidden = (value) => ({ value, writable: false, enumerable: false, configurable: false });
  Object.defineProperty(window, "__LYRAFOLD_DESKTOP__", hidden(true));
  Object.defineProperty(window, "__LYRAFOLD__", hidden(Object.freeze({ invoke, destroyWindow })));
  Object.defineProperty(window, "__LYRAFOLD_REQUEST_CLOSE__", hidden(requestClose));
})();)JS";
}

}  // namespace lyrafold
