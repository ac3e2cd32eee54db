// A connection of the test's own to the X server, as another application (a trading terminal) would
// have: it asks the server about windows (where they are, their properties, the stacking order) and
// acts on its own windows (creates, moves and destroys them, reads the screen's pixels, clicks and
// types). The one helper of the tests that ask the X server themselves.
#pragma once

#include "tests/support/WaitUntil.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

class XClient
{
public:
    XClient() : Connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(Connection) == 0)
            Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
    }
    ~XClient() { xcb_disconnect(Connection); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // False when the server could not be reached; nothing else may be asked then.
    bool Connected() const { return Screen != nullptr; }
    xcb_window_t Root() const { return Screen->root; }

    // ---- Asking

    // The atom of name; with onlyIfExists, XCB_NONE when no client has made it.
    xcb_atom_t Atom(const char* name, bool onlyIfExists = false)
    {
        const auto reply = Take(xcb_intern_atom_reply(
            Connection,
            xcb_intern_atom(Connection, onlyIfExists ? 1 : 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : XCB_NONE;
    }
    QString AtomName(xcb_atom_t atom)
    {
        const auto reply =
            Take(xcb_get_atom_name_reply(Connection, xcb_get_atom_name(Connection, atom), nullptr));
        return reply ? QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                                           xcb_get_atom_name_name_length(reply.get()))
                     : QString();
    }
    // The 32-bit values of the window's property name (atoms, windows, numbers); empty without it.
    std::vector<uint32_t> Property(xcb_window_t window, const char* name)
    {
        const auto reply = Take(xcb_get_property_reply(
            Connection,
            xcb_get_property(Connection, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
            values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
        }
        return values;
    }
    // The atom names in the window's _NET_WM_STATE.
    QStringList WindowStates(xcb_window_t window)
    {
        QStringList names;
        for (const uint32_t atom : Property(window, "_NET_WM_STATE"))
            names << AtomName(atom);
        return names;
    }
    // The window's title (WM_NAME).
    QByteArray Title(xcb_window_t window)
    {
        const auto reply = Take(xcb_get_property_reply(
            Connection,
            xcb_get_property(Connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr));
        return reply ? QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                  xcb_get_property_value_length(reply.get()))
                     : QByteArray();
    }
    bool Viewable(xcb_window_t window)
    {
        const auto attributes = Take(xcb_get_window_attributes_reply(
            Connection, xcb_get_window_attributes(Connection, window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // The window's depth: 24 for an ordinary window, 32 for one with an alpha channel; 0 without it.
    int Depth(xcb_window_t window)
    {
        const auto geometry =
            Take(xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, window), nullptr));
        return geometry ? geometry->depth : 0;
    }
    // Whether the window has a bounding shape of its own (else it is its whole rectangle).
    bool BoundingShaped(xcb_window_t window)
    {
        const auto extents = Take(
            xcb_shape_query_extents_reply(Connection, xcb_shape_query_extents(Connection, window), nullptr));
        return extents && extents->bounding_shaped;
    }
    // Where the window's top-left corner is on the screen (a window manager may have placed it).
    QPoint Origin(xcb_window_t window)
    {
        const auto origin = Take(xcb_translate_coordinates_reply(
            Connection, xcb_translate_coordinates(Connection, window, Screen->root, 0, 0), nullptr));
        return origin ? QPoint(origin->dst_x, origin->dst_y) : QPoint();
    }
    // The window's size, its border left out.
    QSize Size(xcb_window_t window)
    {
        const auto geometry =
            Take(xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, window), nullptr));
        return geometry ? QSize(geometry->width, geometry->height) : QSize();
    }
    // The top-level windows, bottom to top in stacking order.
    std::vector<xcb_window_t> TopLevelWindows() { return Children(Screen->root); }
    // The number of mapped top-level windows that carry this title (without a window manager the
    // program's own windows are top-level).
    int TopLevelWindowsTitled(const QByteArray& title)
    {
        int found = 0;
        for (const xcb_window_t window : TopLevelWindows())
            found += Viewable(window) && Title(window) == title ? 1 : 0;
        return found;
    }
    // The window manager's client titled title (from _NET_CLIENT_LIST), or XCB_NONE.
    xcb_window_t ClientTitled(const QByteArray& title)
    {
        for (const uint32_t window : Property(Screen->root, "_NET_CLIENT_LIST"))
            if (Title(window) == title)
                return window;
        return XCB_NONE;
    }
    // The place of the window's top-level ancestor (its frame) in the stacking order, bottom 0.
    int StackingPlace(xcb_window_t window)
    {
        xcb_window_t topLevel = window;
        for (xcb_window_t current = window; current != Screen->root && current != XCB_NONE;) {
            topLevel = current;
            const auto tree =
                Take(xcb_query_tree_reply(Connection, xcb_query_tree(Connection, current), nullptr));
            current = tree ? tree->parent : XCB_NONE;
        }
        const std::vector<xcb_window_t> stacking = TopLevelWindows();
        for (size_t i = 0; i < stacking.size(); ++i)
            if (stacking[i] == topLevel)
                return int(i);
        return -1;
    }
    // Whether a window manager has claimed the screen (EWMH: the root's _NET_SUPPORTING_WM_CHECK
    // names a window that names itself; one that ended leaves the root's property naming a window
    // that is gone).
    bool WindowManagerClaimed()
    {
        const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK", true);
        if (check == XCB_NONE)
            return false;
        const std::vector<uint32_t> named = Property(Screen->root, "_NET_SUPPORTING_WM_CHECK");
        return named.size() == 1 && Property(named[0], "_NET_SUPPORTING_WM_CHECK") == named;
    }
    // Whether the window manager takes new windows in hand: a probe window is managed once it is
    // mapped. openbox, just started, handles the requests that came before its event loop only when
    // a later event wakes it; each try touches a property of the root, which it hears.
    bool WindowManagerManages(int timeoutMs = 5000)
    {
        const xcb_window_t probe = xcb_generate_id(Connection);
        xcb_create_window(Connection, XCB_COPY_FROM_PARENT, probe, Screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, Screen->root_visual, 0, nullptr);
        xcb_map_window(Connection, probe);
        const xcb_atom_t wake = Atom("_KALVORA_TEST_WAKE");
        const bool managed = WaitUntil(
            [&] {
                xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Screen->root, wake, XCB_ATOM_CARDINAL,
                                    32, 0, nullptr);
                Sync();
                return Managed(probe);
            },
            timeoutMs);
        Destroy(probe);
        return managed;
    }
    // Waits until the window manager has handled every event the server sent it before this call
    // (a request of another client's included): it answers a request for the frame extents of a
    // window it does not manage (EWMH: _NET_REQUEST_FRAME_EXTENTS) by setting them on that window,
    // after what came before. False when no answer came.
    bool WindowManagerRoundTrip(int timeoutMs = 5000)
    {
        const xcb_window_t probe = xcb_generate_id(Connection);
        xcb_create_window(Connection, XCB_COPY_FROM_PARENT, probe, Screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, Screen->root_visual, 0, nullptr);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = probe;
        message.type = Atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(Connection, 0, Screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        Sync();
        const bool answered =
            WaitUntil([&] { return !Property(probe, "_NET_FRAME_EXTENTS").empty(); }, timeoutMs);
        Destroy(probe);
        return answered;
    }
    // Whether a window manager has the window in hand: in WM_STATE, and among its clients where it
    // lists them (it sets both once it has mapped the window).
    bool Managed(xcb_window_t window)
    {
        if (Property(window, "WM_STATE").empty())
            return false;
        const std::vector<uint32_t> supported = Property(Screen->root, "_NET_SUPPORTED");
        if (std::find(supported.begin(), supported.end(), Atom("_NET_CLIENT_LIST")) == supported.end())
            return true;
        const std::vector<uint32_t> clients = Property(Screen->root, "_NET_CLIENT_LIST");
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    }
    // Whether some client owns the selection name (a tray owns _NET_SYSTEM_TRAY_S0).
    bool SelectionOwned(const char* name)
    {
        const auto owner = Take(xcb_get_selection_owner_reply(
            Connection, xcb_get_selection_owner(Connection, Atom(name)), nullptr));
        return owner && owner->owner != XCB_NONE;
    }
    // The window that has the keyboard (the server's input focus); XCB_NONE or the root without one.
    xcb_window_t InputFocus()
    {
        const auto focus =
            Take(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
        return focus ? focus->focus : XCB_NONE;
    }
    // The top-level window (a frame, or the window itself) that holds the screen point, XCB_NONE
    // over the bare root.
    xcb_window_t TopLevelAt(QPoint screen)
    {
        const auto at = Take(xcb_translate_coordinates_reply(
            Connection,
            xcb_translate_coordinates(Connection, Screen->root, Screen->root,
                                      static_cast<int16_t>(screen.x()), static_cast<int16_t>(screen.y())),
            nullptr));
        return at ? at->child : XCB_NONE;
    }

    // The pixels of the screen at rect that differ from painted (a colour-keyed window's paint, of
    // rect's size) with its black pixels showing a window of the 24-bit colour beneath: black must
    // show the window beneath, every other pixel itself.
    int WrongPixels(QRect rect, const QImage& painted, uint32_t beneath)
    {
        const QImage screen = Grab(rect);
        int wrong = 0;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x) {
                const QRgb mine = painted.pixel(x, y);
                const QRgb expected = mine == qRgb(0, 0, 0) ? (0xFF000000 | beneath) : mine;
                wrong += (screen.pixel(x, y) | 0xFF000000) == expected ? 0 : 1;
            }
        return wrong;
    }

    // The pixels of the screen at rect, outside except, that are not of the 24-bit colour rgb: what a
    // window that moved from rect to except left behind over a window of that colour.
    int PixelsNotOf(QRect rect, uint32_t rgb, QRect except)
    {
        const QImage screen = Grab(rect);
        int other = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (!except.contains(rect.topLeft() + QPoint(x, y)))
                    other += (screen.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF) ? 0 : 1;
        return other;
    }

    // ---- Acting

    // A window filled with the 24-bit colour rgb that hears button presses, mapped and placed; a
    // top-level window unless a parent is given.
    xcb_window_t CreateWindow(QRect bounds, uint32_t rgb, xcb_window_t parent = XCB_NONE)
    {
        const xcb_window_t window = xcb_generate_id(Connection);
        const uint32_t values[] = {rgb, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(Connection, XCB_COPY_FROM_PARENT, window,
                          parent == XCB_NONE ? Screen->root : parent, static_cast<int16_t>(bounds.x()),
                          static_cast<int16_t>(bounds.y()), static_cast<uint16_t>(bounds.width()),
                          static_cast<uint16_t>(bounds.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          Screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        MapAndWait(window, parent == XCB_NONE);
        return window;
    }
    // A top-level window that shows picture (24-bit, of the bounds' size): the server draws it
    // from a pixmap of its own whenever the window is uncovered.
    xcb_window_t CreatePictureWindow(QRect bounds, const QImage& picture)
    {
        const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
        const xcb_pixmap_t pixmap = xcb_generate_id(Connection);
        xcb_create_pixmap(Connection, Screen->root_depth, pixmap, Screen->root,
                          static_cast<uint16_t>(pixels.width()), static_cast<uint16_t>(pixels.height()));
        const xcb_gcontext_t gc = xcb_generate_id(Connection);
        xcb_create_gc(Connection, gc, pixmap, 0, nullptr);
        // In bands of rows: a request has a bounded length.
        for (int top = 0; top < pixels.height(); top += 32) {
            const int rows = std::min(32, pixels.height() - top);
            xcb_put_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc,
                          static_cast<uint16_t>(pixels.width()), static_cast<uint16_t>(rows), 0,
                          static_cast<int16_t>(top), 0, Screen->root_depth,
                          static_cast<uint32_t>(rows * pixels.bytesPerLine()), pixels.constScanLine(top));
        }
        xcb_free_gc(Connection, gc);
        const xcb_window_t window = xcb_generate_id(Connection);
        const uint32_t values[] = {pixmap, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(Connection, XCB_COPY_FROM_PARENT, window, Screen->root,
                          static_cast<int16_t>(bounds.x()), static_cast<int16_t>(bounds.y()),
                          static_cast<uint16_t>(bounds.width()), static_cast<uint16_t>(bounds.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, Screen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
        xcb_free_pixmap(Connection, pixmap);
        MapAndWait(window, true);
        return window;
    }
    void Move(xcb_window_t window, int x, int y)
    {
        const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
        xcb_configure_window(Connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        Sync();
    }
    void Destroy(xcb_window_t window)
    {
        xcb_destroy_window(Connection, window);
        Sync();
    }
    // Asks the window manager to iconify the window, as a click on its minimise button does.
    void Iconify(xcb_window_t window)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = Atom("WM_CHANGE_STATE");
        message.data.data32[0] = 3; // IconicState
        xcb_send_event(Connection, 0, Screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(Connection);
    }
    // The root's children from the bottom of the stacking order to its top.
    std::vector<xcb_window_t> StackingOrder()
    {
        const auto tree =
            Take(xcb_query_tree_reply(Connection, xcb_query_tree(Connection, Screen->root), nullptr));
        if (!tree)
            return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        return {children, children + xcb_query_tree_children_length(tree.get())};
    }
    // The root's child that holds window (a window manager's frame, or the window itself).
    xcb_window_t TopLevelOf(xcb_window_t window)
    {
        for (int depth = 0; depth < 16; ++depth) {
            const auto tree =
                Take(xcb_query_tree_reply(Connection, xcb_query_tree(Connection, window), nullptr));
            if (!tree || tree->parent == tree->root || tree->parent == XCB_NONE)
                return window;
            window = tree->parent;
        }
        return window;
    }
    // Maps the window again, as a click on its task-bar entry restores a minimised one (the window
    // manager takes a map request of an iconic window as a request to restore it).
    void Map(xcb_window_t window)
    {
        xcb_map_window(Connection, window);
        Sync();
    }
    void Unmap(xcb_window_t window)
    {
        xcb_unmap_window(Connection, window);
        Sync();
    }
    // The screen's pixels in rect, as the X server composes them.
    QImage Grab(QRect rect)
    {
        const auto reply = Take(xcb_get_image_reply(
            Connection,
            xcb_get_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, Screen->root, static_cast<int16_t>(rect.x()),
                          static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                          static_cast<uint16_t>(rect.height()), ~0u),
            nullptr));
        if (!reply)
            return {};
        const QImage image(xcb_get_image_data(reply.get()), rect.width(), rect.height(), rect.width() * 4,
                           QImage::Format_RGB32);
        return image.copy();
    }
    void Click(QPoint screen)
    {
        xcb_test_fake_input(Connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, Screen->root,
                            static_cast<int16_t>(screen.x()), static_cast<int16_t>(screen.y()), 0);
        xcb_test_fake_input(Connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(Connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
    }
    // Presses and releases the key times times, all sent at once.
    void PressKey(xcb_keysym_t keysym, int times = 1)
    {
        const xcb_keycode_t code = KeyCode(keysym);
        for (int i = 0; i < times; ++i) {
            xcb_test_fake_input(Connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(Connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        Sync();
    }

    // ---- Hearing: each reads the events this connection was sent and drops the others.

    // Whether window has heard a button press since the last question.
    bool HeardButtonPress(xcb_window_t window)
    {
        bool heard = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(Connection)) {
            if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS &&
                reinterpret_cast<xcb_button_press_event_t*>(event)->event == window)
                heard = true;
            std::free(event);
        }
        return heard;
    }
    // From now on hears every map of a top-level window (without a window manager, each on the root).
    void WatchMaps()
    {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(Connection, Screen->root, XCB_CW_EVENT_MASK, &mask);
        Sync();
    }
    // The maps heard since WatchMaps.
    int Maps()
    {
        // A round trip: every event the server sent before it is then in the queue.
        Sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(Connection)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY)
                ++MapsHeard;
            std::free(event);
        }
        return MapsHeard;
    }

    // From now on hears the moves of window (another client's too).
    void WatchMoves(xcb_window_t window)
    {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(Connection, window, XCB_CW_EVENT_MASK, &mask);
        Sync();
    }
    // The places window was moved to, as heard since WatchMoves.
    std::vector<QPoint> Moves(xcb_window_t window)
    {
        Sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(Connection)) {
            const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if ((event->response_type & 0x7F) == XCB_CONFIGURE_NOTIFY && configure->window == window &&
                (MovesHeard.empty() || MovesHeard.back() != QPoint(configure->x, configure->y)))
                MovesHeard.emplace_back(configure->x, configure->y);
            std::free(event);
        }
        return MovesHeard;
    }

    // Waits until the server has done every request sent so far.
    void Sync()
    {
        std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
    }

private:
    // Maps the window and waits until it is on the screen to stay: viewable and, where a window
    // manager manages it, placed (it places a window before it maps it) and managed.
    void MapAndWait(xcb_window_t window, bool topLevel)
    {
        xcb_map_window(Connection, window);
        Sync();
        const bool managed = topLevel && WindowManagerClaimed();
        WaitUntil([&] { return Viewable(window) && (!managed || Managed(window)); }, 5000);
    }

    struct FreeReply
    {
        void operator()(void* reply) const { std::free(reply); }
    };
    template <class T> static std::unique_ptr<T, FreeReply> Take(T* reply)
    {
        return std::unique_ptr<T, FreeReply>(reply);
    }

    std::vector<xcb_window_t> Children(xcb_window_t window)
    {
        const auto tree = Take(xcb_query_tree_reply(Connection, xcb_query_tree(Connection, window), nullptr));
        if (!tree)
            return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
    }

    xcb_keycode_t KeyCode(xcb_keysym_t keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(Connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        const auto map = Take(xcb_get_keyboard_mapping_reply(
            Connection, xcb_get_keyboard_mapping(Connection, setup->min_keycode, static_cast<uint8_t>(count)),
            nullptr));
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int i = 0; i < count * map->keysyms_per_keycode; ++i)
            if (syms[i] == keysym)
                return static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
        return 0;
    }

    xcb_connection_t* Connection;
    xcb_screen_t* Screen = nullptr;
    int MapsHeard = 0;
    std::vector<QPoint> MovesHeard;
};
