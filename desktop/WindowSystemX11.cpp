// The window-system layer on X11, over the xcb connection that Qt already holds. Every request
// that names another application's window reads its error from the reply (or discards it), so a
// window that vanished meanwhile neither fails nor makes Qt print an X error. Where Qt does not run
// on X11, Open gives the layer that knows no window system. The overlay's transparency follows the
// compositing manager: whether one owns the screen's _NET_WM_CM_S<n> selection, told by XFixes.
#include "desktop/WindowSystem.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace WindowSystem {
namespace {

constexpr xcb_atom_t NoAtom = 0;
constexpr xcb_window_t NoWindow = 0;

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Waits for the reply of a request that has one; an error in its place is dropped and gives null.
template <typename T, typename Cookie, typename ReplyFunction>
Reply<T> Take(xcb_connection_t* connection, ReplyFunction replyFunction, Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    Reply<T> reply(replyFunction(connection, cookie, &error));
    std::free(error);
    return reply;
}

// Qt's connection, or null when Qt does not run on X11 (Wayland without XWayland, offscreen).
xcb_connection_t* QtConnection()
{
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name, bool onlyIfExists)
{
    const auto cookie =
        xcb_intern_atom(connection, onlyIfExists ? 1 : 0, static_cast<uint16_t>(name.size()), name.data());
    const auto reply = Take<xcb_intern_atom_reply_t>(connection, xcb_intern_atom_reply, cookie);
    return reply ? reply->atom : NoAtom;
}

// WM_STATE exists only once a window manager runs; until then no window has it.
xcb_atom_t WmStateAtom(xcb_connection_t* connection)
{
    static xcb_atom_t atom = NoAtom;
    if (atom == NoAtom)
        atom = Atom(connection, "WM_STATE", true);
    return atom;
}

xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window)
{
    if (window != NoWindow) {
        const auto geometry = Take<xcb_get_geometry_reply_t>(connection, xcb_get_geometry_reply,
                                                             xcb_get_geometry(connection, window));
        if (geometry)
            return geometry->root;
    }
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data->root : NoWindow;
}

bool HasWmState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t wmState)
{
    const auto cookie = xcb_get_property(connection, 0, window, wmState, XCB_ATOM_ANY, 0, 0);
    const auto reply = Take<xcb_get_property_reply_t>(connection, xcb_get_property_reply, cookie);
    return reply && reply->type != NoAtom;
}

// The application's window inside a top-level window: the window itself or the first descendant,
// top-most first, that carries WM_STATE (a window manager's frame holds the client below it).
xcb_window_t ClientWindow(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t wmState, int depth)
{
    if (HasWmState(connection, window, wmState))
        return window;
    if (depth == 0)
        return NoWindow;
    const auto tree =
        Take<xcb_query_tree_reply_t>(connection, xcb_query_tree_reply, xcb_query_tree(connection, window));
    if (!tree)
        return NoWindow;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        const xcb_window_t client = ClientWindow(connection, children[i], wmState, depth - 1);
        if (client != NoWindow)
            return client;
    }
    return NoWindow;
}

bool Contains(const std::vector<WindowId>& windows, xcb_window_t window)
{
    for (const WindowId w : windows)
        if (w == window)
            return true;
    return false;
}

bool HitsGeometry(const xcb_get_geometry_reply_t& g, int x, int y)
{
    const int width = g.width + 2 * g.border_width;
    const int height = g.height + 2 * g.border_width;
    return x >= g.x && x < g.x + width && y >= g.y && y < g.y + height;
}

// The screen Qt shows its windows on: the one DISPLAY names (Qt connects the same way).
int ScreenNumber()
{
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    const bool parsed = xcb_parse_display(nullptr, &host, &display, &screen) != 0;
    std::free(host);
    return parsed ? screen : 0;
}

xcb_screen_t* ScreenOf(xcb_connection_t* connection, int number)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; screens.rem > 0; ++i, xcb_screen_next(&screens))
        if (i == number)
            return screens.data;
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
}

bool HasArgbVisual(const xcb_screen_t& screen)
{
    for (xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
        if (depths.data->depth != 32)
            continue;
        for (xcb_visualtype_iterator_t visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals))
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                return true;
    }
    return false;
}

