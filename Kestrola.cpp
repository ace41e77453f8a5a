// Kestrola: a steam locomotive on a straight track before a stack of blocks, seen
// from an orbiting orthographic camera or from the cab.
#include "Kestrola.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "objloader.h"
#include "utils.h"

using namespace vmath;

// ---- Colours (RGBA) -------------------------------------------------------------

vec4 ties_color(0.8f, 0.3f, 0.3f, 1.0f);
vec4 rail_color(0.5f, 0.5f, 0.5f, 1.0f);
vec4 body_color(1.0f, 0.0f, 0.0f, 1.0f);
vec4 eng_color(0.0f, 1.0f, 0.0f, 1.0f);
vec4 stack_color(1.0f, 1.0f, 0.0f, 1.0f);
vec4 wheel_color(0.0f, 0.0f, 0.0f, 1.0f);
vec4 bottom_color(1.0f, 0.0f, 1.0f, 1.0f);
vec4 middle_color(0.0f, 1.0f, 0.0f, 1.0f);
vec4 top_color(0.5f, 0.5f, 1.0f, 1.0f);

// ---- Scene state -------------------------------------------------------------------

// Orthographic orbit camera; start-up replaces eye by the orbit formula.
vec3 eye(2.0f, 2.0f, 2.0f);
vec3 center(0.0f, 0.0f, 0.0f);
vec3 up(0.0f, 1.0f, 0.0f);

GLuint program = 0;
GLuint vPos = 0;          // attribute "vPosition"
GLuint vCol = 0;          // uniform "vColor"
GLuint model_mat_loc = 0; // uniform "model_matrix"
GLuint proj_mat_loc = 0;  // uniform "proj_matrix"
GLuint cam_mat_loc = 0;   // uniform "camera_matrix"

// Relative to the working directory: the program runs one level below its assets.
const char* vertex_shader = "../color_mesh.vert";
const char* frag_shader = "../color_mesh.frag";

GLdouble elTime = 0.0;  // s, timer at the last animation step or at the start
GLdouble speed = 5.5;   // world units per second
vec3 train_pos(0.0f, 0.0f, 0.0f); // only z changes
GLboolean animate = GL_FALSE;
GLint train_dir = -1;   // -1 or +1 along z

GLfloat azimuth = 45.0f;   // degrees about y, from +z towards +x
GLfloat daz = 2.0f;        // degrees per key event
GLfloat elevation = 54.7f; // degrees from +y
GLfloat del = 2.0f;        // degrees per key event
GLfloat radius = 3.46f;    // world units
GLfloat dr = 0.1f;         // world units per key event
GLfloat min_radius = 0.5f;

int proj = 0;              // 0: orthographic orbit view, 1: perspective cab view
GLfloat wheel_ang = 0.0f;  // degrees
GLint ww = 0, hh = 0;      // framebuffer size in pixels

// ---- Meshes -------------------------------------------------------------------------

GLuint VAOs[NumVAOs];
GLuint Buffers[NumBuffers];
GLint numVertices[NumVAOs];
GLint posCoords = 4; // floats per position: x, y, z, w

const char* models[NumVAOs] = {
    "../models/cube.obj",
    "../models/cylinder.obj",
    "../models/cone.obj",
    "../models/torus.obj",
};

void build_geometry()
{
    std::vector<vec4> vertices;
    std::vector<vec2> uvCoords;
    std::vector<vec3> normals;

    glGenVertexArrays(NumVAOs, VAOs);
    glGenBuffers(NumBuffers, Buffers);

    // A mesh whose file is missing or refused keeps 0 vertices and draws nothing.
    const VAO_IDs order[] = {Cube, Cone, Cylinder, Torus};
    for (VAO_IDs mesh : order) {
        glBindVertexArray(VAOs[mesh]);
        loadOBJ(models[mesh], vertices, uvCoords, normals);
        numVertices[mesh] = static_cast<GLint>(vertices.size());
        glBindBuffer(GL_ARRAY_BUFFER, Buffers[mesh]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(posCoords) * numVertices[mesh] * sizeof(float),
                     vertices.data(), GL_STATIC_DRAW);
        vertices.clear();
        uvCoords.clear();
        normals.clear();
    }
}

void draw_obj(GLuint VAO, GLuint Buffer, int numVert)
{
    glBindVertexArray(VAO);
    glBindBuffer(GL_ARRAY_BUFFER, Buffer);
    glVertexAttribPointer(vPos, posCoords, GL_FLOAT, GL_FALSE, 0, NULL);
    glEnableVertexAttribArray(vPos);
    glDrawArrays(GL_TRIANGLES, 0, numVert);
}

