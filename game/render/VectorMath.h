#pragma once
// Single-precision vectors: the renderer's points, directions and linear RGB
// colours in three dimensions, and the match's positions and velocities on
// the table's plane in two. The camera sits at the origin looking along +z;
// +x is right, +y up.
//
// Threads: any thread; values only, no state.
#include <cmath>

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;
};

struct Ray {
    Vector3 origin;
    Vector3 direction;
};

inline Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator*(Vector3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Scales v to unit length; v must not be zero.
void Normalize(Vector3& v);
Vector3 Normalized(Vector3 v);

// v mirrored at the plane with unit normal n: v - 2 (v . n) n.
Vector3 Reflect(Vector3 v, Vector3 n);

// A position or velocity on the table (x along it, y across).
struct Vector2 {
    float x = 0;
    float y = 0;
};

inline Vector2 Add(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vector2 Subtract(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vector2 Scale(Vector2 v, float s) { return {v.x * s, v.y * s}; }
inline float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
inline float Length(Vector2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
inline Vector2 Unit(Vector2 v) { return Scale(v, 1.0f / Length(v)); }  // v must not be zero
