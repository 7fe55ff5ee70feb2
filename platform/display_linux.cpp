#include "platform/display.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QRegularExpression>

#include <cstddef>
#include <cstring>

namespace platform {
namespace {

// Connects to a Unix socket, in the abstract namespace when `abstract`.
bool socketAnswers(const QByteArray &path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path + offset, path.constData(), static_cast<size_t>(path.size()));
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool connected = connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0;
    close(fd);
    return connected;
}

// DISPLAY as X11 reads it: [host]:number[.screen]. A display on this machine
// (no host, or "unix") listens on /tmp/.X11-unix/X<number>, and on Linux also
// on the abstract socket of that name.
bool xServerAnswers(const QByteArray &display) {
    static const QRegularExpression form(QStringLiteral("^(.*):(\\d+)(\\.\\d+)?$"));
    const QRegularExpressionMatch match = form.match(QString::fromLocal8Bit(display));
    if (!match.hasMatch()) {
        return false;
    }
    const QString host = match.captured(1);
    if (!host.isEmpty() && host != QLatin1String("unix")) {
        return true;  // a remote display is left to Qt
    }
    const QByteArray socketPath = "/tmp/.X11-unix/X" + match.captured(2).toLatin1();
    return socketAnswers(socketPath, true) || socketAnswers(socketPath, false);
}

// Opens and closes a connection the way Qt's X11 plugin will, through the
// same library (loaded here, as the plugin loads it): a server that refuses
// the client (no authorisation, too many clients) or a remote one that
// cannot be reached fails here rather than inside Qt, which aborts. True
// when the library is missing: the socket answered, Qt will say the rest.
bool xcbConnects(const QByteArray &display) {
    void *library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        return true;
    }
    using Connect = void *(*)(const char *, int *);
    using HasError = int (*)(void *);
    using Disconnect = void (*)(void *);
    const auto connectTo = reinterpret_cast<Connect>(dlsym(library, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(library, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(library, "xcb_disconnect"));
    bool connected = true;
    if (connectTo && hasError && disconnect) {
        void *connection = connectTo(display.constData(), nullptr);
        connected = connection && hasError(connection) == 0;
        if (connection) {
            disconnect(connection);
        }
    }
    dlclose(library);
    return connected;
}

}  // namespace

// Qt 5 opens windows through its X11 plugin ("xcb") unless QT_QPA_PLATFORM
// names another one (offscreen, wayland, vnc...), which is then trusted.
bool hasDisplay() {
    const QByteArray plugin = qgetenv("QT_QPA_PLATFORM");
    if (!plugin.isEmpty() && !plugin.startsWith("xcb")) {
        return true;
    }
    const QByteArray display = qgetenv("DISPLAY");
    return !display.isEmpty() && xServerAnswers(display) && xcbConnects(display);
}

}  // namespace platform
