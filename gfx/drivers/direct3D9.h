// The display driver "Direct3D": 2D and 3D through one Direct3D 9 device per
// display system and one swap chain per display. d3d9.dll is loaded when a
// display system is created, so the program starts where there is none and
// only the display system fails.
//
// 2D primitives go to the device as user-pointer vertex lists of `Vertex`,
// bitmaps this driver owns are managed textures (`picture` holds the
// texture, never pixels), text comes from the software driver's font engine
// through this driver's Blit, and mesh arrays are copied into managed vertex
// and index buffers. The world matrix has a stack of its own in double
// precision; the view matrix is folded into it, so the device's view
// transform stays the identity.
#pragma once

// Before windows.h, whose macros would rename three of its functions.
#include "sys/System.h"

#include <windows.h>

#include <d3d9.h>

#include "com/instance.h"
#include "com/ovrin.h"
#include "gfx/Color.h"
#include "gfx/Display.h"
#include "gfx/forward.h"
#include "gfx3D/Matrix.h"
#include "sys/units.h"

namespace ovrin::gfx::drivers {

// One per display system, in its driverData.
struct D3DSystem {
  HMODULE d3dDll;
  IDirect3D9* direct3D;
  IDirect3DDevice9* d3dDevice;
  IDirect3D9*(WINAPI* direct3DCreate)(UINT);
  unsigned usage;  // of vertex buffers: D3DUSAGE_SOFTWAREPROCESSING on a software device
  D3DPRESENT_PARAMETERS presentParams;  // of the device and of full-screen resets
  // Mesh layouts by (normals ? 1 : 0) + (texture coordinates ? 2 : 0).
  IDirect3DVertexDeclaration9* decls[4];
  IDirect3DVertexDeclaration9* decl2D;  // the layout of Vertex
  bool32 ready;  // a display's swap chain, back buffer and depth buffer exist
  HWND hiddenWindow;  // the device window when not full screen
  D3DFORMAT desktopFormat;
  bool32 inScene;
};

// The 2D vertex; 2D drawing uses z = 1.
struct Vertex {
  float x, y, z;
  ColorAlpha color;
  float u, v;
};

static_assert(sizeof(Vertex) == 24, "Vertex is the 24 bytes of the 2D declaration");

constexpr int matrixStackDepth = 32;
constexpr int d3dLights = 8;

// One per display, in its driverData.
struct D3DDisplay {
  sys::Box updateBox;  // what the surfaces handed out since the last Update cover
  IDirect3DSwapChain9* swapChain;
  gfx3D::Matrix matrixStack[matrixStackDepth];
  gfx3D::Matrix* currentMatrix;
  float projection2D[16];
  D3DLIGHT9 lights[d3dLights];  // Type 0: disabled
  D3DLIGHT9 backLights[d3dLights];  // reversed, for back faces of double-sided materials
  D3DPRESENT_PARAMETERS presentParams;
  IDirect3DSurface9* backBuffer;
  IDirect3DSurface9* depthStencil;
  int refusedPushes;  // pushes beyond the stack, which their pops undo
};

// One per surface, in its driverData.
struct D3DSurface {
  Font* font;  // first, where the software driver's TextFont stores it
  bool32 opaque;
  bool32 writingText;  // Blit modulates glyphs with the foreground
  ColorAlpha background;
};

// A mesh's buffers, in its driverData; the arrays stay in the mesh.
struct D3DMesh {
  IDirect3DVertexBuffer9* vertices;
  IDirect3DVertexBuffer9* normals;
  IDirect3DVertexBuffer9* texCoords;
  IDirect3DVertexBuffer9* texCoords2;  // never made, only released
};

// The handle AllocateIndices gives out.
struct D3DIndices {
  void* indices;  // 16-bit or 32-bit entries in system memory
  IDirect3DIndexBuffer9* buffer;
  int nIndices;
};

extern com::Class* class_Direct3D9DisplayDriver;

}  // namespace ovrin::gfx::drivers

