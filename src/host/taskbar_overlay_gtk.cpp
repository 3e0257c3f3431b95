/*
 * Shows a badge on the window's icon and broadcasts its count on the session bus. The constructor
 * scales the logo into a set of plain icons, which are kept unmodified; each overlay change then
 * draws on fresh copies of them on the main thread, so badges never pile up. The bus signal
 * follows only when the icons were changed, and its own failure is not reported.
 */
#include "host/taskbar_overlay_gtk.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "host/embedded_files.h"
#include "host/main_thread.h"

namespace oxle::host {
namespace {

using Outcome = std::expected<void, std::string>;

// The sizes window lists, taskbars and switchers pick from.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 96, 128};

constexpr const char* kLauncherInterface = "com.canonical.Unity.LauncherEntry";

// The logo of the page's own files, decoded; nullptr when it is missing or damaged.
GdkPixbuf* decode_logo() {
  const EmbeddedFile* file = find_embedded(kUiFiles, "/logo.png");
  if (!file) return nullptr;
  auto bytes = decompress_embedded(*file);
  if (!bytes) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* logo = nullptr;
  const bool written = gdk_pixbuf_loader_write(
      loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr);
  // The close comes first in the condition because a loader must be closed before its last
  // reference goes, even after a failed write.
  if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
    if (GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader))
      logo = GDK_PIXBUF(g_object_ref(decoded));
  }
  g_object_unref(loader);
  return logo;
}

// A session bus that is already there; a program never starts one of its own just to announce
// a badge.
bool session_bus_available() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  // Without an address in the environment, the bus counts as present only if "bus" in the runtime
  // directory is a socket.
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

class GtkTaskbarOverlay final : public TaskbarOverlay {
 public:
  // Sets the icons directly, without the hop to the main thread that set_overlay makes, so it must
  // be called on the main thread.
  GtkTaskbarOverlay(GtkWindow* window, std::string_view identifier)
      : window_(window), app_uri_("application://" + std::string(identifier) + ".desktop") {
    GdkPixbuf* logo = decode_logo();
    has_logo_ = logo != nullptr;
    for (int size : kIconSizes) {
      GdkPixbuf* plain = nullptr;
      if (logo) {
        plain = gdk_pixbuf_scale_simple(logo, size, size, GDK_INTERP_HYPER);
      } else if ((plain = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size))) {
        gdk_pixbuf_fill(plain, 0);  // clear, so a badge still shows without the logo
      }
      // A size that fails is left out here; apply() notices the short list and refuses to draw a
      // badge.
      if (plain) plain_.push_back(plain);
    }
    if (logo) g_object_unref(logo);
    if (has_logo_) set_icons(plain_);
  }

  ~GtkTaskbarOverlay() override {
    for (GdkPixbuf* p : plain_) g_object_unref(p);
  }

  Outcome set_overlay(const std::optional<OverlayIcon>& icon) override {
    Outcome result;
    // The lambda may write to the local result because this call returns only after it has run.
    run_on_main_and_wait([&] { result = apply(icon); });
    if (result) announce(icon);
    return result;
  }

 private:
  static Outcome failed(const char* why) { return std::unexpected(std::string(why)); }

  void set_icons(const std::vector<GdkPixbuf*>& icons) {
    GList* list = nullptr;
    // Prepending in reverse order yields the vector's order without walking the list for each
    // append.
    for (auto it = icons.rbegin(); it != icons.rend(); ++it) list = g_list_prepend(list, *it);
    gtk_window_set_icon_list(window_, list);  // takes its own references
    g_list_free(list);
  }

  // Main thread: the plain icons, or each with the badge over its bottom-right quarter.
  Outcome apply(const std::optional<OverlayIcon>& icon) {
    if (!gtk_widget_get_realized(GTK_WIDGET(window_))) return failed("the window is not realised");
    if (!icon) {
      // Without a logo the plain icons are fully transparent, so the list is emptied instead of
      // showing them.
      if (has_logo_)
        set_icons(plain_);
      else
        gtk_window_set_icon_list(window_, nullptr);
      return {};
    }
    // The cast makes the product a size_t before it can overflow an int. A 16 by 16 picture must
    // hold exactly 1024 bytes, four per pixel.
    if (icon->width <= 0 || icon->height <= 0 ||
        icon->rgba.size() != static_cast<std::size_t>(icon->width) * icon->height * 4)
      return failed("the overlay picture has the wrong size");
    if (plain_.size() != std::size(kIconSizes)) return failed("the window icons are missing");
    // The pixbuf borrows the icon's bytes and has no free function, so it must be released before
    // the icon goes away.
    GdkPixbuf* badge =
        gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon->width,
                                 icon->height, icon->width * 4, nullptr, nullptr);
    if (!badge) return failed("the overlay picture could not be built");
    std::vector<GdkPixbuf*> badged;
    bool complete = true;
    for (GdkPixbuf* plain : plain_) {
      GdkPixbuf* copy = gdk_pixbuf_copy(plain);
      if (!copy) {
        complete = false;
        break;
      }
      const int size = gdk_pixbuf_get_width(copy);
      // For a 48 pixel icon both values are 24, and a badge 32 pixels wide is scaled by 0.75 to
      // fill that corner.
      const int at = size / 2, side = size - at;
      gdk_pixbuf_composite(badge, copy, at, at, side, side, at, at,
                           static_cast<double>(side) / icon->width,
                           static_cast<double>(side) / icon->height, GDK_INTERP_BILINEAR, 255);
      badged.push_back(copy);
    }
    g_object_unref(badge);
    // One failed copy leaves the window's current icons as they are; the copies already made are
    // still released below.
    if (complete) set_icons(badged);
    for (GdkPixbuf* p : badged) g_object_unref(p);
    return complete ? Outcome{} : failed("the window icons could not be built");
  }

  GDBusConnection* bus() {
    // The first attempt is final: if no bus is found then, later calls get null without looking
    // again.
    std::call_once(bus_once_, [this] {
      if (!session_bus_available()) return;
      bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
      // The program outlives its session bus if that goes away.
      if (bus_) g_dbus_connection_set_exit_on_close(bus_, FALSE);
    });
    return bus_;
  }

  // Best effort: docks that follow the launcher entry show the minutes; nothing depends on it.
  void announce(const std::optional<OverlayIcon>& icon) {
    GDBusConnection* connection = bus();
    if (!connection) return;
    // Removing the badge, or one without a count, sends zero with the count hidden, which clears a
    // number shown earlier.
    const bool visible = icon && icon->count;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count",
                          g_variant_new_int64(visible ? *icon->count : 0));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(visible));
    g_dbus_connection_emit_signal(
        connection, nullptr, "/com/canonical/unity/launcherentry/oxle", kLauncherInterface,
        "Update", g_variant_new("(sa{sv})", app_uri_.c_str(), &properties), nullptr);
    // This flush is asynchronous and has no callback, so the caller does not wait for the bus.
    g_dbus_connection_flush(connection, nullptr, nullptr, nullptr);
  }

  // Held without a reference, so the window must outlive the overlay.
  GtkWindow* window_;
  std::string app_uri_;
  bool has_logo_ = false;
  std::vector<GdkPixbuf*> plain_;
  std::once_flag bus_once_;
  GDBusConnection* bus_ = nullptr;
};

}  // namespace

std::unique_ptr<TaskbarOverlay> make_taskbar_overlay(GtkWindow* window,
                                                     std::string_view identifier) {
  return std::make_unique<GtkTaskbarOverlay>(window, identifier);
}

}  // namespace oxle::host
