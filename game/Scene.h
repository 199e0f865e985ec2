#pragma once
// The table scene and the colour seen along one primary ray. The match moves
// the ball, the paddles and the light between frames; while a frame is traced
// the scene is only read, from every worker thread at once.
//
// Threads: the main thread writes the scene between frames; TraceRay, Shade
// and DistanceToLight from any thread while nobody writes it.
#include "game/Shapes.h"

// The paddles' distance from the middle of the table, along x.
constexpr float paddleX = 7.0f;

extern Sphere ball;
extern Cylinder topWall;
extern Cylinder bottomWall;
extern Ellipsoid leftPaddle;
extern Ellipsoid rightPaddle;
extern Plane backPlane;
extern Vector3 lightPos;

extern const Vector3 ballColour;
extern const Vector3 wallColour;
extern const Vector3 paddleColour;
extern const Vector3 backColour;

// The colour seen from the origin along the unit direction. Colours are linear
// and not clamped.
Vector3 TraceRay(Vector3 direction);

// The colour of a surface point of colour `colour` with unit normal `normal`,
// lit by the light or in shadow.
Vector3 Shade(Vector3 colour, Vector3 point, Vector3 normal);

float DistanceToLight(Vector3 point);
