#include "shell/gtk/gtk_shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "error/error.hpp"
#include "shell/gtk/system_theme.hpp"
#include "launcher/launcher.hpp"

namespace kelvarinth::shell::gtk {
namespace {

constexpr const char* kScheme = "kelvarinth";
constexpr const char* kOrigin = "kelvarinth://app/";
constexpr const char* kHandler = "kelvarinth";

std::string contentType(std::string_view path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".js") || path.ends_with(".mjs")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  if (path.ends_with(".svg")) return "image/svg+xml";
  if (path.ends_with(".png")) return "image/png";
  if (path.ends_with(".ico")) return "image/x-icon";
  if (path.ends_with(".woff2")) return "font/woff2";
  if (path.ends_with(".woff")) return "font/woff";
  if (path.ends_with(".ttf")) return "font/ttf";
  if (path.ends_with(".json")) return "application/json";
  return "application/octet-stream";
}

// Runs fn on the GTK thread and waits for it; runs it directly when already there.
template <class F>
auto onGtkThread(F fn) -> decltype(fn()) {
  using R = decltype(fn());
  if (g_main_context_is_owner(g_main_context_default())) return fn();
  std::packaged_task<R()> task(std::move(fn));
  auto result = task.get_future();
  g_main_context_invoke(
      nullptr,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::packaged_task<R()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      &task);
  return result.get();
}

// Posts fn to the GTK thread without waiting.
void postToGtk(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Milliseconds since the process began (the kernel's start time of this process), so that a
// start's log counts the loading of the libraries too, not only what main does.
long long msSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) {
      timespec now{};
      clock_gettime(CLOCK_BOOTTIME, &now);
      const long long startMs = std::stoll(field) * 1000 / sysconf(_SC_CLK_TCK);
      return now.tv_sec * 1000LL + now.tv_nsec / 1'000'000 - startMs;
    }
  }
  return -1;
}

// WebDriver may drive the window only when the one who started it asked for that: the
// tests set this variable, and WebKitWebDriver passes its own environment on to us.
bool automationRequested() {
  const char* value = g_getenv("KELVARINTH_AUTOMATION");
  return value != nullptr && g_strcmp0(value, "1") == 0;
}

}  // namespace

struct GtkShell::Impl {
  Window window;
  const embedded::Tree& page;
  std::string runtimeScript;
  PageHeaders pageHeaders;
  PhotoSource photos;
  const bridge::Table* table = nullptr;
  Hooks hooks;

  GtkWidget* gtkWindow = nullptr;
  WebKitWebView* view = nullptr;
  std::atomic<bool> ready{false};
  bool pageGuardsClose = false;  // touched on the GTK thread only
  std::unique_ptr<SystemTheme> systemTheme;  // made once GTK runs
  // The page's language as its direction tells it; the file choosers speak it too.
  bool pageHebrew = true;  // touched on the GTK thread only
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::set<std::string> opsSeen;
  std::atomic<bool> firstAnswered{false};
  // Set once the startup hook has returned; calls wait for it.
  std::promise<void> backendReady;
  std::shared_future<void> backendStarted = backendReady.get_future().share();

  // Calls still running on worker threads; shutdown waits for them.
  std::mutex callsMu;
  std::condition_variable callsDone;
  int callsInFlight = 0;

  Impl(Window w, const embedded::Tree& p, std::string script)
      : window(std::move(w)), page(p), runtimeScript(std::move(script)) {}

