/*
 * Shows each top-level window as an undecorated GTK window holding one drawing area, running GTK
 * on the X11 backend. Ensure creates that pair the first time Show, Place or SetIcon needs it, and
 * m_surfaces keeps it by handle. Signal handlers on the window and the area turn GTK events into
 * InputEvents for the current host. Drawing paints through the host and then republishes the
 * window's text as an X property. Invalidate, Beep, AccessibleChanged and SetClipboardText go
 * through OnPumpThread, so their GTK calls run on the thread that Pump serves. Focus asked for by
 * Activate is remembered and given once the window is mapped.
 */
#include "platform/display/gtk.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <unordered_map>

#include "platform/base/utf8.h"
#include "platform/display/gtk_accessible.h"
#include "platform/display/gtk_keys.h"
#include "platform/display/gtk_x11.h"

namespace win::display {
namespace {

// The X property that holds the texts a window shows, for tools that read the screen.
constexpr char TEXT_PROPERTY[] = "_ORVANE_WINDOW_TEXT";

class GtkBackend;

// The GTK window behind one top-level window.
struct Surface {
    // Lets the static signal handlers, which receive only the Surface, reach the backend's focus
    // and hover state.
    GtkBackend* backend = nullptr;
    HWND hwnd = nullptr;
    GtkWidget* window = nullptr;
    // Receives pointer events and paints; the window itself receives keys, focus, map and
    // configure events.
    GtkWidget* area = nullptr;
    // Fixed at creation from the host's TopLevelInfo; popups never take focus and never report
    // moves.
    bool popup = false;
    // Follows map and unmap events; Activate takes the focus at once only while this is true.
    bool mapped = false;
    // The text last written to the X property, so a draw that leaves the text unchanged writes
    // nothing.
    std::string publishedText;
};

InputEvent EventFor(const Surface& surface, InputKind kind)
{
    InputEvent event;
    event.kind = kind;
    event.window = surface.hwnd;
    return event;
}

void Deliver(const InputEvent& event)
{
    // Input that arrives while no host is set is dropped.
    if (Host* host = CurrentHost())
        host->Input(event);
}

class GtkBackend final : public Backend {
public:
    // The constructing thread becomes the pump thread; work queued by OnPumpThread runs in the
    // default main context, which Pump iterates.
    explicit GtkBackend(SIZE screen) : m_pumpThread(std::this_thread::get_id()), m_screen(screen) {}

    SIZE ScreenSize() override { return m_screen; }

    // The X resource Xft.dpi, 96 without it, times GDK_DPI_SCALE.
    int Dpi() override
    {
        double dpi = XftDpi(gdk_display_get_default());
        // e.g. Xft.dpi 120 with GDK_DPI_SCALE 2 gives 240.
        return ScaledDpi(dpi > 0 ? dpi : 96);
    }

    void Show(HWND top, bool visible) override
    {
        // The first Show of a window creates its GTK window.
        Surface& surface = Ensure(top);
        if (!visible) {
            gtk_widget_hide(surface.window);
            return;
        }
        // The accessible role is set on every show, from the host's description at that moment.
        SetWindowRole(surface.window, top);
        gtk_widget_show_all(surface.window);
        // Presented here only when Activate already asked for it; popups are never presented.
        if (!surface.popup && m_focusWanted == top)
            gtk_window_present(GTK_WINDOW(surface.window));
    }

    void Place(HWND top, const RECT& rect) override { Position(Ensure(top), rect); }

    void SetTitle(HWND top, const std::string& title) override
    {
        // Unlike Show and Place, this does not create a surface; Ensure takes the title from
        // Describe when it makes one.
        if (Surface* surface = Lookup(top))
            gtk_window_set_title(GTK_WINDOW(surface->window), ValidUtf8(title).c_str());
    }

    // GTK hands the images to the window manager as _NET_WM_ICON.
    void SetIcon(HWND top, const std::vector<IconPicture>& images) override
    {
        GList* pixbufs = nullptr;
        for (const IconPicture& image : images) {
            // Each pixel goes from 0xAARRGGBB to the pixbuf's byte order R, G, B, A,
            // unpremultiplied like the source; e.g. 0x80FF0000 becomes the bytes FF 00 00 80.
            GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height);
            guchar* row = gdk_pixbuf_get_pixels(pixbuf);
            int stride = gdk_pixbuf_get_rowstride(pixbuf);
            for (int y = 0; y < image.height; ++y, row += stride)
                for (int x = 0; x < image.width; ++x) {
                    // pixels must hold at least width * height entries, rows top down; the row
                    // pointer advances by stride, which includes the pixbuf's row padding.
                    std::uint32_t argb = image.pixels[size_t(y) * image.width + x];
                    guchar* pixel = row + 4 * x;
                    pixel[0] = guchar(argb >> 16);
                    pixel[1] = guchar(argb >> 8);
                    pixel[2] = guchar(argb);
                    pixel[3] = guchar(argb >> 24);
                }
            pixbufs = g_list_append(pixbufs, pixbuf);
        }
        // GTK takes its own references to the pixbufs, so the list and the local references are
        // released right after.
        gtk_window_set_icon_list(GTK_WINDOW(Ensure(top).window), pixbufs);
        g_list_free_full(pixbufs, g_object_unref);
    }

