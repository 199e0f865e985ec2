#pragma once
// The renderer's shapes with their ray intersection tests. An intersection
// test reports the entry and exit points of the whole line through the ray
// (whether ahead of its origin or behind it); on a miss the points are not
// written. A blocking test answers whether some part of the shape lies ahead
// of the ray's origin, at any distance.
//
// Threads: any thread; they only read the shapes they are given.
#include "game/render/VectorMath.h"

struct Sphere {
    Vector3 centre;
    float radius = 0;
};

// Infinite, with its axis parallel to x through (centreY, centreZ).
struct Cylinder {
    float centreY = 0;
    float centreZ = 0;
    float radius = 0;
};

// Half-extent radius along x and z, radius * stretch along y.
struct Ellipsoid {
    Vector3 centre;
    float radius = 0;
    float stretch = 1;
};

// Points p with normal . p + offset = 0; normal has unit length.
struct Plane {
    Vector3 normal;
    float offset = 0;
};

Plane SetPlane(Vector3 normal, Vector3 point);

// Any non-zero direction; a ray within 0.00001 of parallel misses.
bool IntersectPlane(const Ray& ray, const Plane& plane, Vector3& point);
// The direction must have unit length. A grazing ray hits, with near == far.
bool IntersectSphere(const Ray& ray, const Sphere& sphere, Vector3& nearPoint, Vector3& farPoint);
// A grazing ray, or one parallel to the axis, misses.
bool IntersectCylinder(const Ray& ray, const Cylinder& cylinder, Vector3& nearPoint, Vector3& farPoint);
bool IntersectEllipsoid(const Ray& ray, const Ellipsoid& ellipsoid, Vector3& nearPoint, Vector3& farPoint);

bool SphereBlocksRay(const Ray& ray, const Sphere& sphere);  // unit direction
bool CylinderBlocksRay(const Ray& ray, const Cylinder& cylinder);
bool EllipsoidBlocksRay(const Ray& ray, const Ellipsoid& ellipsoid);

// The unit direction from the axis to the point, without an x component.
Vector3 CylinderNormal(const Cylinder& cylinder, Vector3 point);
