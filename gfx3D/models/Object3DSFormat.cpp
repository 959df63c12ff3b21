#include "gfx3D/models/Object3DSFormat.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "com/instance.h"
#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/DisplaySystem.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/Object.h"
#include "gfx3D/Plane.h"
#include "sys/File.h"
#include "sys/String.h"

using namespace ovrin::com;

namespace ovrin::gfx3D::models {

namespace {

constexpr double degreesToRadians = 3.141592653589793 / 180;
constexpr uint chunkHeaderSize = 6;
constexpr int maxStringBytes = 1024;
// 16-bit indices reach vertex 65535 and no further.
constexpr int maxMeshVertices = 65536;

// ---- Chunk walking ----

struct FaceRecord {
  uint16 indices[3];      // after the smoothing split
  uint16 origIndices[3];  // as stored in the file
  uint smoothing;
  byte done;  // one of the FaceState values
};

enum FaceState : byte { facePending = 0, facePlaced = 1, faceRefused = 2 };

struct ChunkState {
  sys::File* file;
  gfx::DisplaySystem* displaySystem;
  Object* rootObject;
  uint16 chunkId;
  uint pos;  // the next thing to read inside the chunk
  uint end;  // just past the chunk
  uint limit;  // how far the chunk's sub-chunks may reach
  ChunkState* parent;
  int nFaces;
  FaceRecord* faces;
  const char* folder;  // the model file's directory
};

using ChunkHandler = bool (*)(ChunkState& state, void* data);

bool Fits(const ChunkState& state, uint bytes) {
  return state.pos <= state.end && state.end - state.pos >= bytes;
}

// Reads from the chunk's current position; false, with out zeroed, for
// anything the chunk does not hold.
bool ReadBytes(ChunkState& state, void* out, uint bytes) {
  if (!Fits(state, bytes) || !state.file->Seek(static_cast<int>(state.pos), sys::start) ||
      state.file->Read(out, 1, bytes) != static_cast<int>(bytes)) {
    memset(out, 0, bytes);
    return false;
  }
  state.pos += bytes;
  return true;
}

template <typename T>
T Read(ChunkState& state) {
  T value;
  ReadBytes(state, &value, sizeof value);
  return value;
}

// A file vector turned into the engine's axes.
Vector3Df Converted(const Vector3Df& v) { return {v.x, -v.z, v.y}; }

Vector3D Widened(const Vector3Df& v) { return {v.x, v.y, v.z}; }

Vector3Df ReadVector(ChunkState& state) { return Read<Vector3Df>(state); }

// A zero-terminated string of at most 1024 bytes, cut to 1023; the chunk's
// position moves past what was consumed.
char* ReadString(ChunkState& state) {
  char buffer[maxStringBytes];
  const uint available = state.end > state.pos ? state.end - state.pos : 0;
  const uint wanted = available < maxStringBytes ? available : maxStringBytes;
  const uint start = state.pos;
  if (!ReadBytes(state, buffer, wanted)) return nullptr;
  uint length = 0;
  while (length < wanted && buffer[length]) length++;
  state.pos = start + (length < wanted ? length + 1 : wanted);
  if (length == maxStringBytes) length = maxStringBytes - 1;
  auto* text = static_cast<char*>(oSystem_New(length + 1));
  if (!text) return nullptr;
  memcpy(text, buffer, length);
  text[length] = 0;
  return text;
}

// Every sub-chunk from the state's position to its end. A chunk shorter
// than its header or longer than what encloses it ends the walk there.
bool ReadChunks(ChunkHandler handler, ChunkState& state, void* data) {
  while (state.pos < state.end) {
    if (state.limit < state.pos || state.limit - state.pos < chunkHeaderSize) return true;
    ChunkState sub = state;
    sub.parent = &state;
    sub.end = state.limit;
    sub.chunkId = Read<uint16>(sub);
    const uint length = Read<uint>(sub);
    if (length < chunkHeaderSize || length > state.limit - state.pos) return true;
    sub.end = sub.limit = state.pos + length;
    sub.pos = state.pos + chunkHeaderSize;
    if (!handler(sub, data)) return false;
    state.pos = sub.end;
  }
  return true;
}

bool ReadColor(ChunkState& state, void* data) {
  auto* color = static_cast<gfx::ColorRGB*>(data);
  switch (state.chunkId) {
    case 0x0010:
    case 0x0013: {
      Vector3Df rgb;
      if (ReadBytes(state, &rgb, sizeof rgb)) *color = {rgb.x, rgb.y, rgb.z};
      break;
    }
    case 0x0011:
    case 0x0012: {
      byte rgb[3];
      if (ReadBytes(state, rgb, 3)) *color = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
      break;
    }
    default:
      break;
  }
  return true;
}

bool ReadPercent(ChunkState& state, void* data) {
  if (state.chunkId == 0x0030) *static_cast<int*>(data) = Read<uint16>(state);
  return true;
}

int PercentOf(ChunkState& state) {
  int percent = 0;
  ReadChunks(ReadPercent, state, &percent);
  return percent;
}

// ---- Objects ----

Object* NewChild(Object* root, const char* name) {
  Object* child = NewObject();
  if (child) root->AddName(child, name);
  return child;
}

Object* FindOrCreate(Object* root, const char* name) {
  if (Object* found = root->Find(name)) return found;
  return NewChild(root, name);
}

char* Joined(const char* name, const char* suffix) {
  const size_t length = strlen(name ? name : "") + strlen(suffix) + 1;
  auto* joined = static_cast<char*>(oSystem_New(static_cast<uint>(length)));
  if (joined) snprintf(joined, length, "%s%s", name ? name : "", suffix);
  return joined;
}

Object* NewTarget(Object* root, const char* name) {
  char* targetName = Joined(name, ".target");
  Object* target = targetName ? NewChild(root, targetName) : nullptr;
  oSystem_Delete(targetName);
  return target;
}

void AddFlags(Object* object, void (*change)(ObjectFlags&)) {
  ObjectFlags flags = object->flags;
  change(flags);
  object->SetFlags(flags);
}

// ---- Triangle meshes ----

struct MeshReading {
  Object* object;
  Mesh* mesh;
  gfx::DisplaySystem* displaySystem;
  Vector3Df* fileVertices;  // as numbered in the file
  int nFileVertices;
  Pointf* fileTexCoords;
  bool faced;  // the vertices went into the driver's arrays
};

MeshFeatures Features(bool normals, bool texCoords) {
  MeshFeatures features{};
  features.vertices = 1;
  features.normals = normals;
  features.texCoords1 = texCoords;
  return features;
}

void ReadVertices(ChunkState& state, MeshReading& reading, bool& failed) {
  const int n = Read<uint16>(state);
  if (reading.faced || !Fits(state, n * sizeof(Vector3Df))) return;
  oSystem_Delete(reading.fileVertices);
  reading.nFileVertices = 0;
  reading.fileVertices = static_cast<Vector3Df*>(oSystem_New0(n * sizeof(Vector3Df)));
  if (n && !reading.fileVertices) {
    failed = true;
    return;
  }
  ReadBytes(state, reading.fileVertices, n * sizeof(Vector3Df));
  for (int i = 0; i < n; i++) reading.fileVertices[i] = Converted(reading.fileVertices[i]);
  reading.nFileVertices = n;
}

void ReadTexCoords(ChunkState& state, MeshReading& reading, bool& failed) {
  int n = Read<uint16>(state);
  if (reading.faced) return;
  oSystem_Delete(reading.fileTexCoords);
  reading.fileTexCoords =
      static_cast<Pointf*>(oSystem_New0(reading.nFileVertices * sizeof(Pointf)));
  if (reading.nFileVertices && !reading.fileTexCoords) {
    failed = true;
    return;
  }
  if (n > reading.nFileVertices) n = reading.nFileVertices;
  for (int i = 0; i < n && Fits(state, sizeof(Pointf)); i++) {
    const Pointf uv = Read<Pointf>(state);
    reading.fileTexCoords[i] = {uv.x, 1 - uv.y};
  }
}

bool Differs(double a, double b) { return std::fabs(a) > 1e-5 && ((a < 0) != (b < 0) || b == 0); }

// An axis whose sign disagrees with the cross product of the other two is
// mirrored: it is replaced by that product and the winding flips.
void CheckAxis(Vector3Df& axis, const Vector3Df& a, const Vector3Df& b, Object* object) {
  Vector3Df c;
  c.CrossProduct(a, b);
  if (Differs(c.x, axis.x) || Differs(c.y, axis.y) || Differs(c.z, axis.z)) {
    object->flags.flipWindings = !object->flags.flipWindings;
    axis = c;
  }
}

void ReadLocalFrame(ChunkState& state, MeshReading& reading) {
  if (!Fits(state, 4 * sizeof(Vector3Df))) return;
  Vector3Df a1 = ReadVector(state), a2 = ReadVector(state), a3 = ReadVector(state);
  const Vector3Df o = ReadVector(state);
  const double s1 = a1.GetLength(), s2 = a3.GetLength(), s3 = a2.GetLength();
  Object* object = reading.object;
  object->flags.flipWindings = 0;
  a1.Normalize(a1);
  a2.Normalize(a2);
  a3.Normalize(a3);
  CheckAxis(a1, a2, a3, object);
  CheckAxis(a2, a3, a1, object);
  CheckAxis(a3, a1, a2, object);

  Matrix m;
  m.Identity();
  const double rows[3][3] = {{a1.x, -a1.z, a1.y}, {-a3.x, a3.z, -a3.y}, {a2.x, -a2.z, a2.y}};
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) m.m[r][c] = rows[r][c];
  Matrix transposed, inverse;
  transposed.Transpose(m);
  inverse.Identity();
  inverse.Translate(-o.x, o.z, -o.y);
  inverse.Multiply(inverse, transposed);
  inverse.Scale(s1 ? 1 / s1 : 0, s2 ? 1 / s2 : 0, s3 ? 1 / s3 : 0);

