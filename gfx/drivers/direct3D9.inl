// The body the drivers "Direct3D" and "Direct3D8" share. The two versions of
// the interfaces differ in a handful of calls and in types of the same
// names, and their headers cannot meet in one translation unit, so each
// driver's source file includes this body once, inside its own anonymous
// namespace, after declaring:
//   - the interface types Direct3D, Device, SwapChain, DeviceSurface,
//     Texture, VertexBuffer, IndexBuffer, LightRecord, MaterialRecord,
//     ViewportRecord, Caps and the buffer lock pointer LockPointer;
//   - the driver's records SystemRecord, DisplayRecord, SurfaceRecord,
//     MeshRecord, IndicesRecord, VertexRecord and its class driverClass;
//   - libraryName, createName, sdkVersion and logPrefix;
//   - the calls that differ: CreateDeclarations, ReleaseDeclarations,
//     UseDeclaration, SetTextureFilters, SetTextureAddress,
//     SetPresentationInterval, ResetFullScreen, CreateDepthBuffer,
//     SetRenderTargets, PresentFrame, CreateTextureOf, CreateVertexBufferOf,
//     CreateIndexBufferOf, BindStream, BindIndices and DrawIndexed.
// Nothing here may be used before those declarations.

using gfx3D::Camera;
using gfx3D::Material;
using gfx3D::Matrix;
using gfx3D::Mesh;
using gfx3D::MeshFeatures;
using gfx3D::PrimitiveSingle;
using gfx3D::Vector3D;

// Textures are at most this many pixels on a side.
constexpr int maxTextureSide = 512;
constexpr int matrixStackSize = int(sizeof(DisplayRecord::matrixStack) / sizeof(Matrix));
constexpr int d3dLightCount = int(sizeof(DisplayRecord::lights) / sizeof(LightRecord));

// ---- Records ----

SystemRecord* SystemOf(const DisplaySystem* system) {
  return system ? static_cast<SystemRecord*>(system->driverData) : nullptr;
}

DisplayRecord* DisplayOf(const Display* display) {
  return display ? static_cast<DisplayRecord*>(display->driverData) : nullptr;
}

SurfaceRecord* SurfaceOf(const Surface* surface) {
  return static_cast<SurfaceRecord*>(surface->driverData);
}

Device* DeviceOf(const Display* display) {
  const SystemRecord* system = SystemOf(display->displaySystem);
  return system ? system->d3dDevice : nullptr;
}

template <typename Record>
Record* NewRecord() {
  return static_cast<Record*>(com::oSystem_New0(sizeof(Record)));
}

// Every refusal is logged once, where it is decided.
bool Refuse(const char* message) {
  sys::Logf("%s%s", logPrefix, message);
  return false;
}

template <typename Interface>
void Release(Interface*& object) {
  if (object) object->Release();
  object = nullptr;
}

// ---- Display systems ----

bool OpenLibrary(SystemRecord* system) {
  system->d3dDll = LoadLibraryA(libraryName);
  if (!system->d3dDll) {
    sys::Logf("Couldn't load library %s\n", libraryName);
    return false;
  }
  const FARPROC entry = GetProcAddress(system->d3dDll, createName);
  system->direct3DCreate = reinterpret_cast<decltype(system->direct3DCreate)>(entry);
  if (!system->direct3DCreate) return Refuse("the library has no entry point to create it\n");
  system->direct3D = system->direct3DCreate(sdkVersion);
  return system->direct3D || Refuse("the library made no object\n");
}

void FillDevicePresentParams(DisplaySystem* ds, SystemRecord* system, const D3DDISPLAYMODE& mode) {
  D3DPRESENT_PARAMETERS& params = system->presentParams;
  params.BackBufferCount = 1;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  params.BackBufferFormat = mode.Format;
  system->desktopFormat = mode.Format;
  if (ds->flags.fullScreen) {
    params.BackBufferWidth = mode.Width;
    params.BackBufferHeight = mode.Height;
    params.hDeviceWindow = static_cast<HWND>(ds->window);
  } else {
    system->hiddenWindow =
        CreateWindowExA(0, "static", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    params.hDeviceWindow = system->hiddenWindow;
    params.Windowed = TRUE;
  }
}

// Hardware vertex processing first; a device that refuses it processes
// vertices in software, and its vertex buffers must say so.
bool CreateDevice(SystemRecord* system) {
  constexpr DWORD hardware =
      D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE | D3DCREATE_FPU_PRESERVE;
  constexpr DWORD software = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;
  const HWND window = system->presentParams.hDeviceWindow;
  if (SUCCEEDED(system->direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, hardware,
                                               &system->presentParams, &system->d3dDevice)))
    return true;
  system->d3dDevice = nullptr;
  system->usage = D3DUSAGE_SOFTWAREPROCESSING;
  if (SUCCEEDED(system->direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, software,
                                               &system->presentParams, &system->d3dDevice)))
    return true;
  system->d3dDevice = nullptr;
  return Refuse("no device could be created\n");
}

