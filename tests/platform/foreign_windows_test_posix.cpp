/*
 * Tests the X11 side of the foreign-window layer against a second X connection, TOtherProgram,
 * which plays the other program: it creates top-level windows carrying the usual name, class, pid
 * and protocol properties and reads the client messages that reach them. The fixture requires a
 * server and then opens both connections, the helper's before TForeignWindows. Because the two are
 * separate connections, each test has the side that acted round-trip with Sync before the other
 * side looks. The managed test starts a private server and makes one helper act as window manager,
 * so that listing and closing go through the manager's root properties instead.
 */
#include "platform/foreign_windows.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "common/x_server.h"

namespace {

using marlo::platform::TForeignWindowId;
using marlo::platform::TForeignWindows;

// "Another program": its own X connection that makes windows and reads what is sent to them.
class TOtherProgram {
 public:
  // Connects to the display named by DISPLAY at construction, so DISPLAY must be set before an
  // instance is made; the first screen's root and visual are used for every window.
  TOtherProgram() : FConnection(xcb_connect(nullptr, nullptr)) {
    FScreen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
  }
  ~TOtherProgram() { xcb_disconnect(FConnection); }

  bool Ok() const { return !xcb_connection_has_error(FConnection); }
  xcb_window_t Root() const { return FScreen->root; }

  xcb_atom_t Atom(const QByteArray& name) {
    // Interning with only_if_exists 0 creates the atom if it is new, so the same name yields the
    // same number on every connection; 0 comes back when there is no reply.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
        xcb_intern_atom_reply(FConnection,
                              xcb_intern_atom(FConnection, 0, uint16_t(name.size()), name.data()),
                              nullptr),
        &std::free);
    return r ? r->atom : 0;
  }

  void SetProperty(xcb_window_t w, const QByteArray& name, xcb_atom_t type, uint8_t format,
                   const void* data, uint32_t count) {
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, w, Atom(name), type, format, count,
                        data);
  }

  // A top-level window with the properties a well-behaved program sets; an empty `utf8Title`
  // leaves _NET_WM_NAME out so that only WM_NAME (Latin-1) names it.
  xcb_window_t MakeWindow(const QString& utf8Title, const QByteArray& latinTitle,
                          const QByteArray& instance, const QByteArray& cls, bool deleteProtocol,
                          bool map) {
    const xcb_window_t w = xcb_generate_id(FConnection);
    xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, w, Root(), 0, 0, 100, 80, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, FScreen->root_visual, 0, nullptr);
    if (!utf8Title.isEmpty()) {
      const QByteArray t = utf8Title.toUtf8();
      SetProperty(w, "_NET_WM_NAME", Atom("UTF8_STRING"), 8, t.data(), uint32_t(t.size()));
    }
    SetProperty(w, "WM_NAME", XCB_ATOM_STRING, 8, latinTitle.data(), uint32_t(latinTitle.size()));
    // WM_CLASS holds two NUL-terminated strings, instance then class; for instance "i" and class
    // "C" that is the 4 bytes i, NUL, C, NUL.
    const QByteArray classProp = instance + '\0' + cls + '\0';
    SetProperty(w, "WM_CLASS", XCB_ATOM_STRING, 8, classProp.data(), uint32_t(classProp.size()));
    // The pid written is this test process's own, so ProcessId and ProcessExecutablePath of these
    // windows lead back to the test binary.
    const uint32_t pid = uint32_t(::getpid());
    SetProperty(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &pid, 1);
    if (deleteProtocol) {
      const xcb_atom_t del = Atom("WM_DELETE_WINDOW");
      SetProperty(w, "WM_PROTOCOLS", XCB_ATOM_ATOM, 32, &del, 1);
    }
    if (map) xcb_map_window(FConnection, w);
    // Flush only sends the requests and does not wait for the server; callers use Sync when
    // another connection must see the result.
    xcb_flush(FConnection);
    return w;
  }

  void Destroy(xcb_window_t w) {
    xcb_destroy_window(FConnection, w);
    Sync();
  }

  void Sync() {
    // A GetInputFocus round trip: once its reply arrives, the server has handled every earlier
    // request from this connection, which is why Destroy ends with it.
    std::free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
  }

  bool IsMapped(xcb_window_t w) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> r(
        xcb_get_window_attributes_reply(FConnection, xcb_get_window_attributes(FConnection, w),
                                        nullptr),
        &std::free);
    // A missing reply (a window that is gone) counts as unmapped; both viewable and unviewable
    // count as mapped.
    return r && r->map_state != XCB_MAP_STATE_UNMAPPED;
  }

  // The next client message that reaches this program, waiting at most a few seconds so that a
  // message that never comes fails the test instead of hanging it.
  std::optional<xcb_client_message_event_t> NextClientMessage() {
    // 100 rounds with polls of 50 ms bound the wait to about 5 seconds.
    for (int round = 0; round < 100; ++round) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(FConnection)) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(e, &std::free);
        // Masking with 0x7F drops the high bit the server sets on events delivered by SendEvent,
        // so sent client messages match too; other events are freed and skipped.
        if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE)
          return *reinterpret_cast<xcb_client_message_event_t*>(e);
      }
      pollfd fd{xcb_get_file_descriptor(FConnection), POLLIN, 0};
      ::poll(&fd, 1, 50);
    }
    return std::nullopt;
  }

  xcb_connection_t* Connection() const { return FConnection; }

 private:
  xcb_connection_t* FConnection;
  xcb_screen_t* FScreen = nullptr;
};