  static void finishNotFound(WebKitURISchemeRequest* request, const std::string& path) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }

  // A display copy may have to be made first (a decode of a phone photo): that happens on a
  // worker thread, and the answer goes back on the GTK thread, where the request lives.
  void servePhoto(WebKitURISchemeRequest* request, const std::string& path) {
    const auto address = ParsePhotoAddress(path);
    if (!address || !photos) {
      finishNotFound(request, path);
      return;
    }
    g_object_ref(request);
    {
      std::lock_guard lock(callsMu);
      ++callsInFlight;
    }
    std::thread([this, request, path, address = *address] {
      backendStarted.wait();
      std::optional<PhotoFile> file;
      try {
        file = photos(address.id, address.size);
      } catch (const std::exception&) {
      }
      GBytes* bytes = nullptr;
      if (file) {
        gchar* contents = nullptr;
        gsize length = 0;
        if (g_file_get_contents(file->path.c_str(), &contents, &length, nullptr) && length > 0) {
          bytes = g_bytes_new_take(contents, length);
        } else {
          g_free(contents);
        }
      }
      postToGtk([this, request, path, bytes, type = file ? file->mediaType : std::string()] {
        if (bytes == nullptr) {
          finishNotFound(request, path);
        } else {
          finishWith(request, g_memory_input_stream_new_from_bytes(bytes), g_bytes_get_size(bytes), type);
          g_bytes_unref(bytes);
        }
        g_object_unref(request);
      });
      std::lock_guard lock(callsMu);
      if (--callsInFlight == 0) callsDone.notify_all();
    }).detach();
  }

  void finishWith(WebKitURISchemeRequest* request, GInputStream* stream, gsize size, const std::string& type) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : pageHeaders) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // the response owns them now
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  }

  void serveScheme(WebKitURISchemeRequest* request) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.starts_with("/photos/")) {
      servePhoto(request, path);
      return;
    }
    std::string_view data;
    if (path == "/runtime.js") {
      data = runtimeScript;
    } else {
      if (path.empty() || path == "/") path = "index.html";
      const auto found = page.Find(path);
      if (!found) {
        finishNotFound(request, path);
        return;
      }
      data = *found;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(data.data(), static_cast<gssize>(data.size()), nullptr);
    finishWith(request, stream, data.size(), contentType(path));
  }

  // The window's own operations; the answer is the result's JSON text.
  std::string runtimeCall(const std::string& op) {
    if (op == "WindowSystemPrefersDark") return systemTheme && systemTheme->Dark() ? "true" : "false";
    if (op == "WindowSetDarkTheme") setTheme(Theme::Dark);
    else if (op == "WindowSetLightTheme") setTheme(Theme::Light);
    else if (op == "WindowSetSystemDefaultTheme") setTheme(Theme::System);
    else if (op == "WindowGuardClose") pageGuardsClose = true;
    else if (op == "WindowAllowClose") pageGuardsClose = false;
    // Widgets the web view makes for the page (the pop-up list of a select) take the default
    // direction when they are made, so a Hebrew page gets them laid out right to left.
    else if (op == "WindowSetRightToLeft") setPageDirection(true);
    else if (op == "WindowSetLeftToRight") setPageDirection(false);
    return "null";
  }

  void setPageDirection(bool rightToLeft) {
    pageHebrew = rightToLeft;
    gtk_widget_set_default_direction(rightToLeft ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
  }

  // Closing while the page holds unsaved work: the window stays, and the page asks the user
  // (and quits itself when the answer is to discard).
  bool holdCloseForPage() {
    if (!pageGuardsClose || view == nullptr) return false;
    webkit_web_view_evaluate_javascript(
        view, "window.kelvarinth && window.kelvarinth.onCloseRequested && window.kelvarinth.onCloseRequested()", -1,
        nullptr, nullptr, nullptr, nullptr, nullptr);
    return true;
  }

  void setTheme(Theme theme) {
    if (!systemTheme) return;
    systemTheme->DrawWindowDark(theme == Theme::Dark ? true : theme == Theme::Light ? false : systemTheme->Dark());
  }

  // The system switched between light and dark: a page set to "System" follows it.
  void tellPageSystemTheme(bool dark) {
    if (view == nullptr) return;
    const std::string js = std::string("window.kelvarinth && window.kelvarinth.onSystemThemeChanged && "
                                       "window.kelvarinth.onSystemThemeChanged(") +
                           (dark ? "true" : "false") + ")";
    webkit_web_view_evaluate_javascript(view, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // A message from the page: {"kind": "call"|"runtime", "op", "args"}. The answer is the
  // JSON envelope as a string, always sent on the GTK thread.
  void onMessage(JSCValue* value, WebKitScriptMessageReply* reply) {
    char* text = jsc_value_to_string(value);
    std::optional<bridge::Request> call;
    std::string refusal;
    try {
      call = bridge::ReadRequest(text ? text : "");
    } catch (const bridge::RequestError& e) {
      refusal = bridge::RequestErrorEnvelope(e);
    }
    g_free(text);
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    webkit_script_message_reply_ref(reply);
    auto answer = [context, reply](std::string envelope) {
      postToGtk([context, reply, envelope = std::move(envelope)] {
        JSCValue* result = jsc_value_new_string(context, envelope.c_str());
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      });
    };
    if (!call) {
      answer(std::move(refusal));
      return;
    }
    if (call->kind == "runtime") {
      answer(R"({"ok":true,"result":)" + runtimeCall(call->op) + "}");
      return;
    }
    logFirstUse(call->op);
    {
      std::lock_guard lock(callsMu);
      ++callsInFlight;
    }
    std::thread([this, call = std::move(*call), answer] {
      backendStarted.wait();
      answer(table->EnvelopeText(call.op, call.args));
      if (!firstAnswered.exchange(true)) spdlog::info("start: first call answered ({}) at {} ms", call.op, msSinceProcessStart());
      std::lock_guard lock(callsMu);
      if (--callsInFlight == 0) callsDone.notify_all();
    }).detach();
  }

  // The first call of each operation is logged with the time since start: enough to see
  // that the page came up and how fast, without a line per call.
  void logFirstUse(const std::string& op) {
    std::lock_guard lock(callsMu);
    if (!opsSeen.insert(op).second) return;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    spdlog::info("page called {} ({} ms after start)", op, ms);
  }

  void waitForCalls() {
    std::unique_lock lock(callsMu);
    callsDone.wait_for(lock, std::chrono::seconds(30), [this] { return callsInFlight == 0; });
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Nothing the page shows may replace it: only our own origin, in this window.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr &&
        g_str_has_prefix(uri, kOrigin)) {
      webkit_policy_decision_use(decision);
    } else {
      spdlog::warn("navigation refused: {}", uri ? uri : "");
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  // The view is made and told to load before anything else is built: its web process takes
  // longer to start than the rest of the window takes to build.
  void buildView() {
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_register_uri_scheme(
        context, kScheme,
        +[](WebKitURISchemeRequest* request, gpointer self) { static_cast<Impl*>(self)->serveScheme(request); }, this,
        nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler, nullptr);
    g_signal_connect(content, "script-message-with-reply-received::kelvarinth",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self) -> gboolean {
                       static_cast<Impl*>(self)->onMessage(value, reply);
                       return TRUE;
                     }),
                     this);

    const gboolean automation = automationRequested() ? TRUE : FALSE;
    if (automation) {
      spdlog::warn("automation allowed: this window can be driven by WebDriver");
      webkit_web_context_set_automation_allowed(context, TRUE);
      g_signal_connect(context, "automation-started",
                       G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                         // The session gets the one view there is: the window is the application.
                         g_signal_connect(session, "create-web-view",
                                          G_CALLBACK(+[](WebKitAutomationSession*, gpointer me) -> WebKitWebView* {
                                            return static_cast<Impl*>(me)->view;
                                          }),
                                          self);
                       }),
                       this);
    }
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                        "is-controlled-by-automation", automation, nullptr));
    g_object_unref(context);
    g_object_unref(content);
    const GdkRGBA background{window.red / 255.0, window.green / 255.0, window.blue / 255.0, window.alpha / 255.0};
    webkit_web_view_set_background_color(view, &background);
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                       if (event == WEBKIT_LOAD_COMMITTED) spdlog::info("start: page arriving at {} ms", msSinceProcessStart());
                       if (event == WEBKIT_LOAD_FINISHED) spdlog::info("start: page loaded at {} ms", msSinceProcessStart());
                     }),
                     nullptr);
    webkit_web_view_load_uri(view, kOrigin);
  }

  void buildWindow() {
    gtkWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(gtkWindow), window.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(gtkWindow), window.width, window.height);
    GdkGeometry hints{};
    hints.min_width = window.minWidth;
    hints.min_height = window.minHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(gtkWindow), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(gtkWindow), GTK_WIDGET(view));

    g_signal_connect(gtkWindow, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       auto* impl = static_cast<Impl*>(self);
                       if (impl->hooks.beforeClose && impl->hooks.beforeClose()) return TRUE;
                       return impl->holdCloseForPage() ? TRUE : FALSE;
                     }),
                     this);
    g_signal_connect(gtkWindow, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* impl = static_cast<Impl*>(self);
                       impl->ready = false;
                       impl->gtkWindow = nullptr;
                       gtk_main_quit();
                     }),
                     this);
  }
};

