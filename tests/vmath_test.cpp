#include <cmath>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "vmath.h"

using namespace vmath;

namespace {

uint32_t bits(float f)
{
    uint32_t b;
    memcpy(&b, &f, sizeof b);
    return b;
}

// Exact comparison, telling +0 from -0 and treating NaN as equal to NaN.
testing::AssertionResult same_float(float expected, float actual)
{
    if (std::isnan(expected) ? std::isnan(actual) : bits(expected) == bits(actual))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected " << expected << " (0x" << std::hex << bits(expected)
                                       << "), observed " << actual << " (0x" << bits(actual) << ")";
}

#define EXPECT_SAME_FLOAT(expected, actual) EXPECT_TRUE(same_float((expected), (actual)))

template <int len>
void expect_vec(const vecN<float, len>& v, std::initializer_list<float> expected)
{
    int i = 0;
    for (float e : expected)
        EXPECT_SAME_FLOAT(e, v[i++]) << " at element " << i - 1;
}

// Rows as written on paper; compared against column-major storage.
void expect_mat(mat4 m, const float rows[4][4])
{
    const float* p = m;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_SAME_FLOAT(rows[r][c], p[4 * c + r]) << " at row " << r << ", column " << c;
}

const float identity_rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

vec4 apply(const mat4& m, const vec4& p)
{
    vec4 out(0.0f);
    for (int r = 0; r < 4; r++) {
        float sum = 0.0f;
        for (int c = 0; c < 4; c++)
            sum += m[c][r] * p[c];
        out[r] = sum;
    }
    return out;
}

} // namespace

TEST(Vectors, LayoutIsPacked)
{
    static_assert(sizeof(vec4) == 4 * sizeof(float), "vec4 is four floats");
    static_assert(sizeof(vec3) == 3 * sizeof(float), "vec3 is three floats");
    static_assert(sizeof(vec4[5]) == 20 * sizeof(float), "an array of vec4 is packed");
    EXPECT_EQ(3, (vecN<float, 3>::size()));
    vec4 v(1.0f, 2.0f, 3.0f, 4.0f);
    const float* p = v;
    EXPECT_EQ(&v[0], p);
    EXPECT_EQ(4.0f, p[3]);
}

TEST(Vectors, Constructors)
{
    expect_vec<4>(vecN<float, 4>(2.5f), {2.5f, 2.5f, 2.5f, 2.5f});
    expect_vec<4>(vec4(vec3(1.0f, 2.0f, 3.0f), 1.0f), {1.0f, 2.0f, 3.0f, 1.0f});
    vec3 a(1.0f, 2.0f, 3.0f), b(0.0f);
    b = vec3(7.0f, 8.0f, 9.0f);
    a = b;
    b[0] = 0.0f;
    expect_vec<3>(a, {7.0f, 8.0f, 9.0f});
}

TEST(Vectors, Operations)
{
    expect_vec<3>(vec3(5, 7, 9) - vec3(1, 2, 3), {4, 5, 6});
    expect_vec<3>(-vec3(0, 1, -2), {-0.0f, -1, 2});
    expect_vec<3>(vec3(1, 2, 3) / 2.0f, {0.5f, 1, 1.5f});
    expect_vec<3>(vec3(1, 2, 3) / 0.0f, {INFINITY, INFINITY, INFINITY});
    // A true division: 1/3 by division differs from 1 * (1/3) in single precision for some values.
    EXPECT_SAME_FLOAT(10.0f / 3.0f, (vec3(10.0f, 0, 0) / 3.0f)[0]);

    EXPECT_SAME_FLOAT(3.0f, length(vec3(1, 2, 2)));
    EXPECT_SAME_FLOAT(0.0f, length(vec3(0, 0, 0)));
    expect_vec<3>(normalize(vec3(3, 4, 0)), {0.6f, 0.8f, 0.0f});
    expect_vec<3>(normalize(vec3(0, 0, 0)), {NAN, NAN, NAN});

    expect_vec<3>(cross(vec3(1, 0, 0), vec3(0, 1, 0)), {0, 0, 1});
    expect_vec<3>(cross(vec3(0, 1, 0), vec3(1, 0, 0)), {0, 0, -1});
    expect_vec<3>(cross(vec3(1, 2, 3), vec3(2, 4, 6)), {0, 0, 0});
}

TEST(Matrices, LayoutAndIdentity)
{
    static_assert(sizeof(mat4) == 16 * sizeof(float), "a mat4 is 16 floats");
    mat4 t = translate(1.0f, 2.0f, 3.0f);
    const float* p = t;
    EXPECT_EQ(1.0f, p[12]);
    EXPECT_EQ(2.0f, p[13]);
    EXPECT_EQ(3.0f, p[14]);
    expect_vec<4>(apply(t, vec4(0, 0, 0, 1)), {1, 2, 3, 1});

    // The filling constructor sets all 16 elements, not only the diagonal.
    mat4 filled = mat4::base(7.0f);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(7.0f, static_cast<float*>(filled)[i]);

    mat4 m(vec4(1, 2, 3, 4), vec4(5, 6, 7, 8), vec4(9, 10, 11, 12), vec4(13, 14, 15, 16));
    const float m_rows[4][4] = {{1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}, {4, 8, 12, 16}};
    expect_mat(m, m_rows);
    expect_mat(mat4::identity() * m, m_rows);
    expect_mat(m * mat4::identity(), m_rows);
    expect_mat(mat4().identity(), identity_rows);
}

TEST(Matrices, ProductOrder)
{
    // translate(t) * scale(s) scales first; scale(s) * translate(t) translates first.
    const vec4 p(1, 1, 1, 1);
    expect_vec<4>(apply(translate(1.0f, 2.0f, 3.0f) * scale(2.0f, 3.0f, 4.0f), p), {3, 5, 7, 1});
    expect_vec<4>(apply(scale(2.0f, 3.0f, 4.0f) * translate(1.0f, 2.0f, 3.0f), p), {4, 9, 16, 1});

    // Each element sums its four products in order from 0: 0.1 * 3 then + 1e8 - 1e8 is not
    // what any other order gives.
    mat4 a(vec4(0.1f, 0, 0, 0), vec4(1e8f, 0, 0, 0), vec4(-1e8f, 0, 0, 0), vec4(0.3f, 0, 0, 0));
    mat4 b(vec4(3, 1, 1, 1), vec4(0.0f), vec4(0.0f), vec4(0.0f));
    const float expected = ((((0.0f + 0.1f * 3.0f) + 1e8f * 1.0f) + -1e8f * 1.0f) + 0.3f * 1.0f);
    EXPECT_SAME_FLOAT(expected, (a * b)[0][0]);
}

TEST(Matrices, Rotate)
{
    expect_mat(rotate(0.0f, vec3(0, 1, 0)), identity_rows);
    expect_mat(rotate(0.0f, vec3(1, 0, 0)), identity_rows);

    // The angle goes to radians with the single-precision pi / 180.
    const float k = 0.0174532924f;
    const float c90 = cosf(90.0f * k); // not 0: the single-precision angle falls short of pi / 2
    vec4 x_turned = apply(rotate(90.0f, vec3(0, 0, 1)), vec4(1, 0, 0, 1));
    EXPECT_SAME_FLOAT(c90, x_turned[0]);
    EXPECT_SAME_FLOAT(1.0f, x_turned[1]);
    EXPECT_SAME_FLOAT(0.0f, x_turned[2]);

    vec4 y_turned = apply(rotate(180.0f, vec3(1, 0, 0)), vec4(0, 1, 0, 1));
    EXPECT_NEAR(0.0f, y_turned[0], 1e-6);
    EXPECT_NEAR(-1.0f, y_turned[1], 1e-6);
    EXPECT_NEAR(0.0f, y_turned[2], 1e-6);

    // Not normalised: an axis of length 2 scales too.
    const float c = cosf(30.0f * k);
    EXPECT_SAME_FLOAT(4.0f * (1.0f - c) + c, rotate(30.0f, vec3(0, 0, 2))[2][2]);
}

// Rodrigues' formula in double precision, apart from vmath: v turned by degrees about the
// unit axis k, right-handed.
void turned(const double k[3], double degrees, const double v[3], double out[3])
{
    const double a = degrees * 3.14159265358979323846 / 180.0, c = cos(a), s = sin(a);
    const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const double kxv[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    for (int i = 0; i < 3; i++)
        out[i] = v[i] * c + kxv[i] * s + k[i] * kv * (1.0 - c);
}

// A point with three different coordinates, so that a wrong sign or a swapped element
// shows; the scene's own turns are of symmetric solids and cannot show it.
TEST(Matrices, RotateTurnsAnAsymmetricPointRightHanded)
{
    const double third = 1.0 / 3.0;
    const double axes[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {third, 2 * third, 2 * third},
                              {0.6, 0, -0.8}};
    const double p[3] = {1.0, 2.0, 3.0};
    for (const auto& axis : axes) {
        for (double degrees : {30.0, 90.0, -45.0, 200.0}) {
            SCOPED_TRACE(testing::Message() << degrees << " degrees about (" << axis[0] << ", " << axis[1] << ", "
                                            << axis[2] << ")");
            double expected[3];
            turned(axis, degrees, p, expected);
            const mat4 m = rotate(float(degrees), vec3(float(axis[0]), float(axis[1]), float(axis[2])));
            const vec4 got = apply(m, vec4(1.0f, 2.0f, 3.0f, 1.0f));
            for (int i = 0; i < 3; i++)
                EXPECT_NEAR(expected[i], got[i], 1e-5) << "element " << i;
            EXPECT_EQ(1.0f, got[3]);
            // A rotation keeps the origin where it is: nothing leaks into column 3 or row 3.
            for (int r = 0; r < 3; r++) {
                EXPECT_EQ(0.0f, m[3][r]);
                EXPECT_EQ(0.0f, m[r][3]);
            }
        }
    }
    // The three-float form is the vector form.
    mat4 a = rotate(50.0f, 0.6f, 0.0f, -0.8f), b = rotate(50.0f, vec3(0.6f, 0.0f, -0.8f));
    for (int i = 0; i < 16; i++)
        EXPECT_SAME_FLOAT(static_cast<float*>(b)[i], static_cast<float*>(a)[i]);
}

// The camera from an eye off every axis: the eye goes to the origin, the centre straight
// ahead on -z at its distance, and up stays in the upper half of the picture.
TEST(Matrices, LookatFromAGeneralEye)
{
    const vec3 eye(3.0f, 1.0f, 2.0f), center(-1.0f, 0.5f, -4.0f), up(0.0f, 1.0f, 0.0f);
    const mat4 view = lookat(eye, center, up);
    const vec4 e = apply(view, vec4(eye, 1.0f));
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(0.0, e[i], 1e-5) << "eye element " << i;
    const double distance = sqrt(16.0 + 0.25 + 36.0);
    const vec4 c = apply(view, vec4(center, 1.0f));
    EXPECT_NEAR(0.0, c[0], 1e-5);
    EXPECT_NEAR(0.0, c[1], 1e-5);
    EXPECT_NEAR(-distance, c[2], 1e-5);
    // A point above the eye appears above the centre; one to the right of the view appears right.
    const vec4 above = apply(view, vec4(3.0f, 2.0f, 2.0f, 1.0f));
    EXPECT_GT(above[1], 0.9f);
    // The view's right is the viewing direction (-4, -0.5, -6) across up: (6, 0, -4), normalised.
    const double k = 1.0 / sqrt(52.0);
    const vec4 right = apply(view, vec4(float(3.0 + 6.0 * k), 1.0f, float(2.0 - 4.0 * k), 1.0f));
    EXPECT_NEAR(1.0, right[0], 1e-3);
    EXPECT_NEAR(0.0, right[1], 0.1);
}

TEST(Matrices, Lookat)
{
    mat4 view = lookat(vec3(0, 0, 5), vec3(0, 0, 0), vec3(0, 1, 0));
    mat4 expected = translate(0.0f, 0.0f, -5.0f);
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(static_cast<float*>(expected)[i], static_cast<float*>(view)[i]) << " element " << i;

    mat4 above = lookat(vec3(0, 5, 0), vec3(0, 0, 0), vec3(0, 1, 0));
    EXPECT_TRUE(std::isnan(above[0][0]));
}

TEST(Matrices, Frustum)
{
    const float r2c2 = -21.0f / 19.0f, r2c3 = -40.0f / 19.0f;
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, r2c2, r2c3}, {0, 0, -1, 0}};
    expect_mat(frustum(-1, 1, -1, 1, 1, 20), expected);

