// Small header-only vector and matrix library: single precision, column vectors,
// matrices stored column after column (OpenGL's order), angles in degrees.
//
// Arithmetic is written in a fixed order and must stay that way: callers and tests
// rely on results that are bit for bit those of this order. Build with
// -ffp-contract=off so that no multiply-add is fused behind our back.
#ifndef VMATH_H
#define VMATH_H

#if defined(_MSC_VER)
// Visual Studio before 2022 17.0 fuses a * b + c under /fp:precise; every result here
// must come out in the order it is written.
#pragma fp_contract(off)
#endif

#include <cmath>

namespace vmath {

template <typename T, const int len>
class vecN {
public:
    typedef class vecN<T, len> my_type;

    // Writes nothing: a vector about to be filled costs no initialisation.
    vecN() {}

    // Not explicit: a T converts to a vector with every element set to it.
    vecN(T s)
    {
        for (int n = 0; n < len; n++)
            data[n] = s;
    }

    vecN(const vecN& that) { assign(that); }

    vecN& operator=(const vecN& that)
    {
        assign(that);
        return *this;
    }

    T& operator[](int n) { return data[n]; }
    const T& operator[](int n) const { return data[n]; }

    // A vector passes to OpenGL as an array of len floats.
    operator const T*() const { return &data[0]; }

    static int size() { return len; }

    vecN operator-(const vecN& that) const
    {
        my_type result;
        for (int n = 0; n < len; n++)
            result.data[n] = data[n] - that.data[n];
        return result;
    }

    // A sign flip: +0 becomes -0.
    vecN operator-() const
    {
        my_type result;
        for (int n = 0; n < len; n++)
            result.data[n] = -data[n];
        return result;
    }

    // A true division per element, not a multiplication by the reciprocal.
    vecN operator/(const T& that) const
    {
        my_type result;
        for (int n = 0; n < len; n++)
            result.data[n] = data[n] / that;
        return result;
    }

protected:
    // The only member: len packed values, so an array of vectors is a packed array of T.
    T data[len];

    void assign(const vecN& that)
    {
        for (int n = 0; n < len; n++)
            data[n] = that.data[n];
    }
};

template <typename T>
class Tvec2 : public vecN<T, 2> {
public:
    typedef vecN<T, 2> base;

    Tvec2() {}
    Tvec2(const base& v) : base(v) {}
    Tvec2(T x, T y)
    {
        base::data[0] = x;
        base::data[1] = y;
    }
};

template <typename T>
class Tvec3 : public vecN<T, 3> {
public:
    typedef vecN<T, 3> base;

    Tvec3() {}
    // Not explicit: operation results initialise and assign Tvec3 values directly.
    Tvec3(const base& v) : base(v) {}
    Tvec3(T x, T y, T z)
    {
        base::data[0] = x;
        base::data[1] = y;
        base::data[2] = z;
    }
};

template <typename T>
class Tvec4 : public vecN<T, 4> {
public:
    typedef vecN<T, 4> base;

    Tvec4() {}
    Tvec4(const base& v) : base(v) {}
    Tvec4(T x, T y, T z, T w)
    {
        base::data[0] = x;
        base::data[1] = y;
        base::data[2] = z;
        base::data[3] = w;
    }
    Tvec4(const Tvec3<T>& v, T w)
    {
        base::data[0] = v[0];
        base::data[1] = v[1];
        base::data[2] = v[2];
        base::data[3] = w;
    }
};

typedef Tvec2<float> vec2;
typedef Tvec3<float> vec3;
typedef Tvec4<float> vec4;

// Squares summed in index order, then one single-precision square root; no scaling.
template <typename T, int len>
static inline T length(const vecN<T, len>& v)
{
    T result(0);
    for (int i = 0; i < len; i++)
        result += v[i] * v[i];
    return sqrtf(result);
}

// No test for a zero length: the zero vector gives not-a-number.
template <typename T, int len>
static inline vecN<T, len> normalize(const vecN<T, len>& v)
{
    return v / length(v);
}

template <typename T>
static inline vecN<T, 3> cross(const vecN<T, 3>& a, const vecN<T, 3>& b)
{
    vecN<T, 3> result;
    result[0] = a[1] * b[2] - a[2] * b[1];
    result[1] = a[2] * b[0] - a[0] * b[2];
    result[2] = a[0] * b[1] - a[1] * b[0];
    return result;
}

template <typename T, const int w, const int h>
class matNM {
public:
    typedef class matNM<T, w, h> my_type;
    typedef class vecN<T, h> vector_type;

    // Writes nothing: a default-constructed matrix is not the identity.
    matNM() {}

    matNM(const matNM& that) { assign(that); }

    // Every element, not only the diagonal.
    explicit matNM(T f)
    {
        for (int n = 0; n < w; n++)
            data[n] = vector_type(f);
    }

    my_type& operator=(const my_type& that)
    {
        assign(that);
        return *this;
    }

    // this x that: element (row i, column j) is the sum over n, in order, of
    // this(i, n) * that(n, j), the sum starting from 0.
    my_type operator*(const my_type& that) const
    {
        my_type result(0);
        for (int j = 0; j < w; j++) {
            for (int i = 0; i < h; i++) {
                T sum(0);
                for (int n = 0; n < w; n++)
                    sum += data[n][i] * that[j][n];
                result[j][i] = sum;
            }
        }
        return result;
    }

