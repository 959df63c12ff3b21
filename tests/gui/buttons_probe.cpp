// A small program of the runtime on the Win32 interface, for the input test
// that drives it with real X input (buttons_e2e.sh). It shows one thing,
// prints where to click in screen pixels, and prints what happened:
//
//   buttons_probe question   five yes/no/cancel message boxes one after the
//                            other; prints "answer N" for each
//   buttons_probe buttons    a framed window with a push button; prints
//                            "clicked" for each click and "closed" at its end
//   buttons_probe document   a window with a modified document and a button
//                            that closes the document; prints "document
//                            closed" (and the window closes) or "document kept"
//
// Each window, once up, prints its places and "ready".
#include <cstdio>
#include <cstring>

#include "com/instance.h"
#include "com/runtimeFiles.h"
#include "gui/GuiApplication.h"
#include "gui/Window.h"
#include "gui/controls/Button.h"
#include "gui/dialogs/MessageBox.h"

#undef MessageBox

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;
using namespace ovrin::gui::dialogs;

namespace {

void Say(const char* format, int a = 0, int b = 0) {
  printf(format, a, b);
  printf("\n");
  fflush(stdout);
}

// The centre of a window in screen pixels.
void SayWhere(const char* name, const Window* window) {
  printf("%s %d %d\n", name, window->absPosition.x + window->size.w / 2,
         window->absPosition.y + window->size.h / 2);
  fflush(stdout);
}

Window* NewFramed(const char* caption, int w, int h) {
  auto* window = static_cast<Window*>(oInstance_New(class_Window));
  oInstance_IncRef(window);
  window->SetTextProperty(caption);
  window->SetBorderStyle(3);  // contour and fixed: a caption and a frame
  window->SetHasClose(true);
  const sys::Point at{100, 100};
  const sys::Size size{w, h};
  window->SetPosition(&at);
  window->SetSize(&size);
  return window;
}

Button* NewPushButton(Window* parent, const char* caption, int x, int y) {
  Button* button = NewButton();
  button->SetParent(parent);
  button->SetTextProperty(caption);
  const sys::Point at{x, y};
  const sys::Size size{120, 24};
  button->SetPosition(&at);
  button->SetSize(&size);
  return button;
}

// Runs the window modally, its places printed once it is up.
template <typename SayPlaces>
void RunModally(Window* window, SayPlaces sayPlaces) {
  window->style.Set(WindowBits::modal, true);
  if (!window->Create()) {
    Say("not created");
    return;
  }
  sayPlaces();
  Say("ready");
  window->DoModal();
}

constexpr int questions = 5;

void Ask() {
  MessageBox* box = NewMessageBox();
  oInstance_IncRef(box);
  box->SetType(MessageBoxType::yesNoCancel);
  box->SetTextProperty("Probe Question");
  box->SetContents("Keep going?\n\nThe second line is empty.");
  RunModally(box, [box] {
    for (Window* child = box->FirstChild(); child; child = child->next)
      if (!child->style.Has(WindowBits::nonClient)) SayWhere(child->text, child);
  });
  Say("answer %d", box->returnCode);
  oInstance_DecRef(box);
}

int Question() {
  for (int i = 0; i < questions; i++) Ask();
  return 0;
}

bool SayClicked(Window*, Button*, int, int, uint) {
  Say("clicked");
  return true;
}

int Buttons() {
  Window* window = NewFramed("Probe Buttons", 240, 160);
  Button* press = NewPushButton(window, "Press", 20, 20);
  ButtonBodies bodies;
  bodies.NotifyClicked = SayClicked;
  FillInstance(press, bodies);
  RunModally(window, [window, press] {
    SayWhere("Press", press);
    SayWhere("close", window->closeButton);
  });
  Say("closed");
  oInstance_DecRef(window);
  return 0;
}

Window* document;

bool CloseDocument(Window* frame, Button*, int, int, uint) {
  bool closed = document->Destroy(0);
  Say(closed ? "document closed" : "document kept");
  if (closed) frame->Destroy(0);
  return true;
}

int Document() {
  Window* frame = NewFramed("Probe Document", 300, 200);
  document = static_cast<Window*>(oInstance_New(class_Window));
  oInstance_IncRef(document);
  document->SetParent(frame);
  document->style.Set(WindowBits::isDocument, true);
  document->SetFileName("probe.txt");
  const sys::Point at{10, 40};
  const sys::Size size{200, 100};
  document->SetPosition(&at);
  document->SetSize(&size);
  Button* close = NewPushButton(frame, "Close document", 10, 10);
  close->SetMaster(frame);
  ButtonBodies bodies;
  bodies.NotifyClicked = CloseDocument;
  FillInstance(close, bodies);
  RunModally(frame, [close] {
    document->SetModifiedDocument(true);
    SayWhere("Close", close);
  });
  oInstance_DecRef(document);
  oInstance_DecRef(frame);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  Application* app = __ovrin_COM_Initialize(true, 0, nullptr);
  oModule_LoadStatic(app, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin);
  auto* gui = static_cast<GuiApplication*>(oInstance_New(class_GuiApplication));
  oInstance_IncRef(gui);
  gui->isGUIApp = true;
  gui->SetDriver("GDI");
  int result = 2;
  if (!strcmp(mode, "question")) result = Question();
  if (!strcmp(mode, "buttons")) result = Buttons();
  if (!strcmp(mode, "document")) result = Document();
  oInstance_DecRef(gui);
  oInstance_DecRef(app);
  return result;
}