    const float degenerate[][6] = {
        {1, 1, -1, 1, 1, 20},  // left = right
        {-1, 1, 2, 2, 1, 20},  // top = bottom
        {-1, 1, -1, 1, 5, 5},  // n = f
        {-1, 1, -1, 1, -1, 20}, // n < 0
        {-1, 1, -1, 1, 1, -20}, // f < 0
    };
    for (const auto& b : degenerate) {
        SCOPED_TRACE(testing::Message() << "bounds " << b[0] << " " << b[1] << " " << b[2] << " " << b[3] << " "
                                        << b[4] << " " << b[5]);
        expect_mat(frustum(b[0], b[1], b[2], b[3], b[4], b[5]), identity_rows);
    }
    mat4 near_zero = frustum(-1, 1, -1, 1, 0, 20);
    EXPECT_SAME_FLOAT(0.0f, near_zero[0][0]);
    EXPECT_SAME_FLOAT(0.0f, near_zero[1][1]);
}

// Bounds that differ on every side: each corner of the near rectangle lands on its own
// corner of clip space, and the far plane at depth 1.
TEST(Matrices, FrustumWithAsymmetricBounds)
{
    const float l = -1.0f, r = 3.0f, b = -2.0f, t = 1.0f, n = 2.0f, f = 10.0f;
    const mat4 m = frustum(l, r, b, t, n, f);
    const float corners[][2] = {{l, b}, {r, b}, {l, t}, {r, t}};
    for (const auto& corner : corners) {
        SCOPED_TRACE(testing::Message() << "near corner (" << corner[0] << ", " << corner[1] << ")");
        const vec4 clip = apply(m, vec4(corner[0], corner[1], -n, 1.0f));
        EXPECT_NEAR(n, clip[3], 1e-6);
        EXPECT_NEAR(corner[0] == l ? -1.0 : 1.0, clip[0] / clip[3], 1e-6);
        EXPECT_NEAR(corner[1] == b ? -1.0 : 1.0, clip[1] / clip[3], 1e-6);
        EXPECT_NEAR(-1.0, clip[2] / clip[3], 1e-6);
    }
    // The far rectangle is the near one scaled by f / n.
    const vec4 far_corner = apply(m, vec4(r * f / n, b * f / n, -f, 1.0f));
    EXPECT_NEAR(1.0, far_corner[0] / far_corner[3], 1e-5);
    EXPECT_NEAR(-1.0, far_corner[1] / far_corner[3], 1e-5);
    EXPECT_NEAR(1.0, far_corner[2] / far_corner[3], 1e-5);
}

TEST(Matrices, Ortho)
{
    mat4 square = ortho(-15, 15, -15, 15, -20, 20);
    EXPECT_SAME_FLOAT(1.0f / 15.0f, square[0][0]);
    EXPECT_SAME_FLOAT(1.0f / 15.0f, square[1][1]);
    EXPECT_SAME_FLOAT(-0.05f, square[2][2]);
    for (int r = 0; r < 3; r++)
        EXPECT_EQ(0.0f, square[3][r]); // -0 allowed
    EXPECT_EQ(1.0f, square[3][3]);

    const float expected[4][4] = {{1, 0, 0, -1}, {0, 0.5f, 0, -1}, {0, 0, -1, -2}, {0, 0, 0, 1}};
    expect_mat(ortho(0, 2, 0, 4, 1, 3), expected);

    mat4 flat = ortho(1, 1, -1, 1, -1, 1);
    EXPECT_FALSE(std::isfinite(flat[0][0]));
    EXPECT_FALSE(std::isfinite(flat[3][0]));
}