  Transform placed = object->transform;
  placed.scaling = {static_cast<float>(s1), static_cast<float>(s2), static_cast<float>(s3)};
  placed.orientation.RotationMatrix(m);
  placed.position = {o.x, -o.z, o.y};
  object->SetTransform(placed);

  Vector3Df* v = reading.faced ? reading.mesh->vertices : reading.fileVertices;
  const int n = reading.faced ? reading.mesh->nVertices : reading.nFileVertices;
  for (int i = 0; v && i < n; i++) {
    v[i].MultMatrix(v[i], inverse);
    v[i].Subtract(v[i], object->pivot);
  }
}

bool ReadSmoothing(ChunkState& state, void*) {
  if (state.chunkId != 0x4150) return true;
  for (int f = 0; f < state.nFaces && Fits(state, 4); f++)
    state.faces[f].smoothing = Read<uint>(state);
  return true;
}

// The copies of one file vertex made for the smoothing groups that meet there.
struct SmoothingEntry {
  uint smoothing;
  int newIndex;
  int next;  // the vertex's next entry, -1 at the end
};

struct SmoothingSplit {
  SmoothingEntry* entries;
  int* head;  // first entry of each file vertex, -1 for none
  int* tail;
  int nEntries;
  int counter;  // next new vertex number

  int Assign(int v, uint s) {
    int match = -1;
    for (int e = head[v]; e >= 0; e = entries[e].next) {
      if (entries[e].smoothing == s) {
        match = e;
        break;
      }
      if (entries[e].smoothing & s) {
        entries[e].smoothing |= s;
        match = e;
      }
    }
    if (match >= 0 && s) return entries[match].newIndex;
    int number = v;
    if (head[v] >= 0) number = counter < maxMeshVertices ? counter++ : entries[head[v]].newIndex;
    if (match < 0) Append(v, s, number);
    return number;
  }

