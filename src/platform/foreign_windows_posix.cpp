#include "platform/foreign_windows.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <QFileInfo>
#include <cstdlib>
#include <cstring>

namespace marlo::platform {

namespace {

// Frees what xcb hands back with malloc.
struct TFreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using TXcbPtr = std::unique_ptr<T, TFreeDeleter>;

// Source indication of requests to the window manager: 2 = a pager or similar tool, which the
// window manager honours without the focus-stealing checks it applies to applications.
constexpr uint32_t kSourcePager = 2;

}  // namespace

struct TForeignWindows::TImpl {
  xcb_connection_t* Connection = nullptr;
  xcb_ewmh_connection_t Ewmh{};
  bool EwmhReady = false;
  int ScreenNumber = 0;
  xcb_window_t Root = XCB_NONE;

  TImpl() {
    // Without DISPLAY (a Wayland-only session) there is nothing to connect to; xcb would fail
    // the same way, but saying so here keeps the reason obvious.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
    xcb_connection_t* c = xcb_connect(nullptr, &ScreenNumber);
    if (!c || xcb_connection_has_error(c)) {
      if (c) xcb_disconnect(c);
      return;
    }
    Connection = c;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < ScreenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
      Close();
      return;
    }
    Root = it.data->root;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c, &Ewmh);
    EwmhReady = cookies && xcb_ewmh_init_atoms_replies(&Ewmh, cookies, nullptr);
    if (!EwmhReady) Close();
  }

  ~TImpl() { Close(); }

  void Close() {
    if (EwmhReady) xcb_ewmh_connection_wipe(&Ewmh);
    EwmhReady = false;
    if (Connection) xcb_disconnect(Connection);
    Connection = nullptr;
  }

  bool Ok() const { return Connection && !xcb_connection_has_error(Connection); }

  xcb_atom_t Atom(const QByteArray& name, bool onlyIfExists) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(Connection, onlyIfExists, uint16_t(name.size()), name.constData());
    xcb_generic_error_t* error = nullptr;
    TXcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(Connection, cookie, &error));
    std::free(error);
    return reply ? reply->atom : xcb_atom_t(XCB_NONE);
  }

  bool SendClientMessage(xcb_window_t target, xcb_window_t about, xcb_atom_t type, uint32_t mask,
                         const uint32_t (&data)[5]) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = about;
    event.type = type;
    for (int i = 0; i < 5; ++i) event.data.data32[i] = data[i];
    const xcb_void_cookie_t cookie = xcb_send_event_checked(Connection, false, target, mask,
                                                            reinterpret_cast<const char*>(&event));
    TXcbPtr<xcb_generic_error_t> error(xcb_request_check(Connection, cookie));
    return !error;
  }
};

TForeignWindows::TForeignWindows() : FImpl(std::make_unique<TImpl>()) {}

TForeignWindows::~TForeignWindows() = default;

bool TForeignWindows::IsConnected() const {
  return FImpl->Ok();
}

bool TForeignWindows::HasWindowManager() {
  if (!FImpl->Ok()) return false;
  xcb_window_t check = XCB_NONE;
  xcb_generic_error_t* error = nullptr;
  if (!xcb_ewmh_get_supporting_wm_check_reply(
          &FImpl->Ewmh, xcb_ewmh_get_supporting_wm_check(&FImpl->Ewmh, FImpl->Root), &check,
          &error)) {
    std::free(error);
    return false;
  }
  // A stale property names a window that is gone or that does not point back at itself.
  xcb_window_t self = XCB_NONE;
  const bool valid = xcb_ewmh_get_supporting_wm_check_reply(
      &FImpl->Ewmh, xcb_ewmh_get_supporting_wm_check(&FImpl->Ewmh, check), &self, &error);
  std::free(error);
  return valid && self == check;
}

std::vector<TForeignWindowId> TForeignWindows::TopLevelWindows() {
  std::vector<TForeignWindowId> result;
  if (!FImpl->Ok()) return result;
  xcb_ewmh_get_windows_reply_t list;
  xcb_generic_error_t* error = nullptr;
  if (xcb_ewmh_get_client_list_reply(&FImpl->Ewmh,
                                     xcb_ewmh_get_client_list(&FImpl->Ewmh, FImpl->ScreenNumber),
                                     &list, &error)) {
    result.assign(list.windows, list.windows + list.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&list);
    return result;
  }
  std::free(error);
  error = nullptr;
  TXcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(
      FImpl->Connection, xcb_query_tree(FImpl->Connection, FImpl->Root), &error));
  std::free(error);
  if (!tree) return result;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  result.assign(children, children + xcb_query_tree_children_length(tree.get()));
  return result;
}

QString TForeignWindows::Title(TForeignWindowId window) {
  if (!FImpl->Ok() || window == 0) return {};
  xcb_generic_error_t* error = nullptr;
  xcb_ewmh_get_utf8_strings_reply_t utf8;
  if (xcb_ewmh_get_wm_name_reply(&FImpl->Ewmh, xcb_ewmh_get_wm_name(&FImpl->Ewmh, window), &utf8,
                                 &error)) {
    QString title = QString::fromUtf8(utf8.strings, qsizetype(utf8.strings_len));
    xcb_ewmh_get_utf8_strings_reply_wipe(&utf8);
    if (const qsizetype nul = title.indexOf(QChar(0)); nul >= 0) title.truncate(nul);
    return title;
  }
  std::free(error);
  error = nullptr;
  xcb_icccm_get_text_property_reply_t text;
  if (!xcb_icccm_get_wm_name_reply(
          FImpl->Connection, xcb_icccm_get_wm_name(FImpl->Connection, window), &text, &error)) {
    std::free(error);
    return {};
  }
  // WM_NAME is Latin-1 as STRING and UTF-8 as UTF8_STRING; other encodings are read as UTF-8,
  // which holds for the plain ASCII titles they carry in practice.
  const QByteArray bytes(text.name, qsizetype(text.name_len));
  const QString title =
      text.encoding == XCB_ATOM_STRING ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
  xcb_icccm_get_text_property_reply_wipe(&text);
  return title;
}

