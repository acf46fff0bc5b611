// velkarin_test_kwininput: real input for a KWin Wayland session, through
// KWin's fake-input protocol (KWin lets it through when started with
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1). Reads commands from stdin, one per
// line, and answers "ok" after each, once KWin has processed it:
//   key CODE            press and release a Linux key code (linux/input-event-codes.h)
//   down CODE / up CODE press or release it alone (modifiers)
//   move X Y            pointer to an absolute position
//   click BUTTON        press and release a pointer button (272 left, 273 right)
// Prints "ready" once bound.
#include "fake-input-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input *input;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener listener = {global, global_remove};

int main(void)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "kwininput: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, NULL);
    wl_display_roundtrip(display);
    if (!input) {
        fprintf(stderr, "kwininput: the compositor offers no org_kde_kwin_fake_input v4\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(input, "velkarin tests", "drive the session");
    wl_display_roundtrip(display);
    printf("ready\n");
    fflush(stdout);

    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        unsigned a = 0, b = 0;
        double x = 0, y = 0;
        if (sscanf(line, "key %u", &a) == 1) {
            org_kde_kwin_fake_input_keyboard_key(input, a, 1);
            org_kde_kwin_fake_input_keyboard_key(input, a, 0);
        } else if (sscanf(line, "down %u", &a) == 1) {
            org_kde_kwin_fake_input_keyboard_key(input, a, 1);
        } else if (sscanf(line, "up %u", &a) == 1) {
            org_kde_kwin_fake_input_keyboard_key(input, a, 0);
        } else if (sscanf(line, "move %lf %lf", &x, &y) == 2) {
            org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_double(x), wl_fixed_from_double(y));
        } else if (sscanf(line, "click %u", &b) == 1) {
            org_kde_kwin_fake_input_button(input, b, 1);
            org_kde_kwin_fake_input_button(input, b, 0);
        } else if (sscanf(line, "press %u", &b) == 1) {
            org_kde_kwin_fake_input_button(input, b, 1);
        } else if (sscanf(line, "release %u", &b) == 1) {
            org_kde_kwin_fake_input_button(input, b, 0);
        } else {
            printf("error\n");
            fflush(stdout);
            continue;
        }
        if (wl_display_roundtrip(display) < 0)
            return 1;
        printf("ok\n");
        fflush(stdout);
    }
    wl_display_disconnect(display);
    return 0;
}