  void Append(int v, uint s, int number) {
    SmoothingEntry& entry = entries[nEntries];
    entry = {s, number, -1};
    if (head[v] < 0)
      head[v] = nEntries;
    else
      entries[tail[v]].next = nEntries;
    tail[v] = nEntries++;
  }
};

void ComputeFaceNormals(Mesh* mesh, FaceRecord* faces, int nFaces, const MeshReading& reading) {
  int* counts = static_cast<int*>(oSystem_New0(mesh->nVertices * sizeof(int)));
  if (!counts) return;
  Vector3Df* v = mesh->vertices;
  for (int f = 0; f < nFaces; f++) {
    FaceRecord& face = faces[f];
    if (face.done == faceRefused) continue;
    Plane plane;
    plane.FromPointsf(v[face.origIndices[2]], v[face.origIndices[1]], v[face.origIndices[0]]);
    const Vector3Df n = {static_cast<float>(plane.a), static_cast<float>(plane.b),
                         static_cast<float>(plane.c)};
    for (int k = 0; k < 3; k++) {
      const int at = face.indices[k], from = face.origIndices[k];
      if (face.smoothing) {
        mesh->normals[at].Add(mesh->normals[at], n);
      } else {
        mesh->normals[at] = n;
        if (at != from) {
          v[at] = v[from];
          if (mesh->texCoords && reading.fileTexCoords) mesh->texCoords[at] = mesh->texCoords[from];
        }
      }
      counts[at]++;
    }
  }
  for (int i = 0; i < mesh->nVertices; i++) {
    if (counts[i]) mesh->normals[i].Scale(mesh->normals[i], 1.0f / counts[i]);
    mesh->normals[i].Normalize(mesh->normals[i]);
  }
  oSystem_Delete(counts);
}

// Splits the file's vertices by smoothing groups into the driver's arrays.
bool BuildSplitMesh(MeshReading& reading, FaceRecord* faces, int nFaces) {
  const int n = reading.nFileVertices;
  SmoothingSplit split{};
  split.entries =
      static_cast<SmoothingEntry*>(oSystem_New0(3 * nFaces * sizeof(SmoothingEntry) + 1));
  split.head = static_cast<int*>(oSystem_New(n * sizeof(int) + 1));
  split.tail = static_cast<int*>(oSystem_New(n * sizeof(int) + 1));
  bool built = split.entries && split.head && split.tail;
  if (built) {
    for (int i = 0; i < n; i++) split.head[i] = split.tail[i] = -1;
    split.counter = n;
    for (int f = 0; f < nFaces; f++) {
      if (faces[f].done == faceRefused) continue;
      for (int j = 0; j < 3; j++)
        faces[f].indices[j] =
            static_cast<uint16>(split.Assign(faces[f].origIndices[j], faces[f].smoothing));
    }
    Mesh* mesh = reading.mesh;
    built = mesh->Allocate(Features(true, reading.fileTexCoords != nullptr), split.counter,
                           reading.displaySystem) &&
            mesh->vertices && mesh->normals;
    if (built) {
      for (int i = 0; i < split.counter; i++) mesh->normals[i] = {0, 0, 0};
      for (int v = 0; v < n; v++) {
        mesh->vertices[v] = reading.fileVertices[v];
        for (int e = split.head[v]; e >= 0; e = split.entries[e].next) {
          const int at = split.entries[e].newIndex;
          mesh->vertices[at] = reading.fileVertices[v];
          if (mesh->texCoords && reading.fileTexCoords)
            mesh->texCoords[at] = reading.fileTexCoords[v];
        }
        if (mesh->texCoords && reading.fileTexCoords) mesh->texCoords[v] = reading.fileTexCoords[v];
      }
      ComputeFaceNormals(mesh, faces, nFaces, reading);
      mesh->Unlock(MeshFeatures::FromBits(1u << 1));
    }
  }
  oSystem_Delete(split.entries);
  oSystem_Delete(split.head);
  oSystem_Delete(split.tail);
  return built;
}

void PlaceSingles(MeshReading& reading, FaceRecord* faces, const uint16* numbers, int count,
                  Material* material) {
  Mesh* mesh = reading.mesh;
  void* grown =
      oSystem_Renew(mesh->primitives, (mesh->nPrimitives + count) * sizeof(PrimitiveSingle));
  if (!grown) return;
  mesh->primitives = static_cast<PrimitiveSingle*>(grown);
  PrimitiveGroupType type{};
  type.primitiveType = triangles;
  const Vector3Df* v = mesh->vertices;
  for (int i = 0; i < count; i++) {
    FaceRecord& face = faces[numbers[i]];
    PrimitiveSingle& entry = mesh->primitives[mesh->nPrimitives];
    entry = PrimitiveSingle{};
    if (!mesh->AllocatePrimitive(&entry, type, 3)) continue;
    for (int k = 0; k < 3; k++) entry.indices[k] = face.indices[k];
    const Vector3Df& p0 = v[face.indices[0]];
    const Vector3Df& p1 = v[face.indices[1]];
    const Vector3Df& p2 = v[face.indices[2]];
    entry.middle = {(p0.x + p1.x + p2.x) / 3, (p0.y + p1.y + p2.y) / 3, (p0.z + p1.z + p2.z) / 3};
    entry.plane.FromPointsf(p2, p1, p0);
    mesh->UnlockPrimitive(&entry);
    entry.material = material;
    face.done = facePlaced;
    mesh->nPrimitives++;
  }
  AddFlags(reading.object, [](ObjectFlags& f) { f.translucent = 1; });
}

void PlaceGroup(MeshReading& reading, FaceRecord* faces, const uint16* numbers, int count,
                Material* material) {
  PrimitiveGroupType type{};
  type.primitiveType = triangles;
  PrimitiveGroup* group = reading.mesh->AddPrimitiveGroup(type, 3 * count);
  if (!group || !group->indices) return;
  group->material = material;
  const bool flip = reading.object->flags.flipWindings;
  for (int i = 0; i < count; i++) {
    FaceRecord& face = faces[numbers[i]];
    for (int k = 0; k < 3; k++) group->indices[3 * i + k] = face.indices[flip ? 2 - k : k];
    face.done = facePlaced;
  }
  reading.mesh->UnlockPrimitiveGroup(group);
}

bool ReadFaceMaterial(ChunkState& state, void* data) {
  if (state.chunkId != 0x4130) return true;
  auto* reading = static_cast<MeshReading*>(data);
  char* name = ReadString(state);
  Material* material =
      state.displaySystem && name ? state.displaySystem->GetMaterial(name) : nullptr;
  oSystem_Delete(name);
  if (!material) return true;
  int n = Read<uint16>(state);
  if (!Fits(state, 2 * n)) n = static_cast<int>((state.end - state.pos) / 2);
  auto* numbers = static_cast<uint16*>(oSystem_New(2 * n + 1));
  if (!numbers) return true;
  int count = 0;
  for (int i = 0; i < n; i++) {
    const uint16 number = Read<uint16>(state);
    if (number < state.nFaces && state.faces[number].done != faceRefused) numbers[count++] = number;
  }
  if (count && material->flags.translucent)
    PlaceSingles(*reading, state.faces, numbers, count, material);
  else if (count)
    PlaceGroup(*reading, state.faces, numbers, count, material);
  oSystem_Delete(numbers);
  return true;
}

void PlaceRemainingFaces(MeshReading& reading, const FaceRecord* faces, int nFaces) {
  int pending = 0;
  for (int f = 0; f < nFaces; f++) pending += faces[f].done == facePending;
  if (!pending) return;
  PrimitiveGroupType type{};
  type.primitiveType = triangles;
  PrimitiveGroup* group = reading.mesh->AddPrimitiveGroup(type, 3 * pending);
  if (!group || !group->indices) return;
  int at = 0;
  for (int f = 0; f < nFaces; f++)
    if (faces[f].done == facePending)
      for (int k = 0; k < 3; k++) group->indices[at++] = faces[f].indices[k];
  reading.mesh->UnlockPrimitiveGroup(group);
}

void ReadFaces(ChunkState& state, MeshReading& reading) {
  const int n = Read<uint16>(state);
  if (reading.faced || !Fits(state, 8 * n)) return;
  auto* faces = static_cast<FaceRecord*>(oSystem_New0(n * sizeof(FaceRecord) + 1));
  if (!faces) return;
  for (int f = 0; f < n; f++) {
    uint16 words[4];
    ReadBytes(state, words, sizeof words);
    bool inRange = true;
    for (int k = 0; k < 3; k++) {
      faces[f].indices[k] = faces[f].origIndices[k] = words[k];
      inRange = inRange && words[k] < reading.nFileVertices;
    }
    // A corner past the vertices, or a face before any vertex, is left out.
    if (!inRange) faces[f].done = faceRefused;
  }
  state.nFaces = n;
  state.faces = faces;
  const uint subChunks = state.pos;
  ReadChunks(ReadSmoothing, state, nullptr);
  state.pos = subChunks;
  if (BuildSplitMesh(reading, faces, n)) {
    reading.faced = true;
    ReadChunks(ReadFaceMaterial, state, &reading);
    PlaceRemainingFaces(reading, faces, n);
  }
  oSystem_Delete(faces);
  state.faces = nullptr;
  state.nFaces = 0;
}

bool ReadMeshChunk(ChunkState& state, void* data) {
  auto* reading = static_cast<MeshReading*>(data);
  bool failed = false;
  switch (state.chunkId) {
    case 0x4110:
      ReadVertices(state, *reading, failed);
      break;
    case 0x4140:
      ReadTexCoords(state, *reading, failed);
      break;
    case 0x4160:
      ReadLocalFrame(state, *reading);
      break;
    case 0x4120:
      ReadFaces(state, *reading);
      break;
    default:
      break;
  }
  return !failed;
}

// Vertices without faces still make a mesh the driver holds.
void KeepUnfacedVertices(MeshReading& reading) {
  if (reading.faced || !reading.fileVertices || !reading.nFileVertices) return;
  Mesh* mesh = reading.mesh;
  if (!mesh->Allocate(Features(false, reading.fileTexCoords != nullptr), reading.nFileVertices,
                      reading.displaySystem) ||
      !mesh->vertices)
    return;
  memcpy(mesh->vertices, reading.fileVertices, reading.nFileVertices * sizeof(Vector3Df));
  if (mesh->texCoords && reading.fileTexCoords)
    memcpy(mesh->texCoords, reading.fileTexCoords, reading.nFileVertices * sizeof(Pointf));
}

bool ReadTriangleMesh(ChunkState& state, const char* name) {
  Object* object = FindOrCreate(state.rootObject, name);
  if (!object) return true;
  if (object->flags.light || object->flags.camera) return true;
  Mesh* mesh = object->InitializeMesh(state.displaySystem);
  if (!mesh) return true;
  MeshReading reading{object, mesh, state.displaySystem, nullptr, 0, nullptr, false};
  const bool read = ReadChunks(ReadMeshChunk, state, &reading);
  KeepUnfacedVertices(reading);
  oSystem_Delete(reading.fileVertices);
  oSystem_Delete(reading.fileTexCoords);
  object->flags.mesh = 1;
  mesh->Unlock(MeshFeatures{});
  return read;
}

// ---- Lights and cameras ----

struct LightReading {
  Object* object;
  Object* root;
};

void ReadSpot(ChunkState& state, LightReading& reading) {
  if (!Fits(state, 20)) return;
  gfx::Light& light = reading.object->light;
  light.flags.spot = 1;
  light.flags.omni = 0;
  Object* target = NewTarget(reading.root, reading.object->name);
  const Vector3Df at = Converted(ReadVector(state));
  light.hotSpot = Read<float>(state) * degreesToRadians;
  light.fallOff = Read<float>(state) * degreesToRadians;
  if (!target) return;
  light.target = target;
  target->transform.position = Widened(at);
}

bool ReadLightChunk(ChunkState& state, void* data) {
  auto* reading = static_cast<LightReading*>(data);
  gfx::Light& light = reading->object->light;
  switch (state.chunkId) {
    case 0x0010:
    case 0x0011:
    case 0x0012:
    case 0x0013:
      ReadColor(state, &light.diffuse);
      light.specular = light.diffuse;
      break;
    case 0x4610:
      ReadSpot(state, *reading);
      break;
    case 0x4620:
      light.flags.off = 1;
      break;
    case 0x4625:
      light.flags.attenuation = 1;
      // 1 / (0.15 × the range's end in degrees); a range ending at 0 gives no
      // linear fall-off rather than an infinite one.
      if (light.end) light.Kl = static_cast<float>((1 / (0.15f * light.end)) * degreesToRadians);
      break;
    case 0x4659:
      if (Fits(state, 4)) light.start = Read<float>(state) * degreesToRadians;
      break;
    case 0x465A:
      if (Fits(state, 4)) light.end = Read<float>(state) * degreesToRadians;
      break;
    case 0x465B:
      if (Fits(state, 4)) light.multiplier = Read<float>(state);
      break;
    default:
      break;
  }
  return true;
}

bool ReadLight(ChunkState& state, const char* name) {
  if (!Fits(state, sizeof(Vector3Df))) return true;
  const Vector3Df where = ReadVector(state);
  Object* object = FindOrCreate(state.rootObject, name);
  if (!object || object->flags.mesh || object->flags.camera) return true;
  if (!object->flags.light) object->light = gfx::Light{};
  AddFlags(object, [](ObjectFlags& f) { f.light = 1; });
  gfx::Light& light = object->light;
  light.lightObject = object;
  light.flags.omni = 1;
  light.multiplier = 1;
  // An omni light's place: in world space like every other position read.
  light.direction = Widened(Converted(where));
  LightReading reading{object, state.rootObject};
  return ReadChunks(ReadLightChunk, state, &reading);
}

double FovFromLens(float lens) {
  const float degrees = static_cast<float>(
      std::pow((lens - 5.05659508373109) / 1.13613250717301, -0.895625414990581) *
      1248.58921609766);
  return degrees * degreesToRadians;
}

bool ReadCamera(ChunkState& state, const char* name) {
  if (!Fits(state, 32) || state.rootObject->Find(name) || !class_Camera) return true;
  const Vector3Df eye = ReadVector(state), aim = ReadVector(state);
  Read<float>(state);  // the bank angle is not used
  const float lens = Read<float>(state);
  Object* object = NewChild(state.rootObject, name);
  if (!object) return true;
  auto* camera = static_cast<Camera*>(oInstance_New(class_Camera));
  if (!camera) return true;
  oInstance_IncRef(camera);
  Object* target = NewTarget(state.rootObject, name);
  camera->type = lookAtObject;
  object->camera = camera;
  AddFlags(object, [](ObjectFlags& f) { f.camera = 1; });
  object->cameraTarget = target;
  camera->cameraObject = object;
  camera->target = target;
  object->transform.position = Widened(Converted(eye));
  if (target) target->transform.position = Widened(Converted(aim));
  // A lens too short for the formula keeps the camera's own field of view.
  const double fov = FovFromLens(lens);
  if (std::isfinite(fov) && fov > 0) camera->SetFov(fov);
  return ReadChunks([](ChunkState&, void*) { return true; }, state, nullptr);
}

bool ReadNamedObjectChunk(ChunkState& state, void* data) {
  const char* name = static_cast<const char*>(data);
  switch (state.chunkId) {
    case 0x4100:
      return ReadTriangleMesh(state, name);
    case 0x4600:
      return ReadLight(state, name);
    case 0x4700:
      return ReadCamera(state, name);
    default:
      return true;
  }
}

bool ReadNamedObject(ChunkState& state) {
  char* name = ReadString(state);
  const bool read = ReadChunks(ReadNamedObjectChunk, state, name);
  oSystem_Delete(name);
  return read;
}

// ---- Materials ----

void ReleaseBitmap(gfx::Bitmap* bitmap) {
  if (!bitmap) return;
  bitmap->Free();
  oInstance_Delete(bitmap);
}

gfx::Bitmap* LoadImage(const char* path) {
  if (!gfx::class_Bitmap) return nullptr;
  auto* bitmap = static_cast<gfx::Bitmap*>(oInstance_New(gfx::class_Bitmap));
  if (!bitmap) return nullptr;
  if (bitmap->Load(path, nullptr, nullptr) &&
      bitmap->Convert(nullptr, gfx::pixelFormat888, nullptr))
    return bitmap;
  ReleaseBitmap(bitmap);
  return nullptr;
}

// The map's own name, without any folder the file names: maps are read from
// the model's folder only.
void MapName(const char* given, char* name) {
  const char* last = given;
  for (const char* c = given; *c; c++)
    if (*c == '/' || *c == '\\' || *c == ':') last = c + 1;
  snprintf(name, sys::MAX_FILENAME, "%s", last);
  for (char* c = name; *c; c++) *c = static_cast<char>(tolower(static_cast<byte>(*c)));
}

void CopyOpacity(gfx::Bitmap* base, const gfx::Bitmap* opacity) {
  if (base->displaySystem || !base->picture || !opacity->picture ||
      base->pixelFormat != gfx::pixelFormat888 || opacity->pixelFormat != gfx::pixelFormat888)
    return;
  const int count = opacity->size < base->size ? opacity->size : base->size;
  for (int i = 0; i < count; i++) base->picture[4 * i + 3] = opacity->picture[4 * i + 2];
}

void ReadMapFile(ChunkState& state, Material* material) {
  char* given = ReadString(state);
  if (!given) return;
  char name[sys::MAX_FILENAME];
  MapName(given, name);
  oSystem_Delete(given);
  char path[sys::MAX_LOCATION];
  snprintf(path, sizeof path, "%s", state.folder ? state.folder : "");
  sys::PathCat(path, name);
  gfx::DisplaySystem* system = state.displaySystem;
  if (!material->baseMap && system) {
    material->baseMap = system->GetTexture(name);
    if (!material->baseMap) {
      gfx::Bitmap* bitmap = LoadImage(path);
      if (bitmap && system->AddTexture(name, bitmap))
        material->baseMap = bitmap;
      else
        ReleaseBitmap(bitmap);
    }
  } else if (material->baseMap && state.parent && state.parent->chunkId == 0xA210) {
    gfx::Bitmap* opacity = LoadImage(path);
    if (opacity) CopyOpacity(material->baseMap, opacity);
    ReleaseBitmap(opacity);
  }
  if (material->baseMap) material->diffuse = material->ambient = {1, 1, 1};
}

bool ReadMapChunk(ChunkState& state, void* data) {
  auto* material = static_cast<Material*>(data);
  if (state.chunkId == 0xA300) ReadMapFile(state, material);
  if (state.chunkId == 0xA351 && Fits(state, 2))
    material->flags.tile = !(Read<uint16>(state) & 0x10);
  return true;
}

bool ReadMaterialChunk(ChunkState& state, void* data) {
  auto* material = static_cast<Material*>(data);
  switch (state.chunkId) {
    case 0xA000:
      oSystem_Delete(material->name);
      material->name = ReadString(state);
      break;
    case 0xA010:
      ReadChunks(ReadColor, state, &material->ambient);
      break;
    case 0xA020:
      ReadChunks(ReadColor, state, &material->diffuse);
      break;
    case 0xA030:
      ReadChunks(ReadColor, state, &material->specular);
      break;
    case 0xA040:
      material->power = static_cast<float>(PercentOf(state));
      break;
    case 0xA041: {
      const float share = PercentOf(state) / 100.0f;
      material->specular = {material->specular.r * share, material->specular.g * share,
                            material->specular.b * share};
      break;
    }
    case 0xA050:
      material->opacity = 1 - PercentOf(state) / 100.0f;
      if (material->opacity < 1) material->flags.translucent = 1;
      break;
    case 0xA081:
      material->flags.doubleSided = 1;
      break;
    case 0xA084: {
      const float share = PercentOf(state) / 100.0f;
      material->emissive = {share * material->diffuse.r, share * material->diffuse.g,
                            share * material->diffuse.b};
      break;
    }
    case 0xA200:
      ReadChunks(ReadMapChunk, state, material);
      break;
    case 0xA210:
      ReadChunks(ReadMapChunk, state, material);
      material->flags.translucent = 1;
      break;
    default:
      break;
  }
  return true;
}

void ReadMaterial(ChunkState& state) {
  auto* read = static_cast<Material*>(oSystem_New0(sizeof(Material)));
  if (!read) return;
  // Without a transparency chunk a material is opaque, not invisible.
  read->opacity = 1;
  ReadChunks(ReadMaterialChunk, state, read);
  gfx::DisplaySystem* system = state.displaySystem;
  Material* kept = system ? system->AddNamedMaterial(read->name) : nullptr;
  if (kept) {
    if (read->baseMap) read->baseMap->MakeMipMaps(system);
    // Everything from the opacity to the flags; the list links and name stay.
    memcpy(&kept->opacity, &read->opacity,
           sizeof(Material) - offsetof(Material, opacity));
  }
  // A base map without a kept material is still the display system's texture.
  oSystem_Delete(read->name);
  oSystem_Delete(read);
}

bool ReadEditorChunk(ChunkState& state, void*) {
  switch (state.chunkId) {
    case 0x2100:
      ReadChunks(ReadColor, state, &state.rootObject->ambient);
      return true;
    case 0x4000:
      return ReadNamedObject(state);
    case 0xAFFF:
      ReadMaterial(state);
      return true;
    default:
      return true;
  }
}

// ---- Keyframer ----

Object* FindByHierarchy(Object* object, int number) {
  for (Object* child = object->FirstChild(); child; child = child->next) {
    if (static_cast<int>(child->flags.hierarchy) == number) return child;
    if (Object* found = FindByHierarchy(child, number)) return found;
  }
  return nullptr;
}

bool IsWithin(const Object* object, const Object* ancestor) {
  for (; object; object = object->parent)
    if (object == ancestor) return true;
  return false;
}

FrameTrackType TrackTypeOf(uint16 chunkId) {
  switch (chunkId) {
    case 0xB020:
      return positionTrack;
    case 0xB021:
      return rotationTrack;
    case 0xB022:
      return scalingTrack;
    case 0xB023:
      return fovTrack;
    case 0xB024:
      return rollTrack;
    case 0xB025:
      return colorChangeTrack;
    case 0xB027:
      return hotSpotTrack;
    case 0xB028:
      return fallOffTrack;
    default:
      return static_cast<FrameTrackType>(0);
  }
}

bool ReadKey(ChunkState& state, FrameTrack& track, int k) {
  FrameKey& key = track.keys[k];
  if (!Fits(state, 6)) return false;
  key.frame = Read<uint>(state);
  const uint16 present = Read<uint16>(state);
  float* optional[] = {&key.tension, &key.continuity, &key.bias, &key.easeTo, &key.easeFrom};
  for (int bit = 0; bit < 5; bit++)
    if (present & (1u << bit)) *optional[bit] = Read<float>(state);
  switch (track.type.type) {
    case positionTrack:
      key.position = Converted(ReadVector(state));
      break;
    case rotationTrack: {
      const float angle = Read<float>(state);
      const Vector3Df axis = Converted(ReadVector(state));
      Quaternion turn;
      turn.RotationAxis(axis, angle);
      if (k == 0)
        key.orientation = turn;
      else
        key.orientation.Multiply(track.keys[k - 1].orientation, turn);
      break;
    }
    case scalingTrack: {
      const Vector3Df s = ReadVector(state);
      key.scaling = {s.x, s.z, s.y};
      break;
    }
    case rollTrack:
      key.roll = -Read<float>(state);
      break;
    case colorChangeTrack: {
      const Vector3Df rgb = ReadVector(state);
      key.color = {rgb.x, rgb.y, rgb.z};
      break;
    }
    default:
      key.fov = Read<float>(state);
      break;
  }
  return Fits(state, 0);
}

void ReadTrack(ChunkState& state, ObjectInfoBlock& block) {
  if (!Fits(state, 14)) return;
  const uint16 flags = Read<uint16>(state);
  state.pos += 8;
  const uint numKeys = Read<uint>(state);
  // Each key takes six bytes at least: a count the chunk cannot hold lies.
  if (numKeys > (state.end - state.pos) / 6) return;
  auto* track = static_cast<FrameTrack*>(oSystem_New0(sizeof(FrameTrack)));
  if (!track) return;
  track->type.type = TrackTypeOf(state.chunkId);
  track->type.loop = (flags & 3) == 3;
  track->keys = static_cast<FrameKey*>(oSystem_New0(numKeys * sizeof(FrameKey) + 1));
  if (!track->keys) {
    oSystem_Delete(track);
    return;
  }
  uint read = 0;
  while (read < numKeys && ReadKey(state, *track, static_cast<int>(read))) read++;
  track->numKeys = read;
  block.tracks.Add(track);
}

bool ReadNodeChunk(ChunkState& state, void* data) {
  auto* block = static_cast<ObjectInfoBlock*>(data);
  switch (state.chunkId) {
    case 0xB010:
      oSystem_Delete(block->name);
      block->name = ReadString(state);
      state.pos += 4;
      block->parent = Read<short>(state);
      break;
    case 0xB011:
      oSystem_Delete(block->dummyName);
      block->dummyName = ReadString(state);
      break;
    case 0xB013:
      block->pivot = ReadVector(state);
      break;
    case 0xB030:
      block->hierarchy = Read<short>(state);
      break;
    default:
      if (TrackTypeOf(state.chunkId)) ReadTrack(state, *block);
      break;
  }
  return true;
}

bool Dummy(const char* name) { return name && !strcmp(name, "$$$DUMMY"); }

// The object a node stands for: an instance of a model, a new dummy, or
// the named object itself; null when there is none.
Object* NodeObject(uint16 kind, ObjectInfoBlock& block, Object* root, const char* key) {
  const bool hasDummy = block.dummyName && block.dummyName[0];
  if (hasDummy && !Dummy(block.name)) {
    Object* model = root->Find(key);
    Object* instance = nullptr;
    char* instanceName = nullptr;
    if (model) {
      char* dotted = Joined(model->name, ".");
      instanceName = dotted ? Joined(dotted, block.dummyName) : nullptr;
      oSystem_Delete(dotted);
    }
    if (instanceName) instance = NewObject();
    if (instance) {
      ObjectFlags flags = model->flags;
      flags.ownMesh = 0;
      instance->flags = flags;
      if (kind == 0xB002) {
        instance->SetMesh(model->flags.mesh ? model->mesh : nullptr);
        instance->flags.mesh = model->flags.mesh;
        instance->transform = model->transform;
      } else if (kind == 0xB003 || kind == 0xB004) {
        instance->camera = model->flags.camera ? model->camera : nullptr;
        if (instance->camera) oInstance_IncRef(instance->camera);
        if (kind == 0xB003) instance->flags.camera = instance->camera != nullptr;
      } else if (model->flags.light) {
        instance->light = model->light;
      }
      root->AddName(instance, instanceName);
    }
    oSystem_Delete(instanceName);
    return instance;
  }
  if (hasDummy) {
    Object* dummy = NewChild(root, block.dummyName);
    if (!dummy) return nullptr;
    dummy->transform.scaling = {1, 1, 1};
    if (kind == 0xB003 || kind == 0xB005 || kind == 0xB007) dummy->flags.camera = 1;
    return dummy;
  }
  return root->Find(key);
}

void MoveUnder(Object* object, Object* parent) {
  // A parent inside the object's own subtree would close a loop.
  if (!parent || !object->parent || IsWithin(parent, object)) return;
  object->parent->children.Remove(object);
  parent->children.AddName(object);
  object->parent = parent;
}

void ApplyNode(uint16 kind, ObjectInfoBlock& block, Object* root) {
  const bool target = kind == 0xB004 || kind == 0xB006;
  char* key = target ? Joined(block.name, ".target") : nullptr;
  Object* object = NodeObject(kind, block, root, target ? key : block.name);
  oSystem_Delete(key);
  if (!object || object == root) {
    FreeTracks(block.tracks);
    return;
  }
  ObjectFlags flags = object->flags;
  flags.hierarchy = static_cast<uint>(block.hierarchy + 1) & 0xFFFF;
  object->SetFlags(flags);
  if (block.parent != -1) MoveUnder(object, FindByHierarchy(root, block.parent + 1));
  object->pivot = Converted(block.pivot);
  Mesh* mesh = object->flags.ownMesh ? object->mesh : nullptr;
  if (kind == 0xB002 && mesh && mesh->Lock(Features(false, false)) && mesh->vertices) {
    for (int i = 0; i < mesh->nVertices; i++)
      mesh->vertices[i].Subtract(mesh->vertices[i], object->pivot);
    mesh->Unlock(Features(false, false));
  }
  FreeTracks(object->tracks);
  object->tracks = block.tracks;
  object->SetStartFrame(root->startFrame);
  object->frame = root->startFrame;
  object->SetEndFrame(root->endFrame);
}

bool ReadKeyframerChunk(ChunkState& state, void*) {
  Object* root = state.rootObject;
  const uint16 kind = state.chunkId;
  if (kind == 0xB008) {
    if (!Fits(state, 8)) return true;
    const int first = static_cast<int>(Read<uint>(state));
    const int last = static_cast<int>(Read<uint>(state));
    root->SetStartFrame(first);
    root->SetEndFrame(last);
    root->frame = first;
    return true;
  }
  if (kind < 0xB001 || kind > 0xB007) return true;
  ObjectInfoBlock block{};
  ReadChunks(ReadNodeChunk, state, &block);
  if (kind == 0xB001) {
    FreeTracks(root->tracks);
    root->tracks = block.tracks;
  } else {
    ApplyNode(kind, block, root);
  }
  oSystem_Delete(block.name);
  oSystem_Delete(block.dummyName);
  return true;
}

bool ReadSectionChunk(ChunkState& state, void*) {
  Object* root = state.rootObject;
  if (state.chunkId == 0x3D3D) return ReadChunks(ReadEditorChunk, state, nullptr);
  if (state.chunkId == 0xB000 && !root->flags.keysLoaded) {
    const bool read = ReadChunks(ReadKeyframerChunk, state, nullptr);
    AddFlags(root, [](ObjectFlags& f) { f.keysLoaded = 1; });
    return read;
  }
  return true;
}

bool ReadTopChunk(ChunkState& state, void*) {
  if (state.chunkId != 0x4D4D) return true;
  return ReadChunks(ReadSectionChunk, state, nullptr);
}

}  // namespace

