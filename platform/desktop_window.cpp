// Desktop windows backend (GTK 3): the splash and main windows with the menu
// bar of resource 101, a message queue of our own fed from GTK's signals,
// the pad keys' state, the clock, GTK's file chooser, and the display: the
// background surface is converted to a cairo image and painted into the
// picture area, stretched to the blit rectangle, or onto a full-screen
// window as a 320 x 240 virtual display scaled with its aspect kept.
#include <gtk/gtk.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>
#include "platform/window.h"

namespace {

// Runs GTK windows behind a polling interface. Signal handlers turn key, close and menu events
// into HostMsg entries in queue and keep key_state current; DwPeek runs pending GTK events and
// then hands out the oldest entry. Pictures go the other way: DwBlit and DwDrawImage convert
// pixels into cairo images held by the DesktopWindow and ask for a redraw, and OnDraw paints them
// when GTK gets to it. HostWindow and HostDisplay pointers are DesktopWindow and DisplayObject
// pointers under another type. The queue, key state and window list are shared without locking, so
// the calls belong on one thread.
struct DesktopWindow {
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    GtkWidget* menubar = nullptr;
    bool splash = false;
    bool fullscreen = false;
    std::map<int, GtkWidget*> items;   // check items by command id
    // OnMenuToggled compares a widget's mark with this record and puts the mark back when they
    // differ.
    std::map<int, bool> checks;        // their states as the program set them
    std::string title;
    // Picture: the last blitted frame and where it goes.
    cairo_surface_t* picture = nullptr;
    HostRect picture_dst{};             // drawing-area coordinates (windowed)
    // Image drawn by draw_image (the splash).
    cairo_surface_t* image = nullptr;
    HostRect image_dst{};
    // Cleared by DwDrawImage and set at the end of OnDraw, which is how DwDrawImage learns that
    // its image has been painted.
    bool painted = false;
};

std::deque<HostMsg> queue;
// Indexed by virtual key code. The key handlers write it whether or not they queue a message, and
// DwKeyDown reads it.
bool key_state[256];
bool gtk_ready = false;
int gtk_state = 0;  // 0 not tried, 1 ready, -1 no display
// True while this code itself changes a check mark, so that OnMenuToggled leaves the change alone.
bool program_sets_check = false;
bool return_pressed_with_alt = false;  // Alt+Enter acts when that Enter is released
DesktopWindow* splash_window = nullptr;  // stays above the windows made after it
// Windows created and not yet destroyed. DwDisplayRelease looks its window up here before touching
// it, since that window may already have been deleted.
std::vector<DesktopWindow*> live_windows;

// Tries GTK once and remembers the outcome, so a failed start is not retried. The creating
// functions call this first, while Pump and DwWait just read gtk_ready.
bool EnsureGtk() {
    if (gtk_state == 0) gtk_state = gtk_init_check(nullptr, nullptr) ? 1 : -1;
    gtk_ready = gtk_state == 1;
    return gtk_ready;
}

HostWindow* Handle(DesktopWindow* window) { return reinterpret_cast<HostWindow*>(window); }
DesktopWindow* Of(HostWindow* handle) { return reinterpret_cast<DesktopWindow*>(handle); }

// A null window is allowed and gives a message without a handle, as the menu commands and the quit
// message do.
void Push(HostMsgKind kind, DesktopWindow* window, int value) { queue.push_back({kind, Handle(window), value}); }

void Pump() {
    // Before GTK has started there are no events to run, and asking for them is not allowed.
    if (!gtk_ready) return;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Maps a GDK key to the program's virtual key code (0 for keys it has none for).
int VirtualKey(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab: return kVkTab;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter: return kVkReturn;
        case GDK_KEY_Escape: return kVkEscape;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left: return kVkLeft;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up: return kVkUp;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right: return kVkRight;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down: return kVkDown;
        case GDK_KEY_space: return 0x20;
        default: break;
    }
    // GDK numbers F1 to F12 consecutively, so F5 gives kVkF1 + 4.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return kVkF1 + static_cast<int>(keyval - GDK_KEY_F1);
    // Small and capital letters share one code: both a and A give 0x41. The typed case travels
    // separately in kChar.
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + static_cast<int>(keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + static_cast<int>(keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + static_cast<int>(keyval - GDK_KEY_0);
    return 0;
}

gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* window = static_cast<DesktopWindow*>(data);
    int key = VirtualKey(event->keyval);
    bool alt = (event->state & GDK_MOD1_MASK) != 0;
    // Recorded before the Alt tests, so DwKeyDown reports the key even when no message is queued
    // for it.
    if (key) key_state[key] = true;
    if (key == kVkReturn) return_pressed_with_alt = alt;
    // The press of Alt+Enter is swallowed without a message; OnKeyRelease sends kSysKeyUp when
    // Enter comes up.
    if (alt && key == kVkReturn) return TRUE;
    // Other Alt combinations are the menu's mnemonics: GTK handles those.
    if (alt) return FALSE;
    // Holding a key down makes GTK repeat the press, so several kKeyDown messages can come before
    // one kKeyUp.
    if (key) Push(HostMsgKind::kKeyDown, window, key);
    guint32 ch = gdk_keyval_to_unicode(event->keyval);
    // A key can give both messages: pressing a queues kKeyDown with 0x41, then kChar with 0x61. A
    // key without a virtual code, such as the minus sign, gives just kChar with 0x2D. Return, Tab,
    // Escape and Ctrl combinations give no kChar.
    if (ch && !(event->state & GDK_CONTROL_MASK) && key != kVkReturn && key != kVkTab && key != kVkEscape)
        Push(HostMsgKind::kChar, window, static_cast<int>(ch & 0xFFFF));
    return TRUE;  // GTK must not move focus or open menus on these keys
}

gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* window = static_cast<DesktopWindow*>(data);
    int key = VirtualKey(event->keyval);
    bool alt = (event->state & GDK_MOD1_MASK) != 0;
    if (key) key_state[key] = false;
    // The user may let go of Alt before Enter, and the release then arrives without the Alt flag.
    // The state remembered at the press still makes it count as Alt+Enter.
    if (key == kVkReturn && (alt || return_pressed_with_alt)) {
        return_pressed_with_alt = false;
        Push(HostMsgKind::kSysKeyUp, window, key);
        return TRUE;
    }
    // The key has already been marked as up above, but Alt combinations queue no kKeyUp; the event
    // goes on to GTK as the press did.
    if (alt) return FALSE;
    if (key) Push(HostMsgKind::kKeyUp, window, key);
    return TRUE;
}

gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer) {
    // Keys released while another window has the focus send no release here. Without this reset
    // they would stay down in key_state until pressed and released again.
    std::memset(key_state, 0, sizeof key_state);
    return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    Push(HostMsgKind::kClose, static_cast<DesktopWindow*>(data), 0);
    return TRUE;  // the program decides
}

