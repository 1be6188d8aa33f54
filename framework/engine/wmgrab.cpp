// A window manager's grab is not a move of the focus. Under X the window manager takes the
// keyboard while the user drags a window by its title bar or opens its window menu (Alt+Space);
// the window is told FocusOut "because of a grab", and Qt, seeing no other window of the program
// take the focus, deactivates it. The focus has gone to no other window: the window keeps it, and
// gets it back for good when the grab ends. This filter watches the X focus events so that the
// engine can tell the two apart.

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <atomic>
#include <cstdint>

#include "window_impl.h"

namespace vx::eng::wnd {

namespace {

// The X protocol's focus events, as the xcb connection hands them over.
constexpr std::uint8_t kFocusIn = 9;
constexpr std::uint8_t kFocusOut = 10;
constexpr std::uint8_t kModeGrab = 1;
constexpr std::uint8_t kDetailPointer = 5;  // only the pointer is over the window: no focus change
struct FocusEvent {
    std::uint8_t responseType;
    std::uint8_t detail;
    std::uint16_t sequence;
    std::uint32_t window;
    std::uint8_t mode;
};

std::atomic<bool> g_grabbed{false};

class GrabFilter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const FocusEvent*>(message);
        const std::uint8_t t = e->responseType & 0x7F;
        if ((t != kFocusIn && t != kFocusOut) || e->detail == kDetailPointer) return false;
        if (t == kFocusOut) g_grabbed = e->mode == kModeGrab;
        else if (t == kFocusIn) g_grabbed = false;
        return false;
    }
};

}  // namespace

void installGrabFilter() {
    static bool done = false;
    if (done || !QCoreApplication::instance() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    done = true;
    QCoreApplication::instance()->installNativeEventFilter(new GrabFilter);
}

bool focusTakenByGrab() { return g_grabbed; }

}  // namespace vx::eng::wnd
