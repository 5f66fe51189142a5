// A separate X11 client for the paste tests: one text field that takes the
// focus, driven over stdin/stdout one line at a time.
//   --class NAME   WM_CLASS class of the window
//   --terminal     behave like a terminal: Control+Shift+V pastes, Control+V types "^V"
// Commands: text | keys | clear | formats | setclip fmt=b64... | getclip fmt... | setimage W H |
//           getimage X Y | quit
// Replies:  READY (once focused) | TEXT b64 | KEYS chord,... | OK | FORMATS f,... | CLIP fmt=b64|-... |
//           IMAGE W H RGB-at-X,Y (hex) | IMAGE -
// setimage copies a W×H picture the way image editors and screenshot tools do:
// as an image that Qt encodes in each format a reader asks for.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>

#include <QThread>

#include <cstdio>
#include <unistd.h>

#include <X11/Xlib.h>

namespace {

void reply(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString chordOf(const QKeyEvent *event)
{
    QStringList parts;
    if (event->modifiers() & Qt::ControlModifier)
        parts << QStringLiteral("ctrl");
    if (event->modifiers() & Qt::ShiftModifier)
        parts << QStringLiteral("shift");
    if (event->modifiers() & Qt::AltModifier)
        parts << QStringLiteral("alt");
    if (event->modifiers() & Qt::MetaModifier)
        parts << QStringLiteral("meta");
    parts << QKeySequence(event->key()).toString().toLower();
    return parts.join(QLatin1Char('+'));
}

class Target : public QLineEdit
{
public:
    bool terminal = false;
    QStringList chords;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_AltGr:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            QLineEdit::keyPressEvent(event);
            return;
        default:
            break;
        }
        chords << chordOf(event);
        if (terminal && (event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_V) {
            if (event->modifiers() & Qt::ShiftModifier)
                insert(QGuiApplication::clipboard()->text());
            else
                insert(QStringLiteral("^V"));
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// Focus goes through the window manager; one that comes up after our window
// was mapped may leave it unfocused, so wait for it first (up to 20 s).
void waitForWindowManager(Display *dpy)
{
    if (!dpy)
        return;
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    for (int i = 0; i < 400; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        const bool found = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, AnyPropertyType, &type,
                               &format, &count, &after, &data)
                == Success
            && count == 1;
        if (data)
            XFree(data);
        if (found)
            break;
        QThread::msleep(50);
    }
}

// A picture with smooth and busy parts, so that encoding it costs what a screenshot does.
QImage testPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x * 255 / qMax(1, width - 1), y * 255 / qMax(1, height - 1), ((x / 7) ^ (y / 5)) & 255);
    }
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QString className = QStringLiteral("PasteTarget");
    bool terminal = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--class" && i + 1 < argc)
            className = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--terminal")
            terminal = true;
    }
    Display *dpy = XOpenDisplay(nullptr);
    // A focus request on a window not yet viewable fails with BadMatch; that is no reason to exit.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    waitForWindowManager(dpy);
    QApplication app(argc, argv);
    // The X11 WM_CLASS class of Qt windows is the application name.
    QCoreApplication::setApplicationName(className);

    Target edit;
    edit.terminal = terminal;
    edit.setWindowTitle(QStringLiteral("paste target"));
    edit.resize(480, 40);
    edit.show();
    edit.raise();
    edit.activateWindow();

    QTimer focusWatch;
    int ticks = 0;
    QObject::connect(&focusWatch, &QTimer::timeout, [&] {
        if (edit.isActiveWindow() && edit.hasFocus()) {
            focusWatch.stop();
            reply("READY");
        } else if (++ticks % 25 == 0) {
            if (qEnvironmentVariableIsSet("PASTE_TARGET_DEBUG"))
                std::fprintf(stderr, "target: active=%d focus=%d visible=%d\n", edit.isActiveWindow(), edit.hasFocus(),
                    edit.isVisible());
            // A window manager still starting up may not have focused the window;
            // take the focus directly.
            edit.raise();
            edit.activateWindow();
            if (dpy) {
                XSetInputFocus(dpy, edit.winId(), RevertToParent, CurrentTime);
                XFlush(dpy);
            }
        }
    });
    focusWatch.start(20);

    QByteArray input;
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, [&] {
        char buffer[65536];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        input.append(buffer, n);
        int end;
        while ((end = input.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = input.left(end).trimmed().split(' ');
            input.remove(0, end + 1);
            const QByteArray command = words.value(0);
            if (command == "text") {
                reply("TEXT " + edit.text().toUtf8().toBase64());
            } else if (command == "keys") {
                reply("KEYS " + edit.chords.join(QLatin1Char(',')).toUtf8());
            } else if (command == "clear") {
                edit.clear();
                edit.chords.clear();
                reply("OK");
            } else if (command == "formats") {
                const QMimeData *data = QGuiApplication::clipboard()->mimeData();
                reply("FORMATS " + (data ? data->formats().join(QLatin1Char(',')).toUtf8() : QByteArray()));
            } else if (command == "setclip") {
                auto *data = new QMimeData;
                for (int i = 1; i < words.size(); ++i) {
                    const int eq = words[i].indexOf('=');
                    data->setData(QString::fromUtf8(words[i].left(eq)), QByteArray::fromBase64(words[i].mid(eq + 1)));
                }
                QGuiApplication::clipboard()->setMimeData(data);
                reply("OK");
            } else if (command == "getclip") {
                const QMimeData *data = QGuiApplication::clipboard()->mimeData();
                QByteArray line = "CLIP";
                for (int i = 1; i < words.size(); ++i) {
                    const QString format = QString::fromUtf8(words[i]);
                    line += ' ' + words[i] + '='
                        + (data && data->hasFormat(format) ? data->data(format).toBase64() : QByteArray("-"));
                }
                reply(line);
            } else if (command == "setimage") {
                auto *data = new QMimeData;
                data->setImageData(testPicture(words.value(1).toInt(), words.value(2).toInt()));
                QGuiApplication::clipboard()->setMimeData(data);
                reply("OK");
            } else if (command == "getimage") {
                const QImage image = QGuiApplication::clipboard()->image();
                const QPoint at(words.value(1).toInt(), words.value(2).toInt());
                reply(image.isNull() || !image.rect().contains(at)
                        ? QByteArray("IMAGE -")
                        : "IMAGE " + QByteArray::number(image.width()) + ' ' + QByteArray::number(image.height()) + ' '
                            + QByteArray::number(image.pixel(at) & 0xffffff, 16));
            } else if (command == "quit") {
                app.quit();
            }
        }
    });
    return app.exec();
}