bool StartSystem(DisplaySystem* ds, SystemRecord* system) {
  if (!OpenLibrary(system)) return false;
  D3DDISPLAYMODE mode;
  if (FAILED(system->direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
    return Refuse("the desktop mode could not be read\n");
  FillDevicePresentParams(ds, system, mode);
  if (!CreateDevice(system)) return false;
  if (!CreateDeclarations(system)) return Refuse("the vertex layouts could not be made\n");
  system->ready = false;
  return true;
}

void DestroyDisplaySystem(DisplaySystem* ds) {
  SystemRecord* system = SystemOf(ds);
  if (!system) return;
  if (system->d3dDevice) ReleaseDeclarations(system);
  Release(system->d3dDevice);
  Release(system->direct3D);
  if (system->hiddenWindow) DestroyWindow(system->hiddenWindow);
  if (system->d3dDll) FreeLibrary(system->d3dDll);
  com::oSystem_Delete(system);
  ds->driverData = nullptr;
}

bool CreateDisplaySystem(DisplaySystem* ds) {
  SystemRecord* system = NewRecord<SystemRecord>();
  if (!system) return Refuse("out of memory\n");
  ds->driverData = system;
  ds->flags.alpha = true;
  ds->flags.flipping = true;
  ds->pixelFormat = pixelFormat888;
  if (StartSystem(ds, system)) return true;
  DestroyDisplaySystem(ds);
  return false;
}

// ---- Displays ----

void SetWorldMatrix(Device* device, const Matrix& matrix) {
  D3DMATRIX world;
  for (int i = 0; i < 16; i++) world.m[i / 4][i % 4] = float(matrix.array[i]);
  device->SetTransform(D3DTS_WORLD, &world);
}

bool CreateDisplay(Display* d) {
  DisplayRecord* record = NewRecord<DisplayRecord>();
  if (!record) return Refuse("out of memory\n");
  record->currentMatrix = record->matrixStack;
  record->currentMatrix->Identity();
  d->driverData = record;
  if (SystemRecord* system = SystemOf(d->displaySystem)) system->ready = false;
  return true;
}

void ReleaseTargets(DisplayRecord* record) {
  Release(record->backBuffer);
  Release(record->depthStencil);
  Release(record->swapChain);
}

void DestroyDisplay(Display* d) {
  DisplayRecord* record = DisplayOf(d);
  if (!record) return;
  SystemRecord* system = SystemOf(d->displaySystem);
  if (system && system->inScene) {
    system->d3dDevice->EndScene();
    system->inScene = false;
  }
  ReleaseTargets(record);
  com::oSystem_Delete(record);
  d->driverData = nullptr;
}

bool FitsDevice(const SystemRecord* system, int width, int height) {
  Caps caps;
  if (FAILED(system->d3dDevice->GetDeviceCaps(&caps))) return Refuse("the device has no caps\n");
  if (uint(width) <= caps.MaxTextureWidth && uint(height) <= caps.MaxTextureHeight) return true;
  sys::Logf("%sa display of %d x %d is larger than the device allows (%lu x %lu)\n", logPrefix,
            width, height, caps.MaxTextureWidth, caps.MaxTextureHeight);
  return false;
}

// Multisampled if the device can, else with fewer samples, else without.
bool CreateSwapChain(Display* d, const SystemRecord* system, DisplayRecord* record, int width,
                     int height) {
  const HWND window = static_cast<HWND>(d->window);
  if (!window || !IsWindow(window)) return Refuse("the display has no window\n");
  D3DPRESENT_PARAMETERS& params = record->presentParams;
  memset(&params, 0, sizeof params);
  params.BackBufferWidth = UINT(width);
  params.BackBufferHeight = UINT(height);
  params.BackBufferFormat = system->desktopFormat;
  params.BackBufferCount = 1;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.hDeviceWindow = window;
  params.Windowed = TRUE;
  params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  SetPresentationInterval(params);
  for (D3DMULTISAMPLE_TYPE samples :
       {D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_NONE}) {
    params.MultiSampleType = samples;
    if (SUCCEEDED(system->d3dDevice->CreateAdditionalSwapChain(&params, &record->swapChain)))
      return true;
    record->swapChain = nullptr;
  }
  return Refuse("no swap chain could be made for the display\n");
}

bool CreateTargets(Display* d, SystemRecord* system, DisplayRecord* record, int width, int height) {
  const bool fullScreen = d->displaySystem->flags.fullScreen;
  if (fullScreen) {
    system->presentParams.BackBufferWidth = UINT(width);
    system->presentParams.BackBufferHeight = UINT(height);
    if (!ResetFullScreen(system, record)) return Refuse("the device could not be reset\n");
  } else if (!CreateSwapChain(d, system, record, width, height)) {
    return false;
  }
  if (!record->backBuffer &&
      FAILED(record->swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &record->backBuffer))) {
    record->backBuffer = nullptr;
    return Refuse("the swap chain has no back buffer\n");
  }
  const D3DPRESENT_PARAMETERS& chain = fullScreen ? system->presentParams : record->presentParams;
  if (FAILED(CreateDepthBuffer(system->d3dDevice, width, height, chain.MultiSampleType,
                               &record->depthStencil))) {
    record->depthStencil = nullptr;
    return Refuse("no depth buffer could be made for the display\n");
  }
  return true;
}

void SetRenderState(Display* d, RenderState state, uint value);

void SetTextureStage(Device* device) {
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_CURRENT);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
  SetTextureFilters(device, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  SetTextureAddress(device, D3DTADDRESS_CLAMP);
  device->SetTexture(0, nullptr);
}

void Enter2DState(Display* d, const SystemRecord* system) {
  Device* device = system->d3dDevice;
  UseDeclaration(device, system->decl2D);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
  device->SetRenderState(D3DRS_FOGDENSITY, 0);
  SetRenderState(d, ambient, Color::FromRGB(50, 50, 50).value);
  device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
  SetTextureStage(device);
}

bool DisplaySize(Display* d, int width, int height) {
  SystemRecord* system = SystemOf(d->displaySystem);
  DisplayRecord* record = DisplayOf(d);
  if (!system || !record) return false;
  system->ready = false;
  ReleaseTargets(record);
  if (width > 0 && height > 0 && FitsDevice(system, width, height) &&
      CreateTargets(d, system, record, width, height))
    system->ready = true;
  else
    ReleaseTargets(record);
  if (system->ready) Enter2DState(d, system);
  d->width = width;
  d->height = height;
  record->updateBox = {width, height, 0, 0};
  return system->ready;
}

// ---- Locks and presentation ----

bool DeviceAnswers(Device* device) {
  return SUCCEEDED(device->TestCooperativeLevel()) || Refuse("the device is lost\n");
}

bool Lock(Display* d) {
  SystemRecord* system = SystemOf(d->displaySystem);
  DisplayRecord* record = DisplayOf(d);
  if (!system || !record || !record->backBuffer) return true;
  if (!IsWindow(static_cast<HWND>(d->window))) return Refuse("the display's window is gone\n");
  if (!DeviceAnswers(system->d3dDevice)) return false;
  if (FAILED(SetRenderTargets(system->d3dDevice, record->backBuffer, record->depthStencil)) ||
      FAILED(system->d3dDevice->BeginScene()))
    return Refuse("the display could not be drawn on\n");
  system->inScene = true;
  return true;
}

void Unlock(Display* d) {
  SystemRecord* system = SystemOf(d->displaySystem);
  if (!system || !system->inScene) return;
  system->d3dDevice->EndScene();
  system->inScene = false;
}

bool IsEmpty(const sys::Box& box) { return box.right < box.left || box.bottom < box.top; }

void Update(Display* d, const sys::Box* box) {
  SystemRecord* system = SystemOf(d->displaySystem);
  DisplayRecord* record = DisplayOf(d);
  if (!system || !record || !system->ready) return;
  if (system->inScene) system->d3dDevice->EndScene();
  system->inScene = false;
  if (!IsWindow(static_cast<HWND>(d->window))) {
    Refuse("the display's window is gone\n");
    return;
  }
  HRESULT presented = S_OK;
  if (d->displaySystem->flags.flipping) {
    presented = PresentFrame(system, record, nullptr);
  } else {
    const sys::Box& area = box ? *box : record->updateBox;
    const RECT rect = {area.left, area.top, area.right + 1, area.bottom + 1};
    if (!IsEmpty(area)) presented = PresentFrame(system, record, &rect);
    if (!box) record->updateBox = {d->width, d->height, 0, 0};
  }
  if (FAILED(presented)) Refuse("the frame could not be presented\n");
}

// ---- Surfaces ----

// A surface box, in surface coordinates, cut to the display: the viewport
// must lie on the render target.
sys::Box OnDisplay(const Display* d, int x, int y, const sys::Box& box) {
  sys::Box cut = box;
  const sys::Box display = {-x, -y, d->width - 1 - x, d->height - 1 - y};
  cut.Clip(&display);
  return cut;
}

// Surface coordinate (box.left, box.top) of the box cut to the display lands
// on the viewport's top-left corner.
void SetOrthoProjection(Display* d, int x, int y, const sys::Box& clip) {
  SystemRecord* system = SystemOf(d->displaySystem);
  DisplayRecord* record = DisplayOf(d);
  if (!system || !record || !system->ready) return;
  const sys::Box box = OnDisplay(d, x, y, clip);
  ViewportRecord viewport = {DWORD(-1), DWORD(-1), 1, 1, 0, 1};
  if (!IsEmpty(box))
    viewport = {DWORD(x + box.left), DWORD(y + box.top), DWORD(box.right - box.left + 1),
                DWORD(box.bottom - box.top + 1), 0, 1};
  Device* device = system->d3dDevice;
  if (FAILED(device->SetViewport(&viewport))) return;
  record->currentMatrix = record->matrixStack;
  float* projection = record->projection2D;
  memset(projection, 0, sizeof record->projection2D);
  projection[0] = 2.0f / float(viewport.Width);
  projection[5] = -2.0f / float(viewport.Height);
  projection[10] = 1;
  projection[12] = -1;
  projection[13] = 1;
  projection[15] = 1;
  device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(projection));
  Matrix& bottom = record->matrixStack[0];
  bottom.Identity();
  if (!IsEmpty(box)) {
    bottom.array[12] = -box.left;
    bottom.array[13] = -box.top;
  }
  SetWorldMatrix(device, bottom);
}

