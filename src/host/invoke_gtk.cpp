// Invoke routing: requests from the page's script message handler leave the main thread at once
// for the request pool; answers, channel messages and events are posted back to it.
#include <fmt/format.h>

#include "host/gtk_app.h"
#include "host/main_thread.h"

namespace oxle::host {

void PageSink::channel_message(std::uint64_t id, std::uint64_t index, const Json& payload) {
  evaluate(fmt::format("window.__OXLE__&&window.__OXLE__.channelMessage({},{},{})", id, index,
                       payload.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

void PageSink::channel_end(std::uint64_t id, std::uint64_t index) {
  evaluate(fmt::format("window.__OXLE__&&window.__OXLE__.channelEnd({},{})", id, index));
}

void PageSink::emit(std::string_view event, const Json& payload) {
  evaluate(fmt::format("window.__OXLE__&&window.__OXLE__.emit({},{})",
                       Json(event).dump(-1, ' ', false, Json::error_handler_t::replace),
                       payload.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

void PageSink::evaluate(std::string script) {
  // Posted even from the main thread, so scripts keep the order in which they were sent.
  post_to_main([view = view_, script = std::move(script)] {
    if (view)
      webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
  });
}

gboolean GtkApp::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  // Only the app's own page gets an answer: the main frame never leaves the app protocol and
  // frames of other origins are never loaded, so a message comes from the app's code.
  const char* uri = webkit_web_view_get_uri(self->main_->view());
  if (!uri || !is_app_address(uri)) {
    webkit_script_message_reply_return_error_message(reply, "Refused: not the app page.");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "Malformed request.");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  std::string request(text ? text : "");
  g_free(text);
  JSCContext* context = jsc_value_get_context(value);
  g_object_ref(context);
  webkit_script_message_reply_ref(reply);
  self->requests_.submit([self, request = std::move(request), context, reply] {
    auto respond = [context, reply](Reply r) {
      // Numbers, true, false and null become values at once; texts, arrays and objects go over
      // as JSON text, serialised here rather than on the main thread.
      enum class Kind { Error, Text, Null, Boolean, Number } kind = Kind::Error;
      std::string text;
      double number = 0;
      if (!r) {
        text = std::move(r.error());
      } else if (r->is_null()) {
        kind = Kind::Null;
      } else if (r->is_boolean()) {
        kind = Kind::Boolean;
        number = r->get<bool>() ? 1 : 0;
      } else if (r->is_number()) {
        kind = Kind::Number;
        number = r->get<double>();
      } else {
        kind = Kind::Text;
        text = r->dump(-1, ' ', false, Json::error_handler_t::replace);
      }
      post_to_main([context, reply, kind, number, text = std::move(text)] {
        if (kind == Kind::Error) {
          webkit_script_message_reply_return_error_message(reply, text.c_str());
        } else {
          JSCValue* v = kind == Kind::Null      ? jsc_value_new_null(context)
                        : kind == Kind::Boolean ? jsc_value_new_boolean(context, number != 0)
                        : kind == Kind::Number  ? jsc_value_new_number(context, number)
                                                : jsc_value_new_from_json(context, text.c_str());
          webkit_script_message_reply_return_value(reply, v);
          g_object_unref(v);
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      });
    };
    // The router answers exactly once, whatever the command does.
    self->router_.handle_text(request, respond);
  });
  return TRUE;
}

}  // namespace oxle::host
