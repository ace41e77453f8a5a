#version 150 core

// Flat colour, no lighting.
uniform vec4 vColor;

out vec4 fColor;

void main()
{
    fColor = vColor;
}