void Grow(sys::Box& area, const sys::Box& box, int x, int y) {
  area.left = std::min(area.left, box.left + x);
  area.top = std::min(area.top, box.top + y);
  area.right = std::max(area.right, box.right + x);
  area.bottom = std::max(area.bottom, box.bottom + y);
}

bool GetSurface(Display* d, Surface* s, int x, int y, const sys::Box* clip) {
  const SystemRecord* system = SystemOf(d->displaySystem);
  DisplayRecord* record = DisplayOf(d);
  if (!system || !record || !system->ready) return false;
  SurfaceRecord* surface = NewRecord<SurfaceRecord>();
  if (!surface) return Refuse("out of memory\n");
  s->driverData = surface;
  s->offset = {x, y};
  s->box = clip ? *clip : sys::Box{-x, -y, d->width - 1 - x, d->height - 1 - y};
  s->unclippedBox = s->box;
  Grow(record->updateBox, s->box, x, y);
  SetOrthoProjection(d, x, y, s->box);
  return true;
}

bool GetBitmapSurface(DisplaySystem*, Surface*, Bitmap*, int, int, const sys::Box*) {
  return false;
}

void ReleaseSurface(Display*, Surface* s) {
  com::oSystem_Delete(s->driverData);
  s->driverData = nullptr;
}

void Clip(Display* d, Surface* s, const sys::Box* box) {
  s->box = s->unclippedBox;
  if (box) {
    sys::Box clipped = *box;
    clipped.Clip(&s->unclippedBox);
    s->box = clipped;
  }
  SetOrthoProjection(d, s->offset.x, s->offset.y, s->box);
}

void SetBackground(Display*, Surface* s, ColorAlpha color) { SurfaceOf(s)->background = color; }

void TextOpacity(Display*, Surface* s, bool opaque) { SurfaceOf(s)->opaque = opaque; }

ColorAlpha GetPixel(Display*, Surface*, int, int) { return {0}; }

// ---- 2D primitives ----

VertexRecord At(float x, float y, ColorAlpha color, float u = 0, float v = 0) {
  return {x, y, 1, color, u, v};
}

template <size_t N>
void DrawList(Display* d, D3DPRIMITIVETYPE type, UINT count, const VertexRecord (&vertices)[N]) {
  if (Device* device = DeviceOf(d))
    device->DrawPrimitiveUP(type, count, vertices, sizeof(VertexRecord));
}

void PutPixel(Display* d, Surface* s, int x, int y) {
  const VertexRecord point[] = {At(float(x), float(y), s->foreground)};
  DrawList(d, D3DPT_POINTLIST, 1, point);
}

// The last pixel of a straight line is drawn too.
void DrawLine(Display* d, Surface* s, int x1, int y1, int x2, int y2) {
  if (x1 == x2)
    y2++;
  else if (y1 == y2)
    x2++;
  const VertexRecord line[] = {At(float(x1), float(y1), s->foreground),
                               At(float(x2), float(y2), s->foreground)};
  DrawList(d, D3DPT_LINESTRIP, 1, line);
}

// Four lines, each with its last pixel, from left to right and top to
// bottom: a closed strip leaves out the corner where it starts and ends.
void Rectangle(Display* d, Surface* s, int x1, int y1, int x2, int y2) {
  const ColorAlpha c = s->foreground;
  const float l = float(x1), t = float(y1), r = float(x2), b = float(y2);
  const VertexRecord sides[] = {At(l, t, c), At(r + 1, t, c), At(l, b, c), At(r + 1, b, c),
                                At(l, t, c), At(l, b + 1, c), At(r, t, c), At(r, b + 1, c)};
  DrawList(d, D3DPT_LINELIST, 4, sides);
}

void FillStrip(Display* d, ColorAlpha color, float left, float top, float right, float bottom) {
  const VertexRecord strip[] = {At(left, top, color), At(right, top, color),
                                At(left, bottom, color), At(right, bottom, color)};
  DrawList(d, D3DPT_TRIANGLESTRIP, 2, strip);
}

// Along pixel edges: the strip covers the centres of exactly the pixels of
// the box, its last row and column included.
void Area(Display* d, Surface* s, int x1, int y1, int x2, int y2) {
  FillStrip(d, SurfaceOf(s)->background, float(x1), float(y1), float(x2 + 1), float(y2 + 1));
}

void Clear(Display* d, Surface* s, ClearType type) {
  Device* device = DeviceOf(d);
  if (!device) return;
  DWORD what = 0;
  if (type != depthBuffer) what |= D3DCLEAR_TARGET;
  if (type != colorBuffer) what |= D3DCLEAR_ZBUFFER;
  device->Clear(0, nullptr, what, SurfaceOf(s)->background.value, 1, 0);
}

// ---- The back buffer as a software bitmap ----

// The software pixel format of a surface format; false for one it lacks.
bool SoftwareFormat(D3DFORMAT format, PixelFormat* pixelFormat) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      *pixelFormat = pixelFormat888;
      return true;
    case D3DFMT_R5G6B5:
      *pixelFormat = pixelFormat565;
      return true;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      *pixelFormat = pixelFormat555;
      return true;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      *pixelFormat = pixelFormat444;
      return true;
    default:
      return false;
  }
}

// A software bitmap over locked pixels; it never owns them.
Bitmap* WrapPixels(void* bits, UINT width, UINT height, INT pitch, D3DFORMAT format) {
  PixelFormat pixelFormat;
  if (!SoftwareFormat(format, &pixelFormat)) return nullptr;
  auto* bitmap = static_cast<Bitmap*>(com::oInstance_New(class_Bitmap));
  if (!bitmap) return nullptr;
  const int shift = GetColorDepthShifts(pixelFormat);
  bitmap->width = int(width);
  bitmap->height = int(height);
  bitmap->stride = pitch >> shift;
  bitmap->size = bitmap->stride * bitmap->height;
  bitmap->sizeBytes = bitmap->size << shift;
  bitmap->pixelFormat = pixelFormat;
  bitmap->palette = const_cast<ColorAlpha*>(GetDefaultPalette());
  bitmap->picture = static_cast<byte*>(bits);
  bitmap->driver = class_LFBDisplayDriver;
  return bitmap;
}

void Unwrap(Bitmap* bitmap) {
  bitmap->picture = nullptr;
  com::oInstance_DecRef(bitmap);
}

