/* A Weston module that gives a headless compositor one seat with a keyboard
 * and a pointer. The headless back end has no input devices, and without a
 * seat a Wayland client has no data device: no clipboard to offer to, none
 * to read from, and no keyboard focus to hand the selection on. */

#include <libweston/libweston.h>

/* Exported by libweston for its back ends, but declared in none of the
 * headers that it installs. */
void weston_seat_init(struct weston_seat* seat, struct weston_compositor* compositor, const char* seat_name);
int weston_seat_init_keyboard(struct weston_seat* seat, struct xkb_keymap* keymap);
int weston_seat_init_pointer(struct weston_seat* seat);
void weston_seat_release(struct weston_seat* seat);

static struct weston_seat g_seat;
static struct wl_listener g_compositorDestroyed;

static void ReleaseSeat(struct wl_listener* listener, void* data)
{
    (void)listener;
    (void)data;
    weston_seat_release(&g_seat);
}

WL_EXPORT int wet_module_init(struct weston_compositor* compositor, int* argc, char* argv[])
{
    (void)argc;
    (void)argv;
    weston_seat_init(&g_seat, compositor, "default");
    /* The compositor's own keymap: no keymap is passed. */
    if (weston_seat_init_keyboard(&g_seat, NULL) < 0 || weston_seat_init_pointer(&g_seat) < 0) {
        weston_seat_release(&g_seat);
        return -1;
    }
    weston_compositor_add_destroy_listener_once(compositor, &g_compositorDestroyed, ReleaseSeat);
    return 0;
}