    void Invalidate(HWND top) override
    {
        // Runs on the pump thread; the lookup is done there too, so a window forgotten before the
        // work runs is skipped.
        OnPumpThread([this, top] {
            if (Surface* surface = Lookup(top))
                gtk_widget_queue_draw(surface->area);
        });
    }

    void Forget(HWND top) override
    {
        // Unknown handles are ignored. The remembered focus and hover handles are cleared, so
        // Mapped and SetCursorShape never reach a destroyed surface.
        auto it = m_surfaces.find(top);
        if (it == m_surfaces.end())
            return;
        if (m_focusWanted == top)
            m_focusWanted = nullptr;
        if (m_hovered == top)
            m_hovered = nullptr;
        // Destroying the window destroys the area as well, together with the signal handlers that
        // hold the Surface pointer.
        gtk_widget_destroy(it->second->window);
        m_surfaces.erase(it);
    }

    // The window system activated top: it takes the X input focus once it is on screen.
    void Activate(HWND top) override
    {
        // Remembered even when the window is not on screen yet; Show or Mapped gives the focus
        // later.
        m_focusWanted = top;
        Surface* surface = Lookup(top);
        if (surface && surface->mapped && !surface->popup)
            TakeFocus(*surface);
    }

    // With a window manager the drag is its own; the window's new place comes back as configure events.
    bool BeginMoveDrag(HWND top, POINT screen) override
    {
        Surface* surface = Lookup(top);
        // Popups and windows without a GDK window yet give false, which tells the caller that no
        // window manager takes the drag.
        if (!surface || surface->popup)
            return false;
        GdkWindow* window = gtk_widget_get_window(surface->window);
        if (!window || !WindowManagerMoves(window))
            return false;
        // The drag is tied to button 1 and to the time of the event being handled.
        gtk_window_begin_move_drag(GTK_WINDOW(surface->window), 1, screen.x, screen.y, gtk_get_current_event_time());
        return true;
    }

    void SetCursorShape(CursorShape shape) override
    {
        // Acts on the window that last had pointer motion; before any motion, or after that window
        // is forgotten, nothing changes.
        Surface* surface = Lookup(m_hovered);
        if (!surface || !gtk_widget_get_realized(surface->area))
            return;
        GdkWindow* window = gtk_widget_get_window(surface->area);
        if (shape == CursorShape::Arrow) {
            gdk_window_set_cursor(window, nullptr);
            return;
        }
        bool hand = shape == CursorShape::Hand;
        GdkDisplay* display = gdk_window_get_display(window);
        // Cursor names from the theme are tried first; the X cursor-font shapes are the fallback
        // when the theme lacks the name.
        GdkCursor* cursor = gdk_cursor_new_from_name(display, hand ? "pointer" : "col-resize");
        if (!cursor)
            cursor = gdk_cursor_new_for_display(display, hand ? GDK_HAND2 : GDK_SB_H_DOUBLE_ARROW);
        gdk_window_set_cursor(window, cursor);
        // The window keeps its own reference to the cursor.
        g_object_unref(cursor);
    }

    void Beep() override
    {
        OnPumpThread([] { gdk_display_beep(gdk_display_get_default()); });
    }

    void AccessibleChanged(HWND top, HWND control, AccessibleChange change, int detail) override
    {
        OnPumpThread([this, top, control, change, detail] {
            if (Surface* surface = Lookup(top))
                EmitAccessibleChange(surface->area, control, change, detail);
        });
    }

