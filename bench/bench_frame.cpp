// One frame of the demonstration's scene, drawn through the runtime's 3D
// drawing walk and the OpenGL driver, against a minimal program of plain
// OpenGL calls doing the same work: 125 lit spheres of 25 x 25 in a 5 x 5 x 5
// grid, two lights, a 400 x 400 per-pixel-alpha window drawn into a pixel
// buffer, read back into a DIB section and given to UpdateLayeredWindow.
// Both draw the same meshes from vertex buffers with the same matrices and
// materials; the two alternate in rounds, and the medians are compared.
#include "gfx/drivers/OpenGLDisplayDriver.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/wglext.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/frame_scene.h"
#include "bench/support.h"
#include "com/instance.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/Object.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gfx;
using gfx3D::Object;
using ovrin::bench::Median;
using ovrin::bench::Seconds;

namespace {

// The windows, the pixel buffer, the DIB section, the viewport and the count of covered pixels all
// take their size from this value.
constexpr int side = 400;
constexpr int framesPerRound = 20;
constexpr int rounds = 7;

// "static" is a class Windows already provides, so none has to be registered. A layered window
// shows nothing until UpdateLayeredWindow gives it content. The two programs pass x = 0 and x =
// 400, so their windows stand side by side.
HWND LayeredWindow(int x) {
  return CreateWindowExA(WS_EX_LAYERED | WS_EX_TOPMOST, "static", nullptr, WS_POPUP | WS_VISIBLE,
                         x, 0, side, side, nullptr, nullptr, nullptr, nullptr);
}

// ---- The scene, through the runtime ----

struct RuntimeScene : bench::FrameScene {
  DisplaySystem* system = nullptr;
  Display* display = nullptr;
  HWND window = nullptr;

  // The plain program copies its meshes and matrices from what Build makes here, so this has to
  // succeed first. After a failure the members keep whatever was created.
  bool Open() {
    window = LayeredWindow(0);
    system = static_cast<DisplaySystem*>(oInstance_New(class_DisplaySystem));
    oInstance_IncRef(system);
    display = static_cast<Display*>(oInstance_New(class_Display));
    oInstance_IncRef(display);
    display->SetAlphaBlend(true);
    if (!system->Create("OpenGL", nullptr, false) || !display->Create(system, window) ||
        !display->Resize(side, side))
      return false;
    display->Position(0, 0);
    return Build(system, side);
  }

  // Drawing and presenting both happen between Lock and Unlock. PlainScene has a method of the
  // same name, so TimeRound can drive either program.
  void Frame() {
    display->Lock(true);
    Draw(display);
    display->Update(nullptr);
    display->Unlock();
  }

  // The scene goes first, then the display, then the system it was created on, and the window
  // last. The null tests allow for an object that was never made.
  void Close() {
    FrameScene::Close();
    if (display) oInstance_DecRef(display);
    if (system) oInstance_DecRef(system);
    DestroyWindow(window);
  }
};

// ---- The same frame in plain OpenGL ----

// A range of consecutive vertices (buffer 0) or an index buffer.
struct Group {
  GLenum mode;
  GLuint buffer;
  GLint first;
  // Counts vertices when buffer is 0 and indices otherwise.
  GLsizei count;
};

struct Sphere {
  // Column by column, as OpenGL takes it, with the position in elements 12 to 14.
  double matrix[16];
  float diffuse[4];
};

struct PlainScene {
  PFNGLGENBUFFERSARBPROC genBuffers = nullptr;
  PFNGLBINDBUFFERARBPROC bindBuffer = nullptr;
  PFNGLBUFFERDATAARBPROC bufferData = nullptr;
  HWND window = nullptr, hidden = nullptr;
  HDC hiddenDC = nullptr, bufferDC = nullptr, memoryDC = nullptr;
  HGLRC context = nullptr;
  void* bits = nullptr;
  GLuint vertices = 0, normals = 0;
  std::vector<Group> groups;
  std::vector<Sphere> spheres;
  // The six arguments of glFrustum in order: left, right, bottom, top, near, far.
  double projection[6];
  double view[16];
  float lightPosition[4] = {0, 0, 0, 1};  // relative to the eye, as objects are placed
  double eye[3];

