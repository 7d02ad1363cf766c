#pragma once

#include <wx/window.h>

#include <gtk/gtk.h>

// One notch of the mouse wheel over `window`, given to GTK as the X server
// gives it, so that it takes the toolkit's own way to the scroll bars.
inline void WheelNotch(wxWindow* window, bool down)
{
    GdkWindow* target = window->GTKGetDrawingWindow();
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    event->scroll.window = GDK_WINDOW(g_object_ref(target));
    event->scroll.send_event = TRUE;
    event->scroll.time = GDK_CURRENT_TIME;
    event->scroll.x = event->scroll.y = 10;
    event->scroll.direction = down ? GDK_SCROLL_DOWN : GDK_SCROLL_UP;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
}
