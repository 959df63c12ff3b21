/*
 * Puts Direct3D 9 behind neutral type aliases and small helper functions, then includes
 * direct3D9.inl inside the unnamed namespace, where its text can use them. The aliases and helpers
 * therefore have to stand before that include, and a change to a name or signature has to suit
 * both sides. Helpers that create, reset, bind targets or present report failure through a bool or
 * an HRESULT, while the state setters and the draw call drop the device's result. The two
 * functions at the end register the driver with a module and withdraw it again.
 */
#include "gfx/drivers/direct3D9.h"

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

com::Class* class_Direct3D9DisplayDriver;

namespace {

using Direct3D = IDirect3D9;
using Device = IDirect3DDevice9;
using SwapChain = IDirect3DSwapChain9;
using DeviceSurface = IDirect3DSurface9;
using Texture = IDirect3DTexture9;
using VertexBuffer = IDirect3DVertexBuffer9;
using IndexBuffer = IDirect3DIndexBuffer9;
using LightRecord = D3DLIGHT9;
using MaterialRecord = D3DMATERIAL9;
using ViewportRecord = D3DVIEWPORT9;
using Caps = D3DCAPS9;
using LockPointer = void*;

using SystemRecord = D3DSystem;
using DisplayRecord = D3DDisplay;
using SurfaceRecord = D3DSurface;
using MeshRecord = D3DMesh;
using IndicesRecord = D3DIndices;
using VertexRecord = Vertex;

// This is a reference, so assigning through driverClass sets the class pointer that the header
// exports.
com::Class*& driverClass = class_Direct3D9DisplayDriver;

constexpr const char* libraryName = "d3d9.dll";
constexpr const char* createName = "Direct3DCreate9";
constexpr UINT sdkVersion = 0x80000020;
constexpr const char* logPrefix = "Direct3D: ";

// ---- What differs from Direct3D 8 ----

constexpr D3DVERTEXELEMENT9 position = {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT,
                                        D3DDECLUSAGE_POSITION, 0};
constexpr D3DVERTEXELEMENT9 normal = {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT,
                                      D3DDECLUSAGE_NORMAL, 0};
constexpr D3DVERTEXELEMENT9 texCoord = {2, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT,
                                        D3DDECLUSAGE_TEXCOORD, 0};
constexpr D3DVERTEXELEMENT9 declarationEnd = D3DDECL_END();

// The index into layouts is the sum the header describes: 1 for normals plus 2 for texture
// coordinates, so 3 picks position, normal and texCoord. Each attribute has a stream of its own
// (0, 1, 2), which lets a mesh keep separate buffers. A shorter row ends at its declarationEnd,
// and the device reads no further.
bool CreateDeclarations(D3DSystem* system) {
  const D3DVERTEXELEMENT9 layouts[4][4] = {
      {position, declarationEnd},
      {position, normal, declarationEnd},
      {position, texCoord, declarationEnd},
      {position, normal, texCoord, declarationEnd},
  };
  // All three attributes are interleaved in stream 0: position fills bytes 0 to 11, the colour 12
  // to 15 and the texture coordinates 16 to 23, which makes the 24 bytes of Vertex. A change to
  // Vertex must be repeated in these offsets.
  const D3DVERTEXELEMENT9 layout2D[] = {
      position,
      {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      declarationEnd,
  };
  IDirect3DDevice9* device = system->d3dDevice;
  // A failure leaves the declarations made so far in the record, where ReleaseDeclarations finds
  // them.
  for (int i = 0; i < 4; i++)
    if (FAILED(device->CreateVertexDeclaration(layouts[i], &system->decls[i]))) return false;
  return SUCCEEDED(device->CreateVertexDeclaration(layout2D, &system->decl2D));
}

// Null entries are skipped, so a partly filled set can be released. The pointers are not cleared
// afterwards, so they must not be used or released again.
void ReleaseDeclarations(D3DSystem* system) {
  for (IDirect3DVertexDeclaration9* declaration : system->decls)
    if (declaration) declaration->Release();
  if (system->decl2D) system->decl2D->Release();
}

void UseDeclaration(IDirect3DDevice9* device, IDirect3DVertexDeclaration9* declaration) {
  device->SetVertexDeclaration(declaration);
}

void SetTextureFilters(IDirect3DDevice9* device, D3DTEXTUREFILTERTYPE minMag,
                       D3DTEXTUREFILTERTYPE mip) {
  device->SetSamplerState(0, D3DSAMP_MINFILTER, minMag);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, minMag);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, mip);
}

void SetTextureAddress(IDirect3DDevice9* device, D3DTEXTUREADDRESS mode) {
  device->SetSamplerState(0, D3DSAMP_ADDRESSU, mode);
  device->SetSamplerState(0, D3DSAMP_ADDRESSV, mode);
}