// ---- Frame drawing ------------------------------------------------------------------

// Each piece: its model matrix, then the draw. A mesh's buffer shares its mesh's index.
static void draw_piece(VAO_IDs mesh, mat4 model_matrix)
{
    glUniformMatrix4fv(model_mat_loc, 1, GL_FALSE, model_matrix);
    draw_obj(VAOs[mesh], Buffers[mesh], numVertices[mesh]);
}

void display()
{
    mat4 proj_matrix = mat4::identity();
    mat4 camera_matrix = mat4::identity();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The shorter side spans the base extent; the longer one widens in proportion.
    // A zero-size framebuffer gives a non-finite ratio and an empty frame.
    GLfloat xratio = 1.0f;
    GLfloat yratio = 1.0f;
    if (ww <= hh)
        yratio = static_cast<GLfloat>(hh) / static_cast<GLfloat>(ww);
    else
        xratio = static_cast<GLfloat>(ww) / static_cast<GLfloat>(hh);

    if (proj == 0) {
        proj_matrix = ortho(-15.0f * xratio, 15.0f * xratio, -15.0f * yratio, 15.0f * yratio, -20.0f, 20.0f);
        camera_matrix = lookat(eye, center, up);
    } else if (proj == 1) {
        // From the centre of the cab, one unit ahead towards -z.
        const GLfloat c = 1.25f + train_pos[2];
        proj_matrix = frustum(-xratio, xratio, -yratio, yratio, 1.0f, 20.0f);
        camera_matrix = lookat(vec3(0.0f, 2.5f, c), vec3(0.0f, 2.5f, c - 1.0f), up);
    }

    glUseProgram(program);
    glUniformMatrix4fv(proj_mat_loc, 1, GL_FALSE, proj_matrix);
    glUniformMatrix4fv(cam_mat_loc, 1, GL_FALSE, camera_matrix);

    render_scene();

    glFlush();
}

void render_scene()
{
    glUseProgram(program);
    draw_tracks();
    draw_train();
    draw_wheels();
    draw_blocks();
}

// 21 ties across z = -10 .. 10, then the two rails, 22 long.
void draw_tracks()
{
    mat4 model_matrix = mat4::identity();
    mat4 scale_matrix = mat4::identity();
    mat4 trans_matrix = mat4::identity();

    glUniform4fv(vCol, 1, ties_color);
    scale_matrix = scale(1.5f, 0.125f, 0.125f);
    for (GLfloat i = -10.0f; i <= 10.0f; i += 1.0f) {
        trans_matrix = translate(0.0f, -0.25f, i);
        model_matrix = trans_matrix * scale_matrix;
        draw_piece(Cube, model_matrix);
    }

    glUniform4fv(vCol, 1, rail_color);
    trans_matrix = translate(-0.625f, -0.125f, 0.0f);
    scale_matrix = scale(0.125f, 0.125f, 11.0f);
    model_matrix = trans_matrix * scale_matrix;
    draw_piece(Cube, model_matrix);

    trans_matrix = translate(0.625f, -0.125f, 0.0f);
    model_matrix = trans_matrix * scale_matrix;
    draw_piece(Cube, model_matrix);
}

// Body, cab, smoke stack and the upside-down cone, all placed on the train's position.
void draw_train()
{
    mat4 model_matrix = mat4::identity();
    mat4 scale_matrix = mat4::identity();
    mat4 rot_matrix = mat4::identity();
    mat4 trans_matrix = mat4::identity();
    const mat4 base_matrix = translate(train_pos);

    glUniform4fv(vCol, 1, body_color);
    trans_matrix = translate(0.0f, 1.25f, 0.0f);
    scale_matrix = scale(0.5f, 0.75f, 2.0f);
    model_matrix = base_matrix * trans_matrix * scale_matrix;
    draw_piece(Cube, model_matrix);

    glUniform4fv(vCol, 1, eng_color);
    trans_matrix = translate(0.0f, 2.5f, 1.25f);
    scale_matrix = scale(0.5f, 0.5f, 0.75f);
    model_matrix = base_matrix * trans_matrix * scale_matrix;
    draw_piece(Cube, model_matrix);

    glUniform4fv(vCol, 1, stack_color);
    trans_matrix = translate(0.0f, 2.25f, -0.75f);
    scale_matrix = scale(0.25f, 0.5f, 0.25f);
    model_matrix = base_matrix * trans_matrix * scale_matrix;
    draw_piece(Cylinder, model_matrix);

    // The cone keeps the stack's colour.
    trans_matrix = translate(0.0f, 2.5f, -0.75f);
    rot_matrix = rotate(180.0f, vec3(1.0f, 0.0f, 0.0f));
    scale_matrix = scale(0.5f, 0.5f, 0.5f);
    model_matrix = base_matrix * trans_matrix * rot_matrix * scale_matrix;
    draw_piece(Cone, model_matrix);
}

