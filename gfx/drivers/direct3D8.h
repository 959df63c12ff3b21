// The display driver "Direct3D8": the Direct3D driver's 2D and 3D, operation
// for operation, on the Direct3D 8 interfaces loaded from d3d8.dll. Its
// layouts are vertex-shader handles made from declaration tokens, its
// texture filters and addressing are texture-stage states, and a full-screen
// display presents through the device, as Direct3D 8 has no swap chain for it.
#pragma once

// Before windows.h, whose macros would rename three of its functions.
#include "sys/System.h"

#include <windows.h>

#include <d3d8.h>

#include "com/instance.h"
#include "com/ovrin.h"
#include "gfx/Color.h"
#include "gfx/Display.h"
#include "gfx/forward.h"
#include "gfx3D/Matrix.h"
#include "sys/units.h"

namespace ovrin::gfx::drivers {

// One per display system, in its driverData.
struct D3D8System {
  HMODULE d3dDll;
  IDirect3D8* direct3D;
  IDirect3DDevice8* d3dDevice;
  IDirect3D8*(WINAPI* direct3DCreate)(UINT);
  unsigned usage;  // of vertex buffers: D3DUSAGE_SOFTWAREPROCESSING on a software device
  D3DPRESENT_PARAMETERS presentParams;  // of the device and of full-screen resets
  // Mesh layouts by (normals ? 1 : 0) + (texture coordinates ? 2 : 0); 0 is none.
  DWORD decls[4];
  DWORD decl2D;  // the layout of D3D8Vertex
  bool32 ready;  // a display's back buffer and depth buffer exist
  HWND hiddenWindow;  // the device window when not full screen
  D3DFORMAT desktopFormat;
  bool32 inScene;
};

// The 2D vertex; 2D drawing uses z = 1.
struct D3D8Vertex {
  float x, y, z;
  ColorAlpha color;
  float u, v;
};

static_assert(sizeof(D3D8Vertex) == 24, "D3D8Vertex is the 24 bytes of the 2D declaration");

constexpr int d3d8MatrixStackDepth = 32;
constexpr int d3d8Lights = 8;

// One per display, in its driverData.
struct D3D8Display {
  sys::Box updateBox;  // what the surfaces handed out since the last Update cover
  IDirect3DSwapChain8* swapChain;  // null on a full-screen display
  gfx3D::Matrix matrixStack[d3d8MatrixStackDepth];
  gfx3D::Matrix* currentMatrix;
  float projection2D[16];
  D3DLIGHT8 lights[d3d8Lights];  // Type 0: disabled
  D3DLIGHT8 backLights[d3d8Lights];  // reversed, for back faces of double-sided materials
  D3DPRESENT_PARAMETERS presentParams;
  IDirect3DSurface8* backBuffer;
  IDirect3DSurface8* depthStencil;
  int refusedPushes;  // pushes beyond the stack, which their pops undo
};

// One per surface, in its driverData.
struct D3D8Surface {
  Font* font;  // first, where the software driver's TextFont stores it
  bool32 opaque;
  bool32 writingText;  // Blit modulates glyphs with the foreground
  ColorAlpha background;
};

// A mesh's buffers, in its driverData; the arrays stay in the mesh.
struct D3D8Mesh {
  IDirect3DVertexBuffer8* vertices;
  IDirect3DVertexBuffer8* normals;
  IDirect3DVertexBuffer8* texCoords;
  IDirect3DVertexBuffer8* texCoords2;  // never made, only released
};

// The handle AllocateIndices gives out.
struct D3D8Indices {
  void* indices;  // 16-bit or 32-bit entries in system memory
  IDirect3DIndexBuffer8* buffer;
  int nIndices;
};

extern com::Class* class_Direct3D8DisplayDriver;

}  // namespace ovrin::gfx::drivers