// Stretches image to fill dst, with separate factors across and down. A 320 x 224 image drawn into
// a 640 x 448 rectangle is scaled by 2 both ways. An empty or inverted rectangle draws nothing,
// which also keeps the factors above zero.
void PaintImage(cairo_t* cr, cairo_surface_t* image, HostRect dst) {
    int w = cairo_image_surface_get_width(image);
    int h = cairo_image_surface_get_height(image);
    double dw = dst.right - dst.left;
    double dh = dst.bottom - dst.top;
    if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0) return;
    // Save and restore confine the clip and the scaling to this image, so OnDraw can paint another
    // one afterwards in plain widget coordinates.
    cairo_save(cr);
    cairo_rectangle(cr, dst.left, dst.top, dw, dh);
    cairo_clip(cr);
    cairo_translate(cr, dst.left, dst.top);
    cairo_scale(cr, dw / w, dh / h);
    cairo_set_source_surface(cr, image, 0, 0);
    // Takes the nearest source pixel instead of blending neighbours, which keeps enlarged pixels
    // sharp.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Repaints the whole area from the stored images, so GTK can ask for it at any time, for instance
// after the window was covered. The picture goes on last and covers the image where they overlap.
gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* window = static_cast<DesktopWindow*>(data);
    cairo_set_source_rgb(cr, 0, 0, 0);  // the class background: black
    cairo_paint(cr);
    if (window->image) PaintImage(cr, window->image, window->image_dst);
    if (window->picture) {
        if (window->fullscreen) {
            // A 320 x 240 display scaled to the screen, aspect kept, centred.
            int w = gtk_widget_get_allocated_width(widget);
            int h = gtk_widget_get_allocated_height(widget);
            // The smaller factor makes the whole display fit. On a 1920 x 1080 screen the factors
            // are 6 and 4.5, so scale is 4.5, the display is 1440 wide, ox is 240 and oy is 0.
            double scale = std::min(w / 320.0, h / 240.0);
            double ox = (w - 320 * scale) / 2;
            double oy = (h - 240 * scale) / 2;
            int pw = cairo_image_surface_get_width(window->picture);
            int ph = cairo_image_surface_get_height(window->picture);
            // The picture keeps its own size within the virtual display, starting at the top left.
            // With the factor 4.5, a 320 x 224 picture ends at row 1008 and leaves the rest black.
            HostRect dst{static_cast<int32_t>(ox), static_cast<int32_t>(oy),
                         static_cast<int32_t>(ox + pw * scale), static_cast<int32_t>(oy + ph * scale)};
            PaintImage(cr, window->picture, dst);
        } else {
            PaintImage(cr, window->picture, window->picture_dst);
        }
    }
    window->painted = true;
    return TRUE;
}

