#version 140

uniform mat4 model_matrix;
uniform mat4 camera_matrix;
uniform mat4 proj_matrix;

in vec4 vPosition;

void main()
{
    // Three matrix-vector products, not two matrix-matrix ones: the same transform for a
    // third of the arithmetic per vertex.
    gl_Position = proj_matrix * (camera_matrix * (model_matrix * vPosition));
}