    void SetClipboardText(const std::string& text) override
    {
        OnPumpThread([text] {
            // The lambda holds its own copy of the text, so the caller's string may go away before
            // queued work runs; invalid UTF-8 is repaired before it reaches GTK.
            std::string valid = ValidUtf8(text);
            gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), valid.c_str(), int(valid.size()));
        });
    }

    bool IsPumpThread() override { return std::this_thread::get_id() == m_pumpThread; }

    // Runs one round of the GTK main loop: waits up to timeoutMs (forever when
    // negative, not at all when 0) for an event, a due source or a Wake.
    void Pump(int timeoutMs) override
    {
        GSource* timer = nullptr;
        // A positive timeout attaches a one-shot timer whose callback only removes itself; it
        // exists so that the blocking iteration wakes no later than timeoutMs.
        if (timeoutMs > 0) {
            timer = g_timeout_source_new(guint(timeoutMs));
            g_source_set_callback(
                timer, [](gpointer) { return gboolean(G_SOURCE_REMOVE); }, nullptr, nullptr);
            g_source_attach(timer, nullptr);
        }
        // Blocks only when timeoutMs is nonzero; with a negative timeout there is no timer, so it
        // waits for an event, a source or a Wake. Pump(0) handles what is ready and returns.
        g_main_context_iteration(nullptr, timeoutMs != 0);
        if (timer) {
            // The timer is destroyed whether it fired or not, so a timer from a round that
            // returned early never wakes a later round.
            g_source_destroy(timer);
            g_source_unref(timer);
        }
    }

    // Safe from any thread: a wake that comes before the pump waits makes it return at once.
    void Wake() override { g_main_context_wakeup(nullptr); }

    void Mapped(Surface& surface, bool mapped)
    {
        // Called from OnMap for both map and unmap, so the flag follows what is on screen.
        surface.mapped = mapped;
        if (mapped && !surface.popup && m_focusWanted == surface.hwnd)
            TakeFocus(surface);
    }

    void Hovered(HWND top) { m_hovered = top; }

    // Keeps the window's text property in step with what was just painted.
    void Publish(Surface& surface)
    {
        Host* host = CurrentHost();
        GdkWindow* window = gtk_widget_get_window(surface.window);
        // Before the window is realized there is no X window to hold the property; publishedText
        // stays as it was, so the next draw tries again.
        if (!host || !window)
            return;
        std::string text = ValidUtf8(host->Text(surface.hwnd));
        if (text == surface.publishedText)
            return;
        surface.publishedText = text;
        gdk_property_change(window, gdk_atom_intern_static_string(TEXT_PROPERTY),
                            gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                            reinterpret_cast<const guchar*>(text.data()), int(text.size()));
    }