void OnMenuActivate(GtkMenuItem*, gpointer data) {
    int id = GPOINTER_TO_INT(data);
    // The menu belongs to the window that is current when the command runs.
    Push(HostMsgKind::kCommand, nullptr, id);
}

// Check marks are set by the program only: a toggle made by GTK on
// activation is put back.
void OnMenuToggled(GtkCheckMenuItem* item, gpointer data) {
    if (program_sets_check) return;
    // BuildMenu stores this pointer on the widget, because the signal's data slot already carries
    // the command id.
    auto* window = static_cast<DesktopWindow*>(g_object_get_data(G_OBJECT(item), "tolvane-window"));
    int id = GPOINTER_TO_INT(data);
    if (!window) return;
    bool wanted = window->checks[id];
    if (static_cast<bool>(gtk_check_menu_item_get_active(item)) != wanted) {
        // Setting the mark emits "toggled" again; the flag makes that nested call return at once.
        program_sets_check = true;
        gtk_check_menu_item_set_active(item, wanted);
        program_sets_check = false;
    }
}

// "&Load Rom" becomes "_Load Rom" (an underscore of the label is doubled).
std::string Mnemonic(const char* label) {
    std::string out;
    for (const char* p = label; *p; p++) {
        if (*p == '&') out += '_';
        else if (*p == '_') out += "__";
        else out += *p;
    }
    return out;
}

// Picks the commands that BuildMenu makes into check items. Other ids are absent from
// DesktopWindow::items, so DwMenuCheck has no widget to change for them.
bool HasCheckMark(int id) {
    return id == kCmdSystemGenesis || id == kCmdSound || id == kCmdZ80None || id == kCmdZ80Core;
}

// Builds one menu level and calls itself for submenus; bar is true just for the top level. An
// entry without a label becomes a separator, one with children a submenu, and the rest become
// commands that carry their id as signal data.
GtkWidget* BuildMenu(DesktopWindow* window, const MenuItem* items, int count, bool bar) {
    GtkWidget* menu = bar ? gtk_menu_bar_new() : gtk_menu_new();
    for (int i = 0; i < count; i++) {
        const MenuItem& item = items[i];
        GtkWidget* widget;
        if (!item.label) {
            widget = gtk_separator_menu_item_new();
        } else if (item.children) {
            widget = gtk_menu_item_new_with_mnemonic(Mnemonic(item.label).c_str());
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget),
                                      BuildMenu(window, item.children, item.child_count, false));
        } else if (HasCheckMark(item.id)) {
            widget = gtk_check_menu_item_new_with_mnemonic(Mnemonic(item.label).c_str());
            window->items[item.id] = widget;
            window->checks[item.id] = item.checked;
            program_sets_check = true;
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
            program_sets_check = false;
            g_object_set_data(G_OBJECT(widget), "tolvane-window", window);
            // Both handlers are connected after the initial mark is set, so building the menu
            // queues no command.
            g_signal_connect(widget, "toggled", G_CALLBACK(OnMenuToggled), GINT_TO_POINTER(item.id));
            g_signal_connect(widget, "activate", G_CALLBACK(OnMenuActivate), GINT_TO_POINTER(item.id));
        } else {
            widget = gtk_menu_item_new_with_mnemonic(Mnemonic(item.label).c_str());
            g_signal_connect(widget, "activate", G_CALLBACK(OnMenuActivate), GINT_TO_POINTER(item.id));
        }
        if (item.greyed) gtk_widget_set_sensitive(widget, FALSE);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    return menu;
}

