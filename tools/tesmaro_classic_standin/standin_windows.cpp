/*
 * Wraps one XCB connection and keeps its own list of the top-level windows it has made, so the
 * caller can look them up by id, kind or title without asking the server. Create builds and maps a
 * window, sets its title, class, process id and close protocol, and then records it. Destroy
 * removes a window from both the server and the list. The Find methods return pointers into that
 * list, which stay valid only until the next Create or Destroy changes the vector.
 */
#include "standin_windows.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace classic_standin {

// FScreen is taken from the first screen of the setup, and only when the connection came up. Every
// other method assumes Ok() was true.
TStandinWindows::TStandinWindows() : FConnection(xcb_connect(nullptr, nullptr)) {
  if (Ok()) FScreen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
}

TStandinWindows::~TStandinWindows() {
  xcb_disconnect(FConnection);
}

// True only when a connection object exists and XCB reports no error on it.
bool TStandinWindows::Ok() const {
  return FConnection && !xcb_connection_has_error(FConnection);
}

// One round trip per call. The "only if exists" flag is 0, so an unknown name is created rather
// than refused. A missing reply yields XCB_NONE.
xcb_atom_t TStandinWindows::Atom(const QByteArray& name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(FConnection,
                            xcb_intern_atom(FConnection, 0, uint16_t(name.size()), name.data()),
                            nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t(XCB_NONE);
}

// The reply's name is not null-terminated, so its length is passed explicitly. A missing reply
// gives an empty string, which matches no expected caption.
QString TStandinWindows::AtomName(xcb_atom_t atom) {
  std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
      xcb_get_atom_name_reply(FConnection, xcb_get_atom_name(FConnection, atom), nullptr),
      &std::free);
  if (!reply) return {};
  return QString::fromUtf8(xcb_get_atom_name_name(reply.get()),
                           xcb_get_atom_name_name_length(reply.get()));
}

void TStandinWindows::SetProperty(xcb_window_t w, xcb_atom_t name, xcb_atom_t type, uint8_t format,
                                  uint32_t count, const void* data) {
  xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, w, name, type, format, count, data);
}

// The main window is 640x480 and every other kind is 320x160, all placed at 20,20 with a white
// background.
xcb_window_t TStandinWindows::Create(TKind kind, const QString& title) {
  const xcb_window_t w = xcb_generate_id(FConnection);
  const uint32_t mask = XCB_CW_BACK_PIXEL;
  const uint32_t values[] = {FScreen->white_pixel};
  const uint16_t width = kind == TKind::Main ? 640 : 320;
  const uint16_t height = kind == TKind::Main ? 480 : 160;
  xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, w, FScreen->root, 20, 20, width, height, 1,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, FScreen->root_visual, mask, values);
  const QByteArray utf8 = title.toUtf8();
  // The title goes into both _NET_WM_NAME and WM_NAME as UTF8_STRING, so a reader of either
  // property sees the same text.
  SetProperty(w, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8, uint32_t(utf8.size()), utf8.data());
  SetProperty(w, XCB_ATOM_WM_NAME, Atom("UTF8_STRING"), 8, uint32_t(utf8.size()), utf8.data());
  // WM_CLASS holds two null-terminated strings, instance then class. A dialog, for example, gets
  // "khollin\0#32770\0", and the trailing null is counted in the size.
  QByteArray cls("khollin");
  cls.append('\0');
  switch (kind) {
    case TKind::Main:
      cls.append("KHollinMainForm");
      break;
    case TKind::Wizard:
      cls.append("VNTR_KWWIZ_FRAME");
      break;
    case TKind::KoujiList:
    case TKind::Dialog:
      cls.append("#32770");
      break;
  }
  cls.append('\0');
  SetProperty(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(cls.size()), cls.data());
  const uint32_t pid = uint32_t(::getpid());
  SetProperty(w, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  // Listing WM_DELETE_WINDOW in WM_PROTOCOLS makes close requests arrive as client messages, which
  // the event loop in Run handles per window kind.
  const xcb_atom_t protocols[] = {Atom("WM_DELETE_WINDOW")};
  SetProperty(w, Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, protocols);
  // Flushing sends the queued requests now instead of waiting for the next call that needs a
  // reply.
  xcb_map_window(FConnection, w);
  xcb_flush(FConnection);
  FWindows.push_back({w, kind, title});
  return w;
}

// An id that is not in the list is ignored, so destroying the same window twice sends nothing to
// the server.
void TStandinWindows::Destroy(xcb_window_t id) {
  for (auto it = FWindows.begin(); it != FWindows.end(); ++it) {
    if (it->Id != id) continue;
    xcb_destroy_window(FConnection, id);
    xcb_flush(FConnection);
    FWindows.erase(it);
    return;
  }
}

// GetInputFocus is used only for its reply. Once the reply arrives, the server has processed every
// earlier request. The reply itself is discarded.
void TStandinWindows::Sync() {
  std::free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
}

// Linear search. The pointer points into FWindows and is invalidated by any later Create or
// Destroy.
TWindow* TStandinWindows::Find(xcb_window_t id) {
  for (TWindow& w : FWindows)
    if (w.Id == id) return &w;
  return nullptr;
}

TWindow* TStandinWindows::FindKind(TKind kind) {
  for (TWindow& w : FWindows)
    if (w.Kind == kind) return &w;
  return nullptr;
}

TWindow* TStandinWindows::FindTitle(const QString& title) {
  for (TWindow& w : FWindows)
    if (w.Title == title) return &w;
  return nullptr;
}

}  // namespace classic_standin