// The display's back buffer, locked whole, as a software bitmap; the
// display keeps its own reference to the buffer.
class LockedBackBuffer {
 public:
  explicit LockedBackBuffer(const Display* d) {
    const DisplayRecord* record = DisplayOf(d);
    target = record ? record->backBuffer : nullptr;
    D3DLOCKED_RECT locked;
    if (!target || FAILED(target->LockRect(&locked, nullptr, 0))) {
      target = nullptr;
      return;
    }
    D3DSURFACE_DESC description;
    target->GetDesc(&description);
    bitmap = WrapPixels(locked.pBits, UINT(d->width), UINT(d->height), locked.Pitch,
                        description.Format);
  }
  ~LockedBackBuffer() {
    if (bitmap) Unwrap(bitmap);
    if (target) target->UnlockRect();
  }
  LockedBackBuffer(const LockedBackBuffer&) = delete;
  LockedBackBuffer& operator=(const LockedBackBuffer&) = delete;

  Bitmap* bitmap = nullptr;  // null when the buffer could not be locked

 private:
  DeviceSurface* target = nullptr;
};

// A software surface over the back buffer with the surface's origin and clip.
Surface* SoftwareSurface(Bitmap* backBuffer, const Surface* s) {
  return backBuffer ? backBuffer->GetSurface(s->offset.x, s->offset.y, &s->box) : nullptr;
}

bool GrabScreen(Display* d, Bitmap* bitmap, int x, int y, uint w, uint h) {
  if (!bitmap || w == 0 || h == 0 || w > uint(INT32_MAX) || h > uint(INT32_MAX)) return false;
  LockedBackBuffer back(d);
  if (!back.bitmap) {
    bitmap->Free();
    return Refuse("the back buffer could not be read\n");
  }
  const PixelFormat format = back.bitmap->pixelFormat;
  if (bitmap->pixelFormat != format || !bitmap->picture || uint(bitmap->width) < w ||
      uint(bitmap->height) < h) {
    bitmap->Free();
    if (!bitmap->Allocate(nullptr, int(w), int(h), int(w), format, false))
      return Refuse("no bitmap for the grabbed block\n");
  }
  Surface* surface = bitmap->GetSurface(0, 0, nullptr);
  if (!surface) {
    bitmap->Free();
    return Refuse("no surface on the grabbing bitmap\n");
  }
  surface->Blit(back.bitmap, 0, 0, x, y, int(w), int(h));
  com::oInstance_DecRef(surface);
  return true;
}

// ---- Bitmaps as textures ----

// Only a bitmap this driver made holds a texture in `picture`; any other
// bitmap's `picture` is a pixel pointer.
bool IsTexture(const Bitmap* bitmap) {
  return bitmap && bitmap->driver == driverClass && bitmap->picture;
}

Texture* TextureOf(const Bitmap* bitmap) { return reinterpret_cast<Texture*>(bitmap->picture); }

UINT TextureSide(int side) { return com::pow2i(uint(std::min(side, maxTextureSide))); }

// A full chain of a texture ends at 1 x 1: as many levels as its longer
// side allows, whatever the size of the bitmap it was made from.
UINT TextureLevels(UINT width, UINT height, bool mipMaps) {
  return mipMaps ? com::log2i(std::max(width, height) + 1) : 1;
}

void FreeBitmap(DisplaySystem* ds, Bitmap* bitmap) {
  if (!IsTexture(bitmap)) {
    // A software bitmap that reached this driver: its own driver frees it.
    com::Class* owner =
        bitmap->driver && bitmap->driver != driverClass ? bitmap->driver : class_LFBDisplayDriver;
    if (bitmap->picture) displayDriver_FreeBitmap.OfClass(owner, ds, bitmap);
    return;
  }
  TextureOf(bitmap)->Release();
  bitmap->picture = nullptr;
  bitmap->driver = class_LFBDisplayDriver;
}

bool AllocateBitmap(DisplaySystem*, Bitmap*, int, int, int, PixelFormat, bool) { return false; }

// A texture keeps its format: converting it succeeds only when nothing is to
// change. Pixels in memory are the software driver's to convert.
bool ConvertBitmap(DisplaySystem* ds, Bitmap* bitmap, PixelFormat format,
                   const ColorAlpha* palette) {
  if (!IsTexture(bitmap))
    return displayDriver_ConvertBitmap.OfClass(class_LFBDisplayDriver, ds, bitmap, format, palette);
  return format == bitmap->pixelFormat || Refuse("a texture cannot change its pixel format\n");
}

bool FillLevel(Texture* texture, UINT level, Bitmap* bitmap) {
  D3DSURFACE_DESC description;
  D3DLOCKED_RECT locked;
  if (FAILED(texture->GetLevelDesc(level, &description)) ||
      FAILED(texture->LockRect(level, &locked, nullptr, 0)))
    return false;
  Bitmap* pixels = WrapPixels(locked.pBits, description.Width, description.Height, locked.Pitch,
                              description.Format);
  Surface* surface = pixels ? pixels->GetSurface(0, 0, nullptr) : nullptr;
  if (surface) {
    const int w = int(description.Width), h = int(description.Height);
    if (w == bitmap->width && h == bitmap->height)
      surface->Blit(bitmap, 0, 0, 0, 0, w, h);
    else
      surface->Filter(bitmap, 0, 0, 0, 0, w, h, bitmap->width, bitmap->height);
    com::oInstance_DecRef(surface);
  }
  if (pixels) Unwrap(pixels);
  texture->UnlockRect(level);
  return surface != nullptr;
}

bool MakeDDBitmap(DisplaySystem* ds, Bitmap* bitmap, bool mipMaps) {
  const SystemRecord* system = SystemOf(ds);
  if (!system || !bitmap->picture || bitmap->width <= 0 || bitmap->height <= 0)
    return Refuse("no pixels to make a texture of\n");
  if (!bitmap->Convert(nullptr, pixelFormat888, nullptr))
    return Refuse("the bitmap could not be converted for a texture\n");
  const UINT width = TextureSide(bitmap->width), height = TextureSide(bitmap->height);
  const UINT levels = TextureLevels(width, height, mipMaps);
  Texture* texture = nullptr;
  if (FAILED(CreateTextureOf(system->d3dDevice, width, height, levels, &texture)))
    return Refuse("the texture could not be made\n");
  for (UINT level = 0; level < levels; level++)
    if (!FillLevel(texture, level, bitmap)) {
      texture->Release();
      return Refuse("the texture could not be filled\n");
    }
  displayDriver_FreeBitmap.OfClass(bitmap->driver ? bitmap->driver : class_LFBDisplayDriver,
                                   bitmap->displaySystem, bitmap);
  bitmap->driver = ds->driver;
  bitmap->picture = reinterpret_cast<byte*>(texture);
  return true;
}

// ---- Drawing bitmaps ----

// The whole bitmap spans texture coordinates 0 to 1, and pixel centres lie
// on whole coordinates: the quad runs half a pixel before each edge, so the
// centre of every covered pixel samples the middle of its source texel, and
// a bitmap one pixel wide is one texel wide, not a division by zero.
float TexCoord(int position, int size) { return float(position) / float(size); }