void GtkShell::DrawOnProcessor() {
  // A page of forms and tables draws fast enough on the processor. Drawing through OpenGL
  // costs every start the loading of the GL driver in the window's process and in the page's
  // (on a machine without a GPU driver, a software renderer compiling shaders on the same
  // cores as everything else): about a third of the time to the first answer. Where the
  // environment already says how to draw, it holds.
  g_setenv("GDK_GL", "disable", FALSE);
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
}

GtkShell::GtkShell(Window window, const embedded::Tree& page, std::string runtimeScript)
    : impl_(std::make_unique<Impl>(std::move(window), page, std::move(runtimeScript))) {}

GtkShell::~GtkShell() = default;

bool ShowStartupError(const std::string& details) {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                             "לא ניתן להפעיל את קלברינת");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "Kelvarinth cannot start: %s",
                                           details.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "קלברינת");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
  return true;
}

void GtkShell::Run(const bridge::Table& table, Hooks hooks) {
  spdlog::info("start: program ready at {} ms", msSinceProcessStart());
  impl_->table = &table;
  impl_->hooks = std::move(hooks);
  // The backend opens its database while GTK starts and the page loads: the page's first calls
  // wait for it on their worker threads, the page does not wait for it.
  std::thread starting([impl = impl_.get()] {
    if (impl->hooks.startup) impl->hooks.startup();
    spdlog::info("start: backend started at {} ms", msSinceProcessStart());
    impl->backendReady.set_value();
  });
  if (!gtk_init_check(nullptr, nullptr)) {
    starting.join();
    if (impl_->hooks.shutdown) impl_->hooks.shutdown();
    throw Error("cannot open display");
  }
  spdlog::info("start: display open at {} ms", msSinceProcessStart());
  impl_->buildView();
  spdlog::info("start: page asked for at {} ms", msSinceProcessStart());
  impl_->buildWindow();
  impl_->systemTheme = std::make_unique<SystemTheme>([impl = impl_.get()](bool dark) { impl->tellPageSystemTheme(dark); });
  impl_->ready = true;
  // A polite stop from the system closes the window the way the user would.
  for (int sig : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        sig,
        +[](gpointer self) -> gboolean {
          auto* impl = static_cast<Impl*>(self);
          if (impl->gtkWindow) gtk_widget_destroy(impl->gtkWindow);
          return G_SOURCE_CONTINUE;
        },
        impl_.get());
  }
  gtk_widget_show_all(impl_->gtkWindow);
  spdlog::info("start: window shown at {} ms", msSinceProcessStart());
  gtk_main();
  starting.join();
  impl_->waitForCalls();
  if (impl_->hooks.shutdown) impl_->hooks.shutdown();
}

