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