void DrawTextured(Display* d, const Bitmap* bitmap, ColorAlpha color, int dx, int dy, int w, int h,
                  int sx, int sy, int sw, int sh) {
  Device* device = DeviceOf(d);
  if (!device) return;
  const float l = float(dx) - 0.5f, t = float(dy) - 0.5f;
  const float r = float(dx + w) - 0.5f, b = float(dy + h) - 0.5f;
  const float u0 = TexCoord(sx, bitmap->width), u1 = TexCoord(sx + sw, bitmap->width);
  const float v0 = TexCoord(sy, bitmap->height), v1 = TexCoord(sy + sh, bitmap->height);
  const VertexRecord strip[] = {At(l, t, color, u0, v0), At(r, t, color, u1, v0),
                                At(l, b, color, u0, v1), At(r, b, color, u1, v1)};
  device->SetTexture(0, TextureOf(bitmap));
  DrawList(d, D3DPT_TRIANGLESTRIP, 2, strip);
  device->SetTexture(0, nullptr);
}

void BlitDI(Display* d, Surface* s, Bitmap* bitmap, int dx, int dy, int sx, int sy, int w, int h);
void StretchDI(Display* d, Surface* s, Bitmap* bitmap, int dx, int dy, int sx, int sy, int w,
               int h, int sw, int sh);

// What texels are modulated with: glyphs take the text's colour; bitmaps,
// stretched or not, keep their own, as on every other driver.
ColorAlpha TextureColor(const Surface* s) {
  return SurfaceOf(s)->writingText ? ColorAlpha{s->foreground.value | 0xFF000000}
                                   : ColorAlpha{0xFFFFFFFF};
}

// A bitmap that is not this driver's texture is drawn as pixels.
void Blit(Display* d, Surface* s, Bitmap* bitmap, int dx, int dy, int sx, int sy, int w, int h) {
  if (!IsTexture(bitmap)) {
    BlitDI(d, s, bitmap, dx, dy, sx, sy, w, h);
    return;
  }
  DrawTextured(d, bitmap, TextureColor(s), dx, dy, w, h, sx, sy, w, h);
}

void Stretch(Display* d, Surface* s, Bitmap* bitmap, int dx, int dy, int sx, int sy, int w, int h,
             int sw, int sh) {
  if (!IsTexture(bitmap)) {
    StretchDI(d, s, bitmap, dx, dy, sx, sy, w, h, sw, sh);
    return;
  }
  DrawTextured(d, bitmap, TextureColor(s), dx, dy, w, h, sx, sy, sw, sh);
}

void BlitDI(Display* d, Surface* s, Bitmap* bitmap, int dx, int dy, int sx, int sy, int w, int h) {
  if (IsTexture(bitmap)) {
    Blit(d, s, bitmap, dx, dy, sx, sy, w, h);
    return;
  }
  if (!bitmap || !bitmap->picture) return;
  LockedBackBuffer back(d);
  if (Surface* software = SoftwareSurface(back.bitmap, s)) {
    software->Blit(bitmap, dx, dy, sx, sy, w, h);
    com::oInstance_DecRef(software);
  }
}

void StretchDI(Display* d, Surface* s, Bitmap* bitmap, int dx, int dy, int sx, int sy, int w,
               int h, int sw, int sh) {
  if (IsTexture(bitmap)) {
    Stretch(d, s, bitmap, dx, dy, sx, sy, w, h, sw, sh);
    return;
  }
  if (!bitmap || !bitmap->picture) return;
  LockedBackBuffer back(d);
  if (Surface* software = SoftwareSurface(back.bitmap, s)) {
    software->Stretch(bitmap, dx, dy, sx, sy, w, h, sw, sh);
    com::oInstance_DecRef(software);
  }
}

// ---- Text, through the software driver's font engine ----

Font* LoadFont(DisplaySystem* ds, const char* faceName, float size, FontFlags flags) {
  return displayDriver_LoadFont.OfClass(class_LFBDisplayDriver, ds, faceName, size, flags);
}

void UnloadFont(DisplaySystem* ds, Font* font) {
  displayDriver_UnloadFont.OfClass(class_LFBDisplayDriver, ds, font);
}

void TextFont(Display* d, Surface* s, Font* font) {
  displayDriver_TextFont.OfClass(class_LFBDisplayDriver, d, s, font);
}

void FontExtent(DisplaySystem* ds, Font* font, const char* text, int len, int* width,
                int* height) {
  displayDriver_FontExtent.OfClass(class_LFBDisplayDriver, ds, font, text, len, width, height);
}

void TextExtent(Display* d, Surface* s, const char* text, int len, int* width, int* height) {
  displayDriver_TextExtent.OfClass(class_LFBDisplayDriver, d, s, text, len, width, height);
}