// Reports the primary monitor's size, or the first monitor's when none is marked primary. The 1024
// x 768 set at the start stands when GTK cannot start or no monitor is found, so callers get a
// usable size in those cases too.
void ScreenSize(int* width, int* height) {
    *width = 1024;
    *height = 768;
    if (!EnsureGtk()) return;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    *width = geometry.width;
    *height = geometry.height;
}

int DwScreenWidth() {
    int w, h;
    ScreenSize(&w, &h);
    return w;
}

int DwScreenHeight() {
    int w, h;
    ScreenSize(&w, &h);
    return h;
}

// Does the part common to splash and main windows. The drawing area is not yet inside the window:
// the caller adds it, connects further signals and shows the result. DwDestroy frees the object.
DesktopWindow* NewWindow(bool splash, bool fullscreen) {
    auto* window = new DesktopWindow;
    window->splash = splash;
    window->fullscreen = fullscreen;
    live_windows.push_back(window);
    // A popup window is placed without the window manager, so it gets no frame.
    window->window = gtk_window_new(splash ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    window->area = gtk_drawing_area_new();
    gtk_widget_set_can_focus(window->area, TRUE);
    gtk_widget_set_hexpand(window->area, TRUE);
    gtk_widget_set_vexpand(window->area, TRUE);
    g_signal_connect(window->area, "draw", G_CALLBACK(OnDraw), window);
    return window;
}

// Shows a bare window with no menu, key or close handling. The caller supplies its content later
// through DwDrawImage.
HostWindow* DwCreateSplash(int screen_width, int screen_height) {
    if (!EnsureGtk()) return nullptr;
    DesktopWindow* window = NewWindow(true, false);
    gtk_window_set_keep_above(GTK_WINDOW(window->window), TRUE);
    gtk_window_set_decorated(GTK_WINDOW(window->window), FALSE);
    gtk_window_move(GTK_WINDOW(window->window), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(window->window), screen_width, screen_height);
    gtk_widget_set_size_request(window->area, screen_width, screen_height);
    gtk_container_add(GTK_CONTAINER(window->window), window->area);
    gtk_widget_show_all(window->window);
    splash_window = window;
    // Queued by hand because OnDraw sends no messages; this tells the program that the splash is
    // ready to be drawn.
    Push(HostMsgKind::kPaint, window, 0);
    return Handle(window);
}

void OnRealizeMain(GtkWidget* widget, gpointer) {
    // Resizable, minimisable, but no maximise box.
    GdkWindow* gdk = gtk_widget_get_window(widget);
    // When the ALL bit is set, GDK reads the other bits as exceptions, so this means everything
    // but maximise. The decorations below work the same way.
    gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
    gdk_window_set_decorations(gdk, static_cast<GdkWMDecoration>(GDK_DECOR_ALL | GDK_DECOR_MAXIMIZE));
}

// Creates the main window with its menu and input handlers, then runs pending events, so messages
// may already be queued when it returns. The handle is null when GTK cannot start.
HostWindow* DwCreateMain(bool fullscreen, const char* title, int width, int height) {
    if (!EnsureGtk()) return nullptr;
    DesktopWindow* window = NewWindow(false, fullscreen);
    GtkWindow* gw = GTK_WINDOW(window->window);
    window->title = title ? title : "";
    gtk_window_set_title(gw, window->title.c_str());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    window->menubar = BuildMenu(window, menu_resource_101, menu_resource_101_count, true);
    // The full-screen window shows no menu bar: the display covers the screen.
    if (fullscreen)
        g_object_ref_sink(window->menubar);  // kept for its check marks, owned here
    else
        gtk_box_pack_start(GTK_BOX(box), window->menubar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), window->area, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window->window), box);
    // Keys are caught on the top-level window, before GTK passes them to the focused widget.
    g_signal_connect(window->window, "key-press-event", G_CALLBACK(OnKeyPress), window);
    g_signal_connect(window->window, "key-release-event", G_CALLBACK(OnKeyRelease), window);
    g_signal_connect(window->window, "focus-out-event", G_CALLBACK(OnFocusOut), window);
    g_signal_connect(window->window, "delete-event", G_CALLBACK(OnDelete), window);
    if (fullscreen) {
        gtk_window_set_decorated(gw, FALSE);
        gtk_window_move(gw, 0, 0);
        gtk_window_set_default_size(gw, width, height);
        gtk_widget_show_all(window->window);
        gtk_window_fullscreen(gw);
    } else {
        // Connected before the window is shown, because showing it is what realizes it and creates
        // the GdkWindow that the handler needs.
        g_signal_connect(window->window, "realize", G_CALLBACK(OnRealizeMain), nullptr);
        gtk_window_set_resizable(gw, TRUE);
        gtk_window_set_default_size(gw, width, height);
        gtk_widget_show_all(window->window);
    }
    gtk_widget_grab_focus(window->area);
    // The new window would otherwise open over the splash. The check on its GdkWindow skips a
    // splash that has not been realized.
    if (splash_window && gtk_widget_get_window(splash_window->window))
        gdk_window_raise(gtk_widget_get_window(splash_window->window));
    Pump();
    return Handle(window);
}

