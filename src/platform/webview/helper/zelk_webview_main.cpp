// zelk-webview: the helper program that shows ZELK's web pages.  ZELK
// starts it with one end of a socket pair (--fd N) and speaks the frame
// protocol of webview_protocol.h over it.  Each view is a GtkPlug holding a
// WebKitWebView, put into an X window that ZELK made in its form; ZELK maps
// the plug, moves and sizes it and passes it the focus, so the helper only
// loads, answers questions and reports what the pages do.  A page's
// script dialogs (alert, confirm, prompt, the question before leaving) are
// answered here at once, as dismissed, so that no page can stop its own
// answers.  The next view is kept ready, its page process started, so that
// a new view shows its first page without waiting for WebKit to start.
// Nothing a page keeps (cookies, caches, storage) is written to disc, nor
// anything of WebKit's own in the user's home (ZELK gives the helper a
// folder of its own for its caches); the views of the user's own sessions
// share one such store, and a view made under a name (a server session's)
// has the store of that name, which ends when ZELK forgets the name and
// its last view goes.  A view shows pages and saves nothing: a response
// WebKit would save as a file (an attachment, a type it cannot show, a
// link that asks to be downloaded) is refused, and the navigation fails
// with the reason.  It ends when ZELK closes its end of the socket.
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <glib-unix.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/webview/dialog_storm.h"
#include "platform/webview/webview_protocol.h"

namespace {

using zelk::webview::Kind;
using zelk::webview::Message;
using zelk::webview::Op;

int channel = -1;
zelk::webview::FrameReader reader;

struct NamedData;

struct View {
  uint32_t id = 0;
  GtkWidget* plug = nullptr;
  WebKitWebView* web = nullptr;
  // A failure was reported for the navigation under way: its finish is not.
  bool failed = false;
  // Why the navigation under way was refused (a file it would have
  // saved), told with its failure in place of WebKit's own words.
  std::string refused;
  std::string requested;  // the address last asked for
  // The script dialogs answered: a page that asks without end loops in its
  // script, which then answers nothing else.
  zelk::webview::DialogStorm dialogs;
  // A navigation asked for that has not begun (CommandCode, or 0 for a
  // load of `requested`), kept to be done again in a new web process when
  // the page's process does not take it.
  int64_t pending = -1;
  // The page's process is being ended here: that is no crash to report.
  bool ending = false;
  // The web data of a view made under a name (none: the user's).
  std::shared_ptr<NamedData> data;
};
std::map<uint32_t, std::unique_ptr<View>> views;

void Send(const Message& m) {
  const std::string frame = zelk::webview::Encode(m);
  size_t done = 0;
  while (done < frame.size()) {
    ssize_t n = write(channel, frame.data() + done, frame.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // ZELK is gone: nothing more to show.
      gtk_main_quit();
      return;
    }
    done += size_t(n);
  }
}

void Reply(const Message& request, int64_t number, std::string text = {}) {
  // A text no message can carry is not sent: the answer says so instead.
  if (text.size() > zelk::webview::kLongestText) {
    number = zelk::webview::kTooLong;
    text.clear();
  }
  Message m;
  m.kind = Kind::Reply;
  m.op = request.op;
  m.view = request.view;
  m.serial = request.serial;
  m.number = number;
  m.text = std::move(text);
  Send(m);
}

void Event(uint32_t view, Op op, int64_t number, std::string text = {}) {
  Message m;
  m.kind = Kind::Event;
  m.op = op;
  m.view = view;
  m.number = number;
  m.text = std::move(text);
  Send(m);
}

View* ViewOf(WebKitWebView* web) {
  for (auto& [id, view] : views)
    if (view->web == web) return view.get();
  return nullptr;
}

void OnResponsive(WebKitWebView* web, GParamSpec*, gpointer);
void MakeSpareLater();

bool Looping(const View* view) { return view->dialogs.Looping(g_get_monotonic_time()); }

void OnLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer) {
  View* view = ViewOf(web);
  if (!view) return;
  if (event == WEBKIT_LOAD_STARTED) {
    view->failed = false;
    view->pending = -1;
    view->refused.clear();
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  MakeSpareLater();
  if (view->failed) {
    // WebKit finishes a failed navigation too; it was reported as failed.
    view->failed = false;
    return;
  }
  if (!view->refused.empty()) {
    // Refused without a failure of WebKit's: it fails all the same.
    Event(view->id, Op::Failed, 0, view->refused);
    view->refused.clear();
    return;
  }
  int64_t status = 0;
  if (WebKitWebResource* resource = webkit_web_view_get_main_resource(web)) {
    if (WebKitURIResponse* response = webkit_web_resource_get_response(resource))
      status = webkit_uri_response_get_status_code(response);
  }
  // A web address that no server answered (WebKit refuses some ports
  // without a word) failed, whatever WebKit says.
  const gchar* uri = webkit_web_view_get_uri(web);
  const bool web_address = uri && (g_str_has_prefix(uri, "http:") || g_str_has_prefix(uri, "https:"));
  if (status == 0 && (web_address || !uri || g_str_equal(uri, "about:blank")) &&
      view->requested.rfind("about:", 0) != 0) {
    Event(view->id, Op::Failed, 0, "no server answered (" + view->requested + ")");
    return;
  }
  Event(view->id, Op::Finished, status);
}

gboolean OnLoadFailed(WebKitWebView* web, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  MakeSpareLater();
  if (View* view = ViewOf(web)) {
    view->failed = true;
    std::string reason = error && error->message ? error->message : "the page could not be loaded";
    if (!view->refused.empty()) reason = std::move(view->refused);
    view->refused.clear();
    Event(view->id, Op::Failed, error ? error->code : 0, reason + " (" + (uri ? uri : "") + ")");
  }
  return TRUE;  // no error page of WebKit's own
}

// Why a response would be saved as a file rather than shown (empty when
// it is shown): the server names it an attachment, or WebKit cannot show
// its type.
std::string SavedAsFile(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  const char* disposition = nullptr;
  if (response != nullptr)
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response))
      disposition = soup_message_headers_get_one(headers, "Content-Disposition");
  while (disposition != nullptr && (*disposition == ' ' || *disposition == '\t')) ++disposition;
  const bool attachment = disposition != nullptr && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
  if (!attachment && webkit_response_policy_decision_is_mime_type_supported(decision)) return {};
  const char* name = response != nullptr ? webkit_uri_response_get_suggested_filename(response) : nullptr;
  std::string reason = "the page was not shown: it would be saved as a file";
  if (name != nullptr && *name != 0) reason += std::string(" (") + name + ")";
  return reason + ", and a browser here saves none";
}

