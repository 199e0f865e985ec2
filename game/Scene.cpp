/*
 * Holds the table's shapes and finds the colour along a ray from the camera. TraceRay picks the
 * surface, trying the ball, the walls, the paddles and the back plane in that order; Shade then
 * lights the point, after InShadow has looked for a shape in the light's way. The shapes and the
 * light are globals read without a lock, so they must not change while rays are traced.
 */
#include "game/Scene.h"

#include <cmath>
#include <optional>

Sphere ball{{0.0f, 0.0f, 15.0f}, 0.5f};
Cylinder topWall{6.0f, 15.0f, 1.0f};
Cylinder bottomWall{-6.0f, 15.0f, 1.0f};
Ellipsoid leftPaddle{{-paddleX, 0.0f, 15.0f}, 0.333f, 3.0f};
Ellipsoid rightPaddle{{paddleX, 0.0f, 15.0f}, 0.333f, 3.0f};
Plane backPlane = SetPlane({0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 40.0f});
Vector3 lightPos{0.0f, 0.0f, -10.0f};

const Vector3 ballColour{0.7f, 1.0f, 0.85f};
const Vector3 wallColour{0.7f, 0.8f, 1.0f};
const Vector3 paddleColour{1.0f, 0.8f, 0.8f};
const Vector3 backColour{0.5f, 0.5f, 0.5f};

namespace {

const float shadowOffset = 0.01f;
const float lightPower = 400.0f;
const float ambient = 0.15f;
const float specularStrength = 0.1f;
const float smallestSpecularCosine = 0.00001f;

// Rays steeper than these can reach a wall or a paddle; others cannot.
const float wallDirectionLimit = 0.28f;
// Compared with a component of the unit direction, not with a slope: dx = -0.5 in the middle row
// becomes x = -0.447 and is tested against the left paddle, dx = -0.4 becomes -0.371 and is not.
const float paddleDirectionLimit = 0.39f;

// Of the two points where a ray crosses a shape, the one nearer in depth.
Vector3 NearerInDepth(Vector3 nearPoint, Vector3 farPoint)
{
    return farPoint.z > nearPoint.z ? nearPoint : farPoint;
}

bool InShadow(Vector3 point, const Ray& towardLight)
{
    // The cheap position tests spare intersections: a wall is tried only for points more than 2
    // towards its side, a paddle only for points on its own side of x = 0.
    return SphereBlocksRay(towardLight, ball) ||
           (point.y > 2.0f && CylinderBlocksRay(towardLight, topWall)) ||
           (point.y < -2.0f && CylinderBlocksRay(towardLight, bottomWall)) ||
           (point.x < 0.0f && EllipsoidBlocksRay(towardLight, leftPaddle)) ||
           (point.x > 0.0f && EllipsoidBlocksRay(towardLight, rightPaddle));
}

std::optional<Vector3> ShadeEllipsoid(const Ray& ray, const Ellipsoid& paddle)
{
    Vector3 nearPoint, farPoint;
    if (!IntersectEllipsoid(ray, paddle, nearPoint, farPoint))
        return std::nullopt;
    Vector3 point = NearerInDepth(nearPoint, farPoint);
    // The direction from the centre stands in for the surface normal.
    return Shade(paddleColour, point, Normalized(point - paddle.centre));
}

std::optional<Vector3> ShadeCylinder(const Ray& ray, const Cylinder& wall)
{
    Vector3 nearPoint, farPoint;
    if (!IntersectCylinder(ray, wall, nearPoint, farPoint))
        return std::nullopt;
    Vector3 point = NearerInDepth(nearPoint, farPoint);
    return Shade(wallColour, point, CylinderNormal(wall, point));
}

}  // namespace

float DistanceToLight(Vector3 point)
{
    Vector3 d = lightPos - point;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

Vector3 Shade(Vector3 colour, Vector3 point, Vector3 normal)
{
    // Starts slightly off the surface, or rounding could let the shape block its own light.
    Ray towardLight{point + normal * shadowOffset, Normalized(lightPos - point)};
    float distance = DistanceToLight(point);
    // At distance 20 the factor is 400 / 400 = 1, at distance 40 it is 0.25.
    float falloff = lightPower / (distance * distance);

    if (InShadow(point, towardLight))
        return colour * ambient * falloff;

    float diffuse = std::fmax(Dot(normal, towardLight.direction), 0.0f) + ambient;
    // Reflect turns the direction to the light into one leading into the surface, and view leads
    // from the camera to the point. Both are reversed, so their cosine is still positive where the
    // reflection returns to the camera.
    Vector3 mirrored = Normalized(Reflect(towardLight.direction, normal));
    Vector3 view = Normalized(point);
    float cosine = Dot(view, mirrored);
    if (cosine < smallestSpecularCosine)
        cosine = smallestSpecularCosine;
    float specular = specularStrength * cosine * cosine * cosine;

    Vector3 lit = colour * diffuse * falloff;
    return {lit.x + specular, lit.y + specular, lit.z + specular};
}

Vector3 TraceRay(Vector3 direction)
{
    const Ray ray{{0.0f, 0.0f, 0.0f}, direction};
    Vector3 nearPoint, farPoint;
    // The first hit is returned without comparing depths between shapes, so the order of these
    // tests decides what hides what.
    if (IntersectSphere(ray, ball, nearPoint, farPoint)) {
        Vector3 point = NearerInDepth(nearPoint, farPoint);
        return Shade(ballColour, point, Normalized(point - ball.centre));
    }

    std::optional<Vector3> colour;
    if (direction.y > wallDirectionLimit && (colour = ShadeCylinder(ray, topWall)))
        return *colour;
    if (direction.y < -wallDirectionLimit && (colour = ShadeCylinder(ray, bottomWall)))
        return *colour;
    if (direction.x < -paddleDirectionLimit && (colour = ShadeEllipsoid(ray, leftPaddle)))
        return *colour;
    if (direction.x > paddleDirectionLimit && (colour = ShadeEllipsoid(ray, rightPaddle)))
        return *colour;

    // Every primary ray points at least 0.8 along z, so it meets the back plane.
    Vector3 point;
    IntersectPlane(ray, backPlane, point);
    return Shade(backColour, point, backPlane.normal);
}