    // Column c; m[c][r] is the element in row r of column c.
    vector_type& operator[](int c) { return data[c]; }
    const vector_type& operator[](int c) const { return data[c]; }

    // The elements in storage order, element (r, c) at 4 * c + r.
    operator T*() { return &data[0][0]; }

    static my_type identity()
    {
        my_type result(0);
        for (int i = 0; i < w; i++)
            result[i][i] = 1;
        return result;
    }

protected:
    vector_type data[w];

    void assign(const matNM& that)
    {
        for (int n = 0; n < w; n++)
            data[n] = that.data[n];
    }
};

template <typename T>
class Tmat4 : public matNM<T, 4, 4> {
public:
    typedef matNM<T, 4, 4> base;

    Tmat4() {}
    // Not explicit: products and identity() initialise and assign Tmat4 values directly.
    Tmat4(const base& that) : base(that) {}
    Tmat4(const vecN<T, 4>& v0, const vecN<T, 4>& v1, const vecN<T, 4>& v2, const vecN<T, 4>& v3)
    {
        base::data[0] = v0;
        base::data[1] = v1;
        base::data[2] = v2;
        base::data[3] = v3;
    }
};

typedef Tmat4<float> mat4;

template <typename T>
static inline Tmat4<T> translate(T x, T y, T z)
{
    Tmat4<T> result(Tmat4<T>::identity());
    result[3] = Tvec4<T>(x, y, z, T(1));
    return result;
}

template <typename T>
static inline Tmat4<T> translate(const vecN<T, 3>& v)
{
    return translate(v[0], v[1], v[2]);
}

template <typename T>
static inline Tmat4<T> scale(T x, T y, T z)
{
    return Tmat4<T>(Tvec4<T>(x, 0, 0, 0),
                    Tvec4<T>(0, y, 0, 0),
                    Tvec4<T>(0, 0, z, 0),
                    Tvec4<T>(0, 0, 0, 1));
}

// angle in degrees. The axis is not normalised: only a unit axis gives a pure rotation.
template <typename T>
static inline Tmat4<T> rotate(T angle, T x, T y, T z)
{
    const T x2 = x * x;
    const T y2 = y * y;
    const T z2 = z * z;
    // The single-precision value nearest pi / 180, and the product in single precision.
    const T rads = angle * T(0.0174532925199432957692369076848);
    const T c = cosf(rads);
    const T s = sinf(rads);
    const T omc = T(1) - c;

    return Tmat4<T>(Tvec4<T>(x2 * omc + c, x * y * omc + z * s, x * z * omc - y * s, T(0)),
                    Tvec4<T>(x * y * omc - z * s, y2 * omc + c, y * z * omc + x * s, T(0)),
                    Tvec4<T>(x * z * omc + y * s, y * z * omc - x * s, z2 * omc + c, T(0)),
                    Tvec4<T>(T(0), T(0), T(0), T(1)));
}

template <typename T>
static inline Tmat4<T> rotate(T angle, const vecN<T, 3>& v)
{
    return rotate<T>(angle, v[0], v[1], v[2]);
}

// The camera: rows s, u, -f, then the translation by -eye applied first.
template <typename T>
static inline Tmat4<T> lookat(vecN<T, 3> eye, vecN<T, 3> center, vecN<T, 3> up)
{
    const Tvec3<T> f = normalize(center - eye);
    const Tvec3<T> upN = normalize(up);
    const Tvec3<T> s = normalize(cross(f, upN));
    const Tvec3<T> u = normalize(cross(s, f));
    const Tmat4<T> M = Tmat4<T>(Tvec4<T>(s[0], u[0], -f[0], T(0)),
                                Tvec4<T>(s[1], u[1], -f[1], T(0)),
                                Tvec4<T>(s[2], u[2], -f[2], T(0)),
                                Tvec4<T>(T(0), T(0), T(0), T(1)));
    return M * translate<T>(-eye);
}

// OpenGL's perspective matrix. Silently the identity for degenerate bounds; a NaN
// bound, n = 0 or f = 0 passes the test.
static inline mat4 frustum(float left, float right, float bottom, float top, float n, float f)
{
    mat4 result(mat4::identity());

    if ((right == left) || (top == bottom) || (n == f) || (n < 0.0f) || (f < 0.0f))
        return result;

    result[0][0] = (2.0f * n) / (right - left);
    result[1][1] = (2.0f * n) / (top - bottom);

    result[2][0] = (right + left) / (right - left);
    result[2][1] = (top + bottom) / (top - bottom);
    result[2][2] = -(f + n) / (f - n);
    result[2][3] = -1.0f;

    result[3][2] = -(2.0f * f * n) / (f - n);
    result[3][3] = 0.0f;

    return result;
}

// OpenGL's orthographic matrix. No test: equal bounds give infinities or NaN.
static inline mat4 ortho(float left, float right, float bottom, float top, float n, float f)
{
    return mat4(vec4(2.0f / (right - left), 0.0f, 0.0f, 0.0f),
                vec4(0.0f, 2.0f / (top - bottom), 0.0f, 0.0f),
                vec4(0.0f, 0.0f, 2.0f / (n - f), 0.0f),
                vec4((left + right) / (left - right), (bottom + top) / (bottom - top), (n + f) / (n - f), 1.0f));
}

} // namespace vmath

#endif
