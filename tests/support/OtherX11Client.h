// Another X client, as a trading terminal would be: its own connection to the X server, its own
// windows, which it moves, destroys, reads pixels from and sends input to.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTest>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

// Waits while the test's own events run; true as soon as done() holds.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 2000)
{
    // Time is counted in nominal 10 ms slices, not read from a clock, so a slow done() stretches
    // the real wait; the default 2000 allows 200 rounds.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (done())
            return true;
        QTest::qWait(10);
    }
    // Catches a condition that came true during the last wait; with a timeout of 0 this is the
    // only check.
    return done();
}

// Another X client, as a trading terminal would be: its own connection, its own windows.
class OtherClient
{
public:
    // A null display name means DISPLAY is used, so it must name the wanted server before this
    // object is built.
    OtherClient() : Connection(xcb_connect(nullptr, nullptr))
    {
        // Points into the connection's own setup data: never freed here, and valid only until the
        // disconnect.
        Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
    }
    ~OtherClient() { xcb_disconnect(Connection); }

    // A window filled with the 24-bit colour rgb that hears button presses.
    xcb_window_t CreateWindow(QRect bounds, uint32_t rgb)
    {
        const xcb_window_t window = xcb_generate_id(Connection);
        // The values must follow the order of their mask bits: background pixel first, then event
        // mask.
        const uint32_t values[] = {rgb, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(Connection, XCB_COPY_FROM_PARENT, window, Screen->root,
                          static_cast<int16_t>(bounds.x()), static_cast<int16_t>(bounds.y()),
                          static_cast<uint16_t>(bounds.width()), static_cast<uint16_t>(bounds.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, Screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(Connection, window);
        // Sends the buffered requests and waits for the server to handle them, so Viewable asks
        // about a window that exists.
        Sync();
        // A window manager maps (and places) the window in its own time.
        WaitUntil([&] { return Viewable(window); });
        // Viewable does not mean settled: this leaves a window manager time to finish placing the
        // window, while the test's own events run.
        QTest::qWait(100);
        return window;
    }
    bool Viewable(xcb_window_t window)
    {
        // xcb replies are malloc'd and belong to the caller, hence the std::free deleter. A window
        // that is gone gives a null reply and so false; one whose parent is unmapped is not
        // viewable either.
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(Connection, xcb_get_window_attributes(Connection, window),
                                            nullptr),
            &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // Where the window's top-left corner is on the screen (a window manager may have placed it).
    QPoint Origin(xcb_window_t window)
    {
        // Translates the window's own (0, 0) to root coordinates, so a frame's offset is included:
        // at (5, 20) in a frame at (100, 100) it yields (105, 120).
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
            xcb_translate_coordinates_reply(
                Connection, xcb_translate_coordinates(Connection, window, Screen->root, 0, 0), nullptr),
            &std::free);
        return origin ? QPoint(origin->dst_x, origin->dst_y) : QPoint();
    }
    void Move(xcb_window_t window, int x, int y)
    {
        // Negative positions survive the cast, because the server reads the low 16 bits as signed:
        // -10 is sent as 0xFFFFFFF6.
        const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
        xcb_configure_window(Connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        // Under a window manager a top-level window's move may be redirected to it, so the new
        // position can come later than this returns.
        Sync();
    }
    void Destroy(xcb_window_t window)
    {
        xcb_destroy_window(Connection, window);
        Sync();
    }
    // The screen's pixels in rect, as the X server composes them.
    QImage Grab(QRect rect)
    {
        // The rectangle must lie wholly on the screen; otherwise the server answers with an error
        // and the result is a null image.
        const auto cookie =
            xcb_get_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, Screen->root, static_cast<int16_t>(rect.x()),
                          static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                          static_cast<uint16_t>(rect.height()), ~0u);
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(Connection, cookie, nullptr), &std::free);
        if (!reply)
            return {};
        // Wraps the reply's buffer without copying it, taking four bytes per pixel and no row
        // padding.
        const QImage image(xcb_get_image_data(reply.get()), rect.width(), rect.height(), rect.width() * 4,
                           QImage::Format_RGB32);
        // The deep copy is needed because the reply, and the pixels in it, are freed on return.
        return image.copy();
    }
    void Click(QPoint screen)
    {
        // The pointer must move first: button events carry no position and land wherever it is.
        // Detail 0 makes the coordinates absolute.
        xcb_test_fake_input(Connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, Screen->root,
                            static_cast<int16_t>(screen.x()), static_cast<int16_t>(screen.y()), 0);
        xcb_test_fake_input(Connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(Connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
    }
    void PressKey(xcb_keysym_t keysym)
    {
        // Key events go to whichever window has the focus, and no modifier is held down with the
        // key.
        const xcb_keycode_t code = KeyCode(keysym);
        xcb_test_fake_input(Connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(Connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
    }
    // Whether window has heard a button press since the last question.
    bool HeardButtonPress(xcb_window_t window)
    {
        bool heard = false;
        // Empties the whole queue without blocking, so asking about one window also discards
        // presses meant for another.
        while (xcb_generic_event_t* event = xcb_poll_for_event(Connection)) {
            // The mask drops the top bit, which marks events sent by another client with
            // SendEvent.
            if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS &&
                reinterpret_cast<xcb_button_press_event_t*>(event)->event == window)
                heard = true;
            std::free(event);
        }
        return heard;
    }
    // The atom names in the window's _NET_WM_STATE.
    QStringList WindowStates(xcb_window_t window)
    {
        const auto state =
            xcb_intern_atom_reply(Connection, xcb_intern_atom(Connection, 0, 13, "_NET_WM_STATE"), nullptr);
        // The length is in 32-bit units, so at most 64 atoms are read.
        const auto property = xcb_get_property_reply(
            Connection, xcb_get_property(Connection, 0, window, state->atom, XCB_ATOM_ATOM, 0, 64), nullptr);
        QStringList names;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(property));
        // The value length is in bytes: 12 bytes are three atoms.
        for (int i = 0; i < xcb_get_property_value_length(property) / 4; ++i) {
            const auto name =
                xcb_get_atom_name_reply(Connection, xcb_get_atom_name(Connection, atoms[i]), nullptr);
            // The name in the reply has no terminating null, so its length must be passed.
            names.push_back(
                QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name)));
            std::free(name);
        }
        // Freed only after the loop, since atoms points into this reply.
        std::free(property);
        std::free(state);
        return names;
    }
    void Sync()
    {
        // The focus itself is of no interest: the server handles a connection's requests in order,
        // so this reply proves the earlier ones are done.
        std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
    }

private:
    xcb_keycode_t KeyCode(xcb_keysym_t keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(Connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
            xcb_get_keyboard_mapping_reply(
                Connection,
                xcb_get_keyboard_mapping(Connection, setup->min_keycode, static_cast<uint8_t>(count)),
                nullptr),
            &std::free);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        // The table holds keysyms_per_keycode entries for each keycode in turn. With a minimum of
        // 8 and 7 entries each, index 210 is row 30, keycode 38.
        for (int i = 0; i < count * map->keysyms_per_keycode; ++i)
            if (syms[i] == keysym)
                return static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
        // No key has code 0, as X keycodes start at 8.
        return 0;
    }

    xcb_connection_t* Connection;
    xcb_screen_t* Screen;
};
