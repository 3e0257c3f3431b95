// The desktop portal's Settings interface over GDBus. Everything D-Bus runs on one thread of the
// client's own, with its own main context, so neither the event loop nor a command ever waits on
// the bus for longer than the call time-out: a missing portal backend would otherwise hold a
// call for GDBus's 25-second default.
//
// Older portals (version 1 of the interface) have no ReadOne; their Read wraps the value in a
// second variant. Both forms are handled.
#include <gio/gio.h>
#include <gio/gunixconnection.h>
#include <gio/gunixcredentialsmessage.h>
#include <gio/gunixsocketaddress.h>

#include <cmath>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/desktop_settings.h"

namespace oxle::platform {
namespace {

constexpr const char* kBusName = "org.freedesktop.portal.Desktop";
constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kAccentKey = "accent-color";
constexpr const char* kSchemeKey = "color-scheme";

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;
using ReadResult = std::expected<Variant, SettingFailure>;

// The value inside any number of variant wrappers.
Variant unwrap(GVariant* value) {
  Variant current(g_variant_ref(value));
  while (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT))
    current.reset(g_variant_get_variant(current.get()));
  return current;
}

std::optional<Rgb> as_rgb(GVariant* value) {
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE("(ddd)"))) return std::nullopt;
  Rgb rgb;
  g_variant_get(value, "(ddd)", &rgb.red, &rgb.green, &rgb.blue);
  return rgb;
}

std::string remote_error_name(const GError* error) {
  if (!g_dbus_error_is_remote_error(error)) return {};
  gchar* name = g_dbus_error_get_remote_error(error);
  std::string out = name ? name : "";
  g_free(name);
  return out;
}

// The bus and its services answer errors of their own when nothing serves the interface; any
// other error comes from the portal itself, which then has no such setting.
SettingFailure classify(const GError* error) {
  const std::string name = remote_error_name(error);
  if (name.empty()) return SettingFailure::Unavailable;  // time-out, closed connection, ...
  static constexpr std::string_view kBusErrors = "org.freedesktop.DBus.Error.";
  if (std::string_view(name).starts_with(kBusErrors)) return SettingFailure::Unavailable;
  return SettingFailure::Missing;
}

class PortalSettings final : public DesktopSettings {
 public:
  explicit PortalSettings(std::string address)
      : address_(std::move(address)),
        context_(g_main_context_new()),
        loop_(g_main_loop_new(context_, FALSE)),
        cancellable_(g_cancellable_new()) {
    // The types the client's thread needs, registered here: GLib can deadlock when one thread
    // registers a type while another is in the middle of a class set-up that needs it.
    g_type_ensure(G_TYPE_TASK);
    g_type_ensure(G_TYPE_DBUS_CONNECTION);
    g_type_ensure(G_TYPE_DBUS_MESSAGE);
    g_type_ensure(G_TYPE_SOCKET);
    g_type_ensure(G_TYPE_UNIX_SOCKET_ADDRESS);
    g_type_ensure(G_TYPE_SOCKET_CONNECTION);
    g_type_ensure(G_TYPE_UNIX_CONNECTION);
    g_type_ensure(G_TYPE_UNIX_CREDENTIALS_MESSAGE);
    g_type_ensure(G_TYPE_CREDENTIALS);
    thread_ = std::thread([this] { run(); });
  }

  ~PortalSettings() override {
    g_cancellable_cancel(cancellable_);  // also ends a connection attempt under way
    invoke([this] {
      stopping_ = true;
      g_main_loop_quit(loop_);
    });
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    g_object_unref(cancellable_);
  }

  std::expected<Rgb, SettingFailure> accent_color() override {
    auto value = read(kAccentKey);
    if (!value) return std::unexpected(value.error());
    if (auto rgb = as_rgb(value->get())) return *rgb;
    return std::unexpected(SettingFailure::Missing);
  }

  std::expected<std::uint32_t, SettingFailure> color_scheme() override {
    auto value = read(kSchemeKey);
    if (!value) return std::unexpected(value.error());
    if (!g_variant_is_of_type(value->get(), G_VARIANT_TYPE_UINT32))
      return std::unexpected(SettingFailure::Missing);
    return g_variant_get_uint32(value->get());
  }

  void on_accent_color_changed(std::function<void(std::optional<Rgb>)> handler) override {
    std::lock_guard lock(handlers_mutex_);
    accent_handlers_.push_back(std::move(handler));
  }

  void on_color_scheme_changed(std::function<void(std::uint32_t)> handler) override {
    std::lock_guard lock(handlers_mutex_);
    scheme_handlers_.push_back(std::move(handler));
  }

 private:
  struct Call {
    PortalSettings* self;
    std::string key;
    std::shared_ptr<std::promise<ReadResult>> done;
    bool is_read_one = true;
  };

  // --- any thread