QString TForeignWindows::ClassName(TForeignWindowId window) {
  if (!FImpl->Ok() || window == 0) return {};
  xcb_icccm_get_wm_class_reply_t cls;
  xcb_generic_error_t* error = nullptr;
  if (!xcb_icccm_get_wm_class_reply(
          FImpl->Connection, xcb_icccm_get_wm_class(FImpl->Connection, window), &cls, &error)) {
    std::free(error);
    return {};
  }
  // xcb checks that the property holds two NUL-terminated strings before it answers.
  const QString name = QString::fromUtf8(cls.class_name);
  xcb_icccm_get_wm_class_reply_wipe(&cls);
  return name;
}

int64_t TForeignWindows::ProcessId(TForeignWindowId window) {
  if (!FImpl->Ok() || window == 0) return 0;
  uint32_t pid = 0;
  xcb_generic_error_t* error = nullptr;
  if (!xcb_ewmh_get_wm_pid_reply(&FImpl->Ewmh, xcb_ewmh_get_wm_pid(&FImpl->Ewmh, window), &pid,
                                 &error)) {
    std::free(error);
    return 0;
  }
  return pid;
}

bool TForeignWindows::Exists(TForeignWindowId window) {
  if (!FImpl->Ok() || window == 0) return false;
  xcb_generic_error_t* error = nullptr;
  TXcbPtr<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
      FImpl->Connection, xcb_get_window_attributes(FImpl->Connection, window), &error));
  std::free(error);
  return bool(reply);
}

bool TForeignWindows::Show(TForeignWindowId window) {
  if (!Exists(window)) return false;
  xcb_map_window(FImpl->Connection, window);
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(FImpl->Connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  if (HasWindowManager())
    xcb_ewmh_request_change_active_window(&FImpl->Ewmh, FImpl->ScreenNumber, window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                          XCB_NONE);
  xcb_flush(FImpl->Connection);
  return true;
}

bool TForeignWindows::RequestClose(TForeignWindowId window) {
  if (!Exists(window)) return false;
  if (HasWindowManager()) {
    const uint32_t data[5] = {XCB_CURRENT_TIME, kSourcePager, 0, 0, 0};
    return FImpl->SendClientMessage(
        FImpl->Root, window, FImpl->Ewmh._NET_CLOSE_WINDOW,
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, data);
  }
  const xcb_atom_t deleteWindow = FImpl->Atom("WM_DELETE_WINDOW", false);
  xcb_icccm_get_wm_protocols_reply_t protocols;
  xcb_generic_error_t* error = nullptr;
  if (!xcb_icccm_get_wm_protocols_reply(
          FImpl->Connection,
          xcb_icccm_get_wm_protocols(FImpl->Connection, window, FImpl->Ewmh.WM_PROTOCOLS),
          &protocols, &error)) {
    std::free(error);
    return false;
  }
  bool takesPart = false;
  for (uint32_t i = 0; i < protocols.atoms_len; ++i)
    takesPart |= protocols.atoms[i] == deleteWindow;
  xcb_icccm_get_wm_protocols_reply_wipe(&protocols);
  if (!takesPart) return false;
  const uint32_t data[5] = {deleteWindow, XCB_CURRENT_TIME, 0, 0, 0};
  return FImpl->SendClientMessage(window, window, FImpl->Ewmh.WM_PROTOCOLS, XCB_EVENT_MASK_NO_EVENT,
                                  data);
}

uint32_t TForeignWindows::RegisterWindowMessage(const QString& name) {
  if (!FImpl->Ok() || name.isEmpty()) return 0;
  const QByteArray utf8 = name.toUtf8();
  if (utf8.size() > 0xFFFF) return 0;
  return FImpl->Atom(utf8, false);
}

bool TForeignWindows::PostMessage(TForeignWindowId window, uint32_t message, uint32_t wParam,
                                  uint32_t lParam) {
  if (!FImpl->Ok() || window == 0 || message == 0) return false;
  const uint32_t data[5] = {wParam, lParam, 0, 0, 0};
  return FImpl->SendClientMessage(window, window, message, XCB_EVENT_MASK_NO_EVENT, data);
}

bool TForeignWindows::PressButton(TForeignWindowId window, const QString& caption) {
  const uint32_t message = RegisterWindowMessage(QString::fromLatin1(kButtonPressMessage));
  const uint32_t button = RegisterWindowMessage(caption);
  return button != 0 && PostMessage(window, message, button, 1) &&
         PostMessage(window, message, button, 0);
}

void TForeignWindows::Sync() {
  if (!FImpl->Ok()) return;
  xcb_generic_error_t* error = nullptr;
  TXcbPtr<xcb_get_input_focus_reply_t> reply(
      xcb_get_input_focus_reply(FImpl->Connection, xcb_get_input_focus(FImpl->Connection), &error));
  std::free(error);
}

QString ProcessExecutablePath(int64_t processId) {
  if (processId <= 0) return {};
  return QFileInfo(QStringLiteral("/proc/%1/exe").arg(processId)).symLinkTarget();
}

}  // namespace marlo::platform
