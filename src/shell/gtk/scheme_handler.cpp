/*
 * Answers every request of the app's custom URI scheme inside the web view. handle splits paths
 * three ways: embedded files are inflated and served with their MIME type, while command, destroy
 * and watch paths must be POST requests from the app page. Main-thread commands run and reply at
 * once. Task commands keep a reference to the request and reply from run_task's callback on the
 * default main context. All replies go out through finish with the same security policy and
 * no-store headers.
 */
#include "shell/gtk/scheme_handler.h"

#include <libsoup/soup.h>

#include <optional>
#include <string_view>

#include "shell/app_address.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/task_runner.h"
#include "shell/identity.h"
#include "shell/ipc_message.h"

namespace lyrafold {
namespace {

// Request bodies over 64 MiB are refused.
constexpr gsize kMaxBodyBytes = 64 * 1024 * 1024;

// The vector is moved to the heap and released to GLib, whose free function deletes it when the
// GBytes dies; data and size are read before the release.
GBytesPtr bytes_of(Bytes&& bytes) {
  // The buffer moves into GLib's hands without a copy; large takes pass through here.
  auto owned = std::make_unique<Bytes>(std::move(bytes));
  const auto* data = owned->data();
  const auto size = owned->size();
  return GBytesPtr(g_bytes_new_with_free_func(
      data, size, [](gpointer vector) { std::unique_ptr<Bytes>(static_cast<Bytes*>(vector)); },
      owned.release()));
}

void finish(WebKitURISchemeRequest* request, IpcReply reply, const std::string& policy) {
  // The size is taken before the body is moved out of the reply.
  const gsize size = reply.body.size();
  const GBytesPtr body = bytes_of(std::move(reply.body));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), reply.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Headers replace the response's own: the type goes in again so that scripts can read it.
  soup_message_headers_append(headers, "Content-Type", reply.content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);  // transfer full
  // A request without a body counts as an empty one, not as an error.
  if (body == nullptr) return std::string();
  GObjectPtr<GInputStream> owned(body);
  std::string text;
  char chunk[16 * 1024];
  for (;;) {
    GError* raw_error = nullptr;
    const gssize read = g_input_stream_read(body, chunk, sizeof chunk, nullptr, &raw_error);
    GErrorPtr error(raw_error);
    // A read error or a body past kMaxBodyBytes yields nullopt, which callers answer with 400. The
    // limit is checked after each append, so exactly 64 MiB still passes.
    if (read < 0) return std::nullopt;
    if (read == 0) return text;
    text.append(chunk, static_cast<std::size_t>(read));
    if (text.size() > kMaxBodyBytes) return std::nullopt;
  }
}

// Only our own page may call commands: its origin, inside our own view.
bool from_app_page(WebKitURISchemeRequest* request) {
  // A missing Origin header passes this check; a present one must equal the app origin exactly.
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    const char* origin = soup_message_headers_get_one(headers, "Origin");
    if (origin != nullptr && std::string_view(origin) != kAppOrigin) return false;
  }
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  // The view must also show a page under the start URL, so a request from a view that has left the
  // app is refused.
  return page != nullptr && std::string_view(page).starts_with(kStartUrl);
}

}  // namespace

void SchemeHandler::handle(WebKitURISchemeRequest* request) const {
  const auto target = app_request_path(webkit_uri_scheme_request_get_uri(request));
  if (!target) return finish(request, ipc_error(404, "Unbekannte Adresse."), security_policy);
  const std::string_view path = *target;
  // Any other path is an asset, served without the method and origin checks that follow.
  if (!path.starts_with(kCommandPathPrefix) && path != kDestroyWindowPath &&
      path != kStatusWatchPath)
    return serve_asset(request, path);

  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::string_view(method) != "POST")
    return finish(request, ipc_error(405, "Befehle werden nur per POST angenommen."),
                  security_policy);
  if (!from_app_page(request))
    return finish(request, ipc_error(403, "Befehle sind nur der App selbst erlaubt."),
                  security_policy);
  if (path == kDestroyWindowPath) {
    // The request is answered before destroy_window runs, while the view that sent it still
    // exists.
    finish(request, ipc_reply(Answer(Json(nullptr))), security_policy);
    if (destroy_window) destroy_window();
    return;
  }
  if (path == kStatusWatchPath) return answer_watch(request);
  answer_command(request, path.substr(kCommandPathPrefix.size()));
}

void SchemeHandler::answer_watch(WebKitURISchemeRequest* request) const {
  const auto body = read_body(request);
  // An unreadable body becomes an empty failure, so both cases reach the same 400 below.
  const auto arguments = body ? parse_ipc_arguments(*body) : Result<Json>(fail(""));
  const bool readable = arguments && arguments->is_object() && arguments->contains("on") &&
                        arguments->at("on").is_boolean();
  if (!readable)
    return finish(request, ipc_error(400, "Die Anfrage konnte nicht gelesen werden."),
                  security_policy);
  // The watch flag is acknowledged first, then handed to watch_status. The flag must be a JSON
  // boolean, not 0 or 1.
  finish(request, ipc_reply(Answer(Json(nullptr))), security_policy);
  if (watch_status) watch_status(arguments->at("on").get<bool>());
}

void SchemeHandler::answer_command(WebKitURISchemeRequest* request, std::string_view name) const {
  g_debug("command %.*s", static_cast<int>(name.size()), name.data());
  const auto body = read_body(request);
  if (!body)
    return finish(request, ipc_error(400, "Die Anfrage konnte nicht gelesen werden."),
                  security_policy);
  const auto arguments = parse_ipc_arguments(*body);
  if (!arguments) return finish(request, ipc_error(400, arguments.error()), security_policy);
  auto call = commands->prepare(name, *arguments);
  if (!call) return finish(request, ipc_error(400, call.error()), security_policy);
  if (call->thread == CommandThread::main) {
    finish(request, ipc_reply(call->work()), security_policy);
    if (after_command) after_command();
    return;
  }
  // The request stays alive until the task's answer is back on the main thread.
  auto pending = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(retain(request));
  run_task(g_main_context_default(), std::move(call->work),
           [pending, policy = security_policy, after = after_command](Result<Answer> answer) {
             finish(pending->get(), ipc_reply(std::move(answer)), policy);
             if (after) after();
           });
}

void SchemeHandler::serve_asset(WebKitURISchemeRequest* request, std::string_view path) const {
  // Fallback steps are logged at debug level only.
  const AssetEntry* entry = resolve_asset(assets, path, [](std::string_view line) {
    g_debug("%.*s", static_cast<int>(line.size()), line.data());
  });
  if (entry == nullptr)
    return finish(request, ipc_error(404, "Datei nicht gefunden."), security_policy);
  g_debug("serve %.*s", static_cast<int>(entry->path.size()), entry->path.data());
  auto bytes = decompress_asset(*entry);
  if (!bytes) return finish(request, ipc_error(500, bytes.error()), security_policy);
  // The type comes from the resolved entry's path, so a fallback to index.html is served as
  // text/html.
  finish(request, IpcReply{200, std::string(mime_type_for(entry->path)), std::move(*bytes)},
         security_policy);
}

void register_scheme(WebKitWebContext* context, const SchemeHandler& handler) {
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        static_cast<const SchemeHandler*>(data)->handle(request);
      },
      const_cast<SchemeHandler*>(&handler), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace lyrafold