// Six rings, three spokes each; only z of the train moves them, wheel_ang turns the spokes.
void draw_wheels()
{
    mat4 model_matrix = mat4::identity();
    const mat4 wheel_scale_matrix = scale(0.45f, 0.3f, 0.45f);
    const mat4 spoke_scale_matrix = scale(0.3f / 10.0f, 0.45f, 0.3f / 10.0f);
    mat4 spoke_rot_matrix = mat4::identity();
    const mat4 rot_matrix = rotate(90.0f, vec3(0.0f, 0.0f, 1.0f)); // stands the ring upright, axis along x
    mat4 trans_matrix = mat4::identity();
    const mat4 base_rot_matrix = rotate(wheel_ang, vec3(1.0f, 0.0f, 0.0f));

    const GLfloat t = train_pos[2];
    const GLfloat middle_offset = 1.5f - 1.4f; // 0.100000024, so wheels 1 and 2 sit exactly 1.5 apart
    const struct {
        GLfloat x, z;
    } wheels[6] = {
        {0.65f, 1.4f + t}, {0.65f, t - middle_offset}, {0.65f, t - 1.4f},
        {-0.65f, 1.4f + t}, {-0.65f, t - middle_offset}, {-0.65f, t - 1.4f},
    };

    glUniform4fv(vCol, 1, wheel_color);
    for (int w = 0; w < 6; w++) {
        trans_matrix = translate(wheels[w].x, 0.5f, wheels[w].z);

        // Only the first ring turns with the wheel angle.
        if (w == 0)
            model_matrix = trans_matrix * base_rot_matrix * rot_matrix * wheel_scale_matrix;
        else
            model_matrix = trans_matrix * rot_matrix * wheel_scale_matrix;
        draw_piece(Torus, model_matrix);

        for (int i = 0; i < 3; i++) {
            spoke_rot_matrix = rotate(120.0f * i, vec3(1.0f, 0.0f, 0.0f));
            model_matrix = trans_matrix * base_rot_matrix * spoke_rot_matrix * spoke_scale_matrix;
            draw_piece(Cube, model_matrix);
        }
    }
}

// Three blocks of edge 4, 2 and 1 resting on one another beyond the -z end of the track.
void draw_blocks()
{
    mat4 model_matrix = mat4::identity();
    mat4 scale_matrix = mat4::identity();
    mat4 trans_matrix = mat4::identity();

    const struct {
        const vec4& color;
        GLfloat y, size;
    } blocks[3] = {
        {bottom_color, 2.125f, 2.0f},
        {middle_color, 5.125f, 1.0f},
        {top_color, 6.625f, 0.5f},
    };

    for (const auto& block : blocks) {
        glUniform4fv(vCol, 1, block.color);
        trans_matrix = translate(0.0f, block.y, -13.0f);
        scale_matrix = scale(block.size, block.size, block.size);
        model_matrix = trans_matrix * scale_matrix;
        draw_piece(Cube, model_matrix);
    }
}

// ---- Camera and motion ---------------------------------------------------------------