// Glyphs are copied texel for texel: filtering would blur them.
void WriteText(Display* d, Surface* s, int x, int y, const char* text, int len) {
  Device* device = DeviceOf(d);
  if (!device) return;
  SurfaceRecord* record = SurfaceOf(s);
  if (s->textOpacity) {
    int w = 0, h = 0;
    FontExtent(d->displaySystem, record->font, text, len, &w, &h);
    FillStrip(d, record->background, float(x), float(y), float(x + w), float(y + h - 1));
  }
  SetTextureFilters(device, D3DTEXF_POINT, D3DTEXF_NONE);
  record->writingText = true;
  displayDriver_WriteText.OfClass(class_LFBDisplayDriver, d, s, x, y, text, len);
  record->writingText = false;
  SetTextureFilters(device, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
}

// ---- Render states ----

void SetRenderState(Display* d, RenderState state, uint value) {
  Device* device = DeviceOf(d);
  if (!device) return;
  switch (state) {
    case fillMode:
      device->SetRenderState(D3DRS_FILLMODE, value ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
      break;
    case depthTest:
      device->SetRenderState(D3DRS_ZENABLE, value != 0);
      break;
    case depthWrite:
      device->SetRenderState(D3DRS_ZWRITEENABLE, value);
      break;
    case fogDensity:
      device->SetRenderState(D3DRS_FOGDENSITY, value);
      break;
    case fogColor:
      device->SetRenderState(D3DRS_FOGCOLOR, value);
      break;
    case blend:
      device->SetRenderState(D3DRS_ALPHABLENDENABLE, value);
      break;
    case ambient:
      device->SetRenderState(D3DRS_AMBIENT, value);
      break;
    case antiAlias:
      device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, value != 0);
      break;
    case alphaWrite:
      break;
  }
}

// ---- Lights ----

D3DCOLORVALUE ColorValue(const ColorRGB& color, float alpha) {
  return {color.r, color.g, color.b, alpha};
}

// v turned by the upper 3 x 3 of m: directions ignore translations.
D3DVECTOR Turn(const Vector3D& v, const Matrix& m) {
  const double* a = m.array;
  return {float(v.x * a[0] + v.y * a[4] + v.z * a[8]), float(v.x * a[1] + v.y * a[5] + v.z * a[9]),
          float(v.x * a[2] + v.y * a[6] + v.z * a[10])};
}

Matrix Orientation(const Light& light) {
  Matrix rotation;
  rotation.RotationQuaternion(light.orientation);
  return rotation;
}

void SetLight(Display* d, int id, Light* light) {
  Device* device = DeviceOf(d);
  DisplayRecord* record = DisplayOf(d);
  if (!device || !record || id < 0 || id >= int(sizeof record->lights / sizeof record->lights[0]))
    return;
  if (!light) {
    device->LightEnable(DWORD(id), FALSE);
    record->lights[id].Type = D3DLIGHTTYPE(0);
    return;
  }
  LightRecord front = {};
  front.Type = D3DLIGHT_DIRECTIONAL;
  front.Diffuse = ColorValue(light->diffuse, 1);
  front.Specular = ColorValue(light->specular, 1);
  front.Ambient = ColorValue(light->ambient, 1);
  LightRecord back = front;
  const Matrix rotation = Orientation(*light);
  Vector3D direction;
  direction.MultMatrix(Vector3D{0, 0, 1}, rotation);
  if (d->display3D && d->display3D->camera) {
    front.Direction = Turn(direction, *record->currentMatrix);
  } else {
    front.Direction = {float(direction.x), float(direction.y), float(-direction.z)};
  }
  Vector3D reversed;
  reversed.MultMatrix(Vector3D{0, 0, -1}, rotation);
  back.Direction = Turn(reversed, *record->currentMatrix);
  record->lights[id] = front;
  record->backLights[id] = back;
  device->LightEnable(DWORD(id), TRUE);
  device->SetLight(DWORD(id), &front);
}

// ---- Camera and transforms ----

// Over the same box as the viewport.
void SetFrustum(const Display* d, Device* device, const Surface* s, const Camera& camera) {
  const double n = camera.zMin, f = camera.zMax;
  const sys::Box box = OnDisplay(d, s->offset.x, s->offset.y, s->box);
  if (IsEmpty(box)) return;  // nothing is drawn into the empty viewport
  const double l = n * (box.left - camera.origin.x) / camera.focalX;
  const double r = n * (box.right - camera.origin.x) / camera.focalX;
  const double b = n * (box.bottom - camera.origin.y) / camera.focalY;
  const double t = n * (box.top - camera.origin.y) / camera.focalY;
  D3DMATRIX projection = {};
  projection._11 = float(2 * n / (r - l));
  projection._22 = float(2 * n / (t - b));
  projection._31 = float((r + l) / (r - l));
  projection._32 = float((t + b) / (t - b));
  projection._33 = float(f / (n - f));
  projection._34 = -1;
  projection._43 = float(n * f / (n - f));
  // Direct3D puts a pixel's centre on its integer coordinate, the camera
  // (as OpenGL) half a pixel further on: the image moves half a pixel left
  // and up so that each pixel shows what the camera projects onto it.
  projection._31 += float(1.0 / (box.right - box.left + 1));
  projection._32 -= float(1.0 / (box.bottom - box.top + 1));
  device->SetTransform(D3DTS_PROJECTION, &projection);
}

void Enter3DState(const SystemRecord* system) {
  Device* device = system->d3dDevice;
  UseDeclaration(device, system->decls[0]);
  device->SetRenderState(D3DRS_ZENABLE, TRUE);
  device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
}

void Leave3DState(const SystemRecord* system, const DisplayRecord* record) {
  Device* device = system->d3dDevice;
  SetWorldMatrix(device, *record->currentMatrix);
  device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(record->projection2D));
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_FOGENABLE, FALSE);
  device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
  SetTextureAddress(device, D3DTADDRESS_CLAMP);
  UseDeclaration(device, system->decl2D);
  device->SetTexture(0, nullptr);
  device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
}

void SetCamera(Display* d, Surface* s, Camera* camera) {
  const SystemRecord* system = SystemOf(d->displaySystem);
  DisplayRecord* record = DisplayOf(d);
  if (!system || !record || !system->d3dDevice) return;
  const bool hadCamera = d->display3D && d->display3D->camera;
  if (!camera) {
    if (!hadCamera) return;
    record->currentMatrix = record->matrixStack;
    record->refusedPushes = 0;
    Leave3DState(system, record);
    return;
  }
  SetFrustum(d, system->d3dDevice, s, *camera);
  if (!hadCamera) record->currentMatrix = record->matrixStack + 1;
  Matrix view = camera->viewMatrix;
  view.Scale(1, 1, -1);
  *record->currentMatrix = view;
  SetWorldMatrix(system->d3dDevice, view);
  Enter3DState(system);
}

// A push beyond the stack is refused, and the pop that matches it leaves the
// stack as it is.
void PushMatrix(Display* d) {
  DisplayRecord* record = DisplayOf(d);
  if (!record) return;
  if (record->refusedPushes || record->currentMatrix == record->matrixStack + matrixStackSize - 1) {
    if (!record->refusedPushes++) Refuse("the matrix stack is full\n");
    return;
  }
  record->currentMatrix[1] = record->currentMatrix[0];
  record->currentMatrix++;
}

void PopMatrix(Display* d, bool set) {
  DisplayRecord* record = DisplayOf(d);
  Device* device = DeviceOf(d);
  if (!record || !device) return;
  if (record->refusedPushes)
    record->refusedPushes--;
  else if (record->currentMatrix > record->matrixStack)
    record->currentMatrix--;
  if (set) SetWorldMatrix(device, *record->currentMatrix);
}

// The camera's position is taken off a copy of the matrix: the caller's
// matrix, often an object's own, stays as it was.
void SetTransform(Display* d, const Matrix* matrix, bool viewSpace, bool useCamera) {
  DisplayRecord* record = DisplayOf(d);
  Device* device = DeviceOf(d);
  if (!record || !device || !matrix) return;
  Matrix& top = *record->currentMatrix;
  if (viewSpace) {
    top = *matrix;
    top.Scale(1, 1, -1);
  } else {
    Matrix placed = *matrix;
    const Camera* camera = useCamera && d->display3D ? d->display3D->camera : nullptr;
    if (camera) placed.Translate(-camera->cPosition.x, -camera->cPosition.y, -camera->cPosition.z);
    const Matrix parent = top;
    top.Multiply(placed, parent);
  }
  SetWorldMatrix(device, top);
}

// ---- Materials ----

bool IsOwnTexture(const Display* d, const Bitmap* bitmap) {
  if (!IsTexture(bitmap)) return false;
  const DisplayDriverData* data = GetDriverData(bitmap->driver);
  return data && data->displaySystem == d->displaySystem;
}

