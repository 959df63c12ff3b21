/*
 * Binds the driver code in direct3D9.inl to Direct3D 8. The type aliases, constants and small
 * helper functions give that code one set of names for calls whose form depends on the Direct3D
 * version, so they must all be declared before the include. The helpers keep no state of their
 * own: they work on the device they are given, or on the system record's device, declarations and
 * present parameters. Registration then names the driver and its record classes.
 */
#include "gfx/drivers/direct3D8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "com/instance.h"
#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Records3D.h"
#include "gfx/Surface.h"
#include "gfx/drivers/LFBDisplayDriver.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Display3D.h"
#include "gfx3D/Matrix.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/Vector3D.h"
#include "sys/System.h"

namespace ovrin::gfx::drivers {

com::Class* class_Direct3D8DisplayDriver;

namespace {

using Direct3D = IDirect3D8;
using Device = IDirect3DDevice8;
using SwapChain = IDirect3DSwapChain8;
using DeviceSurface = IDirect3DSurface8;
using Texture = IDirect3DTexture8;
using VertexBuffer = IDirect3DVertexBuffer8;
using IndexBuffer = IDirect3DIndexBuffer8;
using LightRecord = D3DLIGHT8;
using MaterialRecord = D3DMATERIAL8;
using ViewportRecord = D3DVIEWPORT8;
using Caps = D3DCAPS8;
using LockPointer = BYTE*;

using SystemRecord = D3D8System;
using DisplayRecord = D3D8Display;
using SurfaceRecord = D3D8Surface;
using MeshRecord = D3D8Mesh;
using IndicesRecord = D3D8Indices;
using VertexRecord = D3D8Vertex;

// A reference, so that whatever is stored under this neutral name lands in the pointer the header
// declares.
com::Class*& driverClass = class_Direct3D8DisplayDriver;

constexpr const char* libraryName = "d3d8.dll";
constexpr const char* createName = "Direct3DCreate8";
constexpr UINT sdkVersion = 220;
constexpr const char* logPrefix = "Direct3D8: ";

// ---- What differs from Direct3D 9 ----

constexpr DWORD positionToken = D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3);
// A stream token selects the buffer that the register tokens after it read from, so the order
// within each pair matters. Normals come from stream 1, texture coordinates from stream 2.
constexpr DWORD normalTokens[] = {D3DVSD_STREAM(1), D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_FLOAT3)};
constexpr DWORD texCoordTokens[] = {D3DVSD_STREAM(2),
                                    D3DVSD_REG(D3DVSDE_TEXCOORD0, D3DVSDT_FLOAT2)};

// With no shader function the handle stands for a vertex layout alone and vertices take the
// fixed-function pipeline. A failed handle becomes 0, which ReleaseDeclarations skips.
bool CreateShader(IDirect3DDevice8* device, const DWORD* tokens, DWORD* handle) {
  if (SUCCEEDED(device->CreateVertexShader(tokens, nullptr, handle, 0))) return true;
  *handle = 0;
  return false;
}

bool CreateDeclarations(D3D8System* system) {
  // The index is a sum: 1 for normals plus 2 for texture coordinates, so layouts[3] has both. That
  // row needs all 7 tokens; shorter ones end at D3DVSD_END and their zero padding is not read.
  const DWORD layouts[4][7] = {
      {D3DVSD_STREAM(0), positionToken, D3DVSD_END()},
      {D3DVSD_STREAM(0), positionToken, normalTokens[0], normalTokens[1], D3DVSD_END()},
      {D3DVSD_STREAM(0), positionToken, texCoordTokens[0], texCoordTokens[1], D3DVSD_END()},
      {D3DVSD_STREAM(0), positionToken, normalTokens[0], normalTokens[1], texCoordTokens[0],
       texCoordTokens[1], D3DVSD_END()},
  };
  // Here everything is interleaved in stream 0, packed in this order: position at byte 0, colour
  // at 12, texture coordinates at 16, 24 bytes in all. The vertices drawn with it must be laid out
  // the same way.
  const DWORD layout2D[] = {D3DVSD_STREAM(0), positionToken,
                            D3DVSD_REG(D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR),
                            D3DVSD_REG(D3DVSDE_TEXCOORD0, D3DVSDT_FLOAT2), D3DVSD_END()};
  IDirect3DDevice8* device = system->d3dDevice;
  for (int i = 0; i < 4; i++)
    if (!CreateShader(device, layouts[i], &system->decls[i])) return false;
  return CreateShader(device, layout2D, &system->decl2D);
}

// Needs the device to be alive still, as the handles belong to it.
void ReleaseDeclarations(D3D8System* system) {
  for (DWORD& handle : system->decls)
    if (handle) system->d3dDevice->DeleteVertexShader(handle);
  if (system->decl2D) system->d3dDevice->DeleteVertexShader(system->decl2D);
}

void UseDeclaration(IDirect3DDevice8* device, DWORD handle) { device->SetVertexShader(handle); }

