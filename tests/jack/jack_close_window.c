/* Asks a top-level window to close the way a window manager does: a WM_DELETE_WINDOW
   client message. The test display has no window manager, and killing the program would
   skip the code that saves its state on the way out.

   usage: jack_close_window --prepare    (once, before the program starts)
          jack_close_window WINDOW-ID

   The framework announces WM_DELETE_WINDOW on its windows only if the protocol atoms already
   exist on the display, which on a bare X server only a window manager would have made.
   --prepare makes them; the server must run with -noreset so that it keeps them after this
   client has gone. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int prepare (void)
{
    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "cannot open the X display\n");
        return 1;
    }
    XInternAtom (display, "WM_PROTOCOLS", False);
    XInternAtom (display, "WM_DELETE_WINDOW", False);
    XInternAtom (display, "WM_TAKE_FOCUS", False);
    XSync (display, False);
    XCloseDisplay (display);
    return 0;
}

int main (int argc, char** argv)
{
    if (argc == 2 && strcmp (argv[1], "--prepare") == 0)
        return prepare();

    if (argc != 2)
    {
        fprintf (stderr, "usage: %s --prepare | WINDOW-ID\n", argv[0]);
        return 2;
    }

    char* end = NULL;
    const Window window = (Window) strtoul (argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || window == 0)
    {
        fprintf (stderr, "not a window id: %s\n", argv[1]);
        return 2;
    }

    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "cannot open the X display\n");
        return 1;
    }

    const Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);

    /* Only a window that takes part in the protocol can be asked; others would ignore it. */
    Atom* supported = NULL;
    int count = 0;
    int takesPart = 0;
    if (XGetWMProtocols (display, window, &supported, &count))
    {
        for (int i = 0; i < count; ++i)
            takesPart |= (supported[i] == deleteWindow);
        XFree (supported);
    }
    if (! takesPart)
    {
        fprintf (stderr, "window 0x%lx does not accept WM_DELETE_WINDOW\n", (unsigned long) window);
        XCloseDisplay (display);
        return 1;
    }

    XEvent event = { 0 };
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) deleteWindow;
    event.xclient.data.l[1] = CurrentTime;

    const Status sent = XSendEvent (display, window, False, NoEventMask, &event);
    XSync (display, False);
    XCloseDisplay (display);

    if (! sent)
    {
        fprintf (stderr, "could not send WM_DELETE_WINDOW to 0x%lx\n", (unsigned long) window);
        return 1;
    }
    return 0;
}
