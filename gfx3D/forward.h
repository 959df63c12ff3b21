// The 3D engine's records, declared for headers that only point at them.
#pragma once

namespace ovrin::gfx3D {

struct Camera;
struct Euler;
struct Material;
struct Matrix;
struct Mesh;
struct Object;
struct Plane;
struct PrimitiveGroup;
struct PrimitiveSingle;
struct Quaternion;
struct Vector3D;
struct Vector3Df;

}  // namespace ovrin::gfx3D

namespace ovrin::gfx {

// A display's 3D drawing state; it belongs to the 3D engine but is
// registered under the display's name space.
struct Display3D;

}  // namespace ovrin::gfx