// A response WebKit would save as a file is refused: the navigation fails
// (the failure tells why), and nothing is written.  A frame within the
// page fails without the page's failing: that is told here.
gboolean OnDecidePolicy(WebKitWebView* web, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  std::string reason = SavedAsFile(response);
  if (reason.empty()) return FALSE;
  webkit_policy_decision_ignore(decision);
  if (View* view = ViewOf(web)) {
    if (webkit_response_policy_decision_is_main_frame_main_resource(response))
      view->refused = std::move(reason);
    else
      Event(view->id, Op::Failed, 0, reason);
  }
  return TRUE;
}

// A download WebKit starts all the same (a link that asks for one, a
// script's) is cancelled before it has a file; a view's that asked is
// told it failed.
gboolean OnDecideDestination(WebKitDownload* download, gchar*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;  // no file is named: WebKit names none of its own
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
  webkit_download_cancel(download);
  if (View* view = ViewOf(webkit_download_get_web_view(download)))
    Event(view->id, Op::Failed, 0, "a download was refused: a browser here saves no files");
}

void OnProcessEnded(WebKitWebView* web, WebKitWebProcessTerminationReason reason, gpointer) {
  if (View* view = ViewOf(web)) {
    view->failed = false;
    view->dialogs.Reset();
    if (view->ending) {
      view->ending = false;
      return;
    }
    Event(view->id, Op::Crashed, reason,
          reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "the page used too much memory"
                                                              : "the page's web process ended");
  }
}

// A script dialog is answered at once, as dismissed: alert is seen,
// confirm and the question before leaving say yes to nothing but leaving,
// prompt gives no text.  Nobody is asked, and the page goes on.
gboolean OnScriptDialog(WebKitWebView* web, WebKitScriptDialog* dialog, gpointer) {
  if (View* view = ViewOf(web)) {
    view->dialogs.Asked(g_get_monotonic_time());
  }
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    default:
      break;
  }
  return TRUE;
}