// Frees the window and what it owns; the handle must not be used afterwards. Null is accepted.
void DwDestroy(HostWindow* handle) {
    DesktopWindow* window = Of(handle);
    if (!window) return;
    if (window == splash_window) splash_window = nullptr;
    live_windows.erase(std::remove(live_windows.begin(), live_windows.end(), window), live_windows.end());
    // The widgets go first because their signal handlers hold the DesktopWindow pointer and OnDraw
    // reads the surfaces. The surfaces and the object are freed once no handler can run.
    gtk_widget_destroy(window->window);
    // A full-screen window's menu bar was not packed into the window, so destroying the window
    // does not reach it. The unref gives back the reference taken in DwCreateMain.
    if (window->fullscreen && window->menubar) {
        gtk_widget_destroy(window->menubar);
        g_object_unref(window->menubar);
    }
    if (window->picture) cairo_surface_destroy(window->picture);
    if (window->image) cairo_surface_destroy(window->image);
    delete window;
    Pump();
}

void DwSetTitle(HostWindow* handle, const char* title) {
    DesktopWindow* window = Of(handle);
    if (!window || !title) return;
    // An unchanged title is skipped, so setting the same text repeatedly does not trouble the
    // window manager.
    if (window->title == title) return;
    window->title = title;
    gtk_window_set_title(GTK_WINDOW(window->window), title);
}

// Copies the caller's pixels, so rgb may be freed after the call. It must hold width * height * 3
// bytes, in red, green, blue order with no padding between rows.
void DwDrawImage(HostWindow* handle, const uint8_t* rgb, int width, int height, HostRect dst) {
    DesktopWindow* window = Of(handle);
    if (!window || width <= 0 || height <= 0) return;
    if (window->image) cairo_surface_destroy(window->image);
    window->image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(window->image);
    uint8_t* data = cairo_image_surface_get_data(window->image);
    int stride = cairo_image_surface_get_stride(window->image);
    for (int y = 0; y < height; y++) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < width; x++) {
            const uint8_t* p = rgb + (static_cast<size_t>(y) * width + x) * 3;
            // Cairo's RGB24 keeps a pixel in a 32-bit word with red highest: the bytes 0x12, 0x34,
            // 0x56 become 0x00123456.
            row[x] = (static_cast<uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
        }
    }
    cairo_surface_mark_dirty(window->image);
    window->image_dst = dst;
    window->painted = false;
    gtk_widget_queue_draw(window->area);
    // Let the picture reach the screen before the program goes on.
    gint64 until = g_get_monotonic_time() + 1000000;
    // Runs GTK events until OnDraw sets painted, for at most one second, since a hidden window may
    // get no draw. Input arriving meanwhile is queued as usual.
    while (!window->painted && g_get_monotonic_time() < until) {
        gtk_main_iteration_do(FALSE);
        g_usleep(2000);
    }
    gdk_display_flush(gdk_display_get_default());
}

void DwMenuCheck(HostWindow* handle, int id, bool checked) {
    DesktopWindow* window = Of(handle);
    if (!window) return;
    // The state is recorded even when the id has no check item.
    window->checks[id] = checked;
    auto it = window->items.find(id);
    if (it == window->items.end()) return;
    program_sets_check = true;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(it->second), checked);
    program_sets_check = false;
}

