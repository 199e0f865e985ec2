#pragma once
// How the table is shaded, and in which order its objects are tried: read by
// the scalar tracer and by every packet tracer, which must draw the same
// pixels bit for bit. The order templates take a tracer's own tests, so that
// the scalar tracer (bool, stopping at the first object that answers) and the
// packet tracers (one mask lane per pixel) walk the scene alike.
//
// Threads: any thread; constants and pure functions only.
#include "game/render/Scene.h"

// Surface colours, linear red, green and blue.
constexpr Vector3 ballColour{0.7f, 1.0f, 0.85f};
constexpr Vector3 wallColour{0.7f, 0.8f, 1.0f};
constexpr Vector3 paddleColour{1.0f, 0.8f, 0.8f};
constexpr Vector3 backColour{0.5f, 0.5f, 0.5f};

// The shadow ray starts this far along the normal, off the surface it leaves.
constexpr float shadowOffset = 0.01f;
// Light reaching a point: lightPower / distance squared.
constexpr float lightPower = 400.0f;
constexpr float ambient = 0.15f;
constexpr float specularStrength = 0.1f;  // times the cosine cubed
constexpr float smallestSpecularCosine = 0.00001f;
// Added to every other pixel; which ones alternates from frame to frame.
constexpr float parityBrightening = 0.01f;

// Rays steeper than these can reach a wall or a paddle; others are never
// tried against them.
constexpr float wallDirectionLimit = 0.28f;
constexpr float paddleDirectionLimit = 0.39f;
// Only points further than this from the middle across the table can lie in
// a wall's shadow.
constexpr float wallShadowHeight = 2.0f;

// The primary ray's order: the ball, the top wall, the bottom wall, the left
// paddle, the right paddle; the first one it meets is shown, whatever its
// distance (the back plane when none is). `tryObject(shape)` and
// `tryObject(shape, tried)` answer true for a ray that they have settled,
// `tried` telling (per lane) whether the ray's direction may reach the shape.
// True when an object before the back plane settled the ray.
template <typename Direction, typename TryObject>
bool TryInTraceOrder(const Scene& scene, const Direction& direction, TryObject&& tryObject)
{
    return tryObject(scene.ball) || tryObject(scene.topWall, direction.y > wallDirectionLimit) ||
           tryObject(scene.bottomWall, direction.y < -wallDirectionLimit) ||
           tryObject(scene.leftPaddle, direction.x < -paddleDirectionLimit) ||
           tryObject(scene.rightPaddle, direction.x > paddleDirectionLimit);
}

// The shadow test's order: the ball always, a wall only for points on its
// side beyond wallShadowHeight, a paddle only for points on its half of the
// table (a point at x = 0 is tested against neither). `blocks(shape)` and
// `blocks(shape, tested)` answer whether the shape blocks the shadow ray; the
// first that does ends the test where `||` stops (the scalar tracer's bool).
template <typename Point, typename Blocks>
auto InShadowInSceneOrder(const Scene& scene, const Point& point, Blocks&& blocks)
{
    return blocks(scene.ball) || blocks(scene.topWall, point.y > wallShadowHeight) ||
           blocks(scene.bottomWall, point.y < -wallShadowHeight) || blocks(scene.leftPaddle, point.x < 0.0f) ||
           blocks(scene.rightPaddle, point.x > 0.0f);
}