// What the engine would show or do outside the page, of its own accord
// (a window, a dialog, a menu, a notification, a file, the whole
// screen), is refused here, for every view alike: a page is shown in its
// form and nowhere else, and the user's keys stay where he types.  ZELK
// prints a page only when the program asks (Print below), never when the
// page does; a file chooser is cancelled; an HTTP login is cancelled, and
// the load fails; a permission is denied and reads as denied; a popup
// window, a notification, the page's own menus (context menu, a select's
// list, the colour chooser) and full screen are not shown.  A select
// still takes its choice by the keys, drawn in the page.
gboolean RefusePrint(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

gboolean CancelFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
  webkit_file_chooser_request_cancel(request);
  return TRUE;
}

gboolean CancelLogin(WebKitWebView* web, WebKitAuthenticationRequest* request, gpointer) {
  webkit_authentication_request_cancel(request);
  // The page behind the login is not shown: its load fails.
  if (View* view = ViewOf(web))
    if (view->refused.empty()) view->refused = "the page asks for a login, and a browser here asks for none";
  return TRUE;
}

gboolean DenyPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean AnswerDenied(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
  webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

gboolean HideNotification(WebKitWebView*, WebKitNotification* notification, gpointer) {
  webkit_notification_close(notification);
  return TRUE;
}

GtkWidget* MakeNoPopup(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean CancelColorChooser(WebKitWebView*, WebKitColorChooserRequest* request, gpointer) {
  webkit_color_chooser_request_cancel(request);
  return TRUE;
}

gboolean CloseOptionMenu(WebKitWebView*, WebKitOptionMenu* menu, GdkEvent*, GdkRectangle*, gpointer) {
  webkit_option_menu_close(menu);
  return TRUE;
}

gboolean HideContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

gboolean StayInForm(WebKitWebView*, gpointer) { return TRUE; }

// Every road by which the engine would act outside the page, with what
// answers it here.
struct EngineRoad {
  const char* signal;
  GCallback answer;
};
const EngineRoad kEngineRoads[] = {
    {"print", G_CALLBACK(RefusePrint)},
    {"run-file-chooser", G_CALLBACK(CancelFileChooser)},
    {"authenticate", G_CALLBACK(CancelLogin)},
    {"permission-request", G_CALLBACK(DenyPermission)},
    {"query-permission-state", G_CALLBACK(AnswerDenied)},
    {"show-notification", G_CALLBACK(HideNotification)},
    {"create", G_CALLBACK(MakeNoPopup)},
    {"run-color-chooser", G_CALLBACK(CancelColorChooser)},
    {"show-option-menu", G_CALLBACK(CloseOptionMenu)},
    {"context-menu", G_CALLBACK(HideContextMenu)},
    {"enter-fullscreen", G_CALLBACK(StayInForm)},
    {"script-dialog", G_CALLBACK(OnScriptDialog)},
};

// Whether the page has a selection to copy, told whenever it changes.
void OnEditorState(WebKitEditorState* state, gpointer data) {
  const uint32_t id = GPOINTER_TO_UINT(data);
  if (!views.count(id)) return;
  Event(id, Op::SelectionChanged, webkit_editor_state_is_copy_available(state) ? 1 : 0);
}

gboolean OnButtonPress(GtkWidget* widget, GdkEventButton*, gpointer) {
  if (View* view = ViewOf(WEBKIT_WEB_VIEW(widget))) Event(view->id, Op::FocusWanted, 0);
  return FALSE;
}

// A shortcut the page left alone (a key with Ctrl or Alt, or a function
// key) goes back to ZELK, so the form's menus keep their shortcuts.
gboolean OnKeyLeft(GtkWidget*, GdkEventKey* key, gpointer data) {
  const uint32_t id = GPOINTER_TO_UINT(data);
  if (key->type != GDK_KEY_PRESS) return FALSE;
  const int64_t modifiers = key->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK);
  const bool function_key = key->keyval >= GDK_KEY_F1 && key->keyval <= GDK_KEY_F35;
  if (!function_key && (modifiers & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) == 0) return FALSE;
  Event(id, Op::KeyUnhandled, (modifiers << 32) | int64_t(key->keyval));
  return TRUE;
}

// What a script answers as text.
struct ScriptAsk {
  Message request;
};

void OnScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ScriptAsk> ask(static_cast<ScriptAsk*>(data));
  std::string text;
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) {
    if (jsc_value_is_string(value)) {
      gchar* s = jsc_value_to_string(value);
      text = s ? s : "";
      g_free(s);
    }
    g_object_unref(value);
  }
  if (error) g_error_free(error);
  Reply(ask->request, 0, text);
}

