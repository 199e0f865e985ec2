#pragma once
// The table scene and the colour seen along one primary ray. The match moves
// the ball, the paddles and the light of the scene it is given between
// frames; while a frame is traced the scene is only read, from every worker
// thread at once.
//
// Threads: the owner writes a scene between frames; TraceRay, Shade and
// DistanceToLight read it from any thread while nobody writes it.
#include "game/render/Shapes.h"

// The paddles' distance from the middle of the table, along x.
constexpr float paddleX = 7.0f;

// The table as it stands before the match first moves anything.
struct Scene {
    Sphere ball{{0.0f, 0.0f, 15.0f}, 0.5f};
    Cylinder topWall{6.0f, 15.0f, 1.0f};
    Cylinder bottomWall{-6.0f, 15.0f, 1.0f};
    Ellipsoid leftPaddle{{-paddleX, 0.0f, 15.0f}, 0.333f, 3.0f};
    Ellipsoid rightPaddle{{paddleX, 0.0f, 15.0f}, 0.333f, 3.0f};
    Plane backPlane = SetPlane({0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 40.0f});
    Vector3 lightPos{0.0f, 0.0f, -10.0f};
};

// The colour seen from the origin along the unit direction. Colours are linear
// and not clamped.
Vector3 TraceRay(const Scene& scene, Vector3 direction);

// The colour of a surface point of colour `colour` with unit normal `normal`,
// lit by the scene's light or in shadow.
Vector3 Shade(const Scene& scene, Vector3 colour, Vector3 point, Vector3 normal);

float DistanceToLight(const Scene& scene, Vector3 point);
