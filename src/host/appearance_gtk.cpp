// The window's material here: the window has an RGBA visual, the web view a transparent
// background and the page (in the translucent materials) a transparent layout, so what this
// file paints under the page is the window's background. Translucent means the tint painted with
// its alpha, which only a compositing manager shows as such; KWin blurs what lies behind where
// it announces its blur-behind hint. Without a compositor alpha means nothing, so the window is
// painted in the solid colour of its theme, also when compositing stops while it is shown. The
// web view paints without accelerated compositing, copying its transparent pixels over what lies
// beneath, so without a compositor its own background takes the solid colour too.
#include "host/appearance_gtk.h"

#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>

#include <cmath>

#include "host/main_thread.h"
#include "platform/desktop_settings.h"

namespace oxle::host {
namespace {

constexpr const char* kBlurBehind = "_KDE_NET_WM_BLUR_BEHIND_REGION";
constexpr double kCornerRadius = 8;  // the page's own corners

void set_source(cairo_t* cr, const window::Tint& tint) {
  cairo_set_source_rgba(cr, tint.red / 255.0, tint.green / 255.0, tint.blue / 255.0,
                        tint.alpha / 255.0);
}

void rounded_rectangle(cairo_t* cr, double width, double height, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, width - r, r, r, -M_PI / 2, 0);
  cairo_arc(cr, width - r, height - r, r, 0, M_PI / 2);
  cairo_arc(cr, r, height - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

class GtkAppearance final : public window::WindowAppearance {
 public:
  GtkAppearance(GtkWidget* window, GtkWidget* view, platform::DesktopSettings* settings)
      : window_(GTK_WIDGET(g_object_ref(window))),
        view_(view ? GTK_WIDGET(g_object_ref(view)) : nullptr) {
    update_view_background();
    g_signal_connect(window_, "draw", G_CALLBACK(&GtkAppearance::on_draw), this);
    g_signal_connect(gtk_widget_get_screen(window_), "composited-changed",
                     G_CALLBACK(&GtkAppearance::on_composited_changed), this);
    if (settings) {
      settings->on_color_scheme_changed([this](std::uint32_t scheme) {
        post_to_main([this, scheme] {
          if (!follow_desktop_) return;
          dark_ = scheme == platform::kPreferDark;
          apply_dark_preference();
        });
      });
    }
  }

  window::Outcome set_theme(bool dark, bool follow_desktop) override {
    run_on_main_and_wait([&] {
      follow_desktop_ = follow_desktop;
      dark_ = dark;
      apply_dark_preference();
    });
    return {};
  }

  void clear_effects() override {
    run_on_main_and_wait([&] {
      acrylic_ = false;
      tint_.reset();
      set_blur_behind(false);
      gtk_widget_queue_draw(window_);
    });
  }

  window::Outcome apply_acrylic(std::optional<window::Tint> tint) override {
    window::Outcome out;
    run_on_main_and_wait([&] {
      if (!gdk_screen_is_composited(gtk_widget_get_screen(window_))) {
        out = std::unexpected(std::string(window::kNeedsCompositor));
        return;
      }
      acrylic_ = true;
      tint_ = tint;
      gtk_widget_realize(window_);
      set_blur_behind(true);
      gtk_widget_queue_draw(window_);
    });
    return out;
  }

  window::Outcome apply_mica(bool) override {
    return std::unexpected(std::string(window::kMicaUnavailable));
  }

 private:
  void apply_dark_preference() {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 dark_ ? TRUE : FALSE, nullptr);
    update_view_background();
    gtk_widget_queue_draw(window_);
  }

  // Transparent under a compositor, so that the window's material shows through the page; else
  // the solid colour of the theme, which is what the window paints.
  void update_view_background() {
    if (!view_) return;
    GdkRGBA colour{0, 0, 0, 0};
    if (!gdk_screen_is_composited(gtk_widget_get_screen(window_))) {
      const window::Tint& solid = dark_ ? window::kDarkSolid : window::kLightSolid;
      colour = {solid.red / 255.0, solid.green / 255.0, solid.blue / 255.0, 1.0};
    }
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view_), &colour);
  }

  // The blur hint goes only where the window manager says it understands it.
  void set_blur_behind(bool on) {
    GdkWindow* gw = gtk_widget_get_window(window_);
    if (!gw || !GDK_IS_X11_WINDOW(gw)) return;
    GdkAtom atom = gdk_atom_intern_static_string(kBlurBehind);
    if (on && gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(gw), atom)) {
      // No rectangles: the whole window.
      gdk_property_change(gw, atom, gdk_atom_intern_static_string("CARDINAL"), 32,
                          GDK_PROP_MODE_REPLACE, nullptr, 0);
    } else {
      gdk_property_delete(gw, atom);
    }
  }

  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkAppearance*>(data);
    const double width = gtk_widget_get_allocated_width(widget);
    const double height = gtk_widget_get_allocated_height(widget);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (!gdk_screen_is_composited(gtk_widget_get_screen(widget))) {
      set_source(cr, self->dark_ ? window::kDarkSolid : window::kLightSolid);
      cairo_paint(cr);
    } else {
      cairo_set_source_rgba(cr, 0, 0, 0, 0);
      cairo_paint(cr);
      if (self->acrylic_ && self->tint_) {
        rounded_rectangle(cr, width, height, kCornerRadius);
        set_source(cr, *self->tint_);
        cairo_fill(cr);
      }
    }
    cairo_restore(cr);
    return FALSE;  // the web view draws on top
  }

  static void on_composited_changed(GdkScreen* screen, gpointer data) {
    auto* self = static_cast<GtkAppearance*>(data);
    if (self->acrylic_) self->set_blur_behind(gdk_screen_is_composited(screen));
    self->update_view_background();
    gtk_widget_queue_draw(self->window_);
  }

  GtkWidget* window_;
  GtkWidget* view_;  // null when the window is not transparent
  // Event-loop thread only.
  bool acrylic_ = false;
  std::optional<window::Tint> tint_;
  bool dark_ = false;
  bool follow_desktop_ = false;
};

}  // namespace

std::unique_ptr<window::WindowAppearance> gtk_window_appearance(
    GtkWidget* window, GtkWidget* view, platform::DesktopSettings* settings) {
  return std::make_unique<GtkAppearance>(window, view, settings);
}

}  // namespace oxle::host
