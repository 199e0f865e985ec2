/*
 * Out-of-line vector operations; Normalized scales its own copy through Normalize, leaving the
 * caller's vector unchanged.
 */
#include "game/render/VectorMath.h"

#include <cmath>

void Normalize(Vector3& v)
{
    float scale = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    v = v * scale;
}

Vector3 Normalized(Vector3 v)
{
    Normalize(v);
    return v;
}

Vector3 Reflect(Vector3 v, Vector3 n)
{
    return v - n * (2.0f * Dot(v, n));
}
