#include "game/render/Scene.h"

#include "game/render/Shading.h"

#include <cmath>

namespace {

// Of the two points where a ray crosses a shape, the one nearer in depth.
Vector3 NearerInDepth(Vector3 nearPoint, Vector3 farPoint)
{
    return farPoint.z > nearPoint.z ? nearPoint : farPoint;
}

// The shadow tests of the shading order: a shape blocks the ray towards the
// light, tested only where the order says so.
struct ShadowTests {
    const Ray& towardLight;

    bool operator()(const Sphere& ball) const { return SphereBlocksRay(towardLight, ball); }
    bool operator()(const Cylinder& wall, bool tested) const
    {
        return tested && CylinderBlocksRay(towardLight, wall);
    }
    bool operator()(const Ellipsoid& paddle, bool tested) const
    {
        return tested && EllipsoidBlocksRay(towardLight, paddle);
    }
};

// The primary ray's tests of the tracing order: an object that the ray meets
// settles it with its shaded colour.
struct PrimaryTests {
    const Scene& scene;
    const Ray& ray;
    Vector3 colour;

    bool operator()(const Sphere& ball)
    {
        Vector3 nearPoint, farPoint;
        return IntersectSphere(ray, ball, nearPoint, farPoint) &&
               Show(ballColour, NearerInDepth(nearPoint, farPoint),
                    [&ball](Vector3 point) { return Normalized(point - ball.centre); });
    }

    bool operator()(const Cylinder& wall, bool tried)
    {
        Vector3 nearPoint, farPoint;
        return tried && IntersectCylinder(ray, wall, nearPoint, farPoint) &&
               Show(wallColour, NearerInDepth(nearPoint, farPoint),
                    [&wall](Vector3 point) { return CylinderNormal(wall, point); });
    }

    bool operator()(const Ellipsoid& paddle, bool tried)
    {
        Vector3 nearPoint, farPoint;
        // The direction from the centre stands in for the surface normal.
        return tried && IntersectEllipsoid(ray, paddle, nearPoint, farPoint) &&
               Show(paddleColour, NearerInDepth(nearPoint, farPoint),
                    [&paddle](Vector3 point) { return Normalized(point - paddle.centre); });
    }

    // Settles the ray with the surface point shaded.
    template <typename NormalAt>
    bool Show(Vector3 surfaceColour, Vector3 point, NormalAt normalAt)
    {
        colour = Shade(scene, surfaceColour, point, normalAt(point));
        return true;
    }
};

}  // namespace

float DistanceToLight(const Scene& scene, Vector3 point)
{
    Vector3 d = scene.lightPos - point;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

Vector3 Shade(const Scene& scene, Vector3 colour, Vector3 point, Vector3 normal)
{
    Ray towardLight{point + normal * shadowOffset, Normalized(scene.lightPos - point)};
    float distance = DistanceToLight(scene, point);
    float falloff = lightPower / (distance * distance);

    if (InShadowInSceneOrder(scene, point, ShadowTests{towardLight}))
        return colour * ambient * falloff;

    float diffuse = std::fmax(Dot(normal, towardLight.direction), 0.0f) + ambient;
    Vector3 mirrored = Normalized(Reflect(towardLight.direction, normal));
    Vector3 view = Normalized(point);
    float cosine = Dot(view, mirrored);
    if (cosine < smallestSpecularCosine)
        cosine = smallestSpecularCosine;
    float specular = specularStrength * cosine * cosine * cosine;

    Vector3 lit = colour * diffuse * falloff;
    return {lit.x + specular, lit.y + specular, lit.z + specular};
}

Vector3 TraceRay(const Scene& scene, Vector3 direction)
{
    const Ray ray{{0.0f, 0.0f, 0.0f}, direction};
    PrimaryTests tests{scene, ray, {}};
    if (TryInTraceOrder(scene, direction, tests))
        return tests.colour;

    // Every primary ray points at least 0.8 along z, so it meets the back plane.
    Vector3 point;
    IntersectPlane(ray, scene.backPlane, point);
    return Shade(scene, backColour, point, scene.backPlane.normal);
}