std::vector<xcb_rectangle_t> XRectangles(const std::vector<Rect>& rects)
{
    std::vector<xcb_rectangle_t> out;
    out.reserve(rects.size());
    for (const Rect& r : rects)
        if (r.Right > r.Left && r.Bottom > r.Top)
            out.push_back({static_cast<int16_t>(r.Left), static_cast<int16_t>(r.Top),
                           static_cast<uint16_t>(r.Right - r.Left), static_cast<uint16_t>(r.Bottom - r.Top)});
    return out;
}

// Tells when the compositing manager's selection changes hands: XFixes selection events for it on
// the root window, read in a native event filter (Qt passes them on to its own handlers as before).
class X11CompositingWatch final : public WindowWatch, public QAbstractNativeEventFilter
{
public:
    X11CompositingWatch(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t selection,
                        std::function<void()> changed)
        : C(connection), Root(root), Selection(selection), Changed(std::move(changed)),
          FirstEvent(xcb_get_extension_data(connection, &xcb_xfixes_id)->first_event)
    {
        Select(XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
               XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
               XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~X11CompositingWatch() override
    {
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeNativeEventFilter(this);
        if (QtConnection() == C)
            Select(0);
    }
    X11CompositingWatch(const X11CompositingWatch&) = delete;
    X11CompositingWatch& operator=(const X11CompositingWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == FirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
            if (notify->window == Root && notify->selection == Selection)
                Changed();
        }
        return false;
    }

private:
    void Select(uint32_t mask)
    {
        xcb_xfixes_select_selection_input(C, Root, Selection, mask);
        xcb_flush(C);
    }

    xcb_connection_t* C;
    xcb_window_t Root;
    xcb_atom_t Selection;
    std::function<void()> Changed;
    uint8_t FirstEvent;
};

// The watch selects StructureNotify on the window and on each ancestor below the root (the window
// manager's frames), on Qt's own connection, and reads the events in a native event filter before Qt
// looks for a window of its own that they belong to. The mask this program had on each window is
// kept and given back at the end, so a window of its own keeps the events Qt asked for.
class X11Watch final : public WindowWatch, public QAbstractNativeEventFilter
{
public:
    X11Watch(xcb_connection_t* connection, xcb_window_t target, std::function<void()> moved,
             std::function<void()> gone)
        : C(connection), Target(target), Moved(std::move(moved)), Gone(std::move(gone))
    {
    }
    ~X11Watch() override
    {
        if (!Active)
            return;
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeNativeEventFilter(this);
        if (QtConnection() == C)
            Release();
    }
    X11Watch(const X11Watch&) = delete;
    X11Watch& operator=(const X11Watch&) = delete;

    // Selects the chain and starts reading its events; false when the target no longer exists.
    bool Start()
    {
        if (QCoreApplication::instance() == nullptr || !SelectChain()) {
            Release();
            return false;
        }
        xcb_flush(C);
        QCoreApplication::instance()->installNativeEventFilter(this);
        Active = true;
        return true;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (configure->event == configure->window && InChain(configure->window))
                Moved();
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            if (reparent->event == reparent->window && InChain(reparent->window)) {
                SelectChain();
                Moved();
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (map->event == map->window && InChain(map->window))
                Moved();
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
            if (unmap->event == unmap->window && InChain(unmap->window))
                Moved();
            break;
        }
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == Target)
                Gone();
            break;
        default:
            break;
        }
        return false; // Qt sees every event as before
    }

