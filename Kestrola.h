#ifndef KESTROLA_H
#define KESTROLA_H

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "vmath.h"

// Colours, RGBA; fixed for the whole run.
extern vmath::vec4 rail_color;
extern vmath::vec4 ties_color;
extern vmath::vec4 body_color;
extern vmath::vec4 eng_color;
extern vmath::vec4 stack_color;
extern vmath::vec4 wheel_color;
extern vmath::vec4 bottom_color;
extern vmath::vec4 middle_color;
extern vmath::vec4 top_color;

// Scene state shared by the handlers, the frame loop and the drawing code.
// Angles in degrees, lengths in world units, times in seconds of the GLFW timer.
extern vmath::vec3 eye, center, up;
extern GLuint program, vPos, vCol, model_mat_loc, proj_mat_loc, cam_mat_loc;
extern const char* vertex_shader;
extern const char* frag_shader;
extern GLdouble elTime, speed;
extern vmath::vec3 train_pos;
extern GLboolean animate;
extern GLint train_dir;
extern GLfloat azimuth, daz, elevation, del, radius, dr, min_radius;
extern int proj;
extern GLfloat wheel_ang;
extern GLint ww, hh;

enum VAO_IDs { Cube, Cylinder, Cone, Torus, NumVAOs };
enum Buffer_IDs { CubePosBuffer, CylinderPosBuffer, ConePosBuffer, TorusPosBuffer, NumBuffers };

extern GLuint VAOs[NumVAOs];
extern GLuint Buffers[NumBuffers];
extern GLint numVertices[NumVAOs];
extern GLint posCoords;
extern const char* models[NumVAOs];

void load_program();
void init_scene();
void orbit_eye();
void animation_step();
void build_geometry();
void draw_obj(GLuint VAO, GLuint Buffer, int numVert);
void display();
void render_scene();
void draw_tracks();
void draw_train();
void draw_wheels();
void draw_blocks();
void framebuffer_size_callback(GLFWwindow* window, int width, int height);
void key_callback(GLFWwindow* window, int key, int scancode, int action, int mods);
void mouse_callback(GLFWwindow* window, int button, int action, int mods);

#endif
