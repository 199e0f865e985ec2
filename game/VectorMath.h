#pragma once
// Single-precision vectors for the renderer: points, directions and linear RGB
// colours. The camera sits at the origin looking along +z; +x is right, +y up.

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