  void invoke(std::function<void()> fn) {
    auto* job = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  ReadResult read(const char* key) {
    auto done = std::make_shared<std::promise<ReadResult>>();
    auto answer = done->get_future();
    invoke([this, key = std::string(key), done] { start_read(key, done); });
    // ReadOne, then perhaps Read, each bounded by the call time-out; a connection still being
    // made counts against the same budget.
    if (answer.wait_for(2 * kSettingsCallTimeout + std::chrono::milliseconds(250)) !=
        std::future_status::ready)
      return std::unexpected(SettingFailure::Unavailable);
    return answer.get();
  }

  // --- the client's thread

  void run() {
    g_main_context_push_thread_default(context_);
    connect();
    g_main_loop_run(loop_);
    // Cancelled calls still report back; let them, so nothing refers to this object later.
    while (in_flight_ > 0) g_main_context_iteration(context_, TRUE);
    if (connection_) {
      if (subscription_) g_dbus_connection_signal_unsubscribe(connection_, subscription_);
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    // Drop what the unsubscription and the close left queued.
    while (g_main_context_pending(context_)) g_main_context_iteration(context_, FALSE);
    g_main_context_pop_thread_default(context_);
  }

  // A private connection (not GLib's shared one, which ends the process when the bus goes away).
  void connect() {
    std::string address = address_;
    if (address.empty()) {
      gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable_, nullptr);
      if (!found) return;
      address = found;
      g_free(found);
    }
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable_, nullptr);
    if (!connection_) return;
    subscription_ = g_dbus_connection_signal_subscribe(
        connection_, kBusName, kInterface, "SettingChanged", kObjectPath, kNamespace,
        G_DBUS_SIGNAL_FLAGS_NONE, &PortalSettings::on_signal, this, nullptr);
  }

  void start_read(const std::string& key, std::shared_ptr<std::promise<ReadResult>> done) {
    if (stopping_) {
      done->set_value(std::unexpected(SettingFailure::Unavailable));
      return;
    }
    // A bus that was missing may have come up since.
    if (!connection_ || g_dbus_connection_is_closed(connection_)) {
      if (connection_) {
        g_object_unref(connection_);
        connection_ = nullptr;
        subscription_ = 0;
      }
      connect();
    }
    if (!connection_) {
      done->set_value(std::unexpected(SettingFailure::Unavailable));
      return;
    }
    send(new Call{this, key, std::move(done)});
  }

  void send(Call* call) {
    ++in_flight_;
    g_dbus_connection_call(
        connection_, kBusName, kObjectPath, kInterface, call->is_read_one ? "ReadOne" : "Read",
        g_variant_new("(ss)", kNamespace, call->key.c_str()), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, static_cast<int>(kSettingsCallTimeout.count()), cancellable_,
        &PortalSettings::on_reply, call);
  }

  static void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    PortalSettings* self = call->self;
    --self->in_flight_;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
      GVariant* boxed = g_variant_get_child_value(reply, 0);
      call->done->set_value(unwrap(boxed));
      g_variant_unref(boxed);
      g_variant_unref(reply);
      return;
    }
    const bool unknown_method =
        call->is_read_one && !self->stopping_ &&
        remote_error_name(error) == "org.freedesktop.DBus.Error.UnknownMethod";
    const SettingFailure failure = classify(error);
    g_error_free(error);
    if (unknown_method) {
      call->is_read_one = false;
      self->send(call.release());
      return;
    }
    call->done->set_value(std::unexpected(failure));
  }

  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalSettings*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* ns = nullptr;
    const gchar* key = nullptr;
    GVariant* boxed = nullptr;
    g_variant_get(parameters, "(&s&sv)", &ns, &key, &boxed);
    Variant value = unwrap(boxed);
    g_variant_unref(boxed);
    if (std::string_view(ns) != kNamespace) return;
    if (std::string_view(key) == kAccentKey) {
      self->notify(self->accent_handlers_, as_rgb(value.get()));
    } else if (std::string_view(key) == kSchemeKey &&
               g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) {
      self->notify(self->scheme_handlers_, g_variant_get_uint32(value.get()));
    }
  }

  template <typename T>
  void notify(const std::vector<std::function<void(T)>>& handlers, T value) {
    std::vector<std::function<void(T)>> copy;
    {
      std::lock_guard lock(handlers_mutex_);
      copy = handlers;
    }
    for (auto& handler : copy) handler(value);
  }

  const std::string address_;
  GMainContext* context_;
  GMainLoop* loop_;
  GCancellable* cancellable_;
  std::thread thread_;
  // Used on the client's thread only.
  GDBusConnection* connection_ = nullptr;
  guint subscription_ = 0;
  int in_flight_ = 0;
  bool stopping_ = false;

  std::mutex handlers_mutex_;
  std::vector<std::function<void(std::optional<Rgb>)>> accent_handlers_;
  std::vector<std::function<void(std::uint32_t)>> scheme_handlers_;
};

}  // namespace

std::unique_ptr<DesktopSettings> portal_desktop_settings(std::string bus_address) {
  return std::make_unique<PortalSettings>(std::move(bus_address));
}

DesktopSettings& system_desktop_settings() {
  // Never destroyed: threads of the program may read it until the process ends.
  static DesktopSettings* settings = portal_desktop_settings().release();
  return *settings;
}

}  // namespace oxle::platform