private:
    bool InChain(xcb_window_t window) const
    {
        return std::any_of(Chain.begin(), Chain.end(),
                           [window](const auto& link) { return link.first == window; });
    }

    static void SetMask(xcb_connection_t* c, xcb_window_t window, uint32_t mask)
    {
        // The window may be gone already; its error is dropped, not printed by Qt.
        const auto cookie = xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask);
        xcb_discard_reply(c, cookie.sequence);
    }

    // Selects the target and its ancestors anew (after a window manager reparented one of them).
    // False when the target no longer exists.
    bool SelectChain()
    {
        std::vector<xcb_window_t> windows;
        for (xcb_window_t window = Target; window != NoWindow && windows.size() < 16;) {
            const auto tree =
                Take<xcb_query_tree_reply_t>(C, xcb_query_tree_reply, xcb_query_tree(C, window));
            if (!tree)
                break;
            windows.push_back(window);
            window = tree->parent == tree->root ? NoWindow : tree->parent;
        }
        for (auto link = Chain.begin(); link != Chain.end();) {
            if (std::find(windows.begin(), windows.end(), link->first) == windows.end()) {
                SetMask(C, link->first, link->second);
                link = Chain.erase(link);
            } else {
                ++link;
            }
        }
        for (const xcb_window_t window : windows) {
            if (InChain(window))
                continue;
            const auto attributes = Take<xcb_get_window_attributes_reply_t>(
                C, xcb_get_window_attributes_reply, xcb_get_window_attributes(C, window));
            if (!attributes)
                continue;
            SetMask(C, window, attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            Chain.emplace_back(window, attributes->your_event_mask);
        }
        // Selected before this check, a later destruction is reported by its event.
        return Take<xcb_get_window_attributes_reply_t>(C, xcb_get_window_attributes_reply,
                                                       xcb_get_window_attributes(C, Target)) != nullptr;
    }

    void Release()
    {
        for (const auto& [window, mask] : Chain)
            SetMask(C, window, mask);
        Chain.clear();
        xcb_flush(C);
    }

    xcb_connection_t* C;
    xcb_window_t Target;
    std::function<void()> Moved;
    std::function<void()> Gone;
    std::vector<std::pair<xcb_window_t, uint32_t>> Chain; // each window with its mask before
    bool Active = false;
};

// A request with a reply sent after the others: the server answers it once it has done them.
class X11RequestMark final : public RequestMark
{
public:
    explicit X11RequestMark(xcb_connection_t* connection)
        : C(connection), Sequence(xcb_get_input_focus(connection).sequence)
    {
        xcb_flush(C);
    }
    ~X11RequestMark() override
    {
        if (!Done)
            xcb_discard_reply(C, Sequence);
    }
    X11RequestMark(const X11RequestMark&) = delete;
    X11RequestMark& operator=(const X11RequestMark&) = delete;

    bool Reached() override
    {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (!Done && xcb_poll_for_reply(C, Sequence, &reply, &error) != 0) {
            std::free(reply);
            std::free(error);
            Done = true;
        }
        return Done;
    }

private:
    xcb_connection_t* C;
    unsigned int Sequence;
    bool Done = false;
};

// The layer on Qt's X11 connection, which lives as long as the application object.
class X11Layer final : public Layer
{
public:
    explicit X11Layer(xcb_connection_t* connection) : C(connection)
    {
        const xcb_screen_t* screen = ScreenOf(C, ScreenNumber());
        Root = screen->root;
        Facts.ArgbVisual = HasArgbVisual(*screen);
        if (const xcb_query_extension_reply_t* shape = xcb_get_extension_data(C, &xcb_shape_id);
            shape != nullptr && shape->present) {
            Facts.Shape = true;
            const auto version = Take<xcb_shape_query_version_reply_t>(C, xcb_shape_query_version_reply,
                                                                       xcb_shape_query_version(C));
            Facts.InputShape = version && (version->major_version > 1 ||
                                           (version->major_version == 1 && version->minor_version >= 1));
        }
        const std::string selection = "_NET_WM_CM_S" + std::to_string(ScreenNumber());
        CompositingSelection = Atom(C, selection, false);
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(C, &xcb_xfixes_id);
        XFixes = xfixes != nullptr && xfixes->present;
    }

    WindowId WindowFromPoint(int x, int y, const std::vector<WindowId>& ignore) override
    {
        const xcb_window_t root =
            RootOf(C, ignore.empty() ? NoWindow : static_cast<xcb_window_t>(ignore.front()));
        const auto tree = Take<xcb_query_tree_reply_t>(C, xcb_query_tree_reply, xcb_query_tree(C, root));
        if (!tree)
            return 0;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());

        // Ask about every top-level window at once, then read the answers: one round trip, not 2n.
        std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
        std::vector<xcb_get_geometry_cookie_t> geometryCookies;
        for (int i = 0; i < count; ++i) {
            attributeCookies.push_back(xcb_get_window_attributes(C, children[i]));
            geometryCookies.push_back(xcb_get_geometry(C, children[i]));
        }
        std::vector<Reply<xcb_get_window_attributes_reply_t>> attributes;
        std::vector<Reply<xcb_get_geometry_reply_t>> geometries;
        for (int i = 0; i < count; ++i) {
            attributes.push_back(Take<xcb_get_window_attributes_reply_t>(C, xcb_get_window_attributes_reply,
                                                                         attributeCookies[i]));
            geometries.push_back(
                Take<xcb_get_geometry_reply_t>(C, xcb_get_geometry_reply, geometryCookies[i]));
        }