bool Load3DS(Object* object, const char* fileName, gfx::DisplaySystem* displaySystem) {
  if (!object) return false;
  if (!fileName) {
    object->Free(displaySystem);
    return false;
  }
  char folder[sys::MAX_DIRECTORY];
  sys::StripLastDirectory(fileName, folder);
  sys::File* file = sys::FileOpen(fileName, sys::FileOpenMode::read);
  if (!file) {
    object->Free(displaySystem);
    return false;
  }
  ChunkState root{};
  root.file = file;
  root.displaySystem = displaySystem;
  root.rootObject = object;
  root.end = 1;  // exactly the first chunk of the file is visited
  root.limit = file->GetSize();
  root.folder = folder;
  const bool loaded = ReadChunks(ReadTopChunk, root, nullptr) && object->FirstChild();
  if (loaded) {
    object->Animate(static_cast<uint>(object->frame));
    AddFlags(object, [](ObjectFlags& f) { f.root = 1; });
    // Without a keyframe range Animate leaves the matrices as they were.
    object->MarkTransformTree();
    object->UpdateTransformTree();
    object->SetMinMaxRadius(true);
  }
  oInstance_DecRef(file);
  if (!loaded) object->Free(displaySystem);
  return loaded;
}

}  // namespace ovrin::gfx3D::models