// The source's bytes, waiting for the name of the charset the page was
// read in, which goes before them.
struct SourceAsk {
  Message request;
  std::string bytes;
};

void OnCharsetDone(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SourceAsk> ask(static_cast<SourceAsk*>(data));
  std::string charset;
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) {
    if (jsc_value_is_string(value)) {
      gchar* s = jsc_value_to_string(value);
      charset = s ? s : "";
      g_free(s);
    }
    g_object_unref(value);
  }
  if (error) g_error_free(error);
  if (charset.find('\n') != std::string::npos) charset.clear();
  Reply(ask->request, zelk::webview::kAnswered, charset + "\n" + ask->bytes);
}

void OnSourceDone(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SourceAsk> ask(static_cast<SourceAsk*>(data));
  gsize length = 0;
  if (guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result,
                                                          &length, nullptr)) {
    ask->bytes.assign(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
  }
  View* view = nullptr;
  for (auto& [id, v] : views)
    if (id == ask->request.view) view = v.get();
  if (!view) {
    Reply(ask->request, zelk::webview::kNoView, "no such view");
    return;
  }
  WebKitWebView* web = view->web;
  webkit_web_view_evaluate_javascript(web, "String(document.characterSet)", -1, nullptr, nullptr,
                                      nullptr, OnCharsetDone, ask.release());
}

void AskScript(View* view, const Message& request, const char* script) {
  auto* ask = new ScriptAsk{request};
  webkit_web_view_evaluate_javascript(view->web, script, -1, nullptr, nullptr, nullptr,
                                      OnScriptDone, ask);
}

void GetString(View* view, const Message& request) {
  using zelk::webview::StringKey;
  const StringKey key = StringKey(request.number);
  const gchar* title = webkit_web_view_get_title(view->web);
  // A page that loops in its script answers nothing it must be asked.
  const bool pageAsked = key == StringKey::Text || key == StringKey::Selection ||
                         key == StringKey::Html ||
                         (key == StringKey::Caption && (!title || !*title));
  if (pageAsked && Looping(view)) {
    Reply(request, zelk::webview::kNoAnswer, "the page loops in its script");
    return;
  }
  switch (key) {
    case StringKey::Caption: {
      // WebKit's own title needs nothing of the page; it can still be
      // empty just after the finish, when the page is asked.
      if (title && *title) {
        Reply(request, zelk::webview::kAnswered, title);
        return;
      }
      AskScript(view, request, "String(document.title)");
      return;
    }
    case StringKey::Text:
      AskScript(view, request, "document.body ? String(document.body.innerText) : ''");
      return;
    case StringKey::Selection:
      AskScript(view, request, "String(window.getSelection())");
      return;
    case StringKey::Html:
      if (WebKitWebResource* resource = webkit_web_view_get_main_resource(view->web)) {
        webkit_web_resource_get_data(resource, nullptr, OnSourceDone, new SourceAsk{request, {}});
        return;
      }
      break;
    case StringKey::Url: {
      const gchar* uri = webkit_web_view_get_uri(view->web);
      Reply(request, 0, uri ? uri : "");
      return;
    }
  }
  Reply(request, 0);
}

struct PrintJob {
  Message request;
  bool failed = false;
  std::string reason;
};

void OnPrintFailed(WebKitPrintOperation*, GError* error, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  job->failed = true;
  job->reason = error && error->message ? error->message : "the page could not be printed";
}

void OnPrintFinished(WebKitPrintOperation* operation, gpointer data) {
  std::unique_ptr<PrintJob> job(static_cast<PrintJob*>(data));
  Reply(job->request, job->failed ? 1 : 0, job->reason);
  g_object_unref(operation);
}

void Print(View* view, const Message& request) {
  WebKitPrintOperation* operation = webkit_print_operation_new(view->web);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gchar* uri = g_filename_to_uri(request.text.c_str(), nullptr, nullptr);
  if (!uri) {
    g_object_unref(settings);
    g_object_unref(operation);
    Reply(request, 1, "the file name cannot be used");
    return;
  }
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  g_free(uri);
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  auto* job = new PrintJob;
  job->request = request;
  g_signal_connect(operation, "failed", G_CALLBACK(OnPrintFailed), job);
  g_signal_connect(operation, "finished", G_CALLBACK(OnPrintFinished), job);
  webkit_print_operation_print(operation);
}