void ApplyMaterial(Display* d, Material* material, Mesh* mesh) {
  Device* device = DeviceOf(d);
  if (!device || !material) return;
  const gfx3D::MaterialFlags flags = material->flags;
  device->SetRenderState(D3DRS_FOGENABLE, !flags.noFog);
  const MeshRecord* buffers = mesh ? static_cast<const MeshRecord*>(mesh->driverData) : nullptr;
  if (IsOwnTexture(d, material->baseMap) && buffers && buffers->texCoords) {
    device->SetTexture(0, TextureOf(material->baseMap));
    SetTextureAddress(device, flags.tile ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
  } else {
    device->SetTexture(0, nullptr);
  }
  MaterialRecord surface = {};
  surface.Diffuse = ColorValue(material->diffuse, material->opacity);
  surface.Ambient = ColorValue(material->ambient, 1);
  surface.Specular = ColorValue(material->specular, 1);
  surface.Emissive = ColorValue(material->emissive, 1);
  surface.Power = material->power;
  device->SetMaterial(&surface);
}

// ---- Meshes: arrays in system memory, copies in managed buffers ----

MeshRecord* MeshOf(const Mesh* mesh) { return static_cast<MeshRecord*>(mesh->driverData); }

constexpr int vectorBytes = 12;
constexpr int texCoordBytes = 8;

template <typename T>
bool ProvideArray(const SystemRecord* system, T*& array, VertexBuffer*& buffer, int count,
                  int bytesPerVertex) {
  if (buffer || count == 0) return true;
  if (count < 0 || uint64_t(count) * bytesPerVertex > uint64_t(INT32_MAX))
    return Refuse("a mesh too large for memory\n");
  const UINT bytes = UINT(count) * UINT(bytesPerVertex);
  if (!array) array = static_cast<T*>(com::oSystem_New(bytes));
  if (!array) return Refuse("out of memory for a mesh\n");
  if (FAILED(CreateVertexBufferOf(system->d3dDevice, bytes, system->usage, &buffer))) {
    buffer = nullptr;
    return Refuse("no vertex buffer could be made\n");
  }
  return true;
}

bool AllocateMesh(DisplaySystem* ds, Mesh* mesh) {
  const SystemRecord* system = SystemOf(ds);
  if (!system) return false;
  const MeshFeatures features = mesh->flags;
  if (features.doubleVertices || features.doubleNormals)
    return Refuse("double-precision mesh arrays are not supported\n");
  MeshRecord* record = MeshOf(mesh);
  if (!record) record = NewRecord<MeshRecord>();
  if (!record) return Refuse("out of memory\n");
  mesh->driverData = record;
  const int count = mesh->nVertices;
  return (!features.vertices ||
          ProvideArray(system, mesh->vertices, record->vertices, count, vectorBytes)) &&
         (!features.normals ||
          ProvideArray(system, mesh->normals, record->normals, count, vectorBytes)) &&
         (!features.texCoords1 ||
          ProvideArray(system, mesh->texCoords, record->texCoords, count, texCoordBytes));
}

template <typename T>
void DropArray(T*& array, VertexBuffer*& buffer) {
  Release(buffer);
  com::oSystem_Delete(array);
  array = nullptr;
}

// The mesh's flags no longer list what is to go.
void FreeMesh(DisplaySystem*, Mesh* mesh) {
  MeshRecord* record = MeshOf(mesh);
  if (!record) return;
  const MeshFeatures kept = mesh->flags;
  if (!kept.vertices) DropArray(mesh->vertices, record->vertices);
  if (!kept.normals) DropArray(mesh->normals, record->normals);
  if (!kept.texCoords1) DropArray(mesh->texCoords, record->texCoords);
  if (!kept.texCoords2) Release(record->texCoords2);
  if (kept.Bits()) return;
  com::oSystem_Delete(record);
  mesh->driverData = nullptr;
}

bool LockMesh(DisplaySystem*, Mesh*, uint) { return true; }

template <typename Buffer>
void FillBuffer(Buffer* buffer, const void* data, size_t bytes) {
  LockPointer target = nullptr;
  if (!buffer || !data || !bytes || FAILED(buffer->Lock(0, 0, &target, 0))) return;
  memcpy(target, data, bytes);
  buffer->Unlock();
}

void UnlockMesh(DisplaySystem*, Mesh* mesh, uint bits) {
  const MeshRecord* record = MeshOf(mesh);
  if (!record) return;
  const MeshFeatures features = bits ? MeshFeatures::FromBits(bits) : mesh->flags;
  const size_t count = size_t(std::max(mesh->nVertices, 0));
  if (features.vertices) FillBuffer(record->vertices, mesh->vertices, count * vectorBytes);
  if (features.normals) FillBuffer(record->normals, mesh->normals, count * vectorBytes);
  if (features.texCoords1) FillBuffer(record->texCoords, mesh->texCoords, count * texCoordBytes);
}

void FreeIndices(DisplaySystem*, void* indices) {
  auto* record = static_cast<IndicesRecord*>(indices);
  if (!record) return;
  Release(record->buffer);
  com::oSystem_Delete(record->indices);
  com::oSystem_Delete(record);
}

void* AllocateIndices(DisplaySystem* ds, int nIndices, bool indices32bit) {
  const SystemRecord* system = SystemOf(ds);
  if (!system || nIndices < 0 || uint64_t(nIndices) * 4 > uint64_t(INT32_MAX)) return nullptr;
  auto* record = NewRecord<IndicesRecord>();
  if (!record) return nullptr;
  record->nIndices = nIndices;
  if (nIndices == 0) return record;
  const UINT bytes = UINT(nIndices) * (indices32bit ? 4 : 2);
  record->indices = com::oSystem_New(bytes);
  const D3DFORMAT format = indices32bit ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
  if (!record->indices ||
      FAILED(CreateIndexBufferOf(system->d3dDevice, bytes, format, &record->buffer))) {
    record->buffer = nullptr;
    FreeIndices(ds, record);
    Refuse("no index buffer could be made\n");
    return nullptr;
  }
  return record;
}

uint16* LockIndices(DisplaySystem*, void* indices) {
  auto* record = static_cast<IndicesRecord*>(indices);
  return record ? static_cast<uint16*>(record->indices) : nullptr;
}

void UnlockIndices(DisplaySystem*, void* indices, bool indices32bit) {
  const auto* record = static_cast<const IndicesRecord*>(indices);
  if (record)
    FillBuffer(record->buffer, record->indices, size_t(record->nIndices) * (indices32bit ? 4 : 2));
}

// ---- Selecting and drawing meshes ----

void SelectMesh(Display* d, Mesh* mesh) {
  const SystemRecord* system = SystemOf(d->displaySystem);
  const MeshRecord* record = mesh ? MeshOf(mesh) : nullptr;
  if (!system || !record) return;
  Device* device = system->d3dDevice;
  BindStream(device, 0, record->vertices, vectorBytes);
  BindStream(device, 1, record->normals, vectorBytes);
  BindStream(device, 2, record->texCoords, texCoordBytes);
  UseDeclaration(device, system->decls[(record->normals ? 1 : 0) + (record->texCoords ? 2 : 0)]);
}

struct DevicePrimitive {
  D3DPRIMITIVETYPE type;
  UINT count;  // of primitives, or of quads
  bool quads;  // one two-triangle fan per quad
};

// False for a type the device cannot draw or a count that draws nothing.
bool ToDevicePrimitive(uint type, int n, DevicePrimitive* out) {
  switch (type) {
    case gfx3D::dot:
      *out = {D3DPT_POINTLIST, UINT(n), false};
      break;
    case gfx3D::lines:
      *out = {D3DPT_LINELIST, UINT(n / 2), false};
      break;
    case gfx3D::triangles:
      *out = {D3DPT_TRIANGLELIST, UINT(n / 3), false};
      break;
    case gfx3D::triStrip:
      *out = {D3DPT_TRIANGLESTRIP, UINT(n - 2), false};
      break;
    case gfx3D::triFan:
      *out = {D3DPT_TRIANGLEFAN, UINT(n - 2), false};
      break;
    case gfx3D::quads:
      *out = {D3DPT_TRIANGLEFAN, UINT(n / 4), true};
      break;
    case gfx3D::lineStrip:
      *out = {D3DPT_LINESTRIP, UINT(n - 1), false};
      break;
    default:
      return false;
  }
  return n > 0 && int(out->count) > 0;
}

void DrawOnce(Device* device, const PrimitiveSingle* primitive, const Mesh* mesh,
              const DevicePrimitive& shape) {
  const UINT perCall = shape.quads ? 2 : shape.count;
  const UINT calls = shape.quads ? shape.count : 1;
  if (primitive->type.vertexRange) {
    for (UINT i = 0; i < calls; i++)
      device->DrawPrimitive(shape.type, UINT(primitive->first) + 4 * i, perCall);
    return;
  }
  const auto* record = static_cast<const IndicesRecord*>(primitive->data);
  if (!record || !record->buffer) return;
  BindIndices(device, record->buffer);
  for (UINT i = 0; i < calls; i++)
    DrawIndexed(device, shape.type, UINT(mesh->nVertices), shape.quads ? 4 * i : 0, perCall);
}

void LoadLights(Device* device, const LightRecord (&lights)[d3dLightCount],
               const LightRecord (&chosen)[d3dLightCount]) {
  for (int i = 0; i < d3dLightCount; i++)
    if (lights[i].Type) device->SetLight(DWORD(i), &chosen[i]);
}

// A double-sided material draws a second time with the other faces kept
// and, unless it is lit on one side only, with the lights reversed.
void DrawPrimitives(Display* d, PrimitiveSingle* primitive, Mesh* mesh) {
  Device* device = DeviceOf(d);
  const DisplayRecord* record = DisplayOf(d);
  if (!device || !record || !primitive || !mesh) return;
  DevicePrimitive shape;
  const int n = primitive->type.vertexRange ? primitive->nVertices : primitive->nIndices;
  if (!ToDevicePrimitive(primitive->type.primitiveType, n, &shape)) return;
  DrawOnce(device, primitive, mesh, shape);
  const Material* material = d->display3D ? d->display3D->material : nullptr;
  if (!material || !material->flags.doubleSided) return;
  const bool relight = !material->flags.singleSideLight;
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  if (relight) LoadLights(device, record->lights, record->backLights);
  DrawOnce(device, primitive, mesh, shape);
  if (relight) LoadLights(device, record->lights, record->lights);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
}

// ---- Registration ----



void DoNothing(Display*) {}
void IgnorePosition(Display*, int, int) {}
void IgnorePalette(Display*, const ColorAlpha*, bool) {}
void IgnoreScroll(Display*, const sys::Box*, int, int, gui::Extent*) {}
void IgnoreColor(Display*, Surface*, ColorAlpha) {}
void IgnorePattern(Display*, Surface*, uint) {}
void IgnoreChar(Display*, Surface*, char) {}

// Every slot but LockSystem, UnlockSystem and NextPage.
DisplayDriverBodies Direct3DBodies() {
  DisplayDriverBodies b;
  b.CreateDisplaySystem = CreateDisplaySystem;
  b.DestroyDisplaySystem = DestroyDisplaySystem;
  b.CreateDisplay = CreateDisplay;
  b.DestroyDisplay = DestroyDisplay;
  b.DisplaySize = DisplaySize;
  b.DisplayPosition = IgnorePosition;
  b.SetPalette = IgnorePalette;
  b.RestorePalette = DoNothing;
  b.StartUpdate = DoNothing;
  b.Scroll = IgnoreScroll;
  b.Update = Update;
  b.EndUpdate = DoNothing;
  b.AllocateBitmap = AllocateBitmap;
  b.FreeBitmap = FreeBitmap;
  b.Lock = Lock;
  b.Unlock = Unlock;
  b.GetSurface = GetSurface;
  b.GetBitmapSurface = GetBitmapSurface;
  b.ReleaseSurface = ReleaseSurface;
  b.Clip = Clip;
  b.GrabScreen = GrabScreen;
  b.ConvertBitmap = ConvertBitmap;
  b.MakeDDBitmap = MakeDDBitmap;
  b.LoadFont = LoadFont;
  b.UnloadFont = UnloadFont;
  b.SetForeground = IgnoreColor;
  b.SetBackground = SetBackground;
  b.LineStipple = IgnorePattern;
  b.GetPixel = GetPixel;
  b.PutPixel = PutPixel;
  b.DrawLine = DrawLine;
  b.Rectangle = Rectangle;
  b.Area = Area;
  b.Clear = Clear;
  b.Blit = Blit;
  b.Stretch = Stretch;
  b.Filter = Stretch;
  b.BlitDI = BlitDI;
  b.StretchDI = StretchDI;
  b.FilterDI = StretchDI;
  b.TextFont = TextFont;
  b.TextOpacity = TextOpacity;
  b.WriteText = WriteText;
  b.TextExtent = TextExtent;
  b.FontExtent = FontExtent;
  b.DrawingChar = IgnoreChar;
  b.SetRenderState = SetRenderState;
  b.SetLight = SetLight;
  b.SetCamera = SetCamera;
  b.AllocateMesh = AllocateMesh;
  b.FreeMesh = FreeMesh;
  b.LockMesh = LockMesh;
  b.UnlockMesh = UnlockMesh;
  b.AllocateIndices = AllocateIndices;
  b.FreeIndices = FreeIndices;
  b.LockIndices = LockIndices;
  b.UnlockIndices = UnlockIndices;
  b.SelectMesh = SelectMesh;
  b.ApplyMaterial = ApplyMaterial;
  b.DrawPrimitives = DrawPrimitives;
  b.PushMatrix = PushMatrix;
  b.PopMatrix = PopMatrix;
  b.SetTransform = SetTransform;
  return b;
}

// The registered names of the driver and of its private records.
struct DriverNames {
  const char* driverClass;
  const char* name;  // the class property `name`, by which programs choose it
  const char* records[5];  // system, display, surface, mesh, indices
  const char* vertex;
};

void RegisterDriver(com::Module* module, const DriverNames& names) {
  using namespace com;
  DeclareDisplayDriver(&driverClass, names.driverClass, names.name, Direct3DBodies(), module);
  DeclareRecord<SystemRecord>(noHeadClass, names.records[0], module, "", privateAccess);
  DeclareRecord<DisplayRecord>(noHeadClass, names.records[1], module, "", privateAccess);
  DeclareRecord<SurfaceRecord>(noHeadClass, names.records[2], module, "", privateAccess);
  DeclareRecord<MeshRecord>(noHeadClass, names.records[3], module, "", privateAccess);
  DeclareRecord<IndicesRecord>(noHeadClass, names.records[4], module, "", privateAccess);
  ClassRegistration vertex = DeclareRecord<VertexRecord>(structClass, names.vertex, module);
  AddDataMembers(vertex.cls, {
                                 OVRIN_MEMBER(VertexRecord, x, "float"),
                                 OVRIN_MEMBER(VertexRecord, y, "float"),
                                 OVRIN_MEMBER(VertexRecord, z, "float"),
                                 OVRIN_MEMBER(VertexRecord, color, "ovrin::gfx::ColorAlpha"),
                                 OVRIN_MEMBER(VertexRecord, u, "float"),
                                 OVRIN_MEMBER(VertexRecord, v, "float"),
                             });
}

void UnregisterDriver(com::Module* module) {
  if (com::BelongsToProgram(module)) driverClass = nullptr;
}
