// The web build's one seam into the program: the scene state it already keeps, read by
// the page after a frame so that it can tell a screen reader what has happened (the
// train stops at an end by itself, which no key says).
#include <emscripten/emscripten.h>

#include "Kestrola.h"

// Bits (page.js names them): 1 the train runs, 2 the cab view, 4 its run is towards +z,
// away from the blocks, 8 it stands at the -z end (by the blocks), 16 at the +z end.
extern "C" EMSCRIPTEN_KEEPALIVE int kestrola_scene_state()
{
    const float z = train_pos[2];
    return (animate ? 1 : 0) | (proj == 1 ? 2 : 0) | (train_dir > 0 ? 4 : 0) | (z <= -8.9f ? 8 : 0) |
           (z >= 8.9f ? 16 : 0);
}