// A context whose web data (cookies, caches, storage) lives in memory
// only: nothing outlives the helper.
WebKitWebContext* NewContext() {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  g_signal_connect(made, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
  return made;
}

// The user's context, which the views of the user's own sessions share.
WebKitWebContext* SharedContext() {
  static WebKitWebContext* context = NewContext();
  return context;
}

// A context of web data kept apart by name (a server session's), made
// with the first view under its name.  Its views hold it too, so that a
// forgotten one ends with its last view.
struct NamedData {
  WebKitWebContext* context = NewContext();
  NamedData() = default;
  NamedData(const NamedData&) = delete;
  NamedData& operator=(const NamedData&) = delete;
  ~NamedData() { g_object_unref(context); }
};
std::map<std::string, std::shared_ptr<NamedData>> namedData;

std::shared_ptr<NamedData> DataNamed(const std::string& name) {
  std::shared_ptr<NamedData>& data = namedData[name];
  if (!data) data = std::make_shared<NamedData>();
  return data;
}

// A web view of a context with the signals every view has; the handlers
// ignore it until a view of ZELK's takes it.
WebKitWebView* NewWebView(WebKitWebContext* context) {
  WebKitWebView* web = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  g_object_ref_sink(web);
  g_signal_connect(web, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  g_signal_connect(web, "load-failed", G_CALLBACK(OnLoadFailed), nullptr);
  g_signal_connect(web, "web-process-terminated", G_CALLBACK(OnProcessEnded), nullptr);
  g_signal_connect(web, "button-press-event", G_CALLBACK(OnButtonPress), nullptr);
  for (const EngineRoad& road : kEngineRoads) g_signal_connect(web, road.signal, road.answer, nullptr);
  g_signal_connect(web, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
  g_signal_connect(web, "notify::is-web-process-responsive", G_CALLBACK(OnResponsive), nullptr);
  WebKitSettings* settings = webkit_web_view_get_settings(web);
  // A page that names no charset is read as UTF-8.
  webkit_settings_set_default_charset(settings, "utf-8");
  // A page asking for the whole screen is told no: it stays in its form.
  webkit_settings_set_enable_fullscreen(settings, FALSE);
  return web;
}

// The next view, made ahead with its web process running: starting WebKit's
// processes is most of the time a first page takes, so the helper does it
// as soon as it runs and again after a view took the spare.
WebKitWebView* spare = nullptr;

gboolean MakeSpare(gpointer) {
  if (spare == nullptr) {
    spare = NewWebView(SharedContext());
    // A script in the empty page starts the page's process without a
    // navigation, so the view's history stays empty.
    webkit_web_view_evaluate_javascript(spare, "0", -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
  return G_SOURCE_REMOVE;
}

// Once the helper has nothing else to do: at its start, and when a page
// has loaded (not while it loads, which the spare's process would slow).
void MakeSpareLater() {
  if (spare == nullptr) g_idle_add_full(G_PRIORITY_LOW, MakeSpare, nullptr, nullptr);
}

void Create(const Message& request) {
  auto view = std::make_unique<View>();
  view->id = request.view;
  view->plug = gtk_plug_new(Window(request.number));
  // The spare is the user's: a view of other web data is made anew.
  if (!request.text.empty()) {
    view->data = DataNamed(request.text);
    view->web = NewWebView(view->data->context);
  } else if (spare != nullptr) {
    view->web = spare;
    spare = nullptr;
  } else {
    view->web = NewWebView(SharedContext());
  }
  g_signal_connect(webkit_web_view_get_editor_state(view->web), "changed",
                   G_CALLBACK(OnEditorState), GUINT_TO_POINTER(view->id));
  g_signal_connect_after(view->plug, "key-press-event", G_CALLBACK(OnKeyLeft),
                         GUINT_TO_POINTER(view->id));
  gtk_container_add(GTK_CONTAINER(view->plug), GTK_WIDGET(view->web));
  g_object_unref(view->web);  // the plug holds it now
  gtk_widget_show_all(view->plug);
  const int64_t plug = int64_t(gtk_plug_get_id(GTK_PLUG(view->plug)));
  views[view->id] = std::move(view);
  Reply(request, plug);
}

// Ends the page's web process (WebKit starts a new one for what comes
// next), without reporting it as a crash.
void EndPage(View* view) {
  view->ending = true;
  view->dialogs.Reset();
  webkit_web_view_terminate_web_process(view->web);
}

// Loads the address asked for, or goes back, forward or reloads.
void Navigate(View* view, int64_t how) {
  view->pending = how;
  using zelk::webview::CommandCode;
  if (how == 0) webkit_web_view_load_uri(view->web, view->requested.c_str());
  else if (how == int64_t(CommandCode::Back)) webkit_web_view_go_back(view->web);
  else if (how == int64_t(CommandCode::Forward)) webkit_web_view_go_forward(view->web);
  else if (how == int64_t(CommandCode::Reload)) webkit_web_view_reload(view->web);
}

// A navigation the page's process does not take (it loops in its script,
// or WebKit already found it not answering) goes to a new process: the
// page is left.
void NavigateAway(View* view, int64_t how) {
  if (Looping(view) || !webkit_web_view_get_is_web_process_responsive(view->web)) EndPage(view);
  Navigate(view, how);
}

// The page's process stopped answering with a navigation asked for: the
// navigation goes to a new process.
void OnResponsive(WebKitWebView* web, GParamSpec*, gpointer) {
  View* view = ViewOf(web);
  if (!view || webkit_web_view_get_is_web_process_responsive(web) || view->pending < 0) return;
  const int64_t how = view->pending;
  EndPage(view);
  Navigate(view, how);
}

void Handle(const Message& request) {
  if (request.kind != Kind::Request) return;
  if (request.op == Op::Hello) {
    Reply(request, getpid());
    return;
  }
  if (request.op == Op::Create) {
    if (views.count(request.view)) views.erase(request.view);
    Create(request);
    return;
  }
  if (request.op == Op::ForgetData) {
    namedData.erase(request.text);
    Reply(request, 0);
    return;
  }
  auto found = views.find(request.view);
  if (found == views.end()) {
    Reply(request, zelk::webview::kNoView, "no such view");
    return;
  }
  View* view = found->second.get();
  using zelk::webview::CommandCode;
  using zelk::webview::FlagKey;
  switch (request.op) {
    case Op::Destroy:
      gtk_widget_destroy(view->plug);
      views.erase(found);
      Reply(request, 0);
      return;
    case Op::Load:
      view->requested = request.text;
      NavigateAway(view, 0);
      Reply(request, 0);
      return;
    case Op::GetString:
      GetString(view, request);
      return;
    case Op::GetFlag: {
      bool flag = false;
      switch (FlagKey(request.number)) {
        case FlagKey::Loading: flag = webkit_web_view_is_loading(view->web); break;
        case FlagKey::Back: flag = webkit_web_view_can_go_back(view->web); break;
        case FlagKey::Forward: flag = webkit_web_view_can_go_forward(view->web); break;
      }
      Reply(request, flag ? 1 : 0);
      return;
    }
    case Op::Command:
      switch (CommandCode(request.number)) {
        case CommandCode::Abort:
          view->pending = -1;
          if (Looping(view)) {
            // Stopping a page that loops in its script ends it.
            EndPage(view);
            Event(view->id, Op::Failed, 0, "the page was stopped");
          } else {
            webkit_web_view_stop_loading(view->web);
          }
          break;
        case CommandCode::Back:
        case CommandCode::Forward:
        case CommandCode::Reload: NavigateAway(view, request.number); break;
      }
      Reply(request, 0);
      return;
    case Op::Print:
      Print(view, request);
      return;
    default:
      Reply(request, -1, "not a request");
      return;
  }
}

gboolean OnChannel(gint fd, GIOCondition, gpointer) {
  char buffer[65536];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
  if (n <= 0 || !reader.Add(std::string_view(buffer, size_t(n)))) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  while (auto m = reader.Next()) Handle(*m);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--fd") == 0) channel = std::atoi(argv[i + 1]);
  }
  if (channel < 0) {
    std::fprintf(stderr, "zelk-webview: shows ZELK's web pages; ZELK starts it (--fd N)\n");
    return 2;
  }
  // Embedding is by XEmbed, which needs the X Window System.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "zelk-webview: no X display to show pages on\n");
    return 1;
  }
  g_unix_fd_add(channel, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), OnChannel, nullptr);
  MakeSpareLater();
  gtk_main();
  views.clear();
  if (spare != nullptr) g_object_unref(spare);
  namedData.clear();
  return 0;
}