// Double-precision arithmetic, single-precision result.
void orbit_eye()
{
    const double k = 0.017453292519943295; // pi / 180
    const double x = (radius * sin(k * azimuth)) * sin(k * elevation);
    const double y = radius * cos(k * elevation);
    const double z = (radius * cos(k * azimuth)) * sin(k * elevation);
    eye = vec3(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}

// Moves the running train by the time since the last step and stops it past either end.
void animation_step()
{
    const GLdouble curTime = glfwGetTime();
    train_pos[2] = static_cast<GLfloat>(train_pos[2] + speed * (train_dir * (curTime - elTime)));

    // Degrees turned by a wheel of radius 0.5 rolling that far. 180 / 3.14159 in single
    // precision, as the wheels have always turned. Taken before the clamp below.
    const GLfloat degrees_per_radian = 180.0f / 3.14159f;
    wheel_ang = (train_pos[2] / 0.5f) * degrees_per_radian;

    if (train_pos[2] < -9.0f) {
        train_pos[2] = -8.9f;
        animate = GL_FALSE;
        train_dir = -train_dir;
    } else if (train_pos[2] > 9.0f) {
        train_pos[2] = 8.9f;
        animate = GL_FALSE;
        train_dir = -train_dir;
    }

    elTime = curTime;
}

// ---- Input handlers --------------------------------------------------------------------

void framebuffer_size_callback(GLFWwindow* window, int width, int height)
{
    (void)window;
    glViewport(0, 0, width, height);
    ww = width;
    hh = height;
}

// Camera keys act on press, repeat and release alike; Space on press only.
void key_callback(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    (void)scancode;
    (void)mods;

    if (key == GLFW_KEY_ESCAPE)
        glfwSetWindowShouldClose(window, GL_TRUE);

    if (key == GLFW_KEY_O)
        proj = 0;
    else if (key == GLFW_KEY_P)
        proj = 1;

    if (proj == 0) {
        if (key == GLFW_KEY_A) {
            azimuth = azimuth + daz;
            if (azimuth > 360.0f)
                azimuth = azimuth - 360.0f;
        } else if (key == GLFW_KEY_D) {
            azimuth = azimuth - daz;
            if (azimuth < 0.0f)
                azimuth = azimuth + 360.0f;
        }

        if (key == GLFW_KEY_W) {
            elevation = elevation + del;
            if (elevation > 180.0f)
                elevation = 179.0f;
        } else if (key == GLFW_KEY_S) {
            elevation = elevation - del;
            if (elevation < 0.0f)
                elevation = 1.0f;
        }

        if (key == GLFW_KEY_X) {
            radius = radius + dr;
        } else if (key == GLFW_KEY_Z) {
            radius = radius - dr;
            if (radius < min_radius)
                radius = min_radius;
        }

        orbit_eye();
    }

    if (key == GLFW_KEY_SPACE && action == GLFW_PRESS) {
        animate = !animate;
        if (animate)
            elTime = glfwGetTime();
    }
}

void mouse_callback(GLFWwindow* window, int button, int action, int mods)
{
    (void)window;
    (void)button;
    (void)action;
    (void)mods;
}

// The shader program and the locations of its five inputs.
void load_program()
{
    ShaderInfo shaders[] = {
        {GL_VERTEX_SHADER, vertex_shader, 0},
        {GL_FRAGMENT_SHADER, frag_shader, 0},
        {GL_NONE, NULL, 0},
    };
    program = LoadShaders(shaders);

    // A missing input stays -1, seen unsigned, and goes back to OpenGL unchanged.
    vPos = glGetAttribLocation(program, "vPosition");
    vCol = glGetUniformLocation(program, "vColor");
    model_mat_loc = glGetUniformLocation(program, "model_matrix");
    proj_mat_loc = glGetUniformLocation(program, "proj_matrix");
    cam_mat_loc = glGetUniformLocation(program, "camera_matrix");
}

// Meshes, shader program and its inputs, fixed GL state, camera and clock: everything
// between registering the handlers and the first frame.
void init_scene()
{
    build_geometry();
    load_program();

    glEnable(GL_DEPTH_TEST);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);

    orbit_eye();
    elTime = glfwGetTime();
}

// ---- Entry -------------------------------------------------------------------------------

#ifndef KESTROLA_NO_MAIN // test programs link everything above and bring their own main
int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    // Each line out as it is printed, also to a file or the journal, where standard output
    // would otherwise be held back until the end (and lost if the program is killed).
    // Unbuffered rather than line-buffered: Windows' C library buffers "line-buffered"
    // streams fully. Every line is one printf, so it still goes out whole.
    setvbuf(stdout, NULL, _IONBF, 0);

    GLFWwindow* window = CreateWindow("Kestrola");
    if (!window) {
        fprintf(stderr, "ERROR: could not open window with GLFW3\n");
        glfwTerminate();
        return 1;
    }
    if (!HasRequiredOpenGL()) {
        glfwTerminate();
        return 1;
    }
    printf("OpenGL window successfully created\n");

    glfwGetFramebufferSize(window, &ww, &hh);

    glfwSetFramebufferSizeCallback(window, framebuffer_size_callback);
    glfwSetKeyCallback(window, key_callback);
    glfwSetMouseButtonCallback(window, mouse_callback);

    init_scene();

    while (!glfwWindowShouldClose(window)) {
        display();
        glfwPollEvents();
        if (animate)
            animation_step();
        glfwSwapBuffers(window);
    }

    glfwTerminate();
    return 0;
}
#endif
