#include "organizer/ui/IconPictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <array>

namespace {

struct SlotLook {
    const char* themeName;  // freedesktop icon name
    QRgb colour;            // background of the drawn picture
    const char* glyph;      // what the drawn picture shows
};

// What each slot stands for in the menu: 0 exit, 1 about, 2 all rules, 3 back,
// 4 backup, 5 blacklist, 6 encrypt, 7 export, 8 forward, 9 hide, 10 message
// commands, 11 minimize, 12 profiles, 13 reply, 14 rules, 15 settings,
// 16 store, 17 tone, 18 unhide, 19 whitelist, 20 restore, 21 by selection,
// 22 by profile; 23 to 29 are spare slots.
constexpr std::array<SlotLook, 30> kSlots = {{
    {"system-log-out", 0xffc0392b, "\u2715"},
    {"help-browser", 0xff2980b9, "i"},
    {"format-justify-fill", 0xff16a085, "\u2261"},
    {"go-previous", 0xff7f8c8d, "\u2190"},
    {"document-save", 0xff27ae60, "\u21E9"},
    {"process-stop", 0xff2c3e50, "\u2298"},
    {"system-lock-screen", 0xff8e44ad, "\u2731"},
    {"text-x-generic", 0xffd35400, "\u21E8"},
    {"mail-forward", 0xff2980b9, "\u21AA"},
    {"edit-cut", 0xff34495e, "\u25CC"},
    {"mail-message-new", 0xfff39c12, "\u2709"},
    {"go-bottom", 0xff95a5a6, "\u2581"},
    {"system-users", 0xff1abc9d, "\u263A"},
    {"mail-reply-sender", 0xff3498db, "\u21A9"},
    {"accessories-text-editor", 0xffe67e22, "\u270E"},
    {"preferences-system", 0xff7f8c8d, "\u2699"},
    {"folder", 0xffb8860b, "\u25A4"},
    {"audio-volume-high", 0xffe74c3c, "\u266B"},
    {"edit-paste", 0xff2ecc71, "\u25C9"},
    {"emblem-important", 0xff27ae60, "\u2713"},
    {"view-refresh", 0xff16a085, "\u21BB"},
    {"edit-select-all", 0xff9b59b6, "\u2611"},
    {"contact-new", 0xff1f77b4, "\u2691"},
    {"mail-send-receive", 0xff8c564b, "\u21C5"},
    {"x-office-calendar", 0xffbc5090, "\u25A6"},
    {"user-trash", 0xff636e72, "\u2716"},
    {"edit-find", 0xff0984e3, "\u2315"},
    {"appointment-new", 0xff00b894, "\u25F7"},
    {"network-wireless", 0xff6c5ce7, "\u2637"},
    {"weather-clear", 0xfffdcb6e, "\u2600"},
}};

const SlotLook& Look(DWORD slot) { return kSlots[slot < kSlots.size() ? slot : 0]; }

QPixmap Canvas(int size, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

QPixmap DrawnMenuPicture(DWORD slot, int size, qreal devicePixelRatio) {
    const SlotLook& look = Look(slot);
    QPixmap pixmap = Canvas(size, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF frame(1, 1, size - 2, size - 2);
    QPainterPath rounded;
    rounded.addRoundedRect(frame, size / 6.0, size / 6.0);
    painter.fillPath(rounded, QColor::fromRgba(look.colour));
    QFont font;
    font.setPixelSize(size * 11 / 20);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(frame, Qt::AlignCenter, QString::fromUtf8(look.glyph));
    return pixmap;
}

// The theme the pictures are looked up in when the desktop's own theme lacks
// a name: a freedesktop theme that Debian ships with scalable pictures.
constexpr char kFallbackTheme[] = "Tango";

QPixmap MenuPicture(DWORD slot, int size, qreal devicePixelRatio) {
    static const bool fallbackSet = [] {
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QStringLiteral("hicolor")) {
            QIcon::setFallbackThemeName(QString::fromLatin1(kFallbackTheme));
        }
        return true;
    }();
    (void)fallbackSet;
    QIcon themed = QIcon::fromTheme(QString::fromLatin1(Look(slot).themeName));
    if (themed.isNull()) return DrawnMenuPicture(slot, size, devicePixelRatio);
    QPixmap pixmap = Canvas(size, devicePixelRatio);
    QPainter painter(&pixmap);
    themed.paint(&painter, QRect(0, 0, size, size));
    return pixmap;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64, 128}) icon.addPixmap(ProgramLogo(size, 1.0));
    return icon;
}

QPixmap ProgramLogo(int size, qreal devicePixelRatio) {
    // A quill over a speech bubble: the program's own mark, drawn in code.
    QPixmap pixmap = Canvas(size, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bubble;
    qreal s = size;
    bubble.addRoundedRect(QRectF(0.06 * s, 0.10 * s, 0.88 * s, 0.62 * s), 0.16 * s, 0.16 * s);
    QPolygonF tail({QPointF(0.24 * s, 0.70 * s), QPointF(0.20 * s, 0.92 * s), QPointF(0.44 * s, 0.70 * s)});
    bubble.addPolygon(tail);
    bubble = bubble.simplified();
    painter.fillPath(bubble, QColor(0x2b, 0x6c, 0xb0));
    QPainterPath quill;
    quill.moveTo(0.30 * s, 0.62 * s);
    quill.cubicTo(0.40 * s, 0.34 * s, 0.62 * s, 0.18 * s, 0.80 * s, 0.14 * s);
    quill.cubicTo(0.72 * s, 0.34 * s, 0.52 * s, 0.50 * s, 0.30 * s, 0.62 * s);
    painter.fillPath(quill, Qt::white);
    painter.setPen(QPen(QColor(0x2b, 0x6c, 0xb0), qMax(1.0, s / 40)));
    painter.drawLine(QPointF(0.32 * s, 0.60 * s), QPointF(0.74 * s, 0.20 * s));
    return pixmap;
}