void GtkShell::LogError(const std::string& message) { spdlog::error("{}", message); }

void GtkShell::LogInfo(const std::string& message) { spdlog::info("{}", message); }

void GtkShell::SetPageHeaders(PageHeaders headers) { impl_->pageHeaders = std::move(headers); }

void GtkShell::SetPhotoSource(PhotoSource photos) { impl_->photos = std::move(photos); }

void GtkShell::LogWarning(const std::string& message) { spdlog::warn("{}", message); }

void GtkShell::Quit() {
  postToGtk([this] {
    if (impl_->gtkWindow) gtk_widget_destroy(impl_->gtkWindow);
  });
}

void GtkShell::Show() {
  spdlog::info("show requested");
  postToGtk([this] {
    if (impl_->gtkWindow) gtk_window_present(GTK_WINDOW(impl_->gtkWindow));
  });
}

void GtkShell::Unminimise() {
  postToGtk([this] {
    if (impl_->gtkWindow) gtk_window_deiconify(GTK_WINDOW(impl_->gtkWindow));
  });
}

bool GtkShell::Ready() const { return impl_->ready; }

void GtkShell::SetWindowTheme(Theme theme) {
  postToGtk([this, theme] { impl_->setTheme(theme); });
}

void GtkShell::OpenExternal(const std::string& target) { launcher::OpenWithSystem(target); }