using namespace ovrin::gfx3D;
using ovrin::gfx3D::models::ObjectInfoBlock;

namespace {

bool Load(Object* object, const char* fileName, ovrin::gfx::DisplaySystem* displaySystem) {
  return ovrin::gfx3D::models::Load3DS(object, fileName, displaySystem);
}

}  // namespace

void RegisterModule_Object3DSFormat(Module* module) {
  ClassRegistration block = DeclareRecord<ObjectInfoBlock>(
      structClass, "ovrin::gfx3D::models::ObjectInfoBlock", module, "", privateAccess);
  AddDataMembers(block.cls, {
                                OVRIN_MEMBER(ObjectInfoBlock, tracks, "ovrin::sys::List"),
                                OVRIN_MEMBER(ObjectInfoBlock, hierarchy, "short"),
                                OVRIN_MEMBER(ObjectInfoBlock, parent, "short"),
                                OVRIN_MEMBER(ObjectInfoBlock, name, "char *"),
                                OVRIN_MEMBER(ObjectInfoBlock, dummyName, "char *"),
                                OVRIN_MEMBER(ObjectInfoBlock, pivot, "ovrin::gfx3D::Vector3Df"),
                            });
  ObjectFormatBodies bodies;
  bodies.Load = Load;
  ClassRegistration format = DeclareInterface(nullptr, "ovrin::gfx3D::models::Object3DSFormat",
                                              "ovrin::gfx3D::ObjectFormat", module, privateAccess);
  if (!format.cls) return;
  format.Fill(bodies);
  oClass_SetProperty(format.cls, "extension", ToClassValue("3ds"));
}

void UnregisterModule_Object3DSFormat(Module*) {}