bool Contains(const std::vector<TForeignWindowId>& list, xcb_window_t w) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

class ForeignWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    MARLO_REQUIRE_X_SERVER();
    FOther = std::make_unique<TOtherProgram>();
    ASSERT_TRUE(FOther->Ok());
    // Made only now that the server is there, since it connects on construction.
    FWindows = std::make_unique<TForeignWindows>();
    ASSERT_TRUE(FWindows->IsConnected());
  }
  TForeignWindows& Win() { return *FWindows; }

  std::unique_ptr<TOtherProgram> FOther;
  std::unique_ptr<TForeignWindows> FWindows;
};

TEST_F(ForeignWindows, WithoutAWindowManagerListsTheRootChildrenWithTheirProperties) {
  if (Win().HasWindowManager()) GTEST_SKIP() << "the display runs a window manager";
  // Only the UTF-8 title can carry the Japanese text; WM_NAME gets the plain fallback.
  const xcb_window_t main = FOther->MakeWindow(QStringLiteral("ヴァントレル テスマロ - 本棚"),
                                               "fallback", "khollin", "KHollinMain", true, true);
  const xcb_window_t hidden =
      FOther->MakeWindow(QString(), "Caf\xE9", "khollin", "#32770", false, false);
  // The windows are made on FOther's connection, so they must exist on the server before Win's
  // connection queries.
  FOther->Sync();
  const std::vector<TForeignWindowId> list = Win().TopLevelWindows();
  EXPECT_TRUE(Contains(list, main));
  EXPECT_TRUE(Contains(list, hidden)) << "hidden windows are listed too";
  EXPECT_EQ(Win().Title(main), QStringLiteral("ヴァントレル テスマロ - 本棚"));
  // The byte 0xE9 read as Latin-1 gives é, so the title is Café; with no _NET_WM_NAME this is the
  // only name.
  EXPECT_EQ(Win().Title(hidden), QStringLiteral("Café")) << "WM_NAME is Latin-1";
  EXPECT_EQ(Win().ClassName(main), QStringLiteral("KHollinMain"));
  EXPECT_EQ(Win().ClassName(hidden), QStringLiteral("#32770"));
  EXPECT_EQ(Win().ProcessId(main), int64_t(::getpid()));
  EXPECT_EQ(marlo::platform::ProcessExecutablePath(Win().ProcessId(main)),
            QCoreApplication::applicationFilePath());

  EXPECT_TRUE(Win().Show(hidden));
  // Win's own round trip makes sure the map request was handled before FOther asks for the map
  // state.
  Win().Sync();
  EXPECT_TRUE(FOther->IsMapped(hidden));

  // Destroy syncs, so every query below sees a window that no longer exists and answers empty, 0
  // or false.
  FOther->Destroy(hidden);
  EXPECT_FALSE(Win().Exists(hidden));
  EXPECT_FALSE(Contains(Win().TopLevelWindows(), hidden));
  EXPECT_TRUE(Win().Title(hidden).isEmpty());
  EXPECT_EQ(Win().ProcessId(hidden), 0);
  EXPECT_FALSE(Win().Show(hidden));
  EXPECT_FALSE(Win().RequestClose(hidden));
}