private:
    // On the pump thread the work runs at once. Elsewhere it moves to the heap as a default-idle
    // source that the next Pump runs, and the destroy notify frees it whether or not it ran.
    void OnPumpThread(std::function<void()> work)
    {
        if (IsPumpThread()) {
            work();
            return;
        }
        auto* queued = new std::function<void()>(std::move(work));
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) {
                (*static_cast<std::function<void()>*>(data))();
                return gboolean(G_SOURCE_REMOVE);
            },
            queued, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    Surface* Lookup(HWND top)
    {
        auto it = m_surfaces.find(top);
        // A null or unknown handle gives null.
        return it == m_surfaces.end() ? nullptr : it->second.get();
    }

    // Creates the surface on first use, from the host's description or from an empty TopLevelInfo
    // when there is no host.
    Surface& Ensure(HWND top)
    {
        if (Surface* known = Lookup(top))
            return *known;
        Host* host = CurrentHost();
        TopLevelInfo info = host ? host->Describe(top) : TopLevelInfo{};
        auto surface = std::make_unique<Surface>();
        surface->backend = this;
        surface->hwnd = top;
        surface->popup = info.popup;
        surface->window = gtk_window_new(info.popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
        GtkWindow* window = GTK_WINDOW(surface->window);
        // The window system draws the frame and chooses the size itself, so GTK's decoration and
        // resizing are turned off.
        gtk_window_set_decorated(window, FALSE);
        gtk_window_set_resizable(window, FALSE);
        gtk_window_set_title(window, ValidUtf8(info.title).c_str());
        if (!info.popup)
            gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
        // An owner that has no surface yet gets no transient link, and nothing adds the link
        // later.
        if (Surface* owner = Lookup(info.owner))
            gtk_window_set_transient_for(window, GTK_WINDOW(owner->window));
        surface->area = NewAccessibleArea(top);
        // Pointer and scroll events must be enabled on the drawing area; the smooth mask is what
        // lets OnScroll see GDK_SCROLL_SMOOTH.
        gtk_widget_add_events(surface->area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                                 GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
        gtk_container_add(GTK_CONTAINER(surface->window), surface->area);
        // Handlers receive the raw Surface pointer; the unique_ptr keeps that address fixed in the
        // map until Forget.
        Connect(*surface);
        Position(*surface, info.screenRect);
        // The reference is taken before the move into the map, which empties surface.
        Surface& made = *surface;
        m_surfaces[top] = std::move(surface);
        return made;
    }

    static void Position(Surface& surface, const RECT& rect)
    {
        gtk_window_move(GTK_WINDOW(surface.window), rect.left, rect.top);
        // The size request goes to the area, which the undecorated window fits exactly; sizes are
        // clamped to at least 1, e.g. {10, 10, 10, 50} asks for 1 by 40.
        gtk_widget_set_size_request(surface.area, std::max<int>(rect.right - rect.left, 1),
                                    std::max<int>(rect.bottom - rect.top, 1));
    }

    // Raises the window and gives it the X input focus, with or without a window manager.
    static void TakeFocus(Surface& surface)
    {
        GdkWindow* window = gtk_widget_get_window(surface.window);
        // An unrealized window has no GDK window yet; focus then waits for the map event that
        // Mapped handles.
        if (!window)
            return;
        gtk_window_present_with_time(GTK_WINDOW(surface.window), ServerTimeFor(window));
    }

    static void Connect(Surface& surface);

    std::thread::id m_pumpThread;
    SIZE m_screen;
    // Owns every surface; signal handlers hold raw pointers into these entries.
    std::unordered_map<HWND, std::unique_ptr<Surface>> m_surfaces;
    // The window that Activate last asked to focus; Show and Mapped give it the focus once that
    // can be done.
    HWND m_focusWanted = nullptr;
    // The last window with pointer motion; SetCursorShape acts on it.
    HWND m_hovered = nullptr;
};

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
    auto* surface = static_cast<Surface*>(data);
    // Without a host nothing is painted; returning TRUE stops any other draw handlers.
    if (Host* host = CurrentHost()) {
        host->Paint(surface->hwnd, cr);
        surface->backend->Publish(*surface);
    }
    return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* motion, gpointer data)
{
    auto* surface = static_cast<Surface*>(data);
    surface->backend->Hovered(surface->hwnd);
    InputEvent event = EventFor(*surface, InputKind::MouseMove);
    // GDK's coordinates are truncated; the area fills the undecorated window, so area coordinates
    // are also relative to the outer corner.
    event.x = int(motion->x);
    event.y = int(motion->y);
    event.screenX = int(motion->x_root);
    event.screenY = int(motion->y_root);
    Deliver(event);
    return TRUE;
}

gboolean OnButton(GtkWidget*, GdkEventButton* button, gpointer data)
{
    auto* surface = static_cast<Surface*>(data);
    // Double and triple clicks also arrive as single presses.
    if (button->type != GDK_BUTTON_PRESS && button->type != GDK_BUTTON_RELEASE)
        return TRUE;
    // Other buttons are dropped, since InputEvent only carries 1 (left) and 3 (right).
    if (button->button != 1 && button->button != 3)
        return TRUE;
    InputEvent event =
        EventFor(*surface, button->type == GDK_BUTTON_PRESS ? InputKind::ButtonDown : InputKind::ButtonUp);
    event.x = int(button->x);
    event.y = int(button->y);
    event.screenX = int(button->x_root);
    event.screenY = int(button->y_root);
    event.button = int(button->button);
    event.shift = button->state & GDK_SHIFT_MASK;
    event.control = button->state & GDK_CONTROL_MASK;
    Deliver(event);
    return TRUE;
}

// A wheel turn; smooth scrolling adds up until it makes a notch.
gboolean OnScroll(GtkWidget*, GdkEventScroll* scroll, gpointer data)
{
    // One accumulator serves every window, so fractions carry over between events. delta_y grows
    // downward and is subtracted so that positive notches point away from the user; e.g. deltas
    // 0.4, 0.4, 0.4 give 0, 0, then -1 with -0.2 left over.
    static double s_smooth = 0;
    int notches = 0;
    if (scroll->direction == GDK_SCROLL_UP) {
        notches = 1;
    } else if (scroll->direction == GDK_SCROLL_DOWN) {
        notches = -1;
    } else if (scroll->direction == GDK_SCROLL_SMOOTH) {
        s_smooth -= scroll->delta_y;
        notches = int(s_smooth);
        // int() truncates toward zero, so the remainder keeps its sign for the next event.
        s_smooth -= notches;
    }
    if (!notches)
        return TRUE;
    InputEvent event = EventFor(*static_cast<Surface*>(data), InputKind::Wheel);
    event.x = int(scroll->x);
    event.y = int(scroll->y);
    event.screenX = int(scroll->x_root);
    event.screenY = int(scroll->y_root);
    event.wheel = notches;
    event.shift = scroll->state & GDK_SHIFT_MASK;
    event.control = scroll->state & GDK_CONTROL_MASK;
    Deliver(event);
    return TRUE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* key, gpointer data)
{
    auto* surface = static_cast<Surface*>(data);
    // Keys without a virtual-key mapping are swallowed and not passed on.
    UINT virtualKey = VirtualKeyOf(key->keyval);
    if (!virtualKey)
        return TRUE;
    // Any key event that is not a press counts as a release.
    InputEvent event = EventFor(*surface, key->type == GDK_KEY_PRESS ? InputKind::KeyDown : InputKind::KeyUp);
    event.key = virtualKey;
    event.shift = key->state & GDK_SHIFT_MASK;
    event.control = key->state & GDK_CONTROL_MASK;
    event.alt = key->state & GDK_MOD1_MASK;
    Deliver(event);
    return TRUE;
}