namespace {

// The choosers' own words in the page's language. The page has two languages and tells its
// direction, so right to left means Hebrew. Titles made elsewhere (a document's) pass as they are.
const char* chooserText(const std::string& english, bool hebrew) {
  static const std::pair<const char*, const char*> words[] = {
      {"_Save", "_שמירה"},
      {"_Open", "_פתיחה"},
      {"_Cancel", "_ביטול"},
      {"Save a backup", "שמירת גיבוי"},
      {"Restore a backup", "שחזור מגיבוי"},
      {"Backup", "גיבוי"},
  };
  if (hebrew) {
    for (const auto& [en, he] : words) {
      if (english == en) return he;
    }
  }
  return english.c_str();
}

// Runs a file chooser with one filter (none when the pattern is empty) and answers the chosen
// path, or "" when the user cancels.
std::string runChooser(GtkFileChooserNative* chooser, const std::string& filterName, const std::string& filterPattern,
                       bool hebrew) {
  if (!filterPattern.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, chooserText(filterName, hebrew));
    gtk_file_filter_add_pattern(filter, filterPattern.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  }
  std::string path;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    if (char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      path = chosen;
      g_free(chosen);
    }
  }
  g_object_unref(chooser);
  return path;
}

}  // namespace

std::string GtkShell::AskSavePath(const SaveDialog& dialog) {
  return onGtkThread([this, &dialog]() -> std::string {
    if (!impl_->gtkWindow) throw Error("app not ready");
    const bool he = impl_->pageHebrew;
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(chooserText(dialog.title, he), GTK_WINDOW(impl_->gtkWindow),
                                    GTK_FILE_CHOOSER_ACTION_SAVE, chooserText("_Save", he), chooserText("_Cancel", he));
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), dialog.suggestedName.c_str());
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    return runChooser(chooser, dialog.filterName, dialog.filterPattern, he);
  });
}

std::string GtkShell::AskOpenPath(const OpenDialog& dialog) {
  return onGtkThread([this, &dialog]() -> std::string {
    if (!impl_->gtkWindow) throw Error("app not ready");
    const bool he = impl_->pageHebrew;
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(chooserText(dialog.title, he), GTK_WINDOW(impl_->gtkWindow),
                                    GTK_FILE_CHOOSER_ACTION_OPEN, chooserText("_Open", he), chooserText("_Cancel", he));
    return runChooser(chooser, dialog.filterName, dialog.filterPattern, he);
  });
}

}  // namespace kelvarinth::shell::gtk
