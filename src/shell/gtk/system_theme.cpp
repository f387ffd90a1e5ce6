/*
 * Decides whether the system wants dark colours by combining two sources, the settings portal on
 * the session bus and GTK's own settings. GTK is read at once in the constructor, while the portal
 * is reached by a chain of asynchronous calls: create the proxy, listen for its signals, then read
 * the current value. Signals and replies store what they learned and go through update(), which
 * reports only a real change of the combined answer. Callbacks hold a bare pointer to Impl, so the
 * destructor has to cancel and disconnect them before it is freed.
 */
#include "shell/gtk/system_theme.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string>
#include <string_view>

namespace kelvarinth::shell::gtk {

namespace {

constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// The portal wraps the value in one or two variants, depending on its version.
GVariant* unwrap(GVariant* v) {
  // Consumes the caller's reference: each inner value comes with its own reference, so the outer
  // one can be released before going deeper.
  while (v != nullptr && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  return v;
}

bool themeNameIsDark(GtkSettings* settings) {
  gchar* name = nullptr;
  g_object_get(settings, "gtk-theme-name", &name, nullptr);
  const std::string n = name != nullptr ? name : "";
  g_free(name);
  return n.ends_with("-dark") || n.ends_with(":dark") || n.ends_with("-Dark");
}

}  // namespace

struct SystemTheme::Impl {
  std::function<void(bool)> changed;
  // Borrowed from GTK, so the destructor disconnects from it but does not unref it.
  GtkSettings* settings = gtk_settings_get_default();
  GCancellable* cancel = g_cancellable_new();
  GDBusProxy* portal = nullptr;
  // GTK's preference as the session set it; the window's own changes do not move it.
  bool gtkDark = false;
  // The portal's colour scheme: 1 prefers dark, 2 prefers light, 0 leaves it to GTK's settings.
  guint32 scheme = 0;
  bool settingOurselves = false;
  bool dark = false;

  // With scheme 2 and gtkDark true the answer is false: an explicit portal choice outranks GTK.
  bool current() const { return scheme == 1 ? true : scheme == 2 ? false : gtkDark; }

  void update() {
    const bool now = current();
    // Both GTK properties and the portal may announce the same switch; the callback runs for the
    // first and the repeats stop here.
    if (now == dark) return;
    dark = now;
    changed(dark);
  }

  void readGtk() {
    gboolean prefer = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer, nullptr);
    gtkDark = prefer || themeNameIsDark(settings);
  }

  // Takes over the caller's reference to value. Anything but a uint32 leaves the previous scheme
  // in place.
  void takeScheme(GVariant* value) {
    value = unwrap(value);
    if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
      scheme = g_variant_get_uint32(value);
      update();
    }
    if (value != nullptr) g_variant_unref(value);
  }

  static void onGtkSetting(GObject*, GParamSpec*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (impl->settingOurselves) return;
    impl->readGtk();
    impl->update();
  }

  static void onPortalSignal(GDBusProxy*, gchar*, gchar* signal, GVariant* params, gpointer self) {
    if (g_strcmp0(signal, "SettingChanged") != 0) return;
    const gchar* ns = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // The two strings point into params and must not be freed, but value is a new reference:
    // takeScheme releases it, or the branch below does.
    g_variant_get(params, "(&s&sv)", &ns, &key, &value);
    if (g_strcmp0(ns, kAppearance) == 0 && g_strcmp0(key, kColorScheme) == 0) {
      static_cast<Impl*>(self)->takeScheme(value);
    } else if (value != nullptr) {
      g_variant_unref(value);
    }
  }

  static void onPortalRead(GObject* source, GAsyncResult* res, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), res, &error);
    if (reply == nullptr) {
      // No portal, or one without the setting: GTK's settings stand. Cancelled means the
      // watcher is gone, so `self` must not be touched.
      g_error_free(error);
      return;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    static_cast<Impl*>(self)->takeScheme(value);
  }

  static void onPortalProxy(GObject*, GAsyncResult* res, gpointer self) {
    GError* error = nullptr;
    GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(res, &error);
    if (proxy == nullptr) {
      g_error_free(error);
      return;
    }
    auto* impl = static_cast<Impl*>(self);
    impl->portal = proxy;
    // Connected before the read is sent, so a change made while the reply is under way is still
    // heard.
    g_signal_connect(proxy, "g-signal", G_CALLBACK(onPortalSignal), impl);
    g_dbus_proxy_call(proxy, "Read", g_variant_new("(ss)", kAppearance, kColorScheme), G_DBUS_CALL_FLAGS_NONE, 2000,
                      impl->cancel, onPortalRead, impl);
  }
};

SystemTheme::SystemTheme(std::function<void(bool dark)> changed) : impl_(std::make_unique<Impl>()) {
  impl_->changed = std::move(changed);
  impl_->readGtk();
  // Set directly rather than through update(), so the starting state is not reported; a portal
  // reply that differs from it will be.
  impl_->dark = impl_->current();
  g_signal_connect(impl_->settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(Impl::onGtkSetting),
                   impl_.get());
  g_signal_connect(impl_->settings, "notify::gtk-theme-name", G_CALLBACK(Impl::onGtkSetting), impl_.get());
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, nullptr,
                           "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "org.freedesktop.portal.Settings", impl_->cancel, Impl::onPortalProxy, impl_.get());
}

SystemTheme::~SystemTheme() {
  // Calls still pending then finish with an error and return before touching the freed Impl.
  g_cancellable_cancel(impl_->cancel);
  g_signal_handlers_disconnect_by_data(impl_->settings, impl_.get());
  if (impl_->portal != nullptr) {
    g_signal_handlers_disconnect_by_data(impl_->portal, impl_.get());
    g_object_unref(impl_->portal);
  }
  g_object_unref(impl_->cancel);
}

bool SystemTheme::Dark() const { return impl_->dark; }

void SystemTheme::DrawWindowDark(bool dark) {
  // GTK emits the notification inside g_object_set, so the flag needs to be up only around that
  // call.
  impl_->settingOurselves = true;
  g_object_set(impl_->settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  impl_->settingOurselves = false;
}

}  // namespace kelvarinth::shell::gtk
