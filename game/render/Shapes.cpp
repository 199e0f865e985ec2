/*
 * Intersects rays with the shapes by solving for distances t along the ray. Cylinders and
 * ellipsoids go through one quadratic solver, spheres through a chord construction; the point
 * tests and the blocking tests share these roots, so both agree on what counts as a hit. The
 * packet kernel repeats this arithmetic operation by operation, so a change here, even of order,
 * must be made there too.
 */
#include "game/render/Shapes.h"

#include <cmath>

namespace {

// The two roots of A t^2 + B t + C = 0 when the discriminant is positive.
struct QuadraticRoots {
    bool real = false;
    float t0 = 0;
    float t1 = 0;
};

QuadraticRoots SolveQuadratic(float a, float b, float c)
{
    float discriminant = b * b - 4.0f * a * c;
    // Also catches a ray along a cylinder's axis, where a, b and the discriminant are all 0,
    // before the division by 2a.
    if (discriminant <= 0.0f)
        return {};
    float root = std::sqrt(discriminant);
    // Both callers pass a sum of squares as a, so t0 is the smaller root.
    return {true, (-b - root) / (2.0f * a), (root - b) / (2.0f * a)};
}

QuadraticRoots CylinderRoots(const Ray& ray, const Cylinder& cylinder)
{
    float ey = ray.origin.y - cylinder.centreY;
    float ez = ray.origin.z - cylinder.centreZ;
    float dy = ray.direction.y;
    float dz = ray.direction.z;
    // The x terms drop out because the axis runs along x. From the origin along +z, a cylinder at
    // y 0, z 15 with radius 1 gives a = 1, b = -30, c = 224, hence roots 14 and 16.
    float a = dy * dy + dz * dz;
    float b = 2.0f * (dy * ey + dz * ez);
    float c = ey * ey + ez * ez - cylinder.radius * cylinder.radius;
    return SolveQuadratic(a, b, c);
}

// The ellipsoid equation multiplied through by stretch^2.
QuadraticRoots EllipsoidRoots(const Ray& ray, const Ellipsoid& ellipsoid)
{
    float s = ellipsoid.stretch * ellipsoid.stretch;
    Vector3 d = ray.origin - ellipsoid.centre;
    Vector3 v = ray.direction;
    float a = s * (v.x * v.x + v.z * v.z) + v.y * v.y;
    float b = 2.0f * (s * (v.x * d.x + v.z * d.z) + v.y * d.y);
    // On the axis x = z = 0 the surface lies at y^2 = s * radius^2: radius 0.333 and stretch 3
    // reach about 1 up and down.
    float c = s * (d.x * d.x + d.z * d.z - ellipsoid.radius * ellipsoid.radius) + d.y * d.y;
    return SolveQuadratic(a, b, c);
}

// Half the chord and the distance along the ray to the chord's middle.
struct SphereChord {
    bool hit = false;
    float tca = 0;
    float thc = 0;
};

SphereChord SphereRoots(const Ray& ray, const Sphere& sphere)
{
    Vector3 toCentre = sphere.centre - ray.origin;
    float tca = Dot(toCentre, ray.direction);
    // Pythagoras, valid only for a unit direction: the centre's squared distance from the line.
    // With toCentre (0, 0.3, 15), a ray along +z and radius 0.5, d2 is 0.09 and half the chord
    // 0.4.
    float d2 = Dot(toCentre, toCentre) - tca * tca;
    float r2 = sphere.radius * sphere.radius;
    if (d2 > r2)
        return {};
    return {true, tca, std::sqrt(r2 - d2)};
}

Vector3 PointAt(const Ray& ray, float t)
{
    return ray.origin + ray.direction * t;
}

bool RootsToPoints(const Ray& ray, const QuadraticRoots& roots, Vector3& nearPoint, Vector3& farPoint)
{
    if (!roots.real)
        return false;
    nearPoint = PointAt(ray, roots.t0);
    farPoint = PointAt(ray, roots.t1);
    return true;
}

bool AnyRootAhead(const QuadraticRoots& roots)
{
    // The far root counts too: an origin inside the shape has t0 behind it and t1 ahead.
    return roots.real && (roots.t0 > 0.0f || roots.t1 > 0.0f);
}

}  // namespace

Plane SetPlane(Vector3 normal, Vector3 point)
{
    Plane plane;
    plane.normal = Normalized(normal);
    // The back plane, normal (0, 0, -1) through z = 40, gets offset 40; a ray from the origin
    // along +z then meets it at t = 40.
    plane.offset = -Dot(plane.normal, point);
    return plane;
}

bool IntersectPlane(const Ray& ray, const Plane& plane, Vector3& point)
{
    float den = Dot(ray.direction, plane.normal);
    if (std::fabs(den) <= 0.00001f)
        return false;
    float t = -(plane.offset + Dot(ray.origin, plane.normal)) / den;
    point = PointAt(ray, t);
    return true;
}

bool IntersectSphere(const Ray& ray, const Sphere& sphere, Vector3& nearPoint, Vector3& farPoint)
{
    SphereChord chord = SphereRoots(ray, sphere);
    if (!chord.hit)
        return false;
    nearPoint = PointAt(ray, chord.tca - chord.thc);
    farPoint = PointAt(ray, chord.tca + chord.thc);
    return true;
}

bool IntersectCylinder(const Ray& ray, const Cylinder& cylinder, Vector3& nearPoint, Vector3& farPoint)
{
    return RootsToPoints(ray, CylinderRoots(ray, cylinder), nearPoint, farPoint);
}

bool IntersectEllipsoid(const Ray& ray, const Ellipsoid& ellipsoid, Vector3& nearPoint, Vector3& farPoint)
{
    return RootsToPoints(ray, EllipsoidRoots(ray, ellipsoid), nearPoint, farPoint);
}

bool SphereBlocksRay(const Ray& ray, const Sphere& sphere)
{
    SphereChord chord = SphereRoots(ray, sphere);
    return chord.hit && (chord.tca - chord.thc > 0.0f || chord.tca + chord.thc > 0.0f);
}

bool CylinderBlocksRay(const Ray& ray, const Cylinder& cylinder)
{
    return AnyRootAhead(CylinderRoots(ray, cylinder));
}

bool EllipsoidBlocksRay(const Ray& ray, const Ellipsoid& ellipsoid)
{
    return AnyRootAhead(EllipsoidRoots(ray, ellipsoid));
}

Vector3 CylinderNormal(const Cylinder& cylinder, Vector3 point)
{
    // The point must lie off the axis, or there is no length to divide by.
    return Normalized({0.0f, point.y - cylinder.centreY, point.z - cylinder.centreZ});
}
