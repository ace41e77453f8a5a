/* Sends key events to the focused Wayland window through the compositor's virtual
 * keyboard, as a real keyboard with the standard evdev/us keymap would: GLFW reads raw
 * key codes, so the keymap must be the usual one.
 *   wl_keys WORD...    a, d, w, s, x, z, o, p, space, Escape: a press and a release;
 *                      down:KEY, up:KEY: one of them; sleep:SECONDS: a pause */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

/* Both stay null until global() binds them during main's first roundtrip; main checks them before
   it creates the keyboard. */
static struct wl_seat* seat;
static struct zwp_virtual_keyboard_manager_v1* manager;

/* Runs once for each global the compositor announces. Binding at version 1, the lowest, works
   whatever version is offered, and the first seat announced is the one kept. */
static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    (void)version;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
}

/* Does nothing, but must exist: libwayland aborts when an event arrives for a null listener entry. */
static void global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

/* Raw evdev codes, as the protocol sends them; XKB keycodes are 8 higher, so w is 17 here and 25
   in the keymap. */
static const struct {
    const char* name;
    unsigned code; /* evdev */
} keys[] = {{"Escape", 1}, {"w", 17}, {"o", 24}, {"p", 25}, {"a", 30}, {"s", 31},
            {"d", 32}, {"z", 44}, {"x", 45}, {"space", 57}};

/* An unknown name ends the program with status 2, so callers need no error check; words before it
   have already been sent. */
static int code_of(const char* name)
{
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; i++)
        if (strcmp(keys[i].name, name) == 0)
            return (int)keys[i].code;
    fprintf(stderr, "wl_keys: unknown key '%s'\n", name);
    exit(2);
}

/* The cast wraps about every 49.7 days, so only differences between timestamps mean anything. */
static uint32_t now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

/* Splits the time into whole seconds and nanoseconds: 1.5 becomes 1 s and 500000000 ns. */
static void pause_s(double seconds)
{
    struct timespec t = {(time_t)seconds, (long)((seconds - (time_t)seconds) * 1e9)};
    nanosleep(&t, NULL);
}

int main(int argc, char** argv)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "wl_keys: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    /* The listener runs only while events are dispatched; when this returns, the globals existing
       at the request have been announced. */
    wl_display_roundtrip(display);
    if (!seat || !manager) {
        fprintf(stderr, "wl_keys: the compositor offers no %s\n", seat ? "virtual keyboard" : "seat");
        return 1;
    }
    struct zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);

    struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const struct xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    struct xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        fprintf(stderr, "wl_keys: no evdev/us keymap\n");
        return 1;
    }
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    /* Counts the terminating zero, which belongs to the keymap text handed over. */
    const size_t size = strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    /* A new memfd is empty; without this size, the copy into the mapping would raise SIGBUS. */
    if (fd < 0 || ftruncate(fd, (off_t)size) != 0) {
        perror("wl_keys: keymap");
        return 1;
    }
    /* Shared, so the copy lands in the file behind fd; a private mapping would leave the
       compositor reading zeros. */
    char* map = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    memcpy(map, text, size);
    munmap(map, size);
    /* Must come before the first key request, which the protocol rejects while no keymap is set. */
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
    wl_display_roundtrip(display);
    /* The window's toolkit binds the new keyboard only once the seat announces it. */
    pause_s(0.4);

    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        if (strncmp(word, "sleep:", 6) == 0) {
            /* Sends what is still buffered before the pause begins. */
            wl_display_flush(display);
            pause_s(atof(word + 6));
            continue;
        }
        /* "a" gives down and both, "down:a" only down, "up:a" neither. */
        const int down = strncmp(word, "up:", 3) != 0;
        const int both = strchr(word, ':') == NULL;
        const int code = code_of(both ? word : strchr(word, ':') + 1);
        if (down)
            zwp_virtual_keyboard_v1_key(keyboard, now_ms(), code, WL_KEYBOARD_KEY_STATE_PRESSED);
        if (both) {
            /* Gets the press to the compositor before the 40 ms hold; left in the buffer, it would
               arrive together with the release. */
            wl_display_roundtrip(display);
            pause_s(0.04);
        }
        if (!down || both)
            zwp_virtual_keyboard_v1_key(keyboard, now_ms(), code, WL_KEYBOARD_KEY_STATE_RELEASED);
        wl_display_roundtrip(display);
        pause_s(0.04);
    }
    pause_s(0.2);
    zwp_virtual_keyboard_v1_destroy(keyboard);
    /* Waits until the compositor has handled the destroy request before the connection closes. */
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