        const xcb_atom_t wmState = WmStateAtom(C);
        // The children come bottom to top in stacking order.
        for (int i = count - 1; i >= 0; --i) {
            const auto& a = attributes[static_cast<size_t>(i)];
            const auto& g = geometries[static_cast<size_t>(i)];
            if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE ||
                a->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
                continue;
            if (!HitsGeometry(*g, x, y) || Contains(ignore, children[i]))
                continue;
            const xcb_window_t client =
                wmState != NoAtom ? ClientWindow(C, children[i], wmState, 3) : NoWindow;
            if (client != NoWindow && Contains(ignore, client))
                continue;
            return client != NoWindow ? client : children[i];
        }
        return 0;
    }

    bool GetWindowRect(WindowId window, Rect& rect) override
    {
        if (window == 0)
            return false;
        const auto id = static_cast<xcb_window_t>(window);
        const auto geometry =
            Take<xcb_get_geometry_reply_t>(C, xcb_get_geometry_reply, xcb_get_geometry(C, id));
        if (!geometry)
            return false;
        // The geometry is relative to the parent (a frame under a window manager); the root is the screen.
        const auto origin = Take<xcb_translate_coordinates_reply_t>(
            C, xcb_translate_coordinates_reply, xcb_translate_coordinates(C, id, geometry->root, 0, 0));
        if (!origin)
            return false;
        rect.Left = origin->dst_x - geometry->border_width;
        rect.Top = origin->dst_y - geometry->border_width;
        rect.Right = rect.Left + geometry->width + 2 * geometry->border_width;
        rect.Bottom = rect.Top + geometry->height + 2 * geometry->border_width;
        return true;
    }

    bool IsWindow(WindowId window) override
    {
        if (window == 0)
            return false;
        const auto cookie = xcb_get_window_attributes(C, static_cast<xcb_window_t>(window));
        return Take<xcb_get_window_attributes_reply_t>(C, xcb_get_window_attributes_reply, cookie) != nullptr;
    }

    bool IsShown(WindowId window) override
    {
        if (window == 0)
            return false;
        // Viewable: mapped, and so is every ancestor up to the root. A window manager unmaps a
        // minimised (iconic) window and its frame.
        const auto attributes = Take<xcb_get_window_attributes_reply_t>(
            C, xcb_get_window_attributes_reply,
            xcb_get_window_attributes(C, static_cast<xcb_window_t>(window)));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    std::unique_ptr<WindowWatch> Watch(WindowId window, std::function<void()> moved,
                                       std::function<void()> gone) override
    {
        if (window == 0)
            return nullptr;
        auto watch = std::make_unique<X11Watch>(C, static_cast<xcb_window_t>(window), std::move(moved),
                                                std::move(gone));
        if (!watch->Start())
            return nullptr;
        return watch;
    }

    void MakeColourKeyed(WindowId) override
    {
        // X has no colour key: the overlay is an alpha window or shaped (OverlayTransparency).
    }

    Transparency OverlayTransparency() override
    {
        XServerFacts facts = Facts;
        const auto owner = Take<xcb_get_selection_owner_reply_t>(
            C, xcb_get_selection_owner_reply, xcb_get_selection_owner(C, CompositingSelection));
        facts.CompositingManager = owner && owner->owner != NoWindow;
        return ChooseTransparency(facts);
    }

    void SetShape(WindowId window, const std::vector<Rect>& rects) override
    {
        SetRegion(window, XCB_SHAPE_SK_BOUNDING, rects);
    }

    bool TakeShapeAway(WindowId window) override
    {
        if (!Facts.Shape || !IsShown(window))
            return false;
        const auto id = static_cast<xcb_window_t>(window);
        // What uncovers the windows beneath is the top-level window: this one, or the window
        // manager's frame round it.
        xcb_window_t top = id;
        for (;;) {
            const auto tree = Take<xcb_query_tree_reply_t>(C, xcb_query_tree_reply, xcb_query_tree(C, top));
            if (!tree || tree->parent == XCB_NONE)
                return false;
            if (tree->parent == Root)
                break;
            top = tree->parent;
        }
        if (top != id) {
            // A frame takes its shape from the window: its manager sets it again when it hears of
            // the window's shape set anew, which the caller does at once. The manager handles the
            // move asked meanwhile first, so it moves a frame that shows nothing. A frame without a
            // shape is left alone: no one would give it back.
            const auto extents = Take<xcb_shape_query_extents_reply_t>(C, xcb_shape_query_extents_reply,
                                                                       xcb_shape_query_extents(C, top));
            if (!extents || !extents->bounding_shaped)
                return false;
        }
        SetRegion(top, XCB_SHAPE_SK_BOUNDING, {});
        return true;
    }

    void SetInputRegion(WindowId window, const std::vector<Rect>& rects) override
    {
        if (Facts.InputShape)
            SetRegion(window, XCB_SHAPE_SK_INPUT, rects);
    }

    std::unique_ptr<WindowWatch> WatchTransparency(std::function<void()> changed) override
    {
        if (!XFixes || CompositingSelection == NoAtom)
            return nullptr;
        return std::make_unique<X11CompositingWatch>(C, Root, CompositingSelection, std::move(changed));
    }

    // The window's property of the given type (up to 64 KiB); empty when it has none.
    QByteArray Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        if (property == NoAtom || type == NoAtom)
            return {};
        const auto reply = Take<xcb_get_property_reply_t>(
            C, xcb_get_property_reply, xcb_get_property(C, 0, window, property, type, 0, 16384));
        if (!reply || reply->type == NoAtom)
            return {};
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    WindowName NameOf(WindowId window) override
    {
        const auto id = static_cast<xcb_window_t>(window);
        WindowName name;
        // WM_CLASS holds the instance and the class, each ending in a zero byte.
        const QByteArray classes = Property(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        const qsizetype end = classes.indexOf('\0');
        if (end >= 0)
            name.Class = classes.mid(end + 1).split('\0').value(0).toStdString();
        QByteArray title = Property(id, Atom(C, "_NET_WM_NAME", false), Atom(C, "UTF8_STRING", false));
        if (title.isEmpty())
            title = QString::fromLatin1(Property(id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING)).toUtf8();
        name.Title = title.toStdString();
        return name;
    }

    void SetKeepOnTop(WindowId window, bool onTop) override
    {
        if (window == 0)
            return;
        const auto id = static_cast<xcb_window_t>(window);
        if (BypassesWindowManager(id)) {
            // No window manager stacks it: on top of every window, or just beneath the one that
            // has the keyboard (the program's active window).
            if (onTop)
                Restack(id, XCB_STACK_MODE_ABOVE, NoWindow);
            else if (const xcb_window_t active = TopLevelWithFocus(); active != NoWindow && active != id)
                Restack(id, XCB_STACK_MODE_BELOW, active);
            return;
        }
        // Asks the window manager (EWMH: a client message to the root window); without one there is
        // no always-on-top band, only the stacking order.
        const xcb_atom_t state = Atom(C, "_NET_WM_STATE", false);
        const xcb_atom_t above = Atom(C, "_NET_WM_STATE_ABOVE", false);
        if (state == NoAtom || above == NoAtom)
            return;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = state;
        message.data.data32[0] = onTop ? 1 : 0; // add or remove
        message.data.data32[1] = above;
        message.data.data32[3] = 1; // from an ordinary application
        const auto cookie = xcb_send_event_checked(
            C, 0, RootOf(C, id), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        xcb_discard_reply(C, cookie.sequence);
        xcb_flush(C);
    }

    void RaiseTopmost(WindowId window) override
    {
        if (window == 0)
            return;
        // The window stays in the always-on-top band through its _NET_WM_STATE_ABOVE (set by Qt from
        // the stays-on-top hint); restacking it above its siblings puts it first in that band. A window
        // manager receives this as a request and leaves the focus alone. A window that bypasses the
        // window manager goes above every window, the window manager's included: they restack
        // beneath the window it keeps on top of its own.
        Restack(static_cast<xcb_window_t>(window), XCB_STACK_MODE_ABOVE, NoWindow);
    }

    void KeepOffTaskbar(WindowId window) override
    {
        if (window == 0)
            return;
        const auto id = static_cast<xcb_window_t>(window);
        const xcb_atom_t state = Atom(C, "_NET_WM_STATE", false);
        const xcb_atom_t skip[] = {Atom(C, "_NET_WM_STATE_SKIP_TASKBAR", false),
                                   Atom(C, "_NET_WM_STATE_SKIP_PAGER", false)};
        const auto attributes = Take<xcb_get_window_attributes_reply_t>(C, xcb_get_window_attributes_reply,
                                                                        xcb_get_window_attributes(C, id));
        if (!attributes || state == NoAtom)
            return;

        if (attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
            // A shown window asks the window manager (EWMH: a client message to the root window).
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = id;
            message.type = state;
            message.data.data32[0] = 1; // add
            message.data.data32[1] = skip[0];
            message.data.data32[2] = skip[1];
            message.data.data32[3] = 1; // from an ordinary application
            const auto cookie = xcb_send_event_checked(C, 0, RootOf(C, id),
                                                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                                       reinterpret_cast<const char*>(&message));
            xcb_discard_reply(C, cookie.sequence);
            xcb_flush(C);
            return;
        }

        // A hidden window carries the state in its property; Qt merges its own states into it on show.
        const auto current = Take<xcb_get_property_reply_t>(
            C, xcb_get_property_reply, xcb_get_property(C, 0, id, state, XCB_ATOM_ATOM, 0, 1024));
        std::vector<xcb_atom_t> atoms;
        if (current && current->format == 32 && current->type == XCB_ATOM_ATOM) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
            atoms.assign(values, values + xcb_get_property_value_length(current.get()) / 4);
        }
        for (const xcb_atom_t atom : skip)
            if (atom != NoAtom && std::find(atoms.begin(), atoms.end(), atom) == atoms.end())
                atoms.push_back(atom);
        const auto cookie =
            xcb_change_property_checked(C, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                                        static_cast<uint32_t>(atoms.size()), atoms.data());
        xcb_discard_reply(C, cookie.sequence);
        xcb_flush(C);
    }

    std::unique_ptr<RequestMark> MarkRequests() override { return std::make_unique<X11RequestMark>(C); }

private:
    bool BypassesWindowManager(xcb_window_t window)
    {
        const auto attributes = Take<xcb_get_window_attributes_reply_t>(C, xcb_get_window_attributes_reply,
                                                                        xcb_get_window_attributes(C, window));
        return attributes && attributes->override_redirect != 0;
    }

    // The top-level window (a child of the root: a window manager's frame, or the window itself)
    // that holds the keyboard focus; none when the focus is nowhere or follows the pointer.
    xcb_window_t TopLevelWithFocus()
    {
        const auto focus =
            Take<xcb_get_input_focus_reply_t>(C, xcb_get_input_focus_reply, xcb_get_input_focus(C));
        if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
            focus->focus == Root)
            return NoWindow;
        xcb_window_t top = focus->focus;
        for (;;) {
            const auto tree = Take<xcb_query_tree_reply_t>(C, xcb_query_tree_reply, xcb_query_tree(C, top));
            if (!tree || tree->parent == XCB_NONE)
                return NoWindow;
            if (tree->parent == Root)
                return top;
            top = tree->parent;
        }
    }

    void Restack(xcb_window_t window, uint32_t mode, xcb_window_t sibling)
    {
        const uint32_t values[] = {sibling, mode};
        const auto cookie =
            sibling != NoWindow
                ? xcb_configure_window_checked(
                      C, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values)
                : xcb_configure_window_checked(C, window, XCB_CONFIG_WINDOW_STACK_MODE, &values[1]);
        xcb_discard_reply(C, cookie.sequence);
        xcb_flush(C);
    }

    void SetRegion(WindowId window, xcb_shape_sk_t kind, const std::vector<Rect>& rects)
    {
        if (window == 0 || !Facts.Shape)
            return;
        const std::vector<xcb_rectangle_t> rectangles = XRectangles(rects);
        // Unsorted: the server sorts them once, and rectangles merged across scanlines stay whole on
        // the way there.
        const auto cookie = xcb_shape_rectangles_checked(
            C, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, static_cast<xcb_window_t>(window), 0, 0,
            static_cast<uint32_t>(rectangles.size()), rectangles.data());
        xcb_discard_reply(C, cookie.sequence);
        xcb_flush(C);
    }

    xcb_connection_t* C;
    xcb_window_t Root = NoWindow;
    XServerFacts Facts; // all but the compositing manager, which comes and goes
    xcb_atom_t CompositingSelection = NoAtom;
    bool XFixes = false;
};

} // namespace

bool DisplayAvailable()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reached;
}

std::unique_ptr<Layer> Open()
{
    if (xcb_connection_t* connection = QtConnection())
        return std::make_unique<X11Layer>(connection);
    return std::make_unique<NoWindowSystem>();
}

} // namespace WindowSystem