  template <typename T>
  T Entry(const char* name) {
    // wglGetProcAddress needs a current context and returns null for a function the driver lacks.
    return reinterpret_cast<T>(wglGetProcAddress(name));
  }

  // Choosing a pixel buffer's format takes extension functions that can only be looked up while a
  // context is current. A hidden window therefore carries a first, temporary context, which is
  // dropped once the pixel buffer has its own. On success the new context is left current.
  bool Open(const RuntimeScene& peer) {
    hidden =
        CreateWindowExA(0, "static", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    hiddenDC = GetDC(hidden);
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.cColorBits = 32;
    pfd.cDepthBits = 24;
    SetPixelFormat(hiddenDC, ChoosePixelFormat(hiddenDC, &pfd), &pfd);
    HGLRC first = wglCreateContext(hiddenDC);
    wglMakeCurrent(hiddenDC, first);
    auto choose = Entry<PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
    auto createBuffer = Entry<PFNWGLCREATEPBUFFERARBPROC>("wglCreatePbufferARB");
    auto bufferDCOf = Entry<PFNWGLGETPBUFFERDCARBPROC>("wglGetPbufferDCARB");
    genBuffers = Entry<PFNGLGENBUFFERSARBPROC>("glGenBuffersARB");
    bindBuffer = Entry<PFNGLBINDBUFFERARBPROC>("glBindBufferARB");
    bufferData = Entry<PFNGLBUFFERDATAARBPROC>("glBufferDataARB");
    // Name and value pairs, ended by a zero. The 8 alpha bits carry the window's transparency, and
    // 4 samples per pixel smooth the edges of the spheres.
    const int attribs[] = {WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1,
                           WGL_COLOR_BITS_ARB, 24, WGL_ALPHA_BITS_ARB, 8, WGL_DEPTH_BITS_ARB, 16,
                           WGL_DOUBLE_BUFFER_ARB, 1, WGL_SAMPLE_BUFFERS_ARB, 1,
                           WGL_SAMPLES_ARB, 4, 0, 0};
    const float noFloats[2] = {0, 0};
    int format = 0;
    UINT found = 0;
    // At most one format is asked for; a count of 0 means that none meets the list.
    if (!choose || !createBuffer || !genBuffers ||
        !choose(hiddenDC, attribs, noFloats, 1, &format, &found) || !found)
      return false;
    const int noAttribs[2] = {0, 0};
    bufferDC = bufferDCOf(createBuffer(hiddenDC, format, side, side, noAttribs));
    context = wglCreateContext(bufferDC);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(first);
    if (!context || !wglMakeCurrent(bufferDC, context)) return false;
    window = LayeredWindow(side);
    // The order is fixed: the bitmap needs the window, CopyScene uploads into the current context,
    // and SetUpState loads the projection that CopyScene worked out.
    MakeMemoryBitmap();
    CopyScene(peer);
    SetUpState(peer);
    return true;
  }

  void MakeMemoryBitmap() {
    HDC windowDC = GetDC(window);
    memoryDC = CreateCompatibleDC(windowDC);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = side;
    // A positive height makes the rows run from the bottom up, the order in which glReadPixels
    // delivers them, so the picture needs no flipping.
    info.bmiHeader.biHeight = side;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The bitmap stays selected in memoryDC, so what Frame writes through bits is what
    // UpdateLayeredWindow shows.
    SelectObject(memoryDC, CreateDIBSection(windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    ReleaseDC(window, windowDC);
  }

  // OpenGL never hands out 0 as a buffer name, which leaves 0 free to mean "no index buffer" in a
  // Group.
  GLuint Upload(GLenum target, const void* data, size_t bytes) {
    GLuint name = 0;
    genBuffers(1, &name);
    bindBuffer(target, name);
    bufferData(target, GLsizeiptrARB(bytes), data, GL_STATIC_DRAW_ARB);
    bindBuffer(target, 0);
    return name;
  }

  // The peer's sphere mesh, world matrices, materials and projection.
  void CopyScene(const RuntimeScene& peer) {
    const gfx3D::Mesh& mesh = *peer.model->mesh;
    // Twelve bytes are three floats, matching the 3 x GL_FLOAT layout with no gaps that Frame
    // declares.
    vertices = Upload(GL_ARRAY_BUFFER_ARB, mesh.vertices, size_t(mesh.nVertices) * 12);
    normals = Upload(GL_ARRAY_BUFFER_ARB, mesh.normals, size_t(mesh.nVertices) * 12);
    // Indexed by the runtime's primitiveType, so the order must follow that type's values, and a
    // new value needs an entry here.
    const GLenum modes[] = {GL_POINTS, GL_LINES, GL_TRIANGLES, GL_TRIANGLE_STRIP,
                            GL_TRIANGLE_FAN, GL_QUADS, GL_QUAD_STRIP, GL_LINE_STRIP};
    for (auto* group = static_cast<gfx3D::PrimitiveGroup*>(mesh.groups.first); group;
         group = group->next) {
      const GLenum mode = modes[group->type.primitiveType];
      // A range of consecutive vertices is drawn straight from the vertex buffer. Other groups
      // upload their indices at 2 bytes each, which is why Frame draws them as GL_UNSIGNED_SHORT.
      if (group->type.vertexRange)
        groups.push_back({mode, 0, group->first, group->nVertices});
      else
        groups.push_back({mode,
                          Upload(GL_ELEMENT_ARRAY_BUFFER_ARB, group->indices,
                                 size_t(group->nIndices) * 2),
                          0, group->nIndices});
    }
    // Each direct child of the scene becomes a sphere and must have a material. The one mesh taken
    // above is drawn for all of them.
    for (Object* child = peer.scene->FirstChild(); child; child = child->next) {
      Sphere sphere;
      memcpy(sphere.matrix, child->matrix.array, sizeof sphere.matrix);
      const ColorRGB& colour = child->material->diffuse;
      sphere.diffuse[0] = colour.r;
      sphere.diffuse[1] = colour.g;
      sphere.diffuse[2] = colour.b;
      sphere.diffuse[3] = 1;
      spheres.push_back(sphere);
    }
    const gfx3D::Camera& camera = *peer.camera;
    const double zMin = camera.zMin, origin = side / 2;
    // Pixel edges are scaled from the focal length to the near plane. With zMin 1 and focalX 400,
    // column 0 gives (0 - 200) / 400 = -0.5 and column 399 gives 0.4975.
    projection[0] = zMin * (0 - origin) / camera.focalX;
    projection[1] = zMin * (side - 1 - origin) / camera.focalX;
    // Bottom comes from row 399 and top from row 0, as rows count downwards. With zMin 1 and a
    // focalY of -400 they are -0.4975 and 0.5.
    projection[2] = zMin * (side - 1 - origin) / camera.focalY;
    projection[3] = zMin * (0 - origin) / camera.focalY;
    projection[4] = zMin;
    projection[5] = camera.zMax;
    memcpy(view, camera.viewMatrix.array, sizeof view);
    eye[0] = camera.cPosition.x;
    eye[1] = camera.cPosition.y;
    eye[2] = camera.cPosition.z;
  }

  // Runs once. A context keeps its state while it is not current, so Frame need not set any of
  // this again.
  void SetUpState(const RuntimeScene& peer) {
    glViewport(0, 0, side, side);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(projection[0], projection[1], projection[2], projection[3], projection[4],
              projection[5]);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    // Normals are brought back to unit length after the matrices, so a scaled matrix does not
    // change the brightness.
    glEnable(GL_NORMALIZE);
    glEnable(GL_CULL_FACE);
    glEnable(GL_MULTISAMPLE);
    glShadeModel(GL_SMOOTH);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    const float grey[4] = {50 / 255.f, 50 / 255.f, 50 / 255.f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, grey);
    // OpenGL starts light 0 with white diffuse and specular and light 1 with black ones, so both
    // colours are set for both lights.
    const float half[4] = {0.5f, 0.5f, 0.5f, 1}, full[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, half);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, full);
    glLightfv(GL_LIGHT1, GL_SPECULAR, full);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    // The field called direction serves as a position here: the eye is subtracted from it, and the
    // fourth component stays 1, which makes light 1 a point light.
    const gfx3D::Vector3D& at = peer.lightObject->light.direction;
    // Within this function the name hides the member array eye.
    const gfx3D::Vector3D& eye = peer.camera->position;
    lightPosition[0] = float(at.x - eye.x);
    lightPosition[1] = float(at.y - eye.y);
    lightPosition[2] = float(at.z - eye.z);
  }

  // The context must already be current; TimePlainRound sees to that.
  void Frame() {
    // Alpha 0 leaves the background transparent in the window and keeps it out of the count in
    // Covered.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    // OpenGL looks along negative z. The flip turns a depth of 10 in front of the camera into -10,
    // which lies ahead of the eye.
    glScalef(1, 1, -1);
    glMultMatrixd(view);
    const float towardsScene[4] = {0, 0, -1, 0};
    // OpenGL transforms a light's position by the matrix current at this call, so both lights are
    // placed after the view and before any sphere's matrix. A fourth component of 0 makes light 0
    // directional.
    glLightfv(GL_LIGHT0, GL_POSITION, towardsScene);
    glLightfv(GL_LIGHT1, GL_POSITION, lightPosition);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    // glVertexPointer and glNormalPointer remember the buffer bound when they are called, so each
    // follows its own bind. The null pointer is offset 0 in that buffer.
    bindBuffer(GL_ARRAY_BUFFER_ARB, vertices);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    bindBuffer(GL_ARRAY_BUFFER_ARB, normals);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    const float white[4] = {1, 1, 1, 0};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 32);
    for (const Sphere& sphere : spheres) {
      glPushMatrix();
      // The position is taken relative to the eye in doubles: a sphere at 100 with the eye at 90
      // is moved by 10.
      glTranslated(sphere.matrix[12] - eye[0], sphere.matrix[13] - eye[1],
                   sphere.matrix[14] - eye[2]);
      double rotation[16];
      memcpy(rotation, sphere.matrix, sizeof rotation);
      // The translation has just been applied, and leaving it in the matrix would move the sphere
      // twice.
      rotation[12] = rotation[13] = rotation[14] = 0;
      glMultMatrixd(rotation);
      glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, sphere.diffuse);
      glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, sphere.diffuse);
      for (const Group& group : groups) {
        if (!group.buffer) {
          glDrawArrays(group.mode, group.first, group.count);
          continue;
        }
        bindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, group.buffer);
        glDrawElements(group.mode, group.count, GL_UNSIGNED_SHORT, nullptr);
      }
      // Brings back the view matrix, so that the next sphere does not build on this one.
      glPopMatrix();
    }
    bindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    bindBuffer(GL_ARRAY_BUFFER_ARB, 0);
    glFlush();
    glFinish();
    glPixelStorei(GL_PACK_ROW_LENGTH, side);
    // BGRA bytes are the layout of a 32-bit DIB; read as a uint, alpha is the top byte.
    glReadPixels(0, 0, side, side, GL_BGRA, GL_UNSIGNED_BYTE, bits);
    HDC screen = GetDC(nullptr);
    POINT destination = {side, 0}, source = {0, 0};
    SIZE size = {side, side};
    // Besides the constant 255, each pixel's own alpha counts, and colours must already be
    // multiplied by it. Averaging samples over a background of zeros does that: a pixel with two
    // of its four samples covered has both colour and alpha halved.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(window, screen, &destination, &size, memoryDC, &source, 0, &blend,
                        ULW_ALPHA);
    ReleaseDC(nullptr, screen);
  }
};