void SetTextureFilters(IDirect3DDevice8* device, D3DTEXTUREFILTERTYPE minMag,
                       D3DTEXTUREFILTERTYPE mip) {
  device->SetTextureStageState(0, D3DTSS_MINFILTER, minMag);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, minMag);
  device->SetTextureStageState(0, D3DTSS_MIPFILTER, mip);
}

void SetTextureAddress(IDirect3DDevice8* device, D3DTEXTUREADDRESS mode) {
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, mode);
  device->SetTextureStageState(0, D3DTSS_ADDRESSV, mode);
}

// Direct3D 8 has no interval for windowed swap chains.
void SetPresentationInterval(D3DPRESENT_PARAMETERS&) {}

bool ResetFullScreen(D3D8System* system, D3D8Display* record) {
  IDirect3DDevice8* device = system->d3dDevice;
  // Reset fails while references to the old back buffer are held, so they must be released
  // beforehand. GetBackBuffer then adds a reference, which the record holds.
  return SUCCEEDED(device->Reset(&system->presentParams)) &&
         SUCCEEDED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &record->backBuffer));
}

HRESULT CreateDepthBuffer(IDirect3DDevice8* device, int width, int height,
                          D3DMULTISAMPLE_TYPE samples, IDirect3DSurface8** buffer) {
  // The sample type must match that of the colour buffer it is used with.
  return device->CreateDepthStencilSurface(UINT(width), UINT(height), D3DFMT_D16, samples, buffer);
}

HRESULT SetRenderTargets(IDirect3DDevice8* device, IDirect3DSurface8* back,
                         IDirect3DSurface8* depth) {
  return device->SetRenderTarget(back, depth);
}

// A full-screen display has no swap chain: the device presents it.
HRESULT PresentFrame(D3D8System* system, D3D8Display* record, const RECT* rect) {
  // Source and destination are the same rectangle, so a partial update stays in place; a null rect
  // presents everything.
  if (record->swapChain) return record->swapChain->Present(rect, rect, nullptr, nullptr);
  return system->d3dDevice->Present(rect, rect, nullptr, nullptr);
}

HRESULT CreateTextureOf(IDirect3DDevice8* device, UINT width, UINT height, UINT levels,
                        IDirect3DTexture8** texture) {
  // Managed textures survive a device Reset without being made again. A levels value of 0 asks for
  // the full mipmap chain.
  return device->CreateTexture(width, height, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture);
}

HRESULT CreateVertexBufferOf(IDirect3DDevice8* device, UINT bytes, DWORD usage,
                             IDirect3DVertexBuffer8** buffer) {
  // The vertex format is 0 because the layout comes from a declaration. The managed pool rules out
  // D3DUSAGE_DYNAMIC in usage.
  return device->CreateVertexBuffer(bytes, usage, 0, D3DPOOL_MANAGED, buffer);
}

HRESULT CreateIndexBufferOf(IDirect3DDevice8* device, UINT bytes, D3DFORMAT format,
                            IDirect3DIndexBuffer8** buffer) {
  return device->CreateIndexBuffer(bytes, 0, format, D3DPOOL_MANAGED, buffer);
}

void BindStream(IDirect3DDevice8* device, UINT stream, IDirect3DVertexBuffer8* buffer,
                UINT stride) {
  device->SetStreamSource(stream, buffer, stride);
}

void BindIndices(IDirect3DDevice8* device, IDirect3DIndexBuffer8* buffer) {
  // The 0 is the base vertex, which Direct3D 8 sets here and not in the draw call; indices count
  // from the start of the buffers.
  device->SetIndices(buffer, 0);
}

void DrawIndexed(IDirect3DDevice8* device, D3DPRIMITIVETYPE type, UINT nVertices, UINT start,
                 UINT count) {
  // start counts indices but count counts primitives: a triangle list with count 12 reads 36
  // indices.
  device->DrawIndexedPrimitive(type, 0, nVertices, start, count);
}

#include "gfx/drivers/direct3D9.inl"

}  // namespace

}  // namespace ovrin::gfx::drivers

void RegisterModule_direct3D8(ovrin::com::Module* module) {
  using namespace ovrin::gfx::drivers;
  // The names are matched by position, so their order must stay as it is.
  RegisterDriver(module, {"ovrin::gfx::drivers::Direct3D8DisplayDriver",
                          "Direct3D8",
                          {"direct3D8_ovc}ovrin::gfx::drivers::D3D8System",
                           "direct3D8_ovc}ovrin::gfx::drivers::D3D8Display",
                           "direct3D8_ovc}ovrin::gfx::drivers::D3D8Surface",
                           "direct3D8_ovc}ovrin::gfx::drivers::D3D8Mesh",
                           "direct3D8_ovc}ovrin::gfx::drivers::D3D8Indices"},
                          "direct3D8_ovc}ovrin::gfx::drivers::D3D8Vertex"});
}

void UnregisterModule_direct3D8(ovrin::com::Module* module) {
  ovrin::gfx::drivers::UnregisterDriver(module);
}
