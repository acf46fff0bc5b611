// Test helper: a second X client competing for Ctrl+Super+G.
//
//   velkarin_test_xgrab hold [numlock]  grab the combination (or only its
//       NumLock variant), print "grabbed" and keep it until stdin closes
//   velkarin_test_xgrab probe  grab the combination with every lock variant
//       and let go; exit 0 if all were free, else with the X error code
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr xcb_keysym_t keysymG = 0x67;
constexpr xcb_keysym_t keysymNumLock = 0xff7f;

// Grabs work on keycodes, which depend on the keyboard layout, so the symbol is looked up at run
// time. The first matching key is taken, or 0 if there is none. The list belongs to the caller and
// is freed here.
xcb_keycode_t keycodeFor(xcb_connection_t *connection, xcb_keysym_t keysym)
{
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

// NumLock has no fixed modifier bit, so it is looked for in the server's table of eight rows, one
// per modifier. With four keycodes per row, a match at index 17 is row 4, which gives the mask
// 0x10.
uint16_t numLockMask(xcb_connection_t *connection)
{
    const xcb_keycode_t numLock = keycodeFor(connection, keysymNumLock);
    auto *reply = xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    uint16_t mask = 0;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < reply->keycodes_per_modifier; ++i) {
            if (codes[modifier * reply->keycodes_per_modifier + i] == numLock)
                mask |= uint16_t(1u << modifier);
        }
    }
    std::free(reply);
    return mask;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const bool hold = std::strcmp(argv[1], "hold") == 0;
    const bool onlyNumLock = argc > 2 && std::strcmp(argv[2], "numlock") == 0;

    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 3;
    // A grab on the root window catches the key whichever window of that screen has the focus.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_keycode_t keycode = keycodeFor(connection, keysymG);
    const uint16_t combo = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4;
    const uint16_t numLock = numLockMask(connection);

    // X compares the modifiers of a grab exactly, so each lock state needs its own. Control and
    // Mod4 make 0x44; with NumLock at 0x10 the variants are 0x44, 0x46, 0x54 and 0x56.
    std::vector<uint16_t> variants;
    if (hold)
        variants = {uint16_t(onlyNumLock ? combo | numLock : combo)};
    else
        variants = {combo, uint16_t(combo | XCB_MOD_MASK_LOCK), uint16_t(combo | numLock),
                    uint16_t(combo | numLock | XCB_MOD_MASK_LOCK)};

    int status = 0;
    for (uint16_t modifiers : variants) {
        xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, root, modifiers, keycode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Waits for the server's verdict on this grab. The first error is kept and the loop goes
        // on.
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            if (status == 0)
                status = error->error_code;
            std::free(error);
        }
    }
    if (hold) {
        if (status != 0) {
            std::printf("error %d\n", status);
            return 1;
        }
        std::printf("grabbed\n");
        // Standard output to a pipe is buffered, so without the flush a parent waiting for the
        // word would not get it.
        std::fflush(stdout);
        // The grab lasts as long as the connection, so this blocks until end of input before
        // disconnecting.
        while (std::getchar() != EOF) {
        }
    }
    xcb_disconnect(connection);
    return status;
}