TEST_F(ForeignWindows, CloseRequestWithoutAWindowManagerIsTheDeleteProtocol) {
  if (Win().HasWindowManager()) GTEST_SKIP() << "the display runs a window manager";
  const xcb_window_t polite = FOther->MakeWindow(QStringLiteral("a"), "a", "i", "C", true, true);
  const xcb_window_t rude = FOther->MakeWindow(QStringLiteral("b"), "b", "i", "C", false, true);
  // rude was made without WM_DELETE_WINDOW in WM_PROTOCOLS, so no close request goes to it.
  EXPECT_FALSE(Win().RequestClose(rude)) << "a window outside the protocol cannot be asked";
  ASSERT_TRUE(Win().RequestClose(polite));
  Win().Sync();
  const auto message = FOther->NextClientMessage();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->window, polite);
  EXPECT_EQ(message->type, FOther->Atom("WM_PROTOCOLS"));
  // The request arrives on FOther's connection as a WM_PROTOCOLS client message whose first word
  // is the WM_DELETE_WINDOW atom.
  EXPECT_EQ(message->data.data32[0], FOther->Atom("WM_DELETE_WINDOW"));
}

TEST_F(ForeignWindows, RegisteredMessagesAndButtonPressesReachTheOwner) {
  const xcb_window_t w = FOther->MakeWindow(QStringLiteral("質問"), "q", "i", "#32770", true, true);
  const uint32_t select = Win().RegisterWindowMessage(QStringLiteral("VantrelKoujiSelect"));
  ASSERT_NE(select, 0u);
  // A registered message is the atom of its name, so both connections agree on the number.
  EXPECT_EQ(select, FOther->Atom("VantrelKoujiSelect")) << "the same name, the same number";
  EXPECT_EQ(Win().RegisterWindowMessage(QStringLiteral("VantrelKoujiSelect")), select);

  ASSERT_TRUE(Win().PostMessage(w, select, 7, 0x12345678));
  ASSERT_TRUE(Win().PressButton(w, QStringLiteral("はい(&Y)")));
  Win().Sync();
  const auto posted = FOther->NextClientMessage();
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->type, select);
  EXPECT_EQ(posted->data.data32[0], 7u);
  EXPECT_EQ(posted->data.data32[1], 0x12345678u);
  const xcb_atom_t press = FOther->Atom(marlo::platform::kButtonPressMessage);
  const xcb_atom_t caption = FOther->Atom(QStringLiteral("はい(&Y)").toUtf8());
  // The posted message was read first; the button press follows as two messages in request order,
  // first with 1 (down) and then with 0 (up), each carrying the caption as an atom.
  for (uint32_t down : {1u, 0u}) {
    const auto m = FOther->NextClientMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->window, w);
    EXPECT_EQ(m->type, press);
    EXPECT_EQ(m->data.data32[0], caption);
    EXPECT_EQ(m->data.data32[1], down);
  }
  EXPECT_FALSE(Win().PostMessage(w, 0, 0, 0)) << "message 0 was never registered";
}

