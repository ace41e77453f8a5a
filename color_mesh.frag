#version 140

// Flat colour, no lighting.
uniform vec4 vColor;

out vec4 fColor;

void main()
{
    fColor = vColor;
}