gboolean OnFocus(GtkWidget*, GdkEventFocus* focus, gpointer data)
{
    Deliver(EventFor(*static_cast<Surface*>(data), focus->in ? InputKind::FocusIn : InputKind::FocusOut));
    // FALSE lets GTK's default focus handling run as well.
    return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    // TRUE keeps GTK from destroying the window on its own.
    Deliver(EventFor(*static_cast<Surface*>(data), InputKind::CloseRequest));
    return TRUE;  // the window system decides whether the window goes
}

// Reports where a window manager put the window; without one the window system placed it itself.
gboolean OnConfigure(GtkWidget*, GdkEventConfigure* configure, gpointer data)
{
    auto* surface = static_cast<Surface*>(data);
    GdkWindow* window = gtk_widget_get_window(surface->window);
    Host* host = CurrentHost();
    // Popups are placed exactly by the window system, so their configure events are never reported
    // back.
    if (host && window && !surface->popup && WindowManagerMoves(window))
        host->Moved(surface->hwnd, POINT{configure->x, configure->y});
    return FALSE;
}

gboolean OnMap(GtkWidget*, GdkEvent* event, gpointer data)
{
    auto* surface = static_cast<Surface*>(data);
    // One handler serves map-event and unmap-event and tells them apart by the event type.
    surface->backend->Mapped(*surface, event->type == GDK_MAP);
    return FALSE;
}

void GtkBackend::Connect(Surface& surface)
{
    // Drawing and pointer signals go to the area; keyboard, focus, close, map and configure
    // signals go to the top-level window.
    g_signal_connect(surface.area, "draw", G_CALLBACK(OnDraw), &surface);
    g_signal_connect(surface.area, "motion-notify-event", G_CALLBACK(OnMotion), &surface);
    g_signal_connect(surface.area, "button-press-event", G_CALLBACK(OnButton), &surface);
    g_signal_connect(surface.area, "button-release-event", G_CALLBACK(OnButton), &surface);
    g_signal_connect(surface.area, "scroll-event", G_CALLBACK(OnScroll), &surface);
    g_signal_connect(surface.window, "key-press-event", G_CALLBACK(OnKey), &surface);
    g_signal_connect(surface.window, "key-release-event", G_CALLBACK(OnKey), &surface);
    g_signal_connect(surface.window, "focus-in-event", G_CALLBACK(OnFocus), &surface);
    g_signal_connect(surface.window, "focus-out-event", G_CALLBACK(OnFocus), &surface);
    g_signal_connect(surface.window, "delete-event", G_CALLBACK(OnDelete), &surface);
    g_signal_connect(surface.window, "map-event", G_CALLBACK(OnMap), &surface);
    g_signal_connect(surface.window, "configure-event", G_CALLBACK(OnConfigure), &surface);
    g_signal_connect(surface.window, "unmap-event", G_CALLBACK(OnMap), &surface);
}

SIZE PrimaryScreenSize(GdkDisplay* display)
{
    // The primary monitor, else the first one, else a fixed 1024 by 768 when the display reports
    // no monitor.
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return SIZE{1024, 768};
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    return SIZE{area.width, area.height};
}

}  // namespace

std::unique_ptr<Backend> MakeGtkBackend()
{
    // The program keeps the C locale whatever the environment says.
    gtk_disable_setlocale();
    // Only the X11 backend is allowed, since the text property is an X property.
    gdk_set_allowed_backends("x11");
    // A failed start gives null instead of ending the process, so Current can fall back to
    // headless.
    if (!gtk_init_check(nullptr, nullptr))
        return nullptr;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return nullptr;
    return std::make_unique<GtkBackend>(PrimaryScreenSize(display));
}

}  // namespace win::display