// The window rectangle is defined so that the default offsets (4, 32) put
// the picture at the top left of the picture area: its left and top lie 4
// and 32 pixels before the area's origin, its right and bottom are the
// area's edges (screen coordinates).
bool DwGetWindowRect(HostWindow* handle, HostRect* rect) {
    DesktopWindow* window = Of(handle);
    if (!window) return false;
    // The area has no GdkWindow until it is realized, and then there is no screen position to
    // report.
    GdkWindow* gdk = gtk_widget_get_window(window->area);
    if (!gdk) return false;
    int ox = 0, oy = 0;
    gdk_window_get_origin(gdk, &ox, &oy);
    int w = gtk_widget_get_allocated_width(window->area);
    int h = gtk_widget_get_allocated_height(window->area);
    *rect = {ox - 4, oy - 32, ox + w, oy + h};
    return true;
}

void DwPostQuit() { Push(HostMsgKind::kQuit, nullptr, 0); }

bool DwPeek(HostMsg* message) {
    // Pending GTK events run first, so what the user has just done can be returned by this same
    // call.
    Pump();
    if (queue.empty()) return false;
    *message = queue.front();
    queue.pop_front();
    return true;
}

void DwWait() {
    // Without GTK no signal can fill the queue, so waiting would not end. A quit message is queued
    // instead, which lets the program's loop finish.
    if (!gtk_ready) {
        if (queue.empty()) Push(HostMsgKind::kQuit, nullptr, 0);
        return;
    }
    while (queue.empty()) gtk_main_iteration_do(TRUE);
}

bool DwKeyDown(int key) { return key >= 0 && key < 256 && key_state[key]; }

// Milliseconds of a monotonic clock, cut to 32 bits. The value wraps to 0 after about 49.7 days,
// so compare times by unsigned subtraction.
uint32_t DwClock() { return static_cast<uint32_t>(g_get_monotonic_time() / 1000); }

void DwSleep(uint32_t ms) { g_usleep(static_cast<gulong>(ms) * 1000); }

gboolean FilterMatch(const GtkFileFilterInfo* info, gpointer data) {
    const char* name = info->display_name ? info->display_name : info->filename;
    if (!name) return FALSE;
    // Folders pass whatever their name, so the user can still move through them while a pattern is
    // in force.
    if (info->filename && g_file_test(info->filename, G_FILE_TEST_IS_DIR)) return TRUE;
    return HostPatternMatch(static_cast<const char*>(data), name);
}