// Returns the mean seconds of one frame, so frames must be above 0.
template <typename Scene>
double TimeRound(Scene& scene, int frames) {
  LARGE_INTEGER start, stop;
  QueryPerformanceCounter(&start);
  for (int frame = 0; frame < frames; frame++) scene.Frame();
  QueryPerformanceCounter(&stop);
  return Seconds(start, stop) / frames;
}

// The plain program keeps its context current only while it draws, as the
// driver's locks do for the runtime.
double TimePlainRound(PlainScene& plain, int frames) {
  // The context is switched outside TimeRound's timer, so the switch is not part of the figure.
  wglMakeCurrent(plain.bufferDC, plain.context);
  const double time = TimeRound(plain, frames);
  wglMakeCurrent(nullptr, nullptr);
  return time;
}

// Pixels whose alpha is not 0: what each program shows of the scene.
int Covered(const void* bits) {
  const auto* pixels = static_cast<const uint*>(bits);
  int count = 0;
  // The shift binds tighter than the comparison, so each pixel adds 0 or 1: 0x01000000 counts and
  // 0x00FFFFFF does not.
  for (int i = 0; i < side * side; i++) count += pixels[i] >> 24 != 0;
  return count;
}

}  // namespace

int main() {
  Application* app = __ovrin_COM_Initialize(true, 0, nullptr);
  oModule_LoadStatic(app, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin);
  demo::RegisterLumidots(app);
  RuntimeScene runtime;
  PlainScene plain;
  bench::Require(runtime.Open(), "the runtime's OpenGL display could not be opened");
  bench::Require(plain.Open(runtime), "the plain OpenGL program could not be opened");
  // Opening leaves the plain context current; it is let go before the runtime draws.
  wglMakeCurrent(nullptr, nullptr);
  std::vector<double> runtimeTimes, plainTimes;
  // One untimed frame each, so that first-use costs stay out of the medians.
  TimeRound(runtime, 1);
  TimePlainRound(plain, 1);
  for (int round = 0; round < rounds; round++) {
    runtimeTimes.push_back(TimeRound(runtime, framesPerRound));
    plainTimes.push_back(TimePlainRound(plain, framesPerRound));
  }
  const double runtimeFrame = Median(runtimeTimes), plainFrame = Median(plainTimes);
  // The cast holds only because this display was created on "OpenGL". The picture is read before
  // Close releases the display.
  const auto* presented = static_cast<drivers::OGLDisplay*>(runtime.display->driverData)->picture;
  const int runtimeCovered = Covered(presented), plainCovered = Covered(plain.bits);
  // Each program must have drawn something; the two counts are printed but need not be equal.
  bench::Require(runtimeCovered > 0 && plainCovered > 0,
                 "the spheres covered %d pixels through the runtime and %d in plain OpenGL",
                 runtimeCovered, plainCovered);
  bench::RequireTime(runtimeFrame, "the runtime's frame");
  bench::RequireTime(plainFrame, "the plain OpenGL frame");
  printf("bench_frame: 125 spheres of 25x25, two lights, %dx%d per-pixel alpha, read back\n", side,
         side);
  printf("  runtime drawing walk + OpenGL driver: %8.3f ms per frame (%d pixels covered)\n",
         runtimeFrame * 1000, runtimeCovered);
  printf("  plain OpenGL, same meshes and work:   %8.3f ms per frame (%d pixels covered)\n",
         plainFrame * 1000, plainCovered);
  printf("  ratio runtime / plain: %.3f (target 1.25 or less)\n", runtimeFrame / plainFrame);
  runtime.Close();
  oInstance_DecRef(app);
  return 0;
}
