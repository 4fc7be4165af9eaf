// A small X client for the front-end test: asks a window to close as a window manager does, and
// reads or offers the CLIPBOARD text as another program would.
//   x11_probe close WINDOW     sends WM_PROTOCOLS / WM_DELETE_WINDOW to WINDOW
//   x11_probe clipboard        prints the CLIPBOARD text (UTF8_STRING), exit 1 when none
//   x11_probe targets          prints the names of the CLIPBOARD targets, one a line
//   x11_probe get TARGET FILE  writes the CLIPBOARD bytes of TARGET to FILE, exit 1 when none
//   x11_probe offer FILE SEC   owns CLIPBOARD with FILE's bytes for SEC seconds
//   x11_probe transient WINDOW prints the window WINDOW is transient for (0x..., 0 for none)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <poll.h>

namespace {

bool wait_event(Display* d, int type, XEvent& e, int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!XCheckTypedEvent(d, type, &e)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
        XPending(d);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d || argc < 2) {
        std::fprintf(stderr, "x11_probe: no display or no command\n");
        if (d)
            XCloseDisplay(d);
        return 2;
    }
    // The connection is closed on every way out, so that a sanitized build finds nothing left.
    struct Closer {
        Display* d;
        ~Closer() { XCloseDisplay(d); }
    } closer{d};
    Window root = DefaultRootWindow(d);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    if (std::strcmp(argv[1], "close") == 0 && argc == 3) {
        Window w = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
        XSync(d, False);
        return 0;
    }
    Window me = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    if (std::strcmp(argv[1], "transient") == 0 && argc == 3) {
        Window w = static_cast<Window>(std::strtoul(argv[2], nullptr, 0)), owner = 0;
        if (!XGetTransientForHint(d, w, &owner))
            owner = 0;
        std::printf("0x%lx\n", static_cast<unsigned long>(owner));
        return 0;
    }
    // Asks the owner of CLIPBOARD for a target: the property's type, format and bytes.
    auto convert = [&](Atom target, Atom& type, int& format, std::string& bytes) {
        Atom prop = XInternAtom(d, "PROBE", False);
        XConvertSelection(d, clipboard, target, prop, me, CurrentTime);
        XEvent e;
        if (!wait_event(d, SelectionNotify, e, 3000) || e.xselection.property == None)
            return false;
        unsigned long n, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, me, prop, 0, 16 << 20, True, AnyPropertyType, &type, &format, &n, &after, &data) != Success)
            return false;
        if (data) {
            bytes.assign(reinterpret_cast<const char*>(data), n * static_cast<unsigned long>(format == 32 ? sizeof(long) : format / 8));
            XFree(data);
        }
        return true;
    };
    Atom type = None;
    int format = 0;
    std::string bytes;
    if (std::strcmp(argv[1], "clipboard") == 0) {
        if (!convert(utf8, type, format, bytes))
            return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "targets") == 0) {
        if (!convert(XInternAtom(d, "TARGETS", False), type, format, bytes) || type != XA_ATOM || format != 32)
            return 1;
        for (std::size_t i = 0; i + sizeof(long) <= bytes.size(); i += sizeof(long)) {
            long atom = 0;
            std::memcpy(&atom, bytes.data() + i, sizeof atom);
            if (char* name = XGetAtomName(d, static_cast<Atom>(atom))) {
                std::printf("%s\n", name);
                XFree(name);
            }
        }
        return 0;
    }
    if (std::strcmp(argv[1], "get") == 0 && argc == 4) {
        Atom target = XInternAtom(d, argv[2], False);
        if (!convert(target, type, format, bytes) || type != target || format != 8)
            return 1;
        std::ofstream out(argv[3], std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return out ? 0 : 1;
    }
    if (std::strcmp(argv[1], "offer") == 0 && argc == 4) {
        std::ifstream in(argv[2], std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        XSetSelectionOwner(d, clipboard, me, CurrentTime);
        XSync(d, False);
        std::printf("offered\n");
        std::fflush(stdout);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
        while (std::chrono::steady_clock::now() < until) {
            XEvent e;
            if (!wait_event(d, SelectionRequest, e, 100))
                continue;
            XSelectionRequestEvent& q = e.xselectionrequest;
            XEvent r{};
            r.xselection.type = SelectionNotify;
            r.xselection.requestor = q.requestor;
            r.xselection.selection = q.selection;
            r.xselection.target = q.target;
            r.xselection.time = q.time;
            r.xselection.property = None;
            if (q.target == utf8) {
                XChangeProperty(d, q.requestor, q.property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
                r.xselection.property = q.property;
            }
            XSendEvent(d, q.requestor, False, NoEventMask, &r);
            XFlush(d);
        }
        return 0;
    }
    std::fprintf(stderr, "x11_probe: unknown command\n");
    return 2;
}