// Runs the chooser and waits for the user. True means buffer holds the full file name with its
// ending zero. False with *error at 0 means that nothing was chosen; a failure sets *error to a
// nonzero code.
bool DwOpenFile(HostWindow* owner, const char* title, const HostFileFilter* filters, int filter_count,
                char* buffer, size_t size, uint32_t* error) {
    *error = 0;
    if (!EnsureGtk()) {
        *error = 0xFFFF;  // the dialog could not be created
        return false;
    }
    GtkWindow* parent = owner ? GTK_WINDOW(Of(owner)->window) : nullptr;
    // The save action lets the user type the name of a file that does not
    // exist, which the open action refuses; the program passes it on.
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title, parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 640, 480);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    GtkFileFilter* first = nullptr;
    for (int i = 0; i < filter_count; i++) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, filters[i].name);
        // The filter keeps the pointer to the pattern text, not a copy, so the filters must stay
        // in place while the dialog is open.
        gtk_file_filter_add_custom(filter,
                                   static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME |
                                                                   GTK_FILE_FILTER_FILENAME),
                                   FilterMatch, const_cast<char*>(filters[i].patterns), nullptr);
        gtk_file_chooser_add_filter(chooser, filter);
        if (!first) first = filter;
    }
    // Without this the chooser may open with no filter selected.
    if (first) gtk_file_chooser_set_filter(chooser, first);
    char* cwd = g_get_current_dir();
    gtk_file_chooser_set_current_folder(chooser, cwd);
    g_free(cwd);
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    bool chosen = false;
    if (response == GTK_RESPONSE_ACCEPT) {
        char* name = gtk_file_chooser_get_filename(chooser);
        if (name) {
            size_t length = std::strlen(name);
            // The ending zero counts too: a name of 259 bytes needs a size of 260. The length is
            // in bytes, so accented letters may take more than one.
            if (length + 1 > size) {
                *error = 0x3003;  // the buffer is too small for the name
            } else {
                std::memcpy(buffer, name, length + 1);
                chosen = true;
            }
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    Pump();
    return chosen;
}

// Remembers the window set by DwDisplayCooperate. It does not own that window, which may be
// destroyed before the display is.
struct DisplayObject {
    bool fullscreen = false;
    DesktopWindow* window = nullptr;
};

// Gives the pixel size used for new surfaces and, for 16-bit ones, the green mask that tells the
// 5-5-5 layout (0x3E0) from 5-6-5 (0x7E0). Depth 15 counts as 16 bits, and depth 24 as 32 because
// such pixels fill a whole word.
int DisplayBits(uint32_t* green_mask) {
    *green_mask = 0xFF00;
    GdkScreen* screen = gdk_screen_get_default();
    GdkVisual* visual = screen ? gdk_screen_get_system_visual(screen) : nullptr;
    int depth = visual ? gdk_visual_get_depth(visual) : 24;
    if (depth == 15 || depth == 16) {
        guint32 mask = 0;
        if (visual) gdk_visual_get_green_pixel_details(visual, &mask, nullptr, nullptr);
        *green_mask = mask ? mask : (depth == 15 ? 0x3E0 : 0x7E0);
        return 16;
    }
    if (depth > 16) return 32;
    return depth;
}

HostDisplay* DwDisplayCreate(int32_t* result) {
    if (!EnsureGtk()) {
        *result = kDisplayGenericFailure;
        return nullptr;
    }
    *result = kDisplayOk;
    return reinterpret_cast<HostDisplay*>(new DisplayObject);
}

int32_t DwDisplayCooperate(HostDisplay* display, HostWindow* window, bool fullscreen) {
    auto* object = reinterpret_cast<DisplayObject*>(display);
    if (!window) return kDisplayInvalidParams;
    object->fullscreen = fullscreen;
    object->window = Of(window);
    return kDisplayOk;
}

// The full-screen display is virtual: 320 x 240 scaled to the screen.
int32_t DwDisplaySetMode(HostDisplay*, int, int, int) { return kDisplayOk; }

void DwDisplayRestoreMode(HostDisplay*) {}

// Without a display the window shows its black background again.
void DwDisplayRelease(HostDisplay* display) {
    auto* object = reinterpret_cast<DisplayObject*>(display);
    DesktopWindow* window = object->window;
    // The pointer is searched for among the live windows before it is followed, because DwDestroy
    // may already have freed it.
    if (window && std::find(live_windows.begin(), live_windows.end(), window) != live_windows.end() &&
        window->picture) {
        cairo_surface_destroy(window->picture);
        window->picture = nullptr;
        gtk_widget_queue_draw(window->area);
    }
    delete object;
}

// A primary surface takes the size of the window's drawing area instead of the one asked for, once
// DwDisplayCooperate has set a window. Its size is fixed here and does not follow later resizing.
HostSurface* DwSurfaceCreate(HostDisplay* display, int width, int height, bool primary, int32_t* result) {
    uint32_t green = 0;
    int bits = DisplayBits(&green);
    auto* object = reinterpret_cast<DisplayObject*>(display);
    if (primary && object && object->window) {
        width = gtk_widget_get_allocated_width(object->window->area);
        height = gtk_widget_get_allocated_height(object->window->area);
    }
    HostSurface* surface = HostSurfaceAllocate(width, height, bits, green, primary);
    *result = surface ? kDisplayOk : kDisplayOutOfMemory;
    return surface;
}

void DwSurfaceRelease(HostSurface* surface) { HostSurfaceFree(surface); }

// The memory is ordinary program memory, so nothing has to be waited for. Rows lie pitch bytes
// apart, which may be more than the pixels need.
int32_t DwSurfaceLock(HostSurface* surface, uint8_t** memory, int* pitch) {
    surface->locked = true;
    *memory = surface->memory;
    *pitch = surface->pitch;
    return kDisplayOk;
}

int32_t DwSurfaceUnlock(HostSurface* surface) {
    surface->locked = false;
    return kDisplayOk;
}

bool DwClipperAttach(HostDisplay*, HostSurface*, HostWindow*) { return true; }

// Reads pixel (x, y) of a surface in its format as 8-bit red, green, blue.
uint32_t PixelRgb(const HostSurface* surface, int x, int y) {
    const uint8_t* line = surface->memory + static_cast<size_t>(y) * surface->pitch;
    switch (surface->bits_per_pixel) {
        case 16: {
            uint16_t v = static_cast<uint16_t>(line[x * 2] | (line[x * 2 + 1] << 8));
            uint32_t r, g, b;
            if (surface->green_mask == 0x3E0) {
                r = (v >> 10) & 31; g = (v >> 5) & 31; b = v & 31;
                // Scales 5 bits to 8 so that both ends are kept: 0 stays 0, 31 gives 255, and 16
                // gives 131.
                return ((r * 255 / 31) << 16) | ((g * 255 / 31) << 8) | (b * 255 / 31);
            }
            r = (v >> 11) & 31; g = (v >> 5) & 63; b = v & 31;
            return ((r * 255 / 31) << 16) | ((g * 255 / 63) << 8) | (b * 255 / 31);
        }
        case 24: {
            const uint8_t* p = line + x * 3;
            // Bytes lie in memory as blue, green, red, so the third one goes to the top.
            return (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
        }
        case 32: {
            const uint8_t* p = line + x * 4;
            return (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
        }
        default: return 0;
    }
}

// Copies the src part of the surface into the window's picture and asks for a redraw; the screen
// changes when GTK next runs events. The surface may be changed or freed after the call, since
// OnDraw uses the copy.
int32_t DwBlit(HostDisplay* display, HostSurface* surface, HostRect src, HostWindow* handle, HostRect dst,
               bool fullscreen) {
    DesktopWindow* window = Of(handle);
    if (!window || !surface || !display) return kDisplayInvalidParams;
    int w = src.right - src.left;
    int h = src.bottom - src.top;
    if (w <= 0 || h <= 0 || src.right > surface->width || src.bottom > surface->height) return kDisplayInvalidParams;
    // The cairo image is kept from frame to frame and made anew when the size of src changes.
    if (!window->picture || cairo_image_surface_get_width(window->picture) != w ||
        cairo_image_surface_get_height(window->picture) != h) {
        if (window->picture) cairo_surface_destroy(window->picture);
        window->picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    }
    cairo_surface_flush(window->picture);
    uint8_t* data = cairo_image_surface_get_data(window->picture);
    int stride = cairo_image_surface_get_stride(window->picture);
    for (int y = 0; y < h; y++) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < w; x++) row[x] = PixelRgb(surface, src.left + x, src.top + y);
    }
    cairo_surface_mark_dirty(window->picture);
    if (!fullscreen) {
        HostRect area;
        if (!DwGetWindowRect(handle, &area)) return kDisplayInvalidParams;
        // Undoes the 4 and 32 pixel offsets of DwGetWindowRect to get the area's origin on the
        // screen. With the origin at (100, 200) the rectangle starts at (96, 168), so ox is 100
        // and oy is 200, and a dst starting at (100, 200) lands at (0, 0). In full screen OnDraw
        // works out the place itself.
        int ox = area.left + 4;
        int oy = area.top + 32;
        window->picture_dst = {dst.left - ox, dst.top - oy, dst.right - ox, dst.bottom - oy};
    }
    gtk_widget_queue_draw(window->area);
    return kDisplayOk;
}

}  // namespace

// The entries are matched by position, so their order must follow the members of HostWindowOps.
const HostWindowOps window_desktop = {
    "desktop",
    DwCreateSplash,
    DwCreateMain,
    DwDestroy,
    DwSetTitle,
    DwDrawImage,
    DwMenuCheck,
    DwGetWindowRect,
    DwScreenWidth,
    DwScreenHeight,
    DwPostQuit,
    DwPeek,
    DwWait,
    DwKeyDown,
    DwClock,
    DwSleep,
    DwOpenFile,
    DwDisplayCreate,
    DwDisplayCooperate,
    DwDisplaySetMode,
    DwDisplayRestoreMode,
    DwDisplayRelease,
    DwSurfaceCreate,
    DwSurfaceRelease,
    DwSurfaceLock,
    DwSurfaceUnlock,
    DwClipperAttach,
    DwBlit,
};
