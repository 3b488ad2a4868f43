#include "shell/gtk/scheme_handler.h"

#include <libsoup/soup.h>

#include <optional>
#include <string_view>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/task_runner.h"
#include "shell/identity.h"

namespace lyrafold {
namespace {

constexpr gsize kMaxBodyBytes = 64 * 1024 * 1024;

struct Reply {
  int status = 200;
  std::string content_type;
  GBytesPtr body;
};

GBytesPtr bytes_of(std::string_view text) {
  return GBytesPtr(g_bytes_new(text.data(), text.size()));
}

GBytesPtr bytes_of(Bytes&& bytes) {
  // GLib takes over a heap copy; the vector itself cannot hand over its buffer.
  return GBytesPtr(g_bytes_new(bytes.data(), bytes.size()));
}

Reply error_reply(int status, const std::string& sentence) {
  return Reply{status, "application/json", bytes_of(dump_compact(Json(sentence)))};
}

Reply answer_reply(Result<Answer> answer) {
  if (!answer) return error_reply(400, answer.error());
  if (auto* bytes = std::get_if<Bytes>(&*answer))
    return Reply{200, "application/octet-stream", bytes_of(std::move(*bytes))};
  return Reply{200, "application/json", bytes_of(dump_compact(std::get<Json>(*answer)))};
}

void finish(WebKitURISchemeRequest* request, Reply reply, const std::string& policy) {
  const gsize size = g_bytes_get_size(reply.body.get());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(reply.body.get()));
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
  if (body == nullptr) return std::string();
  GObjectPtr<GInputStream> owned(body);
  std::string text;
  char chunk[16 * 1024];
  for (;;) {
    GError* raw_error = nullptr;
    const gssize read = g_input_stream_read(body, chunk, sizeof chunk, nullptr, &raw_error);
    GErrorPtr error(raw_error);
    if (read < 0) return std::nullopt;
    if (read == 0) return text;
    text.append(chunk, static_cast<std::size_t>(read));
    if (text.size() > kMaxBodyBytes) return std::nullopt;
  }
}

// Only our own page may call commands: its origin, inside our own view.
bool from_app_page(WebKitURISchemeRequest* request) {
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    const char* origin = soup_message_headers_get_one(headers, "Origin");
    if (origin != nullptr && std::string_view(origin) != kAppOrigin) return false;
  }
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  return page != nullptr && std::string_view(page).starts_with(kStartUrl);
}

struct Target {
  std::string host;
  std::string path;
};

std::optional<Target> parse_target(WebKitURISchemeRequest* request) {
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  const char* host = g_uri_get_host(uri);
  Target target{host != nullptr ? host : "", g_uri_get_path(uri)};
  g_uri_unref(uri);
  return target;
}

}  // namespace

void SchemeHandler::handle(WebKitURISchemeRequest* request) const {
  const auto target = parse_target(request);
  if (!target || std::string("lyrafold://" + target->host) != kAppOrigin)
    return finish(request, error_reply(404, "Unbekannte Adresse."), security_policy);
  const std::string_view path = target->path;

  if (path.starts_with(kCommandPathPrefix) || path == kDestroyWindowPath) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method == nullptr || std::string_view(method) != "POST")
      return finish(request, error_reply(405, "Befehle werden nur per POST angenommen."),
                    security_policy);
    if (!from_app_page(request))
      return finish(request, error_reply(403, "Befehle sind nur der App selbst erlaubt."),
                    security_policy);
  }

  if (path == kDestroyWindowPath) {
    finish(request, answer_reply(Answer(Json(nullptr))), security_policy);
    if (destroy_window) destroy_window();
    return;
  }

  if (path.starts_with(kCommandPathPrefix)) {
    const std::string name(path.substr(kCommandPathPrefix.size()));
    g_debug("command %s", name.c_str());
    const auto body = read_body(request);
    if (!body)
      return finish(request, error_reply(400, "Die Anfrage konnte nicht gelesen werden."),
                    security_policy);
    const Json arguments = body->empty() ? Json::object() : Json::parse(*body, nullptr, false);
    if (arguments.is_discarded())
      return finish(request, error_reply(400, "Die Anfrage ist kein gültiges JSON."),
                    security_policy);
    auto call = commands->prepare(name, arguments);
    if (!call) return finish(request, error_reply(400, call.error()), security_policy);
    if (call->thread == CommandThread::main)
      return finish(request, answer_reply(call->work()), security_policy);
    // The request stays alive until the task's answer is back on the main thread.
    auto pending = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(retain(request));
    run_task(g_main_context_default(), std::move(call->work),
             [pending, policy = security_policy](Result<Answer> answer) {
               finish(pending->get(), answer_reply(std::move(answer)), policy);
             });
    return;
  }

  const AssetEntry* entry = resolve_asset(assets, path, [](std::string_view line) {
    g_debug("%.*s", static_cast<int>(line.size()), line.data());
  });
  if (entry == nullptr)
    return finish(request, error_reply(404, "Datei nicht gefunden."), security_policy);
  auto bytes = decompress_asset(*entry);
  if (!bytes) return finish(request, error_reply(500, bytes.error()), security_policy);
  finish(request, Reply{200, std::string(mime_type_for(entry->path)), bytes_of(std::move(*bytes))},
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
