#pragma once

#include <xcb/xcb.h>

#include <QByteArray>
#include <QString>
#include <vector>

namespace classic_standin {

enum class TKind { Main, KoujiList, Wizard, Dialog };

struct TWindow {
  xcb_window_t Id = 0;
  TKind Kind = TKind::Dialog;
  QString Title;
};

// The stand-in's X connection and its top-level windows. One thread.
class TStandinWindows {
 public:
  TStandinWindows();
  ~TStandinWindows();
  bool Ok() const;

  xcb_atom_t Atom(const QByteArray& name);
  QString AtomName(xcb_atom_t atom);
  xcb_window_t Create(TKind kind, const QString& title);
  void Destroy(xcb_window_t id);
  // A round trip: the server has handled every request made so far.
  void Sync();
  TWindow* Find(xcb_window_t id);
  TWindow* FindKind(TKind kind);
  TWindow* FindTitle(const QString& title);
  const std::vector<TWindow>& Windows() const { return FWindows; }
  xcb_connection_t* Connection() const { return FConnection; }

 private:
  void SetProperty(xcb_window_t w, xcb_atom_t name, xcb_atom_t type, uint8_t format, uint32_t count,
                   const void* data);

  xcb_connection_t* FConnection = nullptr;
  xcb_screen_t* FScreen = nullptr;
  std::vector<TWindow> FWindows;
};

}  // namespace classic_standin
