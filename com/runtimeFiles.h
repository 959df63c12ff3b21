// The runtime module's source files, in the order their registration routines run.
// The order is not that of their dependencies: a class named as a base before its
// own file runs waits under a placeholder until then.
#pragma once

namespace ovrin::com {
struct Module;
}

#define OVRIN_RUNTIME_FILES(FILE) \
  FILE(Archive) \
  FILE(BufferedFile) \
  FILE(DualPipe) \
  FILE(OXRArchive) \
  FILE(File) \
  FILE(FileMonitor) \
  FILE(GlobalSettings) \
  FILE(memory) \
  FILE(Mutex) \
  FILE(Semaphore) \
  FILE(System) \
  FILE(TempFile) \
  FILE(Thread) \
  FILE(Time) \
  FILE(units) \
  FILE(Date) \
  FILE(Cube) \
  FILE(SkyBox) \
  FILE(Sphere) \
  FILE(Object3DSFormat) \
  FILE(Camera) \
  FILE(Matrix) \
  FILE(Mesh) \
  FILE(Object) \
  FILE(Plane) \
  FILE(Quaternion) \
  FILE(Vector3D) \
  FILE(bmp) \
  FILE(gif) \
  FILE(jpg) \
  FILE(pcx) \
  FILE(rgb) \
  FILE(png) \
  FILE(direct3D8) \
  FILE(direct3D9) \
  FILE(DirectDrawDisplayDriver) \
  FILE(GDIDisplayDriver) \
  FILE(LFBDisplayDriver) \
  FILE(LFBBlitters) \
  FILE(LFBConverters) \
  FILE(TerminalDisplayDriver) \
  FILE(UnixFrameBufferDriver) \
  FILE(OpenGLDisplayDriver) \
  FILE(Win32ConsoleDisplayDriver) \
  FILE(X11DisplayDriver) \
  FILE(Bitmap) \
  FILE(BitmapResource) \
  FILE(Color) \
  FILE(Display) \
  FILE(DisplaySystem) \
  FILE(FontResource) \
  FILE(Resource) \
  FILE(Surface) \
  FILE(Button) \
  FILE(DropBox) \
  FILE(EditBox) \
  FILE(Label) \
  FILE(ListBox) \
  FILE(Menu) \
  FILE(Picture) \
  FILE(ProgressBar) \
  FILE(ScrollBar) \
  FILE(StatusBar) \
  FILE(DataBox) \
  FILE(CalendarControl) \
  FILE(ColorPicker) \
  FILE(FileDialog) \
  FILE(FindDialog) \
  FILE(GoToDialog) \
  FILE(MessageBox) \
  FILE(ReplaceDialog) \
  FILE(WindowList) \
  FILE(TerminalInterface) \
  FILE(Win32Interface) \
  FILE(Win32ConsoleInterface) \
  FILE(X11Interface) \
  FILE(WindowsSkin) \
  FILE(AquaSkin) \
  FILE(TVisionSkin) \
  FILE(Anchor) \
  FILE(ClipBoard) \
  FILE(Cursor) \
  FILE(Desktop3D) \
  FILE(FormDesigner) \
  FILE(GuiApplication) \
  FILE(Interface) \
  FILE(Key) \
  FILE(Skin) \
  FILE(Timer) \
  FILE(Enumeration) \
  FILE(Extent) \
  FILE(Window) \
  FILE(HTTPFile) \
  FILE(network) \
  FILE(NetworkClientFile) \
  FILE(Service) \
  FILE(Socket) \
  FILE(dcom) \
  FILE(BinaryTree) \
  FILE(BTNode) \
  FILE(dataTypes) \
  FILE(List) \
  FILE(String) \
  FILE(instance) \
  FILE(unicode)

// Files that own global instances of the runtime module, in creation order;
// the memory mutex (instance) comes last so that start-up allocates unlocked.
#define OVRIN_RUNTIME_INSTANCES(FILE) \
  FILE(File) \
  FILE(LFBDisplayDriver) \
  FILE(BitmapResource) \
  FILE(Display) \
  FILE(EditBox) \
  FILE(AquaSkin) \
  FILE(HTTPFile) \
  FILE(instance)

#define OVRIN_DECLARE_REGISTRATION(name)                 \
  void RegisterModule_##name(ovrin::com::Module* module); \
  void UnregisterModule_##name(ovrin::com::Module* module);
#define OVRIN_DECLARE_INSTANCES(name) \
  void CreateModuleInstances_##name();  \
  void DestroyModuleInstances_##name();

OVRIN_RUNTIME_FILES(OVRIN_DECLARE_REGISTRATION)
OVRIN_RUNTIME_INSTANCES(OVRIN_DECLARE_INSTANCES)