// A window manager stand-in on a private display: announces itself, keeps a client list and
// receives the requests that go to the root window.
TEST(ForeignWindowsManaged, ClientListAndCloseRequestGoThroughTheWindowManager) {
  MARLO_REQUIRE_X_SERVER();
  const int display = marlo::test::StartPrivateXvfb();
  if (display < 0) GTEST_SKIP() << "a second Xvfb could not start";
  const QByteArray oldDisplay = qgetenv("DISPLAY");
  // All three connections read DISPLAY when constructed, so it points at the private server only
  // while they are made and is put back at once.
  qputenv("DISPLAY", ":" + QByteArray::number(display));
  TOtherProgram wm;
  TOtherProgram app;
  TForeignWindows windows;
  qputenv("DISPLAY", oldDisplay);
  ASSERT_TRUE(wm.Ok() && app.Ok() && windows.IsConnected());
  // A fresh server has no manager yet; the checks below turn true only after the steps that
  // follow.
  EXPECT_FALSE(windows.HasWindowManager());

  const uint32_t redirect =
      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // Selecting substructure redirect on the root makes wm the manager in X's terms and lets it
  // receive the requests sent to the root.
  xcb_change_window_attributes(wm.Connection(), wm.Root(), XCB_CW_EVENT_MASK, &redirect);
  const xcb_window_t check = wm.MakeWindow(QStringLiteral("wm"), "wm", "wm", "WM", false, false);
  // The check window names itself on both the root and its own property, so the announcement can
  // be checked in both places.
  wm.SetProperty(wm.Root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 32, &check, 1);
  wm.SetProperty(check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 32, &check, 1);
  // The client windows stay unmapped: with the redirect in place, mapping them would become a
  // request to wm instead of happening.
  const xcb_window_t managed = app.MakeWindow(QStringLiteral("m"), "m", "i", "C", true, false);
  app.MakeWindow(QStringLiteral("unmanaged"), "u", "i", "C", true, false);
  wm.SetProperty(wm.Root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 32, &managed, 1);
  wm.Sync();

  EXPECT_TRUE(windows.HasWindowManager());
  // With a manager the list comes from _NET_CLIENT_LIST, so the unmanaged window and wm's check
  // window are left out although they are also root children.
  EXPECT_EQ(windows.TopLevelWindows(), std::vector<TForeignWindowId>{managed});
  ASSERT_TRUE(windows.RequestClose(managed));
  windows.Sync();
  const auto request = wm.NextClientMessage();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->type, wm.Atom("_NET_CLOSE_WINDOW"));
  EXPECT_EQ(request->window, managed);
}

TEST(ForeignWindowsUnconnected, WithoutADisplayNothingIsFoundAndNothingCrashes) {
  const QByteArray oldDisplay = qgetenv("DISPLAY");
  // For both names the object has no connection, and every call answers empty, 0 or false; Sync
  // must not fail either.
  for (const char* display : {"", ":4093"}) {
    qputenv("DISPLAY", display);
    TForeignWindows windows;
    EXPECT_FALSE(windows.IsConnected()) << display;
    EXPECT_TRUE(windows.TopLevelWindows().empty());
    EXPECT_FALSE(windows.HasWindowManager());
    EXPECT_TRUE(windows.Title(1).isEmpty());
    EXPECT_EQ(windows.ProcessId(1), 0);
    EXPECT_EQ(windows.RegisterWindowMessage(QStringLiteral("VantrelKoujiSelect")), 0u);
    EXPECT_FALSE(windows.Show(1));
    EXPECT_FALSE(windows.RequestClose(1));
    EXPECT_FALSE(windows.PostMessage(1, 1, 0, 0));
    EXPECT_FALSE(windows.PressButton(1, QStringLiteral("OK")));
    windows.Sync();
  }
  qputenv("DISPLAY", oldDisplay);
}

}  // namespace
