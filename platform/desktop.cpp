// Desktop backend: GTK 3 for message boxes (and later windows, menus,
// dialogs and keys), SDL 2 for the sound stream.
#include <gtk/gtk.h>
#include <cstdio>
#include "platform/host.h"

static bool DesktopEnsureGtk() {
    static int state = 0;  // 0 not tried, 1 ready, -1 no display
    if (state == 0) state = gtk_init_check(nullptr, nullptr) ? 1 : -1;
    return state == 1;
}

static int DesktopMessageBox(HostWindow* owner, const char* text, const char* caption) {
    if (!DesktopEnsureGtk()) {
        // No display: the text still reaches the user.
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return kHostBoxOk;
    }
    GtkWidget* dialog = gtk_message_dialog_new(reinterpret_cast<GtkWindow*>(owner), GTK_DIALOG_MODAL,
                                               GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, "%s", text);
    gtk_window_set_title(GTK_WINDOW(dialog), caption);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
    return kHostBoxOk;
}

const HostBackend host_desktop = {
    "desktop",
    DesktopMessageBox,
    nullptr,  // no console is opened
};