// Interval one makes a present wait for the vertical retrace.
void SetPresentationInterval(D3DPRESENT_PARAMETERS& params) {
  params.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
}

// Reset fails while resources of the default pool are still held, so those must be released first;
// managed ones survive it. Only after a successful reset is the device's own swap chain 0 fetched,
// and GetSwapChain adds a reference that the record then has to release.
bool ResetFullScreen(D3DSystem* system, D3DDisplay* record) {
  return SUCCEEDED(system->d3dDevice->Reset(&system->presentParams)) &&
         SUCCEEDED(system->d3dDevice->GetSwapChain(0, &record->swapChain));
}

// The sample type must match that of the render target used with this buffer. TRUE asks for
// discarding, so the depth contents cannot be relied on once another depth surface has been set.
HRESULT CreateDepthBuffer(IDirect3DDevice9* device, int width, int height,
                          D3DMULTISAMPLE_TYPE samples, IDirect3DSurface9** buffer) {
  return device->CreateDepthStencilSurface(UINT(width), UINT(height), D3DFMT_D16, samples, 0, TRUE,
                                           buffer, nullptr);
}

// If the depth surface is refused, the old render target stays bound and the first error is
// returned. A successful SetRenderTarget also resets the viewport to the whole target, so a
// smaller viewport has to be set after this call.
HRESULT SetRenderTargets(IDirect3DDevice9* device, IDirect3DSurface9* back,
                         IDirect3DSurface9* depth) {
  const HRESULT result = device->SetDepthStencilSurface(depth);
  return FAILED(result) ? result : device->SetRenderTarget(0, back);
}

// The same rectangle serves as source and destination, so the updated part lands where it was
// drawn, unscaled. A null rectangle presents the whole buffer.
HRESULT PresentFrame(D3DSystem*, D3DDisplay* record, const RECT* rect) {
  return record->swapChain->Present(rect, rect, nullptr, nullptr, 0);
}

// Passing 0 for levels asks for the full mipmap chain down to 1 by 1.
HRESULT CreateTextureOf(IDirect3DDevice9* device, UINT width, UINT height, UINT levels,
                        IDirect3DTexture9** texture) {
  return device->CreateTexture(width, height, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture,
                               nullptr);
}

HRESULT CreateVertexBufferOf(IDirect3DDevice9* device, UINT bytes, DWORD usage,
                             IDirect3DVertexBuffer9** buffer) {
  return device->CreateVertexBuffer(bytes, usage, 0, D3DPOOL_MANAGED, buffer, nullptr);
}

HRESULT CreateIndexBufferOf(IDirect3DDevice9* device, UINT bytes, D3DFORMAT format,
                            IDirect3DIndexBuffer9** buffer) {
  return device->CreateIndexBuffer(bytes, 0, format, D3DPOOL_MANAGED, buffer, nullptr);
}

void BindStream(IDirect3DDevice9* device, UINT stream, IDirect3DVertexBuffer9* buffer,
                UINT stride) {
  device->SetStreamSource(stream, buffer, 0, stride);
}

void BindIndices(IDirect3DDevice9* device, IDirect3DIndexBuffer9* buffer) {
  device->SetIndices(buffer);
}

// The count is in primitives but start is in indices: 12 triangles of a triangle list read 36
// indices from start on. With base and minimum at 0, the indices must lie in 0 to nVertices - 1.
void DrawIndexed(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, UINT nVertices, UINT start,
                 UINT count) {
  device->DrawIndexedPrimitive(type, 0, 0, nVertices, start, count);
}

#include "gfx/drivers/direct3D9.inl"

}  // namespace

}  // namespace ovrin::gfx::drivers

void RegisterModule_direct3D9(ovrin::com::Module* module) {
  using namespace ovrin::gfx::drivers;
  RegisterDriver(module, {"ovrin::gfx::drivers::Direct3D9DisplayDriver",
                          "Direct3D",
                          {"direct3D9_ovc}ovrin::gfx::drivers::D3DSystem",
                           "direct3D9_ovc}ovrin::gfx::drivers::D3DDisplay",
                           "direct3D9_ovc}ovrin::gfx::drivers::D3DSurface",
                           "direct3D9_ovc}ovrin::gfx::drivers::D3DMesh",
                           "direct3D9_ovc}ovrin::gfx::drivers::D3DIndices"},
                          "direct3D9_ovc}ovrin::gfx::drivers::Vertex"});
}

void UnregisterModule_direct3D9(ovrin::com::Module* module) {
  ovrin::gfx::drivers::UnregisterDriver(module);
}
