#pragma once
// The packet tracer: TracePixel for as many adjacent pixels at once as the
// instruction set the including file is built for holds in two registers of
// floats. Every lane does the scalar tracer's operations in the scalar
// tracer's order, so each pixel comes out bit for bit the same: the branches
// of TraceRay and Shade become masks, every object is tried for the whole
// packet, and each lane keeps the result its own branch would have taken.
// Lanes that miss an object compute NaNs and infinities on the way; they are
// never selected.
//
// Included by exactly one file per instruction set. Everything here has
// internal linkage and the entry point flattens every call into itself: a
// function built for a wider set must never be the copy the linker keeps for
// a file built for a narrower one.
#include "game/render/PixelBytes.h"
#include "game/render/Render.h"
#include "game/render/Shading.h"

#include <bit>
#include <cstring>
#include <experimental/simd>

namespace {

namespace stdx = std::experimental;

// Two registers of the instruction set per packet: one packet is a long chain
// of square roots and divisions, and a second, independent one in the same
// instructions keeps the processor busy while the first waits (a quarter
// faster with AVX2 and SSE2 than one register; more registers spill).
using Floats = stdx::fixed_size_simd<float, 2 * stdx::native_simd<float>::size()>;
using Mask = Floats::mask_type;
constexpr uint32_t packetLanes = static_cast<uint32_t>(Floats::size());

struct Lanes3 {
    Floats x;
    Floats y;
    Floats z;
};

Lanes3 Splat(Vector3 v)
{
    return {Floats(v.x), Floats(v.y), Floats(v.z)};
}

Lanes3 Plus(const Lanes3& a, const Lanes3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Lanes3 Minus(const Lanes3& a, const Lanes3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Lanes3 Times(const Lanes3& v, const Floats& s)
{
    return {v.x * s, v.y * s, v.z * s};
}

Floats Dot(const Lanes3& a, const Lanes3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Lanes3 Normalized(const Lanes3& v)
{
    Floats scale = Floats(1.0f) / stdx::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Times(v, scale);
}

// `onTrue` in the lanes of the mask, `onFalse` in the others.
Lanes3 Select(const Mask& mask, const Lanes3& onTrue, Lanes3 onFalse)
{
    stdx::where(mask, onFalse.x) = onTrue.x;
    stdx::where(mask, onFalse.y) = onTrue.y;
    stdx::where(mask, onFalse.z) = onTrue.z;
    return onFalse;
}

struct PacketRay {
    Lanes3 origin;
    Lanes3 direction;
};

Lanes3 PointAt(const PacketRay& ray, const Floats& t)
{
    return Plus(ray.origin, Times(ray.direction, t));
}

Lanes3 NearerInDepth(const Lanes3& nearPoint, const Lanes3& farPoint)
{
    return Select(farPoint.z > nearPoint.z, nearPoint, farPoint);
}

// A t^2 + B t + C = 0; the roots are worth computing only where `real`.
struct Quadratic {
    Floats a;
    Floats b;
    Floats discriminant;
    Mask real;
};

struct QuadraticRoots {
    Floats t0;
    Floats t1;
};

Quadratic MakeQuadratic(const Floats& a, const Floats& b, const Floats& c)
{
    Floats discriminant = b * b - 4.0f * a * c;
    return {a, b, discriminant, !(discriminant <= 0.0f)};
}

QuadraticRoots SolveQuadratic(const Quadratic& q)
{
    Floats root = stdx::sqrt(q.discriminant);
    return {(-q.b - root) / (2.0f * q.a), (root - q.b) / (2.0f * q.a)};
}

Quadratic CylinderQuadratic(const PacketRay& ray, const Cylinder& cylinder)
{
    Floats ey = ray.origin.y - cylinder.centreY;
    Floats ez = ray.origin.z - cylinder.centreZ;
    const Floats& dy = ray.direction.y;
    const Floats& dz = ray.direction.z;
    Floats a = dy * dy + dz * dz;
    Floats b = 2.0f * (dy * ey + dz * ez);
    Floats c = ey * ey + ez * ez - cylinder.radius * cylinder.radius;
    return MakeQuadratic(a, b, c);
}

Quadratic EllipsoidQuadratic(const PacketRay& ray, const Ellipsoid& ellipsoid)
{
    float s = ellipsoid.stretch * ellipsoid.stretch;
    Lanes3 d = Minus(ray.origin, Splat(ellipsoid.centre));
    const Lanes3& v = ray.direction;
    Floats a = s * (v.x * v.x + v.z * v.z) + v.y * v.y;
    Floats b = 2.0f * (s * (v.x * d.x + v.z * d.z) + v.y * d.y);
    Floats c = s * (d.x * d.x + d.z * d.z - ellipsoid.radius * ellipsoid.radius) + d.y * d.y;
    return MakeQuadratic(a, b, c);
}

// The sphere's chord: hit where the ray passes within the radius; half the
// chord is worth computing only there.
struct SphereChord {
    Mask hit;
    Floats tca;
    Floats halfChordSquared;
};

SphereChord SphereChordOf(const PacketRay& ray, const Sphere& sphere)
{
    Lanes3 toCentre = Minus(Splat(sphere.centre), ray.origin);
    Floats tca = Dot(toCentre, ray.direction);
    Floats d2 = Dot(toCentre, toCentre) - tca * tca;
    float r2 = sphere.radius * sphere.radius;
    return {!(d2 > r2), tca, r2 - d2};
}

// A shape's hit lanes and the point each of them shows.
struct PacketHit {
    Mask hit;
    Lanes3 point;
};

PacketHit IntersectSphere(const PacketRay& ray, const Sphere& sphere)
{
    SphereChord chord = SphereChordOf(ray, sphere);
    if (stdx::none_of(chord.hit))
        return {chord.hit, {}};
    Floats thc = stdx::sqrt(chord.halfChordSquared);
    Lanes3 nearPoint = PointAt(ray, chord.tca - thc);
    Lanes3 farPoint = PointAt(ray, chord.tca + thc);
    return {chord.hit, NearerInDepth(nearPoint, farPoint)};
}

PacketHit IntersectQuadric(const PacketRay& ray, const Quadratic& quadratic, const Mask& tried)
{
    Mask hit = tried && quadratic.real;
    if (stdx::none_of(hit))
        return {hit, {}};
    QuadraticRoots roots = SolveQuadratic(quadratic);
    return {hit, NearerInDepth(PointAt(ray, roots.t0), PointAt(ray, roots.t1))};
}

Mask SphereBlocksRay(const PacketRay& ray, const Sphere& sphere)
{
    SphereChord chord = SphereChordOf(ray, sphere);
    if (stdx::none_of(chord.hit))
        return chord.hit;
    Floats thc = stdx::sqrt(chord.halfChordSquared);
    return chord.hit && (chord.tca - thc > 0.0f || chord.tca + thc > 0.0f);
}

// The blocking test of a cylinder or ellipsoid for the lanes in `tested`;
// the others answer false.
Mask QuadricBlocksRay(const Quadratic& quadratic, const Mask& tested)
{
    Mask hit = tested && quadratic.real;
    if (stdx::none_of(hit))
        return hit;
    QuadraticRoots roots = SolveQuadratic(quadratic);
    return hit && (roots.t0 > 0.0f || roots.t1 > 0.0f);
}

Mask CylinderBlocksRay(const PacketRay& ray, const Cylinder& cylinder, const Mask& tested)
{
    if (stdx::none_of(tested))
        return tested;
    return QuadricBlocksRay(CylinderQuadratic(ray, cylinder), tested);
}

Mask EllipsoidBlocksRay(const PacketRay& ray, const Ellipsoid& ellipsoid, const Mask& tested)
{
    if (stdx::none_of(tested))
        return tested;
    return QuadricBlocksRay(EllipsoidQuadratic(ray, ellipsoid), tested);
}

// The shadow tests of the shading order, lane by lane.
struct ShadowTests {
    const PacketRay& towardLight;

    Mask operator()(const Sphere& ball) const { return SphereBlocksRay(towardLight, ball); }
    Mask operator()(const Cylinder& wall, const Mask& tested) const
    {
        return CylinderBlocksRay(towardLight, wall, tested);
    }
    Mask operator()(const Ellipsoid& paddle, const Mask& tested) const
    {
        return EllipsoidBlocksRay(towardLight, paddle, tested);
    }
};

Lanes3 Shade(const Scene& scene, const Lanes3& colour, const Lanes3& point, const Lanes3& normal)
{
    Lanes3 toLight = Minus(Splat(scene.lightPos), point);
    PacketRay towardLight{Plus(point, Times(normal, Floats(shadowOffset))), Normalized(toLight)};
    Floats distance = stdx::sqrt(toLight.x * toLight.x + toLight.y * toLight.y + toLight.z * toLight.z);
    Floats falloff = lightPower / (distance * distance);

    Mask shadowed = InShadowInSceneOrder(scene, point, ShadowTests{towardLight});
    Lanes3 dark = Times(Times(colour, Floats(ambient)), falloff);
    if (stdx::all_of(shadowed))
        return dark;

    // fmax(x, 0): NaN and negatives become 0.
    Floats diffuse = Dot(normal, towardLight.direction);
    stdx::where(!(diffuse >= 0.0f), diffuse) = 0.0f;
    diffuse += ambient;

    const Lanes3& l = towardLight.direction;
    Floats twiceDot = 2.0f * Dot(l, normal);
    Lanes3 mirrored = Normalized(Minus(l, Times(normal, twiceDot)));
    Floats cosine = Dot(Normalized(point), mirrored);
    stdx::where(cosine < smallestSpecularCosine, cosine) = smallestSpecularCosine;
    Floats specular = specularStrength * cosine * cosine * cosine;

    Lanes3 lit = Times(Times(colour, diffuse), falloff);
    lit = {lit.x + specular, lit.y + specular, lit.z + specular};
    return Select(shadowed, dark, lit);
}

// What each lane's ray shows: the first object it meets in the scalar
// tracer's order, with that object's colour, point and normal.
struct SurfacePoints {
    Lanes3 colour;
    Lanes3 point;
    Lanes3 normal;
};

void Take(SurfacePoints& surface, const Mask& lanes, Vector3 colour, const Lanes3& point, const Lanes3& normal)
{
    surface.colour = Select(lanes, Splat(colour), surface.colour);
    surface.point = Select(lanes, point, surface.point);
    surface.normal = Select(lanes, normal, surface.normal);
}

SurfacePoints BackPlanePoints(const PacketRay& ray, const Plane& backPlane)
{
    Lanes3 normal = Splat(backPlane.normal);
    Floats den = Dot(ray.direction, normal);
    Floats t = -(backPlane.offset + Dot(ray.origin, normal)) / den;
    // A ray within 0.00001 of parallel leaves the point where it was: zero.
    Lanes3 point = Select(stdx::abs(den) <= 0.00001f, Splat({}), PointAt(ray, t));
    return {Splat(backColour), point, normal};
}

// The primary ray's tests of the tracing order: every object is tried for
// the whole packet, and each lane that no earlier object took takes the
// first one it meets. Never settles the packet early: the back plane stays
// the colour of the lanes that are left open.
struct PrimaryTests {
    const PacketRay& ray;
    SurfacePoints& surface;
    Mask open;  // lanes that no object before the back plane took

    bool operator()(const Sphere& ball)
    {
        PacketHit hit = IntersectSphere(ray, ball);
        if (stdx::any_of(hit.hit)) {
            Take(surface, hit.hit, ballColour, hit.point, Normalized(Minus(hit.point, Splat(ball.centre))));
            open = !hit.hit;
        }
        return false;
    }

    bool operator()(const Cylinder& wall, const Mask& tried)
    {
        TakeQuadric(tried, [&] { return CylinderQuadratic(ray, wall); }, wallColour, [&wall](const Lanes3& point) {
            return Normalized(Lanes3{Floats(0.0f), point.y - wall.centreY, point.z - wall.centreZ});
        });
        return false;
    }

    bool operator()(const Ellipsoid& paddle, const Mask& tried)
    {
        TakeQuadric(tried, [&] { return EllipsoidQuadratic(ray, paddle); }, paddleColour,
                    [&paddle](const Lanes3& point) { return Normalized(Minus(point, Splat(paddle.centre))); });
        return false;
    }

    // A wall or a paddle for the open lanes among those `tried`; its quadratic
    // is made only when there are such lanes.
    template <typename MakeQuadratic, typename NormalAt>
    void TakeQuadric(const Mask& tried, MakeQuadratic quadratic, Vector3 colour, NormalAt normalAt)
    {
        if (stdx::none_of(open && tried))
            return;
        PacketHit hit = IntersectQuadric(ray, quadratic(), open && tried);
        if (stdx::none_of(hit.hit))
            return;
        Take(surface, hit.hit, colour, hit.point, normalAt(hit.point));
        open = open && !hit.hit;
    }
};

Lanes3 TraceRays(const Scene& scene, const Lanes3& direction)
{
    const PacketRay ray{Splat({}), direction};
    SurfacePoints surface = BackPlanePoints(ray, scene.backPlane);
    PrimaryTests tests{ray, surface, Mask(true)};
    TryInTraceOrder(scene, direction, tests);
    return Shade(scene, surface.colour, surface.point, surface.normal);
}

using Ints = stdx::rebind_simd_t<int32_t, Floats>;

// The primary rays' directions before normalising, as TracePixel computes
// them: offsets from the middle of the frame over its size.
void PacketOffsets(const FrameImage& image, uint32_t first, Floats& dx, Floats& dy)
{
    const uint32_t imageWidth = image.width;
    const uint32_t imageHeight = image.height;
    const uint32_t halfWidth = image.halfWidth;
    const uint32_t halfHeight = image.halfHeight;
    const uint32_t row = first / imageWidth;
    const uint32_t column = first % imageWidth;
    if (imageWidth - column >= packetLanes) {
        // One row: one vertical offset for the packet.
        Ints columns([&](auto lane) { return static_cast<int32_t>(column + static_cast<uint32_t>(lane) - halfWidth); });
        dx = stdx::static_simd_cast<Floats>(columns) / static_cast<float>(imageWidth);
        dy = static_cast<float>(static_cast<int32_t>(row - halfHeight)) / static_cast<float>(imageHeight);
        return;
    }
    int32_t columns[packetLanes];
    int32_t rows[packetLanes];
    for (uint32_t lane = 0, c = column, r = row; lane < packetLanes; ++lane) {
        columns[lane] = static_cast<int32_t>(c - halfWidth);
        rows[lane] = static_cast<int32_t>(r - halfHeight);
        if (++c == imageWidth) {
            c = 0;
            ++r;
        }
    }
    dx = Floats([&](auto lane) { return static_cast<float>(columns[lane]); }) / static_cast<float>(imageWidth);
    dy = Floats([&](auto lane) { return static_cast<float>(rows[lane]); }) / static_cast<float>(imageHeight);
}

// ChannelByte of every lane, in the same operations.
Ints ChannelBytes(Floats value)
{
    // Vectors on the right: here this library left the masked assignment of a
    // single float out of line, and the calls cost a sixth of the tracing.
    stdx::where(!(value > 0.0f), value) = Floats(0.0f);
    stdx::where(value > 1.0f, value) = Floats(1.0f);
    const Floats scaled = value * 255.0f;
    const Floats rounded = (scaled + roundingBias) - roundingBias;
    return stdx::static_simd_cast<Ints>(rounded);
}

// StorePixel of every lane: each pixel's 4 bytes put together in a word, whose
// bytes lie in memory lowest first.
static_assert(std::endian::native == std::endian::little);
void StorePixels(uint8_t* pixels, const Lanes3& colour)
{
    constexpr auto opaque = static_cast<int32_t>(255u << (8 * alphaByte));
    const Ints words = (ChannelBytes(colour.x) << (8 * redByte)) | (ChannelBytes(colour.y) << (8 * greenByte)) |
                       (ChannelBytes(colour.z) << (8 * blueByte)) | Ints(opaque);
    alignas(64) int32_t stored[packetLanes];
    words.copy_to(stored, stdx::vector_aligned);
    std::memcpy(pixels, stored, sizeof stored);
}

// The pixels first .. first + packetLanes - 1, as TracePixel traces them.
void TracePacket(const FrameTrace& frame, uint32_t first)
{
    Floats dx;
    Floats dy;
    PacketOffsets(frame.image, first, dx, dy);
    Lanes3 colour = TraceRays(frame.scene, Normalized({dx, dy, Floats(1.0f)}));

    // Alternate pixels are brightened; which ones depends on the parity of
    // the packet's first pixel and of the frame.
    const Floats laneParity([](auto lane) { return static_cast<float>(lane % 2); });
    const float brightenedParity = (first + static_cast<uint32_t>(frame.image.parity)) % 2 == 1 ? 0.0f : 1.0f;
    const Mask brightened = laneParity == brightenedParity;
    stdx::where(brightened, colour.x) += parityBrightening;
    stdx::where(brightened, colour.y) += parityBrightening;
    stdx::where(brightened, colour.z) += parityBrightening;

    StorePixels(frame.image.pixels + bytesPerPixel * static_cast<size_t>(first), colour);
}

// Pixels start .. end - 1 (start <= end): whole packets, then the scalar
// tracer for the rest.
[[gnu::flatten]] void TracePacketRange(const FrameTrace& frame, uint32_t start, uint32_t end)
{
    uint32_t index = start;
    for (; end - index >= packetLanes; index += packetLanes)
        TracePacket(frame, index);
    for (; index < end; ++index)
        TracePixel(frame, index);
}

}  // namespace
